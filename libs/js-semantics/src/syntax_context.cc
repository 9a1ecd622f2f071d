/*
 * Stores marks and syntax contexts as entries in two vectors, where each handle is only an index
 * into the table that made it. A context is a chain of a parent context plus one more mark, and
 * applying the same mark to the same context again gives back the same index, so contexts compare
 * as plain numbers. The Mark and SyntaxContext methods forward to the table installed on the
 * current thread. HygieneScope objects install their own table and put back the previous one, so
 * they must end in the reverse order of their creation, on the thread that made them.
 */
#include "varlo/js/syntax_context.h"

#include <cassert>

namespace varlo::js {

namespace {

// The only per-thread state: which table the Mark/SyntaxContext operations use.
thread_local HygieneData* installed = nullptr;

// Outside every HygieneScope there is no table to allocate in; a thread-local fallback keeps
// such (mis)uses well defined instead of crashing, and never touches another thread's marks.
HygieneData& table() {
  assert(installed != nullptr && "Mark and SyntaxContext need an installed HygieneScope");
  if (installed) return *installed;
  thread_local HygieneData fallback;
  return fallback;
}

}  // namespace

// Index 0 is taken in both vectors, which frees the value 0 to mean "no parent" and, in on_empty,
// "not created yet".
HygieneData::HygieneData() {
  marks_.push_back(MarkData{0, 0});        // root
  contexts_.push_back(ContextData{0, 0});  // empty
}

Mark HygieneData::fresh_mark(Mark parent) {
  std::uint32_t p = parent.as_u32() < marks_.size() ? parent.as_u32() : 0;
  marks_.push_back(MarkData{p, 0});
  return Mark::from_u32(static_cast<std::uint32_t>(marks_.size() - 1));
}

Mark HygieneData::parent_of(Mark mark) const {
  if (mark.as_u32() >= marks_.size()) return Mark::root();
  return Mark::from_u32(marks_[mark.as_u32()].parent);
}

SyntaxContext HygieneData::apply_mark(SyntaxContext ctxt, Mark mark) {
  std::uint32_t m = mark.as_u32();
  std::uint32_t c = ctxt.as_u32();
  if (m >= marks_.size() || c >= contexts_.size()) return ctxt;
  if (c == 0) {
    if (marks_[m].on_empty == 0) {
      contexts_.push_back(ContextData{0, m});
      marks_[m].on_empty = static_cast<std::uint32_t>(contexts_.size() - 1);
    }
    return SyntaxContext::from_u32(marks_[m].on_empty);
  }
  // Context in the high half, mark in the low half: context 3 with mark 5 gives 0x300000005, so no
  // two pairs share a key.
  std::uint64_t key = (std::uint64_t{c} << 32) | m;
  auto [it, inserted] = applied_.try_emplace(key, 0);
  if (inserted) {
    contexts_.push_back(ContextData{c, m});
    it->second = static_cast<std::uint32_t>(contexts_.size() - 1);
  }
  return SyntaxContext::from_u32(it->second);
}

Mark HygieneData::outer_of(SyntaxContext ctxt) const {
  if (ctxt.as_u32() >= contexts_.size()) return Mark::root();
  return Mark::from_u32(contexts_[ctxt.as_u32()].mark);
}

SyntaxContext HygieneData::parent_of(SyntaxContext ctxt) const {
  if (ctxt.as_u32() >= contexts_.size()) return SyntaxContext::empty();
  return SyntaxContext::from_u32(contexts_[ctxt.as_u32()].parent);
}

Mark Mark::fresh(Mark parent) {
  return table().fresh_mark(parent);
}

Mark Mark::parent() const {
  return table().parent_of(*this);
}

// A mark counts as its own descendant. The walk ends because fresh_mark only accepts a parent with
// a smaller index, and an unknown mark has root as its parent.
bool Mark::is_descendant_of(Mark ancestor) const {
  HygieneData& t = table();
  Mark m = *this;
  while (true) {
    if (m == ancestor) return true;
    if (m == root()) return false;
    m = t.parent_of(m);
  }
}

SyntaxContext SyntaxContext::apply_mark(Mark mark) const {
  return table().apply_mark(*this, mark);
}

Mark SyntaxContext::outer() const {
  return table().outer_of(*this);
}

SyntaxContext SyntaxContext::parent() const {
  return table().parent_of(*this);
}

bool SyntaxContext::has_mark(Mark mark) const {
  HygieneData& t = table();
  SyntaxContext c = *this;
  while (c != empty()) {
    if (t.outer_of(c) == mark) return true;
    c = t.parent_of(c);
  }
  return false;
}

HygieneScope::HygieneScope() : previous_(installed) {
  installed = &data_;
}

HygieneScope::~HygieneScope() {
  installed = previous_;
}

HygieneData* current_hygiene() {
  return installed;
}

}  // namespace varlo::js
