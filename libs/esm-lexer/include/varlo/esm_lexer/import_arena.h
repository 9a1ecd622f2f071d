// Caller-owned storage for the records of any number of lexer passes.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "varlo/esm_lexer/lexed_import.h"

namespace varlo::esm_lexer {

namespace detail {
class ArenaWriter;
}  // namespace detail

// Records are written into blocks that are never moved once a pass is finished, so every list
// returned by `lex_imports` stays valid while later passes append to the same arena (a graph
// walk lexes a file's dependencies while still reading the file's own list). `reset` drops every
// list at once and keeps the largest block, so a warm arena allocates nothing.
class ImportArena {
 public:
  ImportArena() = default;
  ImportArena(const ImportArena&) = delete;
  ImportArena& operator=(const ImportArena&) = delete;
  ImportArena(ImportArena&&) noexcept = default;
  ImportArena& operator=(ImportArena&&) noexcept = default;

  // Invalidates every list handed out so far.
  void reset();
  // Number of records held by all lists (including a pass in progress).
  std::size_t record_count() const { return record_count_; }

 private:
  // The interface one lexer pass writes through. Only the list being built may change.
  friend class detail::ArenaWriter;
  void begin_list();
  LexedImport& append(const LexedImport& record);
  LexedImport& list_at(std::size_t index) { return current().data[list_begin_ + index]; }
  std::size_t list_size() const { return list_size_; }
  void pop_list_back();
  std::span<const LexedImport> finish_list();
  // Forgets the list being built (a failed pass leaves nothing behind).
  void abandon_list();

  struct Block {
    std::unique_ptr<LexedImport[]> data;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };
  Block& current() { return blocks_[current_]; }
  void grow();

  std::vector<Block> blocks_;
  std::size_t current_ = 0;
  std::size_t list_begin_ = 0;
  std::size_t list_size_ = 0;
  std::size_t record_count_ = 0;
};

}  // namespace varlo::esm_lexer
