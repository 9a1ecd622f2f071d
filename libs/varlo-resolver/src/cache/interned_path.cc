#include "varlo/resolver/interned_path.h"

#include <string>

#include "cache/path_components.h"
#include "varlo/resolver/cache.h"

namespace varlo::resolver {

namespace {

// The calling thread's reusable buffer for building paths; cleared by every use.
std::string& scratch() {
  thread_local std::string buffer;
  buffer.clear();
  return buffer;
}

void push_segment(std::string& buffer, std::string_view segment) {
  if (!segment.empty() && segment.front() == '/') {
    buffer.assign(segment);
    return;
  }
  if (!buffer.empty() && buffer.back() != '/') buffer.push_back('/');
  buffer.append(segment);
}

// Removes the last component of `buffer`; does nothing on "/" or an empty buffer.
void pop_component(std::string& buffer) {
  size_t end = buffer.size();
  while (end > 1 && buffer[end - 1] == '/') --end;
  if (end == 0 || (end == 1 && buffer[0] == '/')) return;
  size_t slash = buffer.rfind('/', end - 1);
  if (slash == std::string::npos) {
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
  return rec_->path_;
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

EntryKind InternedPath::kind(const Cache& cache) const {
  const EntryKind* kind =
      rec_->kind_.get_or_init([&] { return cache.fs().entry_kind(rec_->path_); });
  // Only a file system that calls back into the resolver while it examines this very path gets
  // here; the path then reads as absent rather than recursing.
  return kind ? *kind : EntryKind::NONE;
}

InternedPath InternedPath::join(Cache& cache, std::string_view segment) const {
  std::string& buf = scratch();
  buf.assign(rec_->path_);
  push_segment(buf, segment);
  return cache.intern(buf);
}

InternedPath InternedPath::join_two(Cache& cache, std::string_view first,
                                    std::string_view second) const {
  std::string& buf = scratch();
  buf.assign(rec_->path_);
  push_segment(buf, first);
  push_segment(buf, second);
  return cache.intern(buf);
}

InternedPath InternedPath::append_extension(Cache& cache, std::string_view ext) const {
  std::string& buf = scratch();
  buf.assign(rec_->path_);
  buf.push_back('.');
  buf.append(ext);
  return cache.intern(buf);
}

InternedPath InternedPath::resolve_relative(Cache& cache, std::string_view relative) const {
  std::string& buf = scratch();
  if (!relative.empty() && relative.front() == '/') {
    buf.push_back('/');
  } else if (const InternedPath* p = parent()) {
    buf.assign(p->path());
  }
  for_each_component(relative, [&](std::string_view c) {
    if (c == ".") return;
    if (c == "..") {
      pop_component(buf);
      return;
    }
    push_segment(buf, c);
  });
  return cache.intern(buf);
}

uint64_t InternedPath::canonicalizing_thread() const {
  return rec_->canonical_.owner();
}

const PackageJsonLoad* InternedPath::loaded_package_json() const {
  auto* slot = rec_->package_json_.get();
  return slot ? slot->get() : nullptr;
}

const TsConfigSlot* InternedPath::loaded_tsconfig() const {
  auto* slot = rec_->tsconfig_.get();
  return slot ? slot->get() : nullptr;
}

namespace {

using CanonicalValue = Result<InternedPath, std::shared_ptr<const ResolverError>>;

CanonicalValue fail(ResolverError e) {
  return unexpected(std::make_shared<const ResolverError>(std::move(e)));
}

CanonicalValue from_result(Result<InternedPath, ResolverError> r) {
  if (r) return std::move(r).value();
  return fail(std::move(r).error());
}

}  // namespace

Result<InternedPath, ResolverError> InternedPath::canonicalize(Cache& cache) const {
  // A thread that meets a record it is itself canonicalising has followed a cycle of links.
  if (rec_->canonical_.owner() == this_thread_token()) return unexpected(circular_symlink_error());

  const CanonicalValue* slot = rec_->canonical_.get_or_init(cache.waits(), [&]() -> CanonicalValue {
    const InternedPath* parent_handle = parent();
    if (!parent_handle) return *this;

    auto parent_canonical = parent_handle->canonicalize(cache);
    if (!parent_canonical) return fail(std::move(parent_canonical).error());
    const InternedPath& cp = *parent_canonical;

    if (rec_->path_.compare(0, parent_handle->path().size(), parent_handle->path()) != 0) {
      return fail(ResolverError::unknown());
    }
    LastComponent last = split_last_component(rec_->path_);

    Result<InternedPath, ResolverError> result = cp;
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
    } else if (last.name == ".") {
      result = cp;
    } else {
      InternedPath j = cp.join(cache, last.name);
      if (!j.is_symlink(cache)) {
        result = j;
      } else {
        auto target = cache.fs().link_target(j.path());
        if (!target) return fail(ResolverError::io(std::move(target).error()));
        const std::string& t = *target;
        InternedPath next = !t.empty() && t.front() == '/' ? cache.intern(normalize_absolute(t))
                                                           : j.resolve_relative(cache, t);
        result = next.canonicalize(cache);
      }
    }
    if (result && last.trailing && result->path().back() != '/') {
      std::string& buf = scratch();
      buf.assign(result->path());
      buf.push_back('/');
      result = cache.intern(buf);
    }
    return from_result(std::move(result));
  });

  // Another thread fills this slot while waiting, directly or not, for one this thread fills.
  if (!slot) return unexpected(circular_symlink_error());
  if (*slot) return slot->value();
  return unexpected(*slot->error());
}

}  // namespace varlo::resolver
