// The conditions under which a resolution result goes stale: file changes, file creations and
// "recompute on every start".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/unique_list.h"

namespace varlo::resolver {

struct FileCreateInvalidation {
  // The file at exactly this path was looked for and did not exist.
  struct Path {
    InternedPath path;
    friend bool operator==(const Path&, const Path&) = default;
  };
  // A file with this name was looked for in `above` and every directory above it.
  struct FileName {
    std::string file_name;
    InternedPath above;
    friend bool operator==(const FileName&, const FileName&) = default;
  };
  // Any file whose path matches this glob.
  struct Glob {
    std::string pattern;
    friend bool operator==(const Glob&, const Glob&) = default;
  };

  enum class Kind : uint8_t { Path, FileName, Glob };

  std::variant<Path, FileName, Glob> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  friend bool operator==(const FileCreateInvalidation&, const FileCreateInvalidation&) = default;

  struct Hash {
    size_t operator()(const FileCreateInvalidation& v) const;
  };
  // The hash of a `FileName` value with these fields, without building it.
  static size_t file_name_hash(std::string_view file_name, const InternedPath& above);
};

// Filled by one resolution (or one walked file), on one thread: a resolution runs on the thread
// that called it, and a record is never handed to another thread while it is being filled. So
// the sets take no lock; a record read by other threads is first taken into `Lists`, which is
// immutable.
class Invalidations {
 public:
  Invalidations() = default;
  Invalidations(const Invalidations&) = delete;
  Invalidations& operator=(const Invalidations&) = delete;

  void add_create_path(const InternedPath& path);
  void add_create_above(std::string_view file_name, const InternedPath& directory);
  void add_create_glob(std::string_view pattern);
  void add_change(const InternedPath& path);
  void set_startup();

  // Copies every condition of `other` into this record; `other` is unchanged.
  void merge(const Invalidations& other);

  bool invalidate_on_startup() const;
  // Snapshots of the sets, in no meaningful order.
  std::vector<FileCreateInvalidation> invalidate_on_file_create() const;
  std::vector<InternedPath> invalidate_on_file_change() const;

  struct Lists {
    std::vector<FileCreateInvalidation> file_create;
    std::vector<InternedPath> file_change;
    bool startup = false;
  };
  // Empties the record into plain lists (for conversion to JavaScript).
  Lists take();

  // Empties the record but keeps its storage, for a record reused by one call after another.
  void clear();
  // The recorded values in insertion order, read in place: only for a record that no thread
  // adds to any more.
  std::span<const FileCreateInvalidation> file_create_list() const { return file_create_.items(); }
  std::span<const InternedPath> file_change_list() const { return file_change_.items(); }

 private:
  UniqueList<FileCreateInvalidation, FileCreateInvalidation::Hash> file_create_;
  UniqueList<InternedPath, InternedPath::Hash> file_change_;
  bool startup_ = false;
};

}  // namespace varlo::resolver
