/*
 * Keeps a whole file tree in one map from full path to entry, filled by the add methods and read
 * by three queries. Each query bumps its counter before it takes the mutex that guards the map, so
 * failed lookups count too. Lookups go by exact path text: a link in the middle of a path is not
 * followed, and one at its end is followed only to learn what kind of entry it leads to.
 */
#include "support/counting_file_system.h"

#include <cerrno>

namespace varlo::resolver::testing {

namespace {

// "/a/b" gives "/a", while "/a", "/" itself and a name without a slash give "/".
std::string parent_of(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// The target of a link at `link`, as an absolute path, normalised lexically.
std::string resolve_target(std::string_view link, std::string_view target) {
  // For a link in the root this yields a double slash; the empty component is skipped below.
  std::string joined = !target.empty() && target[0] == '/'
                           ? std::string(target)
                           : parent_of(link) + "/" + std::string(target);
  std::string out;
  size_t i = 0;
  while (i < joined.size()) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    std::string_view c(joined.data() + i, j - i);
    if (c == "..") {
      // Drops the last component kept: link "/a/b/l" with target "../c" joins to "/a/b/../c" and
      // ends as "/a/c". At the root ".." has nothing to drop and stays there.
      size_t s = out.rfind('/');
      out.resize(s == std::string::npos ? 0 : s);
    } else if (!c.empty() && c != ".") {
      out += '/';
      out += c;
    }
    i = j + 1;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

void CountingFileSystem::add_dir(std::string_view path) {
  std::lock_guard lock(mutex_);
  std::string p(path);
  while (!p.empty()) {
    // insert leaves an existing entry alone, so a link already stored at p is not turned into a
    // directory.
    entries_.insert({p, Entry{EntryKind::DIRECTORY, {}}});
    if (p == "/") break;
    p = parent_of(p);
  }
}

void CountingFileSystem::add_file(std::string_view path, std::string_view content) {
  // add_dir takes the same non-recursive mutex, so it must return before the lock below.
  add_dir(parent_of(path));
  std::lock_guard lock(mutex_);
  entries_[std::string(path)] = Entry{EntryKind::FILE, std::string(content)};
}

void CountingFileSystem::add_link(std::string_view path, std::string_view target) {
  add_dir(parent_of(path));
  std::lock_guard lock(mutex_);
  entries_[std::string(path)] = Entry{EntryKind::SYMLINK, std::string(target)};
}

EntryKind CountingFileSystem::kind_following(std::string_view path, int depth) const {
  auto it = entries_.find(path);
  if (it == entries_.end()) return EntryKind::NONE;
  if (it->second.kind != EntryKind::SYMLINK) return it->second.kind;
  // Ends a cycle of links, which then reads as NONE, just like a dangling link.
  if (depth > 40) return EntryKind::NONE;
  return kind_following(resolve_target(path, it->second.data), depth + 1);
}

Result<std::string, SharedIoError> CountingFileSystem::read_text(std::string_view path) const {
  ++reads;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(path);
  if (it == entries_.end() || it->second.kind != EntryKind::FILE) {
    return unexpected(IoError::from_os(ENOENT));
  }
  return it->second.data;
}

EntryKind CountingFileSystem::entry_kind(std::string_view path) const {
  ++kinds;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(path);
  if (it == entries_.end()) return EntryKind::NONE;
  if (it->second.kind != EntryKind::SYMLINK) return it->second.kind;
  EntryKind target = kind_following(resolve_target(path, it->second.data), 0);
  // The SYMLINK bit stays set beside the target's kind, so callers can tell a link to a file from
  // the file.
  return EntryKind::SYMLINK | (target & (EntryKind::FILE | EntryKind::DIRECTORY));
}

Result<std::string, SharedIoError> CountingFileSystem::link_target(std::string_view path) const {
  ++links;
  // Runs before the lock, so the hook may block or call back into this object without deadlock.
  if (on_link_target) on_link_target(path);
  std::lock_guard lock(mutex_);
  auto it = entries_.find(path);
  if (it == entries_.end()) return unexpected(IoError::from_os(ENOENT));
  if (it->second.kind != EntryKind::SYMLINK) return unexpected(IoError::from_os(EINVAL));
  return it->second.data;
}

}  // namespace varlo::resolver::testing
