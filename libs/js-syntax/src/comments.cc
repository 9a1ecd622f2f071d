/*
 * Keeps comments in lists keyed by source position and answers which of them lie in a range of
 * positions. Adding is a plain append that notes when a key arrives out of order. The first range
 * query after that sorts the list, and both has_untaken and collect go through that query.
 */
#include "varlo/js/comments.h"

#include <algorithm>

namespace varlo::js {

namespace {

bool entry_less(Pos ka, std::uint32_t sa, Pos kb, std::uint32_t sb) {
  return ka != kb ? ka < kb : sa < sb;
}

}  // namespace

void CommentStore::List::add(Pos key, const Comment& c) {
  const auto seq = static_cast<std::uint32_t>(entries.size());
  if (!entries.empty() && entries.back().key > key) sorted = false;
  entries.push_back(Entry{key, seq, false, c});
}

// Both ends are inclusive, so range(k, k) yields the entries at k in the order they were added.
// The span points into entries, and a later add may invalidate it.
std::span<CommentStore::Entry> CommentStore::List::range(Pos from, Pos to) const {
  if (!sorted) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return entry_less(a.key, a.seq, b.key, b.seq);
    });
    sorted = true;
  }
  auto lo = std::lower_bound(entries.begin(), entries.end(), from,
                             [](const Entry& e, Pos k) { return e.key < k; });
  auto hi =
      std::upper_bound(lo, entries.end(), to, [](Pos k, const Entry& e) { return k < e.key; });
  return {lo, hi};
}

bool CommentStore::List::has_untaken(Pos from, Pos to) const {
  if (entries.empty()) return false;
  for (const Entry& e : range(from, to)) {
    if (!e.taken) return true;
  }
  return false;
}

std::vector<Comment> CommentStore::List::collect(Pos key) const {
  std::vector<Comment> out;
  if (entries.empty()) return out;
  for (const Entry& e : range(key, key)) out.push_back(e.comment);
  return out;
}

void CommentStore::List::reset_taken() {
  for (Entry& e : entries) e.taken = false;
}

}  // namespace varlo::js
