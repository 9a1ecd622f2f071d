// The sources of one transform in a single 32-bit position space.
//
// Every source occupies the positions [base, base + size]; the last one is its end-of-text
// position. Position 0 belongs to no source and marks a node without a position, so the first
// source starts at 1. One registry serves one transform and is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/support/result.h"

namespace varlo::js {

// A byte position in the registry's position space.
using Pos = std::uint32_t;
inline constexpr Pos NO_POSITION = 0;

// Start and end positions (end exclusive). A span from 0 to 0 has no position.
struct Span {
  Pos start = NO_POSITION;
  Pos end = NO_POSITION;

  bool has_position() const { return start != NO_POSITION; }
  std::uint32_t size() const { return end - start; }
  friend bool operator==(const Span&, const Span&) = default;
};

// File name under which sources created for function values returned by macros are registered.
inline constexpr std::string_view MACRO_EXPANSION_NAME = "<macro expansion>";

enum class SourceNameKind : std::uint8_t {
  // The name is a file path exactly as the caller gave it.
  RealPath,
  // The name is a label such as "<macro expansion>".
  Synthetic,
};

using SourceId = std::uint32_t;

// One registered source. Its text never moves, so views into it stay valid while the registry
// lives, also when more sources are added.
class SourceFile {
 public:
  SourceFile(SourceId id, std::string name, SourceNameKind kind, std::string text, Pos base);

  SourceId id() const { return id_; }
  const std::string& name() const { return name_; }
  SourceNameKind name_kind() const { return kind_; }
  std::string_view text() const { return text_; }
  // Position of the first byte.
  Pos base() const { return base_; }
  // Position just past the last byte.
  Pos end() const { return base_ + static_cast<Pos>(text_.size()); }
  bool contains(Pos pos) const { return pos >= base_ && pos <= end(); }
  bool is_macro_expansion() const {
    return kind_ == SourceNameKind::Synthetic && name_ == MACRO_EXPANSION_NAME;
  }
  std::uint32_t offset_of(Pos pos) const { return pos - base_; }
  Pos pos_at(std::uint32_t offset) const { return base_ + offset; }
  // Text of a span that lies inside this source.
  std::string_view slice(Span span) const {
    return std::string_view(text_).substr(span.start - base_, span.end - span.start);
  }

  // Number of lines (a text without line terminator has one).
  std::uint32_t line_count() const;
  // Text of 1-based line `line` without its terminator; empty when out of range.
  std::string_view line_text(std::uint32_t line) const;
  // Byte offset where 1-based line `line` starts.
  std::uint32_t line_start(std::uint32_t line) const;
  // 1-based line holding byte offset `offset` (offsets past the end give the last line).
  std::uint32_t line_of_offset(std::uint32_t offset) const;
  // Whether the text is pure ASCII (byte, code-point and UTF-16 columns then coincide).
  bool is_ascii() const;

 private:
  void index_lines() const;

  SourceId id_;
  std::string name_;
  SourceNameKind kind_;
  std::string text_;
  Pos base_;
  // Byte offsets of line starts, built on first use. Lines end at ECMAScript line terminators:
  // LF, CR, CR LF, U+2028 and U+2029.
  mutable std::vector<std::uint32_t> line_starts_;
  mutable bool ascii_ = true;
};

// Number of UTF-16 code units of UTF-8 `text` (an invalid byte counts as one unit).
std::uint32_t utf16_length(std::string_view text);

// Where a position lies: its source, 1-based line and 0-based column in bytes from the line start.
struct SourceLocation {
  const SourceFile* file = nullptr;
  std::uint32_t line = 0;
  std::uint32_t byte_column = 0;
};

enum class RegistryError : std::uint8_t {
  // The sources together would exceed the 32-bit position space.
  PositionSpaceExhausted,
};

class SourceRegistry {
 public:
  SourceRegistry() = default;
  SourceRegistry(const SourceRegistry&) = delete;
  SourceRegistry& operator=(const SourceRegistry&) = delete;
  SourceRegistry(SourceRegistry&&) = default;
  SourceRegistry& operator=(SourceRegistry&&) = default;

  // Registers `text` under `name`; the first source starts at position 1.
  Result<const SourceFile*, RegistryError> add(std::string name, SourceNameKind kind,
                                               std::string text);
  // Registers the source text of a function value returned by a macro.
  Result<const SourceFile*, RegistryError> add_macro_expansion(std::string text) {
    return add(std::string(MACRO_EXPANSION_NAME), SourceNameKind::Synthetic, std::move(text));
  }

  std::size_t size() const { return files_.size(); }
  const SourceFile& file(SourceId id) const { return *files_[id]; }
  // The source holding `pos`, or nullptr for position 0 and positions past every source.
  const SourceFile* find(Pos pos) const;
  bool is_macro_expansion(Pos pos) const {
    const SourceFile* f = find(pos);
    return f != nullptr && f->is_macro_expansion();
  }

  std::optional<SourceLocation> lookup(Pos pos) const;
  // 0-based column of `pos` counted in terminal columns (tab 4, East Asian wide 2, zero-width 0).
  std::uint32_t display_column(Pos pos) const;
  // 0-based column of `pos` counted in UTF-16 code units, as source maps count.
  std::uint32_t utf16_column(Pos pos) const;
  // 0-based column of `pos` counted in code points.
  std::uint32_t char_column(Pos pos) const;

 private:
  // Text of the line holding `pos` from its start up to `pos`; nullopt for position 0.
  std::optional<std::string_view> line_prefix(Pos pos) const;

  std::vector<std::unique_ptr<SourceFile>> files_;
  Pos next_base_ = 1;
};

}  // namespace varlo::js
