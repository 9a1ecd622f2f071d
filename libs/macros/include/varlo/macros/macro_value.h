// The values that build-time macros receive as arguments and return.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace varlo::macros {

class MacroValue;

// The kind of a value; the numbers are the value's tag.
enum class MacroValueKind : std::uint8_t {
  Undefined = 0,
  Null = 1,
  Bool = 2,
  Number = 3,
  String = 4,
  Regex = 5,
  Array = 6,
  Object = 7,
  Function = 8,
};

struct MacroRegex {
  std::string source;  // the pattern as written between the slashes
  std::string flags;
  friend bool operator==(const MacroRegex&, const MacroRegex&) = default;
};

struct MacroFunction {
  std::string source_text;  // what `String(fn)` gives in JavaScript
  friend bool operator==(const MacroFunction&, const MacroFunction&) = default;
};

// An insertion-ordered map from text key to value with unique keys. Inserting a key again
// replaces its value but keeps the position of the first insertion. Lookups are linear for small
// objects and hashed once an object grows.
class MacroObject {
 public:
  struct Entry;

  MacroObject();
  MacroObject(const MacroObject&);
  MacroObject(MacroObject&&) noexcept;
  MacroObject& operator=(const MacroObject&);
  MacroObject& operator=(MacroObject&&) noexcept;
  ~MacroObject();

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const Entry* begin() const;
  const Entry* end() const;
  Entry* begin();
  Entry* end();

  const MacroValue* find(std::string_view key) const;
  MacroValue* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Returns the stored value.
  MacroValue& insert_or_assign(std::string key, MacroValue value);
  void clear();

  // Same keys in the same order with equal values.
  friend bool operator==(const MacroObject& a, const MacroObject& b);

 private:
  std::size_t find_index(std::string_view key) const;
  void rebuild_index();
  void index_insert(std::size_t entry);

  std::vector<Entry> entries_;
  // Open-addressing table of entry index + 1 (0 = empty slot); empty while the object is small.
  std::vector<std::uint32_t> index_;
};

class MacroValue {
 public:
  using Array = std::vector<MacroValue>;

  // Undefined.
  MacroValue() = default;
  // Copies, comparisons and destruction handle arbitrarily deep values without exhausting the
  // native stack (copies and comparisons continue on fresh stack segments, destruction is
  // iterative).
  MacroValue(const MacroValue& other);
  MacroValue(MacroValue&&) noexcept = default;
  MacroValue& operator=(const MacroValue& other);
  MacroValue& operator=(MacroValue&&) noexcept = default;
  ~MacroValue();

  static MacroValue undefined() { return MacroValue(); }
  static MacroValue null() { return MacroValue(std::in_place_index<1>); }
  static MacroValue boolean(bool b) { return MacroValue(std::in_place_index<2>, b); }
  static MacroValue number(double d) { return MacroValue(std::in_place_index<3>, d); }
  static MacroValue string(std::string s) {
    return MacroValue(std::in_place_index<4>, std::move(s));
  }
  static MacroValue regex(std::string source, std::string flags) {
    return MacroValue(std::in_place_index<5>, MacroRegex{std::move(source), std::move(flags)});
  }
  static MacroValue array(Array elements = {}) {
    return MacroValue(std::in_place_index<6>, std::move(elements));
  }
  static MacroValue object(MacroObject entries = {}) {
    return MacroValue(std::in_place_index<7>, std::move(entries));
  }
  static MacroValue function(std::string source_text) {
    return MacroValue(std::in_place_index<8>, MacroFunction{std::move(source_text)});
  }

  MacroValueKind kind() const { return static_cast<MacroValueKind>(v_.index()); }
  bool is(MacroValueKind k) const { return kind() == k; }
  bool is_undefined() const { return is(MacroValueKind::Undefined); }
  bool is_null() const { return is(MacroValueKind::Null); }
  bool is_bool() const { return is(MacroValueKind::Bool); }
  bool is_number() const { return is(MacroValueKind::Number); }
  bool is_string() const { return is(MacroValueKind::String); }
  bool is_regex() const { return is(MacroValueKind::Regex); }
  bool is_array() const { return is(MacroValueKind::Array); }
  bool is_object() const { return is(MacroValueKind::Object); }
  bool is_function() const { return is(MacroValueKind::Function); }

  // Accessors; the value must be of the named kind.
  bool as_bool() const { return *std::get_if<2>(&v_); }
  double as_number() const { return *std::get_if<3>(&v_); }
  const std::string& as_string() const { return *std::get_if<4>(&v_); }
  std::string& as_string() { return *std::get_if<4>(&v_); }
  const MacroRegex& as_regex() const { return *std::get_if<5>(&v_); }
  const Array& as_array() const { return *std::get_if<6>(&v_); }
  Array& as_array() { return *std::get_if<6>(&v_); }
  const MacroObject& as_object() const { return *std::get_if<7>(&v_); }
  MacroObject& as_object() { return *std::get_if<7>(&v_); }
  const MacroFunction& as_function() const { return *std::get_if<8>(&v_); }

  // What JavaScript's `typeof` gives; none for a Function, which evaluation rejects.
  std::optional<std::string_view> typeof_text() const;

  // JavaScript truthiness (a NaN Number counts as true, as the evaluator defines it).
  bool is_truthy() const;

  // Deep structural equality. Numbers compare by value, except that NaN equals NaN and -0
  // differs from 0, so that equality says whether two values would print the same.
  friend bool operator==(const MacroValue& a, const MacroValue& b);

 private:
  struct NullTag {
    friend bool operator==(NullTag, NullTag) { return true; }
  };
  using Storage = std::variant<std::monostate, NullTag, bool, double, std::string, MacroRegex,
                               Array, MacroObject, MacroFunction>;
  template <std::size_t I, class... Args>
  explicit MacroValue(std::in_place_index_t<I> tag, Args&&... args)
      : v_(tag, std::forward<Args>(args)...) {}
  // Moves the children that have children of their own into `out` and empties this container.
  void release_children(std::vector<MacroValue>& out);

  Storage v_;
};

struct MacroObject::Entry {
  std::string key;
  MacroValue value;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The kind's name, as the variant names it ("Undefined", "Null", ...), for messages and tests.
std::string_view macro_value_kind_name(MacroValueKind kind);

}  // namespace varlo::macros
