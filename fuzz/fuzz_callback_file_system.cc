// fuzz-libs: varlo_resolver varlo_support
// The path a file system given as JavaScript callbacks takes ("fs" option): random trees of
// directories, files and chains of links (relative, absolute, dangling, cyclic, deep), answered
// the way those callbacks answer (kind carries the link bit plus what the link leads to, readLink
// gives the stored text, read follows links), through the whole resolver. Checks: every call
// ends with an answer or an error; a resolved path is a file; a canonical path has no link on it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/resolver/cache.h"
#include "varlo/resolver/resolver.h"

namespace {

using namespace varlo::resolver;

class CallbackTree final : public FileSystem {
 public:
  std::map<std::string, std::string, std::less<>> files;
  std::map<std::string, std::string, std::less<>> links;  // path -> target text

  void add_parents(const std::string& p) {
    for (size_t i = p.find('/', 1); i != std::string::npos; i = p.find('/', i + 1)) {
      dirs_.insert({p.substr(0, i), true});
    }
  }

  varlo::Result<std::string, SharedIoError> read_text(std::string_view path) const override {
    std::string p = follow(std::string(path));
    auto it = files.find(p);
    if (it == files.end()) return varlo::unexpected(IoError::from_os(2));
    return it->second;
  }
  EntryKind entry_kind(std::string_view path) const override {
    std::string p = through_parents(strip(std::string(path)));
    if (links.count(p)) {
      std::string t = follow(p);
      return EntryKind::SYMLINK | plain(t);
    }
    return plain(p);
  }
  varlo::Result<std::string, SharedIoError> link_target(std::string_view path) const override {
    auto it = links.find(through_parents(strip(std::string(path))));
    if (it == links.end()) return varlo::unexpected(IoError::from_os(22));
    return it->second;
  }

  EntryKind plain(const std::string& p) const {
    if (files.count(p)) return EntryKind::FILE;
    if (p == "/" || dirs_.count(p)) return EntryKind::DIRECTORY;
    return EntryKind::NONE;
  }

 private:
  static std::string strip(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
  }
  // Lexical join of a link's directory and its target.
  static std::string target_of(const std::string& link, const std::string& t) {
    std::string base = t.starts_with("/") ? "" : link.substr(0, link.rfind('/'));
    std::vector<std::string> parts;
    size_t i = 0;
    std::string all = base + "/" + t;
    while (i <= all.size()) {
      size_t j = all.find('/', i);
      if (j == std::string::npos) j = all.size();
      std::string c = all.substr(i, j - i);
      if (c == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!c.empty() && c != ".") {
        parts.push_back(c);
      }
      i = j + 1;
    }
    std::string out;
    for (const auto& c : parts) out += "/" + c;
    return out.empty() ? "/" : out;
  }
  // Every link among the ancestors replaced by its target, at most 40 hops in all.
  std::string through_parents(const std::string& p) const {
    std::string out;
    int hops = 0;
    size_t i = 1;
    while (i <= p.size()) {
      size_t j = p.find('/', i);
      if (j == std::string::npos) j = p.size();
      out += "/" + p.substr(i, j - i);
      if (j < p.size()) {
        while (links.count(out) && hops++ < 40) out = target_of(out, links.at(out));
      }
      i = j + 1;
    }
    return out.empty() ? "/" : out;
  }
  std::string follow(std::string p) const {
    p = through_parents(strip(p));
    for (int hops = 0; links.count(p) && hops < 40; ++hops) {
      p = through_parents(target_of(p, links.at(p)));
    }
    return p;
  }

  std::map<std::string, bool, std::less<>> dirs_;
};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  bool more() const { return at < size; }
};

const char* const kNames[] = {
    "a", "b", "node_modules", "pkg", "index.js", "x.js", "package.json", "..", ".", "l", "m", "d"};

std::string random_path(Reader& in, bool absolute) {
  std::string p = absolute ? "/p" : "";
  // Mostly short; now and then very deep, past the path limit.
  size_t n = 1 + in.byte() % 5;
  if (in.byte() == 0xFF) n = 2100 + in.byte() * 4;
  for (size_t i = 0; i < n; ++i) {
    if (!p.empty() || absolute) p += "/";
    p += kNames[in.byte() % std::size(kNames)];
  }
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  auto fs = std::make_shared<CallbackTree>();
  fs->files["/p/package.json"] = R"({"name": "app"})";
  fs->add_parents("/p/package.json");
  const size_t entries = in.byte() % 24;
  for (size_t i = 0; i < entries; ++i) {
    std::string p = random_path(in, true);
    if (p.find("/..") != std::string::npos || p.find("/./") != std::string::npos ||
        p.ends_with("/.")) {
      continue;
    }
    fs->add_parents(p);
    switch (in.byte() % 3) {
      case 0:
        fs->files[p] = in.byte() % 2 ? R"({"main": "./x.js"})" : "";
        break;
      case 1: {
        // Link chains: a relative or absolute target, often another link.
        std::string t = in.byte() % 2 ? random_path(in, true) : random_path(in, false);
        fs->links[p] = t.empty() ? "." : t;
        break;
      }
      default:
        fs->add_parents(p + "/f");
        break;
    }
  }

  Resolver r;
  r.cache = std::make_shared<Cache>(fs);
  r.project_root = r.cache->intern("/p");
  r.index_file = "index";
  r.flags =
      in.byte() % 2 ? Flags::ALL : Flags::EXPORTS | Flags::DIR_INDEX | Flags::OPTIONAL_EXTENSIONS;
  r.entries = Fields::MAIN | Fields::MODULE;
  r.extensions = {"js", "json"};

  while (in.more()) {
    std::string from = random_path(in, true);
    std::string specifier;
    switch (in.byte() % 3) {
      case 0:
        specifier = "./" + random_path(in, false);
        break;
      case 1:
        specifier = "pkg/" + random_path(in, false);
        break;
      default:
        specifier = random_path(in, true);
        break;
    }
    Invalidations inv;
    auto result = resolve_with_options(r, specifier, from, SpecifierType::Esm, inv, {});
    if (result) {
      if (auto* p = std::get_if<Resolution::Path>(&result->resolution.value)) {
        // The answer is the record of its own text, and that record is a file.
        if (r.cache->intern(p->path()) != p->file || !p->file.is_file(*r.cache)) __builtin_trap();
      }
    }
    InternedPath probe = r.cache->intern(from);
    auto canonical = probe.canonicalize(*r.cache);
    if (canonical && !canonical->is_too_long()) {
      // No component of a canonical path is a link.
      for (const InternedPath* a = &*canonical; a; a = a->parent()) {
        if (fs->links.count(std::string(a->path()))) __builtin_trap();
      }
    }
  }
  return 0;
}
