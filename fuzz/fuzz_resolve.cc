// fuzz-libs: varlo_resolver varlo_support
// The resolution driver on arbitrary specifiers, over a fixed in-memory project that holds the
// hard cases: glob aliases that feed each other, an alias cycle, tsconfig.json paths and an
// extends cycle, exports and imports maps, "main": ".", and a cycle of symbolic links. Every
// resolution must end with an answer or an error.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "varlo/resolver/resolver.h"

namespace {

using namespace varlo::resolver;

class TreeFileSystem final : public FileSystem {
 public:
  TreeFileSystem() {
    file("/p/package.json",
         R"({"name": "app", "alias": {"react": "preact", "./a/*.js": "./b/$1.y.js",
        "loop": "loop2", "g-*": "./g/$1"}, "imports": {"#i/*": "./src/*.js", "#dep": "dep"},
        "exports": {".": "./src/index.js"}, "browser": {"fs": false}})");
    file("/p/b/package.json", R"({"alias": {"./*.js": "../a/$1.z.js", "loop2": "loop"}})");
    file("/p/tsconfig.json", R"({"extends": "./base.json", "compilerOptions": {"paths":
        {"@/*": ["./src/*", "../up/*"], "*": ["./types/*"]}, "moduleSuffixes": [".ios", ""]}})");
    file("/p/base.json", R"({"extends": ["pkg-config"],
        "compilerOptions": {"baseUrl": "."}})");
    file("/p/src/index.js", "");
    file("/p/src/x.ts", "");
    file("/p/src/y.js", "");
    file("/p/src/a.ios.ts", "");
    file("/p/node_modules/preact/package.json", R"({"main": ".", "exports": {"./*": "./lib/*"}})");
    file("/p/node_modules/preact/index.js", "");
    file("/p/node_modules/self/package.json", R"({"main": "./lib"})");
    file("/p/node_modules/self/lib/package.json", R"({"main": ".."})");
    file("/p/node_modules/pkg-config/package.json", R"({"tsconfig": "./base.json"})");
    file("/p/node_modules/pkg-config/base.json",
         R"({"compilerOptions": {"paths": {"t/*": ["./t/*"]}}})");
    file("/p/cyc/tsconfig.json", R"({"extends": "./again"})");
    file("/p/cyc/again.json", R"({"extends": "./tsconfig.json"})");
    file("/p/node_modules/dep/index.js", "");
    link("/p/src/l1.js", "l2.js");
    link("/p/src/l2.js", "l1.js");
  }

  varlo::Result<std::string, SharedIoError> read_text(std::string_view path) const override {
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return varlo::unexpected(IoError::from_os(2));
    return it->second;
  }
  EntryKind entry_kind(std::string_view path) const override {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::string p(path);
    if (files_.count(p)) return EntryKind::FILE;
    if (links_.count(p)) return EntryKind::SYMLINK;
    auto it = files_.lower_bound(p + "/");
    if (it != files_.end() && it->first.compare(0, p.size() + 1, p + "/") == 0) {
      return EntryKind::DIRECTORY;
    }
    return p == "/" ? EntryKind::DIRECTORY : EntryKind::NONE;
  }
  varlo::Result<std::string, SharedIoError> link_target(std::string_view path) const override {
    auto it = links_.find(std::string(path));
    if (it == links_.end()) return varlo::unexpected(IoError::from_os(22));
    return it->second;
  }

 private:
  void file(std::string p, std::string text) { files_[std::move(p)] = std::move(text); }
  void link(std::string p, std::string target) { links_[std::move(p)] = std::move(target); }

  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> links_;
};

Resolver make(bool bundler) {
  Resolver r;
  r.cache = std::make_shared<Cache>(std::make_shared<TreeFileSystem>());
  r.project_root = r.cache->intern("/p");
  if (bundler) {
    r.flags = Flags::ALL;
    r.entries = Fields::MAIN | Fields::MODULE | Fields::SOURCE | Fields::BROWSER;
    r.extensions = {"mjs", "js", "jsx", "cjs", "json"};
  } else {
    r.flags = Flags::EXPORTS | Flags::DIR_INDEX | Flags::OPTIONAL_EXTENSIONS;
    r.entries = Fields::MAIN;
    r.extensions = {"js", "json", "node"};
    r.conditions = ExportsCondition::NODE;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // One resolver per configuration for many inputs: the cache keeps what it learned, as it
  // does for a bundler's many calls. It also keeps every path it was asked about for its
  // lifetime, so a fresh pair every few thousand inputs keeps a long run inside its memory limit.
  static Resolver bundler = make(true);
  static Resolver node = make(false);
  static unsigned runs = 0;
  if (++runs % 4096 == 0) {
    bundler = make(true);
    node = make(false);
  }
  static const char* const kImporters[] = {
      "/p/src/x.ts", "/p/src/y.js", "/p/node_modules/dep/index.js", "/p/index.html", "/", "",
      "/p/b/q.js",   "/p/cyc/x.ts"};
  uint8_t selector = data[0];
  std::string_view specifier(reinterpret_cast<const char*>(data + 1), size - 1);
  const Resolver& r = (selector & 1) ? bundler : node;
  auto type = static_cast<SpecifierType>((selector >> 1) % 3);
  const char* from = kImporters[(selector >> 3) % 8];
  Invalidations inv;
  CallConditions conditions;
  if (selector & 0x80) conditions.custom_conditions.push_back("custom");
  auto out = resolve_with_options(r, specifier, from, type, inv, conditions);
  if (out) {
    auto* path = std::get_if<Resolution::Path>(&out->resolution.value);
    if (path && path->path().empty()) __builtin_trap();
  }
  return 0;
}
