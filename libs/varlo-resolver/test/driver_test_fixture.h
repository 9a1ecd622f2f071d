// Shared helpers of the driver, package and tsconfig tests: an in-memory file system, the two
// resolver configurations of the constructor's modes, and readable invalidation lists.
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/resolver/cache.h"
#include "varlo/resolver/file_system.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolver.h"

namespace varlo::resolver::fixture {

// Files, directories and links held in memory. Directories are implied by the paths of the
// entries below them. Every call is counted, so that tests can see what the cache memoises.
class MemoryFileSystem : public FileSystem {
 public:
  void file(std::string path, std::string content = "") {
    add_parents(path);
    std::lock_guard lock(mutex_);
    entries_[std::move(path)] = Entry{EntryKind::FILE, std::move(content)};
  }
  void dir(std::string path) {
    add_parents(path);
    std::lock_guard lock(mutex_);
    entries_[std::move(path)] = Entry{EntryKind::DIRECTORY, {}};
  }
  void link(std::string path, std::string target) {
    add_parents(path);
    std::lock_guard lock(mutex_);
    entries_[std::move(path)] = Entry{EntryKind::SYMLINK, std::move(target)};
  }

  Result<std::string, SharedIoError> read_text(std::string_view path) const override {
    ++calls;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::string(path));
    if (it == entries_.end() || it->second.kind != EntryKind::FILE) {
      return unexpected(IoError::from_os(2));
    }
    return it->second.text;
  }

  EntryKind entry_kind(std::string_view path) const override {
    ++calls;
    // "/a/dir/" names the directory "/a/dir", as for the operating system.
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::string(path));
    if (it == entries_.end()) return EntryKind::NONE;
    if (it->second.kind != EntryKind::SYMLINK) return it->second.kind;
    // Links are followed one step, enough for the fixtures.
    std::string target = it->second.text;
    if (target.empty() || target[0] != '/') {
      std::string_view p = path;
      target = std::string(p.substr(0, p.rfind('/') + 1)) + target;
    }
    auto t = entries_.find(target);
    if (t == entries_.end() || t->second.kind == EntryKind::SYMLINK) return EntryKind::SYMLINK;
    return EntryKind::SYMLINK | t->second.kind;
  }

  Result<std::string, SharedIoError> link_target(std::string_view path) const override {
    ++calls;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::string(path));
    if (it == entries_.end() || it->second.kind != EntryKind::SYMLINK) {
      return unexpected(IoError::from_os(22));
    }
    return it->second.text;
  }

  mutable std::atomic<int> calls{0};

 private:
  struct Entry {
    EntryKind kind;
    std::string text;  // file content or link target
  };

  void add_parents(std::string_view path) {
    std::lock_guard lock(mutex_);
    for (size_t slash = path.find('/', 1); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
      entries_.emplace(std::string(path.substr(0, slash)), Entry{EntryKind::DIRECTORY, {}});
    }
    entries_.emplace("/", Entry{EntryKind::DIRECTORY, {}});
  }

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

enum class Mode { Bundler = 1, Node = 2 };

// The core record as the constructor builds it for `mode`, on `fs`, with project root `root`.
inline Resolver make_resolver(std::shared_ptr<const FileSystem> fs, std::string_view root,
                              Mode mode) {
  Resolver r;
  r.cache = std::make_shared<Cache>(std::move(fs));
  r.project_root = r.cache->intern(root);
  r.index_file = "index";
  if (mode == Mode::Bundler) {
    r.flags = Flags::ALL;
    r.entries = Fields::MAIN | Fields::MODULE | Fields::SOURCE | Fields::BROWSER;
    r.extensions = {"mjs", "js", "jsx", "cjs", "json"};
    r.conditions = ExportsCondition::NONE;
  } else {
    r.flags = Flags::EXPORTS | Flags::DIR_INDEX | Flags::OPTIONAL_EXTENSIONS;
    r.entries = Fields::MAIN;
    r.extensions = {"js", "json", "node"};
    r.conditions = ExportsCondition::NODE;
  }
  return r;
}

// One resolution with its invalidations rendered as sorted texts: "change:<path>",
// "create:<path>", "above:<name>@<dir>", "glob:<pattern>".
struct Answer {
  Result<ResolveResult, ResolverError> result;
  std::vector<std::string> invalidations;
  // A resolved path is a record of the resolver's cache: keep it for as long as the answer.
  std::shared_ptr<Cache> cache;

  bool ok() const { return result.has_value(); }
  // The resolved path, or "" when the answer is not a path.
  std::string path() const {
    if (!result) return "";
    auto* p = std::get_if<Resolution::Path>(&result->resolution.value);
    return p ? std::string(p->path()) : "";
  }
  ResolverError::Kind error_kind() const { return result.error().kind(); }
  bool has(std::string_view entry) const {
    return std::find(invalidations.begin(), invalidations.end(), entry) != invalidations.end();
  }
  // The entries that start with `prefix`.
  std::vector<std::string> with_prefix(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : invalidations) {
      if (std::string_view(e).starts_with(prefix)) out.push_back(e);
    }
    return out;
  }
};

inline std::vector<std::string> render(const Invalidations& inv) {
  std::vector<std::string> out;
  for (const InternedPath& p : inv.invalidate_on_file_change()) {
    out.push_back("change:" + std::string(p.path()));
  }
  for (const FileCreateInvalidation& c : inv.invalidate_on_file_create()) {
    if (auto* p = std::get_if<FileCreateInvalidation::Path>(&c.value)) {
      out.push_back("create:" + std::string(p->path.path()));
    } else if (auto* n = std::get_if<FileCreateInvalidation::FileName>(&c.value)) {
      out.push_back("above:" + n->file_name + "@" + std::string(n->above.path()));
    } else if (auto* g = std::get_if<FileCreateInvalidation::Glob>(&c.value)) {
      out.push_back("glob:" + g->pattern);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline Answer resolve(const Resolver& r, std::string_view specifier, std::string_view from,
                      SpecifierType type = SpecifierType::Esm,
                      const CallConditions& conditions = {}) {
  Invalidations inv;
  auto result = resolve_with_options(r, specifier, from, type, inv, conditions);
  return Answer{std::move(result), render(inv), r.cache};
}

}  // namespace varlo::resolver::fixture
