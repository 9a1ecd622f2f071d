// A one-pass pull reader for RFC 8259 JSON that reports errors with 1-based line and byte
// column. Decoders drive it value by value, so they build their own records directly and
// nothing is allocated per value beyond what the decoder keeps (escaped strings go to a
// caller-owned scratch buffer).
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "varlo/support/result.h"

namespace varlo::support {

// A JSON syntax or shape error. `column` is the byte position within the line at which the
// error was detected; it is 0 only when that position is just after a line feed.
struct JsonError {
  uint32_t line = 0;
  uint32_t column = 0;
  std::string message;

  // The description followed by " at line L column C" (the description alone when line is 0).
  std::string to_string() const;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

enum class JsonKind : uint8_t { Null, Bool, Number, String, Array, Object };

// A number as written. `value` is the nearest double; `is_integer` tells that the text has no
// fraction or exponent and fits a 64-bit integer (signed when negative).
struct JsonNumber {
  std::string_view text;
  double value = 0;
  bool is_integer = false;
};

class JsonReader {
 public:
  // Containers may nest this deep; one more level is "recursion limit exceeded".
  static constexpr uint32_t kMaxDepth = 128;

  explicit JsonReader(std::string_view text) : text_(text) {}

  // Skips whitespace and tells the kind of the value that is due, without consuming it.
  Result<JsonKind, JsonError> peek();

  Result<void, JsonError> read_null();
  Result<bool, JsonError> read_bool();
  Result<JsonNumber, JsonError> read_number();
  // The decoded text: a view into the input when it has no escapes, else into `scratch`.
  Result<std::string_view, JsonError> read_string(std::string& scratch);

  // Arrays: begin_array, then next_element() before each element; false when `]` was read.
  Result<void, JsonError> begin_array();
  Result<bool, JsonError> next_element();

  // Objects: begin_object, then next_key() before each entry (it also reads the colon);
  // false when `}` was read. The key view follows the rules of read_string.
  Result<void, JsonError> begin_object();
  Result<bool, JsonError> next_key(std::string_view& key, std::string& scratch);

  // Reads and checks the value that is due, whatever its kind, keeping nothing.
  Result<void, JsonError> skip_value();

  // After the top-level value: only whitespace may follow.
  Result<void, JsonError> finish();

  // An error positioned at the last byte consumed (for shape errors found after a value or
  // key was read).
  JsonError error_at_consumed(std::string message) const;
  // An error positioned at the next byte (the last byte at the end of the text).
  JsonError error_at_next(std::string message) const;
  // An error positioned at the closing quote of the key last read by next_key (for keys that
  // are refused, such as a repeated field).
  JsonError error_at_key(std::string message) const;

  // Consumes a scalar that is due and returns the error "invalid type: <found>, expected
  // <expected>" positioned at its last byte. A container is not consumed; the position is then
  // that of the byte before it.
  JsonError invalid_type(std::string_view expected);

  uint32_t depth() const { return depth_; }
  size_t offset() const { return pos_; }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  void skip_whitespace();
  Result<void, JsonError> read_literal(std::string_view rest);
  // Validates (and, when `out` is set, decodes) a string whose opening quote is consumed.
  Result<void, JsonError> scan_string(std::string* out, bool& escaped, size_t& start, size_t& end);
  // Moves past the next key of the object being read and its `:`; false at the closing `}`.
  // The key is read as by scan_string, and `key_end` is the position after its closing quote.
  Result<bool, JsonError> scan_key(std::string* out, bool& escaped, size_t& start, size_t& end,
                                   size_t& key_end);
  Result<void, JsonError> scan_unicode_escape(std::string* out);
  Result<void, JsonError> open_container(bool object);
  JsonError error_at(size_t index, std::string message) const;

  std::string_view text_;
  size_t pos_ = 0;
  size_t key_end_ = 0;  // just after the closing quote of the last key
  uint32_t depth_ = 0;
  // Whether the container at each depth has not yet had an element.
  std::bitset<kMaxDepth + 1> first_;
  std::bitset<kMaxDepth + 1> is_object_;
};

// Describes a number for an "invalid type" message: "integer `5`" or "floating point `1.5`".
std::string describe_json_number(const JsonNumber& number);

}  // namespace varlo::support
