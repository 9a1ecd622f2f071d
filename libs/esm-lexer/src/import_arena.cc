/*
 * Keeps import records in heap blocks so that finished lists stay in place while later ones are
 * added. A pass calls `begin_list`, appends, and ends with `finish_list` or `abandon_list`; one
 * list can be open at a time, since its start and size are single fields. When the current block
 * is full, `grow` adds a larger one and carries the open list over.
 */
#include "varlo/esm_lexer/import_arena.h"

#include <algorithm>
#include <utility>

namespace varlo::esm_lexer {

namespace {
constexpr std::size_t kFirstBlockRecords = 256;
}  // namespace

void ImportArena::reset() {
  if (blocks_.empty()) return;
  auto largest =
      std::max_element(blocks_.begin(), blocks_.end(),
                       [](const Block& a, const Block& b) { return a.capacity < b.capacity; });
  Block kept = std::move(*largest);
  kept.used = 0;
  blocks_.clear();
  blocks_.push_back(std::move(kept));
  current_ = 0;
  list_begin_ = 0;
  list_size_ = 0;
  record_count_ = 0;
}

void ImportArena::begin_list() {
  list_begin_ = blocks_.empty() ? 0 : current().used;
  list_size_ = 0;
}

void ImportArena::grow() {
  std::size_t capacity = kFirstBlockRecords;
  // A full block of 256 records is followed by one of 512, so the open list fits with room to
  // spare.
  if (!blocks_.empty()) capacity = std::max(capacity, current().capacity * 2);
  capacity = std::max(capacity, list_size_ * 2);
  Block block;
  block.data = std::make_unique<LexedImport[]>(capacity);
  block.capacity = capacity;
  if (!blocks_.empty()) {
    // Only the list in progress moves; finished lists keep their addresses.
    std::copy_n(current().data.get() + list_begin_, list_size_, block.data.get());
    current().used = list_begin_;
  }
  blocks_.push_back(std::move(block));
  current_ = blocks_.size() - 1;
  list_begin_ = 0;
}

LexedImport& ImportArena::append(const LexedImport& record) {
  if (blocks_.empty() || list_begin_ + list_size_ == current().capacity) grow();
  LexedImport& slot = current().data[list_begin_ + list_size_];
  slot = record;
  ++list_size_;
  ++record_count_;
  return slot;
}

void ImportArena::pop_list_back() {
  if (list_size_ == 0) return;
  --list_size_;
  --record_count_;
}

std::span<const LexedImport> ImportArena::finish_list() {
  if (blocks_.empty()) return {};
  std::span<const LexedImport> list(current().data.get() + list_begin_, list_size_);
  current().used = list_begin_ + list_size_;
  list_begin_ = current().used;
  list_size_ = 0;
  return list;
}

void ImportArena::abandon_list() {
  // `append` never advances `used`, so the next `begin_list` starts at the same slot and
  // overwrites the dropped records.
  record_count_ -= list_size_;
  list_size_ = 0;
}

}  // namespace varlo::esm_lexer
