// Version 3 source maps built from the positions the code generator recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varlo/js/source_registry.h"

namespace varlo::js {

// One recorded pair: a source position and where the code generator wrote it.
struct MappingPoint {
  Pos source_pos = NO_POSITION;
  // 0-based line of the generated text.
  std::uint32_t generated_line = 0;
  // 0-based column of the generated text in UTF-16 code units.
  std::uint32_t generated_column = 0;
};

// One decoded segment, in the terms of the generated map.
struct Mapping {
  std::uint32_t generated_line = 0;
  std::uint32_t generated_column = 0;
  std::uint32_t source_index = 0;
  // 0-based line and UTF-16 column in the original source.
  std::uint32_t original_line = 0;
  std::uint32_t original_column = 0;
};

struct SourceMap {
  // File names, in order of first use by a mapping.
  std::vector<std::string> sources;
  // Segments ordered by generated position, at most one per generated position.
  std::vector<Mapping> mappings;

  // The JSON text: "version", "sources", "names" (always empty) and "mappings"; no
  // "sourcesContent".
  std::string to_json() const;
};

// Turns recorded pairs into a source map. Pairs without a position (position 0), pairs that fall
// into a "<macro expansion>" source and pairs outside every source are left out, so only code
// that comes from real input is mapped; a source is listed only when some pair maps to it.
class SourceMapBuilder {
 public:
  explicit SourceMapBuilder(const SourceRegistry& registry) : registry_(registry) {}

  // Lists `file` among the sources even when no pair maps to it (a transform lists its input
  // for any non-empty output, also when every emitted node was made by a pass).
  void include_source(const SourceFile& file) { included_.push_back(&file); }

  void add(Pos source_pos, std::uint32_t generated_line, std::uint32_t generated_column) {
    points_.push_back(MappingPoint{source_pos, generated_line, generated_column});
  }
  void add(const MappingPoint& point) { points_.push_back(point); }
  void add_all(const std::vector<MappingPoint>& points) {
    points_.insert(points_.end(), points.begin(), points.end());
  }
  void reserve(std::size_t n) { points_.reserve(n); }

  SourceMap build() const;
  std::string to_json() const { return build().to_json(); }

 private:
  const SourceRegistry& registry_;
  std::vector<MappingPoint> points_;
  std::vector<const SourceFile*> included_;
};

}  // namespace varlo::js
