// An owned JSON document, for callers that want a whole tree rather than driving JsonReader.
// Objects keep file order; a repeated key keeps the position of its first occurrence and the
// value of its last.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "varlo/support/json_reader.h"
#include "varlo/support/result.h"

namespace varlo::support {

class JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

class JsonValue {
 public:
  struct Null {
    friend bool operator==(Null, Null) { return true; }
  };

  JsonValue() = default;
  explicit JsonValue(bool b) : v_(b) {}
  explicit JsonValue(double d) : v_(d) {}
  explicit JsonValue(std::string s) : v_(std::move(s)) {}
  explicit JsonValue(JsonArray a) : v_(std::move(a)) {}
  explicit JsonValue(JsonObject o) : v_(std::move(o)) {}

  JsonKind kind() const { return static_cast<JsonKind>(v_.index()); }
  bool is_null() const { return kind() == JsonKind::Null; }
  const bool* as_bool() const { return std::get_if<bool>(&v_); }
  const double* as_number() const { return std::get_if<double>(&v_); }
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  const JsonArray* as_array() const { return std::get_if<JsonArray>(&v_); }
  const JsonObject* as_object() const { return std::get_if<JsonObject>(&v_); }

  // The value of an object's key, or nullptr (also when this is not an object).
  const JsonValue* find(std::string_view key) const;

  friend bool operator==(const JsonValue&, const JsonValue&) = default;

 private:
  // Alternatives are in JsonKind order.
  std::variant<Null, bool, double, std::string, JsonArray, JsonObject> v_;
};

// Reads one JSON document (whitespace around it allowed, nothing else).
Result<JsonValue, JsonError> parse_json(std::string_view text);

// Reads the value that is due in `reader` into a tree.
Result<JsonValue, JsonError> read_json_value(JsonReader& reader);

}  // namespace varlo::support
