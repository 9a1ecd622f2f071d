#include "varlo/resolver/interned_path.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "cache/path_components.h"
#include "varlo/resolver/cache.h"

namespace varlo::resolver {

static_assert(std::is_trivially_copyable_v<InternedPath> && sizeof(InternedPath) == sizeof(void*),
              "a handle is a plain pointer");
static_assert(sizeof(PathRecord) <= 64, "a record fits one cache line");

namespace {

// A path being built: on the stack while it fits (most do), in the thread's reusable scratch
// string beyond that, so that building a path allocates nothing and, usually, does not look up a
// thread-local either. Paths are never built inside one another, so one scratch string a thread
// is enough.
class PathBuffer {
 public:
  PathBuffer() = default;
  PathBuffer(const PathBuffer&) = delete;
  PathBuffer& operator=(const PathBuffer&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char back() const { return data_[size_ - 1]; }
  char operator[](size_t i) const { return data_[i]; }
  std::string_view view() const { return {data_, size_}; }

  void clear() { size_ = 0; }
  // Only ever shortens.
  void resize(size_t n) { size_ = n; }
  void assign(std::string_view s) {
    size_ = 0;
    append(s);
  }
  void push_back(char c) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = c;
  }
  void append(std::string_view s) {
    if (size_ + s.size() > capacity_) grow(size_ + s.size());
    if (!s.empty()) std::memcpy(data_ + size_, s.data(), s.size());
    size_ += s.size();
  }

 private:
  static constexpr size_t INLINE = 512;

  void grow(size_t needed) {
    thread_local std::string spill;
    const size_t capacity = std::max(needed, 2 * capacity_);
    if (data_ == inline_) {
      spill.assign(data_, size_);
    } else {
      spill.resize(size_);
    }
    spill.resize(capacity);
    data_ = spill.data();
    capacity_ = capacity;
  }

  char inline_[INLINE];
  char* data_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = INLINE;
};

template <class Buffer>
void push_segment(Buffer& buffer, std::string_view segment) {
  if (!segment.empty() && segment.front() == '/') {
    buffer.assign(segment);
    return;
  }
  if (!buffer.empty() && buffer.back() != '/') buffer.push_back('/');
  buffer.append(segment);
}

// Removes the last component of `buffer`; does nothing on "/" or an empty buffer.
template <class Buffer>
void pop_component(Buffer& buffer) {
  size_t end = buffer.size();
  while (end > 1 && buffer[end - 1] == '/') --end;
  if (end == 0 || (end == 1 && buffer[0] == '/')) return;
  size_t slash = end - 1;
  while (slash > 0 && buffer[slash] != '/') --slash;
  if (buffer[slash] != '/') {
    buffer.clear();
  } else {
    size_t keep = slash;
    while (keep > 0 && buffer[keep - 1] == '/') --keep;
    buffer.resize(keep == 0 ? 1 : keep);  // keep the root's "/"
  }
}

// Calls f(component) for every component of `path` except empty ones.
template <class F>
void for_each_component(std::string_view path, F&& f) {
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) f(path.substr(i, j - i));
    i = j + 1;
  }
}

// A link target starting with "/", normalised lexically; a trailing "/" is kept.
std::string normalize_absolute(std::string_view target) {
  std::string out = "/";
  for_each_component(target, [&](std::string_view c) {
    if (c == ".") return;
    if (c == "..") {
      pop_component(out);
      return;
    }
    push_segment(out, c);
  });
  if (target.size() > 1 && target.back() == '/' && out.back() != '/') out.push_back('/');
  return out;
}

}  // namespace

std::string_view InternedPath::path() const {
  return rec_->path();
}
uint64_t InternedPath::hash() const {
  return rec_->hash_;
}
const InternedPath* InternedPath::parent() const {
  return rec_->parent();
}
bool InternedPath::is_node_modules() const {
  return (rec_->flags_ & PathRecord::IS_NODE_MODULES) != 0;
}
bool InternedPath::in_node_modules() const {
  return (rec_->flags_ & PathRecord::IN_NODE_MODULES) != 0;
}
bool InternedPath::is_too_long() const {
  return (rec_->flags_ & PathRecord::TOO_LONG) != 0;
}

EntryKind InternedPath::kind(const Cache& cache) const {
  if (is_too_long()) return EntryKind::NONE;
  const EntryKind* kind =
      rec_->kind_.get_or_init([&] { return cache.fs().entry_kind(rec_->path()); });
  // Only a file system that calls back into the resolver while it examines this very path gets
  // here; the path then reads as absent rather than recursing.
  return kind ? *kind : EntryKind::NONE;
}

// A segment starting with "/" replaces the path; otherwise the result extends this path, and on
// a miss the cache looks for missing ancestors only below this record.
InternedPath InternedPath::join(Cache& cache, std::string_view segment) const {
  if (!segment.empty() && segment.front() == '/') return cache.intern(segment);
  PathBuffer buf;
  buf.assign(rec_->path());
  push_segment(buf, segment);
  return cache.intern_below(rec_, buf.view());
}

InternedPath InternedPath::join_two(Cache& cache, std::string_view first,
                                    std::string_view second) const {
  PathBuffer buf;
  buf.assign(rec_->path());
  push_segment(buf, first);
  push_segment(buf, second);
  const bool extends =
      (first.empty() || first.front() != '/') && (second.empty() || second.front() != '/');
  return cache.intern_below(extends ? rec_ : nullptr, buf.view());
}

InternedPath InternedPath::append_extension(Cache& cache, std::string_view ext) const {
  PathBuffer buf;
  buf.assign(rec_->path());
  buf.push_back('.');
  buf.append(ext);
  return cache.intern_below(rec_, buf.view());
}

InternedPath InternedPath::resolve_relative(Cache& cache, std::string_view relative) const {
  PathBuffer buf;
  // The parent's record, as long as the result still extends its path.
  const PathRecord* base = nullptr;
  if (!relative.empty() && relative.front() == '/') {
    buf.push_back('/');
  } else if (const InternedPath* p = parent()) {
    buf.assign(p->path());
    base = p->rec_;
  } else if (is_too_long()) {
    // Not linked to its parent record; the directory is still its lexical parent.
    if (auto dir = split_last_component(rec_->path()).parent) buf.assign(*dir);
  }
  for_each_component(relative, [&](std::string_view c) {
    if (c == ".") return;
    if (c == "..") {
      pop_component(buf);
      if (base && buf.size() < base->path().size()) base = nullptr;
      return;
    }
    push_segment(buf, c);
  });
  return cache.intern_below(base, buf.view());
}

uint64_t InternedPath::canonicalizing_thread() const {
  return rec_->canonical_.owner();
}

const PathAttachment* InternedPath::loaded_attachment() const {
  const PathExtras* extras = rec_->extras_.load(std::memory_order_acquire);
  auto* slot = extras ? extras->attachment.get() : nullptr;
  return slot ? slot->get() : nullptr;
}

const PackageJsonLoad* InternedPath::loaded_package_json() const {
  const PathExtras* extras = rec_->extras_.load(std::memory_order_acquire);
  auto* slot = extras ? extras->package_json.get() : nullptr;
  return slot ? slot->get() : nullptr;
}

const TsConfigSlot* InternedPath::loaded_tsconfig() const {
  const PathExtras* extras = rec_->extras_.load(std::memory_order_acquire);
  auto* slot = extras ? extras->tsconfig.get() : nullptr;
  return slot ? slot->get() : nullptr;
}

namespace {

using CanonicalValue = Result<InternedPath, std::shared_ptr<const ResolverError>>;

// Links followed while looking up one path before giving up, as the operating system does
// (ELOOP after 40).
constexpr size_t MAX_LINK_HOPS = 40;

CanonicalValue fail(ResolverError e) {
  return unexpected(std::make_shared<const ResolverError>(std::move(e)));
}

}  // namespace

// Iterative: a path's canonical form needs its parent's and, for a link, its target's; both wait
// on an explicit stack, so neither path depth nor link chains grow the native stack. Every record
// on the stack is claimed by this thread, so each link is read once even when threads share a
// chain, and meeting a claimed record of one's own again is a cycle of links.
Result<InternedPath, ResolverError> InternedPath::canonicalize(Cache& cache) const {
  // What a filled slot stands for: its handle, or (a null handle) the error the cache keeps.
  auto stored = [&](const PathRecord& rec, const InternedPath& v) -> CanonicalValue {
    if (v) return v;
    return unexpected(cache.canonical_error(rec));
  };
  auto read = [&](const PathRecord& rec,
                  const InternedPath& v) -> Result<InternedPath, ResolverError> {
    if (v) return v;
    return unexpected(*cache.canonical_error(rec));
  };
  if (const InternedPath* done = rec_->canonical_.get()) return read(*rec_, *done);
  if (is_too_long()) return *this;

  struct Frame {
    InternedPath path;
    InternedPath target;  // the link's target, once read
    bool via_link = false;
  };
  std::vector<Frame> stack;
  // If anything unwinds (only allocation failure can), the claims are given back.
  struct Release {
    std::vector<Frame>& stack;
    ~Release() {
      for (Frame& f : stack) f.path.rec_->canonical_.abandon();
    }
  } release{stack};
  size_t hops = 0;
  bool failed = false;

  // The value of `p`'s slot when ready; otherwise `p` is claimed and pushed (nullptr). False
  // when the slot can be neither read nor claimed: it waits lower on this stack, or waiting
  // for it would close a cycle between threads.
  auto need = [&](const InternedPath& p, bool via_link, const InternedPath*& value) {
    bool claimed = false;
    value = p.rec_->canonical_.claim(cache.waits(), claimed);
    if (value) return true;
    if (!claimed) return false;
    stack.push_back(Frame{p, InternedPath(), via_link});
    if (via_link) ++hops;
    return true;
  };
  auto finish = [&](CanonicalValue value) {
    const PathRecord& done = *stack.back().path.rec_;
    if (!value) cache.set_canonical_error(done, std::move(value).error());
    done.canonical_.publish(value ? *value : InternedPath());
    if (stack.back().via_link) --hops;
    stack.pop_back();
  };

  const InternedPath* own = nullptr;
  if (!need(*this, false, own)) return unexpected(circular_symlink_error());
  if (own) return read(*rec_, *own);

  while (!stack.empty()) {
    const InternedPath path = stack.back().path;
    const PathRecord& rec = *path.rec_;
    const InternedPath* parent_handle = path.parent();
    if (!parent_handle) {
      finish(path);
      continue;
    }
    const InternedPath* parent_canonical = parent_handle->rec_->canonical_.get();
    if (!parent_canonical) {
      if (!need(*parent_handle, false, parent_canonical)) {
        failed = true;
        break;
      }
      if (!parent_canonical) continue;
    }
    if (!*parent_canonical) {
      finish(stored(*parent_handle->rec_, *parent_canonical));
      continue;
    }
    const InternedPath cp = *parent_canonical;
    if (rec.path().substr(0, parent_handle->path().size()) != parent_handle->path()) {
      finish(fail(ResolverError::unknown()));
      continue;
    }
    LastComponent last = split_last_component(rec.path());

    CanonicalValue result = cp;
    if (last.name == "..") {
      // The parent is free of links, so stepping out of it is lexical.
      LastComponent up = split_last_component(cp.path());
      if (up.name.empty()) {
        result = cp;  // the root has no parent
      } else if (up.name == ".." || up.name == "." || !cp.parent()) {
        result = cp.join(cache, "..");
      } else {
        result = *cp.parent();
      }
    } else if (last.name != ".") {
      InternedPath j = cp.join(cache, last.name);
      if (!j.is_symlink(cache)) {
        result = j;
      } else {
        if (!stack.back().target) {
          auto target = cache.fs().link_target(j.path());
          if (!target) {
            finish(fail(ResolverError::io(std::move(target).error())));
            continue;
          }
          const std::string& t = *target;
          stack.back().target = !t.empty() && t.front() == '/' ? cache.intern(normalize_absolute(t))
                                                               : j.resolve_relative(cache, t);
        }
        const InternedPath next = stack.back().target;
        const InternedPath* target_canonical = next.rec_->canonical_.get();
        if (!target_canonical && next.is_too_long()) {
          result = next;
        } else {
          if (!target_canonical) {
            if (hops >= MAX_LINK_HOPS || !need(next, true, target_canonical)) {
              failed = true;
              break;
            }
            if (!target_canonical) continue;
          }
          result = stored(*next.rec_, *target_canonical);
        }
      }
    }
    if (result && last.trailing && result->path().back() != '/') {
      PathBuffer buf;
      buf.assign(result->path());
      buf.push_back('/');
      result = cache.intern(buf.view());
    }
    finish(std::move(result));
  }
  // Everything still waiting depends on the failed lookup.
  if (failed) {
    const CanonicalValue circular = fail(circular_symlink_error());
    while (!stack.empty()) finish(circular);
  }
  return read(*rec_, *rec_->canonical_.get());
}

}  // namespace varlo::resolver
