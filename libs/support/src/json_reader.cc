/*
 * Reads JSON text in pull style: the caller asks for the next value, element or key, and one
 * cursor, `pos_`, moves forward through the text without building a tree. After a begin call,
 * next_element or next_key is called before each value until it returns false; finish comes after
 * the outermost value. State indexed by `depth_` records whether each open container is an object
 * and whether its first item is still due. Strings come back as views of the input unless an
 * escape forces a decoded copy. An error does not wind the cursor back, so the caller should stop
 * there.
 */
#include "varlo/support/json_reader.h"
#include "varlo/support/hex_digit.h"
#include "varlo/support/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace varlo::support {

namespace {

// These messages name what was being parsed when the text ran out. A text that stops after a
// comma, such as `[1,`, gives the value message rather than the list one.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";

bool is_whitespace(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Whether any of the 8 bytes at `p` ends a run of ordinary string bytes: a quote, a backslash,
// a control character or a byte of a multi-byte sequence. It may answer yes for a byte after
// one that does (a borrow carries), never no where one does.
bool ends_string_run(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  uint64_t w;
  // memcpy because `p` may be unaligned. Byte order does not matter, as the result only tells
  // whether some byte is marked, not which one.
  std::memcpy(&w, p, sizeof w);
  const uint64_t quote = w ^ (kOnes * '"');
  const uint64_t backslash = w ^ (kOnes * '\\');
  // The XORs above turn a matching byte into zero, and (x - 1) & ~x sets the top bit of a zero
  // byte. Subtracting 0x20 does the same for control characters, 0x1F becoming 0xFF, and `w`
  // itself shows bytes from 0x80 up.
  const uint64_t found =
      ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | (w - kOnes * 0x20) | w;
  return (found & kHigh) != 0;
}

// Debug-style quoting of a string for messages.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          static const char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          out += "}";
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

}  // namespace

std::string JsonError::to_string() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Integers are shown as they were written. Other numbers are printed in the shortest form that
// reads back the same, with `.0` added if that looks like an integer: 2.0 prints as 2 and becomes
// `2.0`.
std::string describe_json_number(const JsonNumber& number) {
  if (number.is_integer) return "integer `" + std::string(number.text) + "`";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, number.value);
  std::string text(buf, r.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return "floating point `" + text + "`";
}

JsonError JsonReader::error_at(size_t index, std::string message) const {
  // Positions are computed only on failure, so the happy path never counts lines.
  if (index > text_.size()) index = text_.size();
  // The column is the number of bytes, not characters, between the line start and `index`. An
  // index just past a byte is therefore that byte's column counted from 1.
  uint32_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < index; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return JsonError{line, static_cast<uint32_t>(index - line_start), std::move(message)};
}

// Points at the byte consumed last: after three bytes of the first line the column is 3.
JsonError JsonReader::error_at_consumed(std::string message) const {
  return error_at(pos_, std::move(message));
}

// Points at the next unread byte. At the end of the text error_at clamps the index, so the
// position is that of the last byte.
JsonError JsonReader::error_at_next(std::string message) const {
  return error_at(pos_ + 1, std::move(message));
}

// Points at the closing quote of the key that next_key returned last. skip_value leaves `key_end_`
// alone, so this still works after the key's value has been skipped.
JsonError JsonReader::error_at_key(std::string message) const {
  return error_at(key_end_, std::move(message));
}

void JsonReader::skip_whitespace() {
  while (pos_ < text_.size() && is_whitespace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

// Leaves `pos_` on the first byte of the value, so it can be called repeatedly. The kind is judged
// from that byte alone; a misspelt `nul` is still reported as Null here and fails in read_literal.
Result<JsonKind, JsonError> JsonReader::peek() {
  skip_whitespace();
  if (at_end()) return unexpected(error_at_next(std::string(kEofValue)));
  switch (text_[pos_]) {
    case 'n':
      return JsonKind::Null;
    case 't':
    case 'f':
      return JsonKind::Bool;
    case '"':
      return JsonKind::String;
    case '[':
      return JsonKind::Array;
    case '{':
      return JsonKind::Object;
    case '-':
      return JsonKind::Number;
    default:
      if (is_digit(static_cast<unsigned char>(text_[pos_]))) return JsonKind::Number;
      return unexpected(error_at_next("expected value"));
  }
}

// `rest` is the word without its first letter. For `nuLl` the third byte differs and the error is
// at column 3. What follows the word is not looked at, so `nullx` passes here and the x is left
// for the next call to reject.
Result<void, JsonError> JsonReader::read_literal(std::string_view rest) {
  ++pos_;  // the first letter was checked by the caller
  for (char expected : rest) {
    if (at_end()) return unexpected(error_at_consumed(std::string(kEofValue)));
    char c = text_[pos_++];
    if (c != expected) return unexpected(error_at_consumed("expected ident"));
  }
  return {};
}

Result<void, JsonError> JsonReader::read_null() {
  auto kind = peek();
  if (!kind) return unexpected(std::move(kind).error());
  if (*kind != JsonKind::Null) return unexpected(invalid_type("null"));
  return read_literal("ull");
}

Result<bool, JsonError> JsonReader::read_bool() {
  auto kind = peek();
  if (!kind) return unexpected(std::move(kind).error());
  if (*kind != JsonKind::Bool) return unexpected(invalid_type("a boolean"));
  // Must be read before read_literal moves `pos_` past the letter.
  bool value = text_[pos_] == 't';
  auto r = read_literal(value ? "rue" : "alse");
  if (!r) return unexpected(std::move(r).error());
  return value;
}

// Checks the JSON grammar by hand first, because from_chars is looser and would accept forms such
// as `01` or `1.`. Only the text that passed is then converted.
Result<JsonNumber, JsonError> JsonReader::read_number() {
  auto kind = peek();
  if (!kind) return unexpected(std::move(kind).error());
  if (*kind != JsonKind::Number) return unexpected(invalid_type("a number"));
  size_t start = pos_;
  bool negative = false;
  if (text_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  // Integer part: one 0, or a non-zero digit followed by digits.
  if (at_end()) return unexpected(error_at_consumed(std::string(kEofValue)));
  unsigned char c = static_cast<unsigned char>(text_[pos_++]);
  // A 0 may not be followed by another digit, so `01` fails at its second byte.
  if (c == '0') {
    if (!at_end() && is_digit(static_cast<unsigned char>(text_[pos_]))) {
      return unexpected(error_at_next("invalid number"));
    }
  } else if (is_digit(c)) {
    while (!at_end() && is_digit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  } else {
    return unexpected(error_at_consumed("invalid number"));
  }
  bool integer = true;
  if (!at_end() && text_[pos_] == '.') {
    integer = false;
    ++pos_;
    size_t digits = 0;
    while (!at_end() && is_digit(static_cast<unsigned char>(text_[pos_]))) ++pos_, ++digits;
    // A point needs at least one digit after it: `1.` at the end of the text is an EOF error and
    // `1.x` an invalid number.
    if (digits == 0) {
      return unexpected(at_end() ? error_at_next(std::string(kEofValue))
                                 : error_at_next("invalid number"));
    }
  }
  if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integer = false;
    ++pos_;
    if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (at_end()) return unexpected(error_at_consumed(std::string(kEofValue)));
    if (!is_digit(static_cast<unsigned char>(text_[pos_++]))) {
      return unexpected(error_at_consumed("invalid number"));
    }
    while (!at_end() && is_digit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  JsonNumber number;
  number.text = text_.substr(start, pos_ - start);
  const char* first = number.text.data();
  const char* last = first + number.text.size();
  // Integers that fit are tried first: int64_t with a minus sign, uint64_t without. One that does
  // not fit, such as 18446744073709551616, falls through and is read as a double.
  if (integer) {
    if (negative) {
      int64_t v = 0;
      auto r = std::from_chars(first, last, v);
      if (r.ec == std::errc() && r.ptr == last) {
        number.is_integer = true;
        number.value = static_cast<double>(v);
        return number;
      }
    } else {
      uint64_t v = 0;
      auto r = std::from_chars(first, last, v);
      if (r.ec == std::errc() && r.ptr == last) {
        number.is_integer = true;
        // The double may round above 2^53: 9007199254740993 gives 9007199254740992. `text` still
        // holds the exact digits.
        number.value = static_cast<double>(v);
        return number;
      }
    }
  }
  double v = 0;
  auto r = std::from_chars(first, last, v);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; only a magnitude too large for a double is an error.
    bool tiny = false;
    size_t e = number.text.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < number.text.size() && number.text[e + 1] == '-') {
      tiny = true;
    }
    if (!tiny) return unexpected(error_at_consumed("number out of range"));
    // Keeps the sign of an underflowed number: -1e-400 becomes -0.0.
    v = negative ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || std::isinf(v)) {
    return unexpected(error_at_consumed("number out of range"));
  }
  number.value = v;
  return number;
}

// A null `out` means the escape is checked but not stored. On success `pos_` is after the last hex
// digit, which for a surrogate pair is the end of the second escape.
Result<void, JsonError> JsonReader::scan_unicode_escape(std::string* out) {
  // `pos_` is just after "\u".
  auto read_four = [&](uint32_t& value) -> Result<void, JsonError> {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return unexpected(error_at_consumed(std::string(kEofString)));
      unsigned char c = static_cast<unsigned char>(text_[pos_++]);
      int h = hex_digit_value(c);
      if (h < 0) {
        // A quote here means the string closed before the escape had its four digits.
        return unexpected(error_at_consumed(c == '"' ? "unexpected end of hex escape"
                                                     : "invalid unicode code point"));
      }
      value = (value << 4) | static_cast<uint32_t>(h);
    }
    return {};
  };
  uint32_t first = 0;
  VARLO_TRY_VOID(read_four(first));
  // A trailing surrogate cannot come first, as it has meaning only after a leading one.
  if (first >= 0xDC00 && first <= 0xDFFF) {
    return unexpected(error_at_consumed("lone leading surrogate in hex escape"));
  }
  if (first < 0xD800 || first > 0xDBFF) {
    if (out) append_utf8(*out, first);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  if (at_end()) return unexpected(error_at_consumed(std::string(kEofString)));
  // A backslash that ends the text is a string cut short, so it gets the EOF message; another
  // character, or another escape, leaves the surrogate alone.
  if (text_[pos_] != '\\' || pos_ + 1 >= text_.size() || text_[pos_ + 1] != 'u') {
    if (text_[pos_] == '\\' && pos_ + 1 >= text_.size()) {
      pos_ = text_.size();
      return unexpected(error_at_consumed(std::string(kEofString)));
    }
    ++pos_;
    return unexpected(error_at_consumed("lone leading surrogate in hex escape"));
  }
  pos_ += 2;
  uint32_t second = 0;
  VARLO_TRY_VOID(read_four(second));
  if (second < 0xDC00 || second > 0xDFFF) {
    return unexpected(error_at_consumed("lone leading surrogate in hex escape"));
  }
  if (out) append_utf8(*out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
  return {};
}

// Finds the closing quote and leaves `pos_` after it; `start` and `end` bound the raw bytes
// between the quotes. `out` is written only once an escape is met, so callers must test `escaped`
// and otherwise use the raw range. A null `out` checks the string without storing it.
Result<void, JsonError> JsonReader::scan_string(std::string* out, bool& escaped, size_t& start,
                                                size_t& end) {
  // `pos_` is just after the opening quote.
  escaped = false;
  start = pos_;
  size_t run = pos_;  // start of the bytes not yet copied to `out`
  for (;;) {
    // Fast scan over ordinary bytes: eight at a time, then one at a time up to the byte that
    // ends the run.
    while (text_.size() - pos_ >= 8 && !ends_string_run(text_.data() + pos_)) pos_ += 8;
    // Also covers the last seven bytes or fewer and the blocks the fast test stopped at. A false
    // yes from ends_string_run therefore costs time, not correctness.
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++pos_;
    }
    if (at_end()) return unexpected(error_at_consumed(std::string(kEofString)));
    unsigned char c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      if (escaped && out) out->append(text_.substr(run, pos_ - run));
      end = pos_;
      ++pos_;
      return {};
    }
    if (c >= 0x80) {
      // Multi-byte characters are checked but stay part of the run, to be copied with it later.
      size_t n = utf8_sequence_length(text_, pos_);
      if (n == 0) {
        ++pos_;
        return unexpected(error_at_consumed("invalid unicode code point"));
      }
      pos_ += n;
      continue;
    }
    if (c < 0x20) {
      ++pos_;
      return unexpected(
          error_at_consumed("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    // Backslash.
    if (!escaped) {
      // Clearing waits for the first escape, so one scratch string can be reused between calls and
      // strings without escapes never touch it.
      escaped = true;
      if (out) out->clear();
    }
    // Copies the plain bytes before the escape; `run` restarts after it. For `a\nb` this appends
    // a, the switch appends the newline, and the closing quote appends b.
    if (out) out->append(text_.substr(run, pos_ - run));
    ++pos_;
    if (at_end()) return unexpected(error_at_consumed(std::string(kEofString)));
    char e = text_[pos_++];
    switch (e) {
      case '"':
        if (out) out->push_back('"');
        break;
      case '\\':
        if (out) out->push_back('\\');
        break;
      case '/':
        if (out) out->push_back('/');
        break;
      case 'b':
        if (out) out->push_back('\b');
        break;
      case 'f':
        if (out) out->push_back('\f');
        break;
      case 'n':
        if (out) out->push_back('\n');
        break;
      case 'r':
        if (out) out->push_back('\r');
        break;
      case 't':
        if (out) out->push_back('\t');
        break;
      case 'u':
        VARLO_TRY_VOID(scan_unicode_escape(out));
        break;
      default:
        return unexpected(error_at_consumed("invalid escape"));
    }
    run = pos_;
  }
}

// The view points into the input or, if there was an escape, into `scratch`. In that case it is
// valid only until `scratch` changes, for instance by reading the next escaped string.
Result<std::string_view, JsonError> JsonReader::read_string(std::string& scratch) {
  auto kind = peek();
  if (!kind) return unexpected(std::move(kind).error());
  if (*kind != JsonKind::String) return unexpected(invalid_type("a string"));
  ++pos_;
  bool escaped = false;
  size_t start = 0, end = 0;
  VARLO_TRY_VOID(scan_string(&scratch, escaped, start, end));
  if (escaped) return std::string_view(scratch);
  return text_.substr(start, end - start);
}

// Expects `pos_` on the opening bracket. Slots are used from index 1 up to kMaxDepth, so `first_`
// and `is_object_` need kMaxDepth + 1 entries.
Result<void, JsonError> JsonReader::open_container(bool object) {
  if (depth_ >= kMaxDepth) return unexpected(error_at_next("recursion limit exceeded"));
  ++pos_;
  ++depth_;
  first_[depth_] = true;
  is_object_[depth_] = object;
  return {};
}

Result<void, JsonError> JsonReader::begin_array() {
  auto kind = peek();
  if (!kind) return unexpected(std::move(kind).error());
  if (*kind != JsonKind::Array) return unexpected(invalid_type("a sequence"));
  return open_container(false);
}

Result<void, JsonError> JsonReader::begin_object() {
  auto kind = peek();
  if (!kind) return unexpected(std::move(kind).error());
  if (*kind != JsonKind::Object) return unexpected(invalid_type("a map"));
  return open_container(true);
}

// Call only inside an array. True means a value is due and must be read or skipped before the next
// call; false means the array was closed and the enclosing container is current again.
Result<bool, JsonError> JsonReader::next_element() {
  skip_whitespace();
  if (at_end()) {
    return unexpected(error_at_next(std::string(kEofList)));
  }
  char c = text_[pos_];
  if (c == ']') {
    ++pos_;
    --depth_;
    return false;
  }
  // No comma is due before the first element. In `[,` this returns true and the comma is then
  // rejected as a value by peek.
  if (first_[depth_]) {
    first_[depth_] = false;
    return true;
  }
  if (c != ',') return unexpected(error_at_next("expected `,` or `]`"));
  ++pos_;
  skip_whitespace();
  if (at_end()) return unexpected(error_at_next(std::string(kEofValue)));
  // Checked here because a true result would promise a value that is not there.
  if (text_[pos_] == ']') return unexpected(error_at_next("trailing comma"));
  return true;
}

// Does for objects what next_element does for arrays, and also consumes the key and its colon, so
// the cursor is left before the value. Used by next_key and, without storing the key, by
// skip_value.
Result<bool, JsonError> JsonReader::scan_key(std::string* out, bool& escaped, size_t& start,
                                             size_t& end, size_t& key_end) {
  skip_whitespace();
  if (at_end()) return unexpected(error_at_next(std::string(kEofObject)));
  char c = text_[pos_];
  if (c == '}') {
    ++pos_;
    --depth_;
    return false;
  }
  if (first_[depth_]) {
    first_[depth_] = false;
  } else {
    if (c != ',') return unexpected(error_at_next("expected `,` or `}`"));
    ++pos_;
    skip_whitespace();
    if (at_end()) return unexpected(error_at_next(std::string(kEofValue)));
    c = text_[pos_];
    if (c == '}') return unexpected(error_at_next("trailing comma"));
  }
  if (c != '"') {
    // Something that starts another kind of JSON value is a key of the wrong type; anything
    // else (a bare word, a single quote) is a key that lacks its opening quote.
    bool value_start = c == '-' || c == '[' || c == '{' || c == 't' || c == 'f' || c == 'n' ||
                       is_digit(static_cast<unsigned char>(c));
    return unexpected(error_at_next(value_start ? "key must be a string" : "expected `\"`"));
  }
  ++pos_;
  VARLO_TRY_VOID(scan_string(out, escaped, start, end));
  // Taken before the whitespace and colon are passed, so errors about the key point at its closing
  // quote.
  key_end = pos_;
  skip_whitespace();
  if (at_end()) return unexpected(error_at_next(std::string(kEofObject)));
  if (text_[pos_] != ':') return unexpected(error_at_next("expected `:`"));
  ++pos_;
  return true;
}

// Sets `key` only when it returns true. A key with escapes lives in `scratch`, so reading the
// value with the same string may overwrite it.
Result<bool, JsonError> JsonReader::next_key(std::string_view& key, std::string& scratch) {
  bool escaped = false;
  size_t start = 0, end = 0, key_end = 0;
  VARLO_TRY(more, scan_key(&scratch, escaped, start, end, key_end));
  if (!more) return false;
  key = escaped ? std::string_view(scratch) : text_.substr(start, end - start);
  key_end_ = key_end;
  return true;
}

// Skipped text is checked as strictly as text that is read: bad escapes, trailing commas and
// numbers out of range such as 1e400 are still errors.
Result<void, JsonError> JsonReader::skip_value() {
  // Iterative, so a deeply nested value cannot exhaust the native stack; the depth limit
  // applies as for values that are read.
  const uint32_t base = depth_;
  bool escaped = false;
  size_t start = 0, end = 0;
  for (;;) {
    auto kind = peek();
    if (!kind) return unexpected(std::move(kind).error());
    switch (*kind) {
      case JsonKind::Null:
        VARLO_TRY_VOID(read_literal("ull"));
        break;
      case JsonKind::Bool:
        VARLO_TRY_VOID(read_literal(text_[pos_] == 't' ? "rue" : "alse"));
        break;
      case JsonKind::Number: {
        auto n = read_number();
        if (!n) return unexpected(std::move(n).error());
        break;
      }
      case JsonKind::String:
        ++pos_;
        VARLO_TRY_VOID(scan_string(nullptr, escaped, start, end));
        break;
      case JsonKind::Array:
        VARLO_TRY_VOID(open_container(false));
        break;
      case JsonKind::Object:
        VARLO_TRY_VOID(open_container(true));
        break;
    }
    // Find the next value that is due inside the containers opened here, closing the ones
    // that end.
    for (;;) {
      // Back at the starting depth, the value is complete; a scalar gets here at once. For
      // `[1,{"a":2}]` from depth 0, the depth goes to 1, then 2, back to 1 at `}` and to 0 at `]`.
      if (depth_ == base) return {};
      if (is_object_[depth_]) {
        size_t key_end = 0;
        VARLO_TRY(more, scan_key(nullptr, escaped, start, end, key_end));
        // scan_key has closed the object and lowered `depth_`, so the loop goes on with the
        // container around it.
        if (!more) continue;
        break;
      }
      auto more = next_element();
      if (!more) return unexpected(std::move(more).error());
      if (*more) break;
    }
  }
}

// Call after the outermost value is complete; only whitespace may be left.
Result<void, JsonError> JsonReader::finish() {
  skip_whitespace();
  if (!at_end()) return unexpected(error_at_next("trailing characters"));
  return {};
}

// Builds the error for a value of the wrong kind. A scalar is consumed first, so the position is
// its last byte: `"abc"` at the start gives column 5. If the scalar is itself malformed, that
// error is returned instead.
JsonError JsonReader::invalid_type(std::string_view expected) {
  auto kind = peek();
  if (!kind) return std::move(kind).error();
  std::string found;
  std::string scratch;
  switch (*kind) {
    case JsonKind::Null: {
      auto r = read_literal("ull");
      if (!r) return std::move(r).error();
      found = "null";
      break;
    }
    case JsonKind::Bool: {
      bool value = text_[pos_] == 't';
      auto r = read_literal(value ? "rue" : "alse");
      if (!r) return std::move(r).error();
      found = value ? "boolean `true`" : "boolean `false`";
      break;
    }
    case JsonKind::Number: {
      auto n = read_number();
      // read_number cannot come back here, since it calls invalid_type only when the kind is not
      // Number.
      if (!n) return std::move(n).error();
      found = describe_json_number(*n);
      break;
    }
    case JsonKind::String: {
      ++pos_;
      bool escaped = false;
      size_t start = 0, end = 0;
      auto r = scan_string(&scratch, escaped, start, end);
      if (!r) return std::move(r).error();
      found =
          "string " + quote(escaped ? std::string_view(scratch) : text_.substr(start, end - start));
      break;
    }
    case JsonKind::Array:
      // Containers are named without being opened, so `pos_` stays on the bracket and the position
      // is the byte before it.
      found = "sequence";
      break;
    case JsonKind::Object:
      found = "map";
      break;
  }
  return error_at_consumed("invalid type: " + found + ", expected " + std::string(expected));
}

}  // namespace varlo::support
