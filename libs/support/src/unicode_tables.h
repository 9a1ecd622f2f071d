// The generated Unicode tables and the record types they are made of.
#ifndef VARLO_SUPPORT_SRC_UNICODE_TABLES_H_
#define VARLO_SUPPORT_SRC_UNICODE_TABLES_H_

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace varlo::support::unicode_data {

struct CodeRange {
  char32_t first;
  char32_t last;
};
struct CategoryRun {
  char32_t first;
  std::uint8_t category;
};
struct ValueRange {
  char32_t first;
  char32_t last;
  std::uint8_t value;
};
struct IdnaRow {
  char32_t first;
  std::uint16_t offset;
  std::uint8_t length;
  std::uint8_t status;
};
struct Decomposition {
  char32_t from;
  std::uint16_t offset;
  std::uint8_t length;
};
struct Composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

#include "unicode_data.inc"

template <class Table>
bool in_ranges(const Table& table, char32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(table) && c <= std::prev(it)->last;
}

// The value of the range holding c, or 0.
template <class Table>
std::uint8_t value_in_ranges(const Table& table, char32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](char32_t v, const ValueRange& r) { return v < r.first; });
  if (it == std::begin(table) || c > std::prev(it)->last) return 0;
  return std::prev(it)->value;
}

// The row of a run table (rows start at `first` and end where the next begins) holding c.
template <class Table>
const auto& run_of(const Table& table, char32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](char32_t v, const auto& r) { return v < r.first; });
  return *std::prev(it);  // every run table starts at 0
}

template <class Table>
bool in_sorted(const Table& table, std::string_view s) {
  return std::binary_search(std::begin(table), std::end(table), s);
}

}  // namespace varlo::support::unicode_data

#endif  // VARLO_SUPPORT_SRC_UNICODE_TABLES_H_
