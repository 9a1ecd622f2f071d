// Hygiene marks and syntax contexts.
//
// A `Mark` names one origin of bindings (a scope, the top level, "unresolved"); a
// `SyntaxContext` is the chain of marks applied to an identifier. Scope resolution stamps every
// identifier with a context so that name plus context identifies one binding.
//
// Marks and contexts are allocated in a `HygieneData` table (the "hygiene globals"). A
// `HygieneScope` installs a fresh table for the current thread only, for as long as it lives, so
// transforms running at the same time on different threads never share or see each other's marks.
// The `Mark`/`SyntaxContext` operations use the table installed on the calling thread.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace varlo::js {

class HygieneData;

class Mark {
 public:
  constexpr Mark() = default;
  // The root mark: the parent of every other mark.
  static constexpr Mark root() { return Mark(); }
  // A new mark, distinct from every mark made before in the installed table.
  static Mark fresh(Mark parent = root());

  constexpr std::uint32_t as_u32() const { return id_; }
  static constexpr Mark from_u32(std::uint32_t id) { return Mark(id); }
  Mark parent() const;
  // Whether `ancestor` is this mark or one of its parents.
  bool is_descendant_of(Mark ancestor) const;

  friend constexpr bool operator==(Mark, Mark) = default;

 private:
  constexpr explicit Mark(std::uint32_t id) : id_(id) {}
  std::uint32_t id_ = 0;
};

class SyntaxContext {
 public:
  constexpr SyntaxContext() = default;
  // The context of identifiers no pass has touched (the parser leaves every identifier in it).
  static constexpr SyntaxContext empty() { return SyntaxContext(); }

  // This context with `mark` applied on top; applying the same mark to the same context again
  // gives the same result.
  SyntaxContext apply_mark(Mark mark) const;
  // The mark applied last (the root mark for the empty context).
  Mark outer() const;
  // The context `outer()` was applied to.
  SyntaxContext parent() const;
  // Whether `mark` is one of the marks of this context.
  bool has_mark(Mark mark) const;

  constexpr std::uint32_t as_u32() const { return id_; }
  static constexpr SyntaxContext from_u32(std::uint32_t id) { return SyntaxContext(id); }

  friend constexpr bool operator==(SyntaxContext, SyntaxContext) = default;

 private:
  constexpr explicit SyntaxContext(std::uint32_t id) : id_(id) {}
  std::uint32_t id_ = 0;
};

// The table of marks and contexts of one transform. Used by one thread at a time.
class HygieneData {
 public:
  HygieneData();
  HygieneData(const HygieneData&) = delete;
  HygieneData& operator=(const HygieneData&) = delete;

  Mark fresh_mark(Mark parent);
  Mark parent_of(Mark mark) const;
  SyntaxContext apply_mark(SyntaxContext ctxt, Mark mark);
  Mark outer_of(SyntaxContext ctxt) const;
  SyntaxContext parent_of(SyntaxContext ctxt) const;

  std::size_t mark_count() const { return marks_.size(); }
  std::size_t context_count() const { return contexts_.size(); }

 private:
  struct MarkData {
    std::uint32_t parent;
    // The context made by applying this mark to the empty context, or 0 while there is none.
    std::uint32_t on_empty;
  };
  struct ContextData {
    std::uint32_t parent;
    std::uint32_t mark;
  };
  std::vector<MarkData> marks_;
  std::vector<ContextData> contexts_;
  // (context, mark) -> context, for marks applied to a non-empty context.
  std::unordered_map<std::uint64_t, std::uint32_t> applied_;
};

// Installs a fresh `HygieneData` for the current thread while it lives; the table installed
// before (if any) is back in place afterwards. Must be destroyed on the thread that made it.
class HygieneScope {
 public:
  HygieneScope();
  ~HygieneScope();
  HygieneScope(const HygieneScope&) = delete;
  HygieneScope& operator=(const HygieneScope&) = delete;

  HygieneData& data() { return data_; }

 private:
  HygieneData data_;
  HygieneData* previous_;
};

// The table installed on the calling thread, or nullptr outside every HygieneScope.
HygieneData* current_hygiene();

}  // namespace varlo::js
