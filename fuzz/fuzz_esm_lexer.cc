// fuzz-libs: varlo_esm_lexer
// The import lexer on arbitrary bytes: no crash, no read outside the input, every record
// points inside the source, and the byte loop and the processor's fastest path agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scan_windows.h"
#include "varlo/esm_lexer/lex_imports.h"
#include "varlo/esm_lexer/specifier_text.h"

namespace {

// Aborts instead of using assert, so the checks still run in builds that define NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace varlo::esm_lexer;
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  // The arena outlives a single input, so it is reset before lexing; otherwise records from an
  // earlier input would break the zero-count check on the error path.
  static ImportArena arena;
  arena.reset();
  auto result = lex_imports(source, arena);
  if (!result) {
    check(result.error().offset <= size);
    check(arena.record_count() == 0);
  } else {
    std::string scratch;
    for (const LexedImport& r : *result) {
      check(r.start <= r.end && r.end <= size);
      check(r.statement_start <= r.start);
      check(r.statement_end != kNoPosition && r.statement_end <= size);
      // For kinds other than Call, the specifier must end within its statement; a Call record is
      // exempt from that bound.
      check(r.end <= r.statement_end || r.kind == ImportKind::Call);
      if (r.kind == ImportKind::Call) check(r.call_paren <= size && r.call_paren <= r.start);
      if (r.has_assert()) check(r.assert_start <= size);
      const std::string_view text = specifier_text(r, source, scratch);
      check(text.size() <= 4 * size);
    }
    // A second pass on the same arena gives the same list and leaves the first intact.
    auto again = lex_imports(source, arena);
    // The arena is not reset between the passes, because the records of the first list are still
    // read in the loop below.
    check(again && again->size() == result->size());
    for (std::size_t i = 0; i < result->size(); ++i) {
      check((*again)[i].start == (*result)[i].start && (*again)[i].end == (*result)[i].end);
    }
  }
  // The result from lex_imports is the reference for each forced path, and a path this processor
  // lacks is skipped.
  for (const detail::ScanPath path : {detail::ScanPath::Bytes, detail::ScanPath::Sse2}) {
    if (!detail::scan_path_available(path)) continue;
    // A separate arena keeps the reference records alive for the comparison; both paths share it,
    // one after the other.
    static ImportArena bytes_arena;
    bytes_arena.reset();
    auto bytes = detail::lex_imports_on(path, source, bytes_arena, {});
    check(bytes.has_value() == result.has_value());
    if (!bytes) {
      check(bytes.error().offset == result.error().offset &&
            bytes.error().kind == result.error().kind);
    } else {
      check(bytes->size() == result->size());
      for (std::size_t i = 0; i < bytes->size(); ++i) {
        const LexedImport& a = (*bytes)[i];
        const LexedImport& b = (*result)[i];
        check(a.kind == b.kind && a.safe == b.safe && a.start == b.start && a.end == b.end &&
              a.statement_start == b.statement_start && a.statement_end == b.statement_end);
      }
    }
  }
  // Unescaping runs on the whole input, even when lexing failed, so it also meets text that no
  // import record would hand it.
  std::string out;
  (void)unescape_js_string(source, out);
  return 0;
}
