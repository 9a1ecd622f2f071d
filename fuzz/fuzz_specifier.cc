// fuzz-libs: varlo_resolver
// Parses arbitrary specifier texts under every type and flag combination and checks that the
// results are self-consistent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "varlo/resolver/specifier.h"

using namespace varlo::resolver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto type = static_cast<SpecifierType>(data[0] % 3);
  const Flags flags = (data[0] & 0x80) ? Flags::NPM_SCHEME : Flags::NONE;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

  auto parsed = parse_specifier(input, type, flags);
  if (!parsed) {
    if (input.empty() != (parsed.error().kind == SpecifierError::Kind::EmptySpecifier)) abort();
    return 0;
  }
  if (parsed->query) {
    std::string_view q = *parsed->query;
    if (q.empty() || q.front() != '?' || q.find('#') != std::string_view::npos) abort();
    if (type == SpecifierType::CommonJS) abort();  // CommonJS specifiers are taken literally
    // The query points into the input.
    if (q.data() < input.data() || q.data() + q.size() > input.data() + input.size()) abort();
  }
  const Specifier& s = parsed->specifier;
  Specifier owned = s.to_owned();
  if (!(owned == s)) abort();
  (void)to_text(s);
  if (s.kind() == Specifier::Kind::Absolute) {
    auto path = std::get<Specifier::Absolute>(s.value).path.view();
    if (path.empty() || path.front() != '/') abort();
  }
  if (s.kind() == Specifier::Kind::Package) {
    const auto& p = std::get<Specifier::Package>(s.value);
    // Re-splitting the name gives the name back.
    auto again = parse_package_name(p.name.view());
    if (!again || again->name != p.name.view() || !again->subpath.empty()) abort();
  }
  return 0;
}
