/*
 * Places source texts one after another in a single position space and turns a position back into
 * a file, line and column. Because each text starts after the end of the previous one, files_
 * stays sorted by base and can be searched by bisection. A lookup goes from position to file, then
 * to byte offset and line; the column methods measure the text before the position in different
 * units. Line tables are built when first needed.
 */
#include "varlo/js/source_registry.h"

#include <algorithm>
#include <limits>

#include "varlo/js/display_width.h"

namespace varlo::js {

SourceFile::SourceFile(SourceId id, std::string name, SourceNameKind kind, std::string text,
                       Pos base)
    : id_(id), name_(std::move(name)), kind_(kind), text_(std::move(text)), base_(base) {}

// Entry 0 is always present afterwards, so a non-empty table means the work is done. The same scan
// settles ascii_, which is why is_ascii() calls this first.
void SourceFile::index_lines() const {
  if (!line_starts_.empty()) return;
  line_starts_.push_back(0);
  const std::string_view t = text_;
  const std::size_t n = t.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = t[i];
    if (static_cast<unsigned char>(c) >= 0x80) ascii_ = false;
    if (c == '\n') {
      line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
    } else if (c == '\r') {
      // CR LF counts as one terminator: `a\r\nb` gives the starts 0 and 3.
      if (i + 1 < n && t[i + 1] == '\n') ++i;
      line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
    } else if (c == '\xE2' && i + 2 < n && t[i + 1] == '\x80' &&
               (t[i + 2] == '\xA8' || t[i + 2] == '\xA9')) {
      // U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR
      i += 2;
      line_starts_.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
}

bool SourceFile::is_ascii() const {
  index_lines();
  return ascii_;
}

std::uint32_t SourceFile::line_count() const {
  index_lines();
  return static_cast<std::uint32_t>(line_starts_.size());
}

std::uint32_t SourceFile::line_start(std::uint32_t line) const {
  index_lines();
  if (line == 0) return 0;
  if (line > line_starts_.size()) return static_cast<std::uint32_t>(text_.size());
  return line_starts_[line - 1];
}

std::string_view SourceFile::line_text(std::uint32_t line) const {
  index_lines();
  if (line == 0 || line > line_starts_.size()) return {};
  const std::uint32_t start = line_starts_[line - 1];
  std::uint32_t end =
      line < line_starts_.size() ? line_starts_[line] : static_cast<std::uint32_t>(text_.size());
  const std::string_view t = text_;
  // Drop the terminator that ends this line.
  if (line < line_starts_.size()) {
    if (end >= start + 3 && t[end - 3] == '\xE2' && t[end - 2] == '\x80' &&
        (t[end - 1] == '\xA8' || t[end - 1] == '\xA9')) {
      end -= 3;
    } else {
      // LF is removed before CR so that a CR LF pair disappears whole.
      if (end > start && t[end - 1] == '\n') --end;
      if (end > start && t[end - 1] == '\r') --end;
    }
  }
  return t.substr(start, end - start);
}

std::uint32_t SourceFile::line_of_offset(std::uint32_t offset) const {
  index_lines();
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  return static_cast<std::uint32_t>(it - line_starts_.begin());
}

Result<const SourceFile*, RegistryError> SourceRegistry::add(std::string name, SourceNameKind kind,
                                                             std::string text) {
  // The source takes size + 1 positions (its end position included) and the next base must
  // still be representable.
  const std::uint64_t last = std::uint64_t{next_base_} + text.size() + 1;
  // The sum is made in 64 bits so it can exceed Pos and be caught. A 10-byte text at base 100
  // takes 100 to 110, and the next base is 111.
  if (last > std::numeric_limits<Pos>::max()) {
    return unexpected(RegistryError::PositionSpaceExhausted);
  }
  const auto id = static_cast<SourceId>(files_.size());
  const Pos base = next_base_;
  next_base_ = static_cast<Pos>(last);
  // Each file is allocated separately, so pointers already handed out stay valid when the vector
  // grows.
  files_.push_back(std::make_unique<SourceFile>(id, std::move(name), kind, std::move(text), base));
  return static_cast<const SourceFile*>(files_.back().get());
}

const SourceFile* SourceRegistry::find(Pos pos) const {
  if (pos == NO_POSITION || files_.empty()) return nullptr;
  // The last source whose base is <= pos.
  auto it =
      std::upper_bound(files_.begin(), files_.end(), pos,
                       [](Pos p, const std::unique_ptr<SourceFile>& f) { return p < f->base(); });
  if (it == files_.begin()) return nullptr;
  const SourceFile* f = std::prev(it)->get();
  // The nearest base below a position does not prove that the file covers it, so the range is
  // checked too.
  return f->contains(pos) ? f : nullptr;
}

std::optional<SourceLocation> SourceRegistry::lookup(Pos pos) const {
  const SourceFile* f = find(pos);
  if (f == nullptr) return std::nullopt;
  const std::uint32_t offset = f->offset_of(pos);
  const std::uint32_t line = f->line_of_offset(offset);
  return SourceLocation{f, line, offset - f->line_start(line)};
}

std::optional<std::string_view> SourceRegistry::line_prefix(Pos pos) const {
  const auto loc = lookup(pos);
  if (!loc) return std::nullopt;
  const std::uint32_t start = loc->file->line_start(loc->line);
  return loc->file->text().substr(start, loc->byte_column);
}

std::uint32_t SourceRegistry::display_column(Pos pos) const {
  const auto prefix = line_prefix(pos);
  // An unknown position gives 0, the same as the start of a line.
  return prefix ? display_width(*prefix) : 0;
}

std::uint32_t utf16_length(std::string_view text) {
  std::uint32_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++units;
      ++i;
      continue;
    }
    const std::size_t before = i;
    const char32_t c = decode_utf8(text, i);
    // A code point above U+FFFF needs a surrogate pair: U+1F600 takes four bytes and counts as two
    // units.
    units += (c >= 0x10000 && i - before == 4) ? 2 : 1;
  }
  return units;
}

std::uint32_t SourceRegistry::utf16_column(Pos pos) const {
  const auto loc = lookup(pos);
  if (!loc) return 0;
  // In pure ASCII text each byte is one UTF-16 unit, so no decoding is needed.
  if (loc->file->is_ascii()) return loc->byte_column;
  return utf16_length(loc->file->text().substr(loc->file->line_start(loc->line), loc->byte_column));
}

std::uint32_t SourceRegistry::char_column(Pos pos) const {
  const auto prefix = line_prefix(pos);
  if (!prefix) return 0;
  std::uint32_t count = 0;
  std::size_t i = 0;
  while (i < prefix->size()) {
    // Called only to advance the index by one code point.
    decode_utf8(*prefix, i);
    ++count;
  }
  return count;
}

}  // namespace varlo::js
