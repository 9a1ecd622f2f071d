/*
 * Turns recorded generated-to-source points into a source map and writes that map as version 3
 * JSON. build() orders the points, drops those without a usable input position, and resolves the
 * rest to a source index, a zero-based line and a UTF-16 column. to_json() then writes mappings as
 * differences from the one before, so it relies on the generated order that build() sets up.
 */
#include "varlo/js/source_map.h"

#include <algorithm>
#include <limits>

#include "varlo/js/display_width.h"
#include "varlo/js/vlq.h"
#include "varlo/support/json_string.h"

namespace varlo::js {

namespace {

// Remembers the last column computed in one source so that ascending positions on one long
// line (minified code) are counted incrementally instead of from the line start each time.
struct ColumnCursor {
  const SourceFile* file = nullptr;
  std::uint32_t line = 0;
  std::uint32_t offset = 0;  // byte offset in the file
  std::uint32_t units = 0;   // UTF-16 column at `offset`
};

}  // namespace

SourceMap SourceMapBuilder::build() const {
  SourceMap map;
  std::vector<MappingPoint> points = points_;
  const auto gen_less = [](const MappingPoint& a, const MappingPoint& b) {
    return a.generated_line != b.generated_line ? a.generated_line < b.generated_line
                                                : a.generated_column < b.generated_column;
  };
  // The sort must be stable: of several points at one generated position the loop below keeps the
  // first, which has to be the first one recorded. Points already in order skip the sort.
  if (!std::is_sorted(points.begin(), points.end(), gen_less)) {
    std::stable_sort(points.begin(), points.end(), gen_less);
  }
  std::vector<std::pair<SourceId, std::uint32_t>> index_of;  // few sources: linear search
  // Included files take the first source indexes, in their given order, and are listed even when
  // no mapping refers to them. A repeated id is skipped, so a source gets one index.
  for (const SourceFile* f : included_) {
    if (std::find_if(index_of.begin(), index_of.end(),
                     [&](const auto& e) { return e.first == f->id(); }) != index_of.end()) {
      continue;
    }
    index_of.emplace_back(f->id(), static_cast<std::uint32_t>(map.sources.size()));
    map.sources.push_back(f->name());
  }
  ColumnCursor cursor;
  const SourceFile* line_file = nullptr;
  std::uint32_t line = 0, line_begin = 0, line_end = 0;
  map.mappings.reserve(points.size());
  for (const MappingPoint& p : points) {
    if (p.source_pos == NO_POSITION) continue;
    const SourceFile* file = registry_.find(p.source_pos);
    // Points dropped here don't claim their generated position: a later usable point at the same
    // line and column is still kept.
    if (file == nullptr || file->is_macro_expansion()) continue;
    if (!map.mappings.empty()) {
      const Mapping& last = map.mappings.back();
      if (last.generated_line == p.generated_line && last.generated_column == p.generated_column) {
        continue;  // first recorded position at a generated position wins
      }
    }
    const std::uint32_t offset = file->offset_of(p.source_pos);
    // Consecutive pairs mostly fall on the same source line: search only when they leave it.
    if (file != line_file || offset < line_begin || offset >= line_end) {
      line_file = file;
      line = file->line_of_offset(offset);
      line_begin = file->line_start(line);
      line_end = line < file->line_count() ? file->line_start(line + 1)
                                           : std::numeric_limits<std::uint32_t>::max();
    }
    const std::uint32_t line_start = line_begin;
    std::uint32_t column;
    if (file->is_ascii()) {
      column = offset - line_start;
    } else {
      // The cursor only moves forward. Another file, another line or an earlier offset restarts
      // the count at the line start; a repeated offset adds an empty slice and gives the same
      // column.
      if (cursor.file != file || cursor.line != line || cursor.offset > offset) {
        cursor = ColumnCursor{file, line, line_start, 0};
      }
      cursor.units += utf16_length(file->text().substr(cursor.offset, offset - cursor.offset));
      cursor.offset = offset;
      column = cursor.units;
    }
    std::uint32_t source_index = 0;
    auto it = std::find_if(index_of.begin(), index_of.end(),
                           [&](const auto& e) { return e.first == file->id(); });
    if (it == index_of.end()) {
      source_index = static_cast<std::uint32_t>(map.sources.size());
      index_of.emplace_back(file->id(), source_index);
      map.sources.push_back(file->name());
    } else {
      source_index = it->second;
    }
    map.mappings.push_back(
        Mapping{p.generated_line, p.generated_column, source_index, line - 1, column});
  }
  return map;
}

std::string SourceMap::to_json() const {
  std::string out;
  out.reserve(64 + mappings.size() * 6);
  out += "{\"version\":3,\"sources\":[";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (i != 0) out.push_back(',');
    support::append_json_string(out, sources[i]);
  }
  out += "],\"names\":[],\"mappings\":\"";
  std::uint32_t line = 0;
  std::int64_t prev_col = 0, prev_src = 0, prev_line = 0, prev_orig_col = 0;
  bool first_in_line = true;
  for (const Mapping& m : mappings) {
    // A semicolon ends each generated line, including lines without mappings. Only the generated
    // column restarts at zero there; the other three differences carry over from the previous
    // line.
    while (line < m.generated_line) {
      out.push_back(';');
      ++line;
      prev_col = 0;
      first_in_line = true;
    }
    if (!first_in_line) out.push_back(',');
    first_in_line = false;
    // Example: generated columns 0 and 4 of the first line, mapped to columns 0 and 4 of the first
    // source's first line, give AAAA,IAAI.
    append_vlq(out, std::int64_t{m.generated_column} - prev_col);
    append_vlq(out, std::int64_t{m.source_index} - prev_src);
    append_vlq(out, std::int64_t{m.original_line} - prev_line);
    append_vlq(out, std::int64_t{m.original_column} - prev_orig_col);
    prev_col = m.generated_column;
    prev_src = m.source_index;
    prev_line = m.original_line;
    prev_orig_col = m.original_column;
  }
  out += "\"}";
  return out;
}

}  // namespace varlo::js
