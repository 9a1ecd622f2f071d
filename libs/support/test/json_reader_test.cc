/*
 * Pins down what the JSON parser promises: error texts and positions, the nesting limit and the
 * values it yields. One table of malformed texts is run twice, through parse_json and by calling
 * skip_value and finish on a JsonReader, so both routes must agree on message, line and column.
 * The remaining tests pull strings, numbers and containers straight from a JsonReader, or inspect
 * the tree that parse_json builds. Pulling has a fixed order: begin_object or begin_array, then
 * next_key or next_element ahead of each value, and finish after the outermost value.
 */
#include "varlo/support/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varlo/support/json_value.h"

namespace varlo::support {
namespace {

// One rejected text with the exact error it must give. Both table-driven tests compare all three
// error fields, so a reworded message or a shifted position fails twice.
struct Malformed {
  std::string text;
  std::string message;
  uint32_t line;
  uint32_t column;
};

// Each column is the byte position (1-based) at which the error is detected: the offending
// byte, or the last byte when the text ends early.
const std::vector<Malformed>& malformed_cases() {
  // Built on the first call and shared by reference afterwards. Columns count bytes, not
  // characters: in `{"é" 1}` the é fills columns 3 and 4, which puts the offending 1 at column 7.
  static const std::vector<Malformed> cases = {
      {"", "EOF while parsing a value", 1, 0},
      {"   ", "EOF while parsing a value", 1, 3},
      {"[", "EOF while parsing a list", 1, 1},
      {"[1", "EOF while parsing a list", 1, 2},
      {"[1,", "EOF while parsing a value", 1, 3},
      {"{", "EOF while parsing an object", 1, 1},
      {"{\"a\"", "EOF while parsing an object", 1, 4},
      {"{\"a\":", "EOF while parsing a value", 1, 5},
      {"{\"a\":1", "EOF while parsing an object", 1, 6},
      {"{\"a\":1,", "EOF while parsing a value", 1, 7},
      {"\"abc", "EOF while parsing a string", 1, 4},
      {"[\"a\\", "EOF while parsing a string", 1, 4},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"[tru]", "expected ident", 1, 5},
      {"[nul", "EOF while parsing a value", 1, 4},
      {"[@]", "expected value", 1, 2},
      {"{a:1}", "expected `\"`", 1, 2},
      {"{'a':1}", "expected `\"`", 1, 2},
      {"{1:1}", "key must be a string", 1, 2},
      {"{\"a\":1,[]:2}", "key must be a string", 1, 8},
      {"[\"\\x\"]", "invalid escape", 1, 4},
      {"[01]", "invalid number", 1, 3},
      {"[1.]", "invalid number", 1, 4},
      {"[1.", "EOF while parsing a value", 1, 3},
      {"[-]", "invalid number", 1, 3},
      {"[-", "EOF while parsing a value", 1, 2},
      {"[1e]", "invalid number", 1, 4},
      {"[1e999]", "number out of range", 1, 6},
      {"[-1e999]", "number out of range", 1, 7},
      {"[\"\\uZZZZ\"]", "invalid unicode code point", 1, 5},
      {"[\"\\u12\"]", "unexpected end of hex escape", 1, 7},
      {"\"\\u00", "EOF while parsing a string", 1, 5},
      {"[\"\\uDC00\"]", "lone leading surrogate in hex escape", 1, 8},
      {"[\"\\uD800x\"]", "lone leading surrogate in hex escape", 1, 9},
      {"[\"\\uD800\\u0041\"]", "lone leading surrogate in hex escape", 1, 14},
      {"[\"a\x01\"]", "control character (\\u0000-\\u001F) found while parsing a string", 1, 4},
      {"[\"a\n\"]", "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
      {"[\"\xff\"]", "invalid unicode code point", 1, 3},
      {"[1,]", "trailing comma", 1, 4},
      {"[1,\n  ]", "trailing comma", 2, 3},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"{} x", "trailing characters", 1, 4},
      {"{}{}", "trailing characters", 1, 3},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:`", 3, 7},
      {"{\"a\":1,\n", "EOF while parsing a value", 2, 0},
      {"{\n\t\"x\": [1, 2,, 3]\n}", "expected value", 2, 13},
      {"\xEF\xBB\xBF{}", "expected value", 1, 1},
      {"// c\n{}", "expected value", 1, 1},
      {"{\"a\": 1 /* c */}", "expected `,` or `}`", 1, 9},
      {"{\"é\" 1}", "expected `:`", 1, 7},
  };
  return cases;
}

TEST(JsonReaderErrors, MalformedInputsReportDescriptionAndPosition) {
  for (const auto& c : malformed_cases()) {
    auto r = parse_json(c.text);
    // An accepted text has no error to look at, so the test has to stop here before error() is
    // used.
    ASSERT_FALSE(r) << "accepted: " << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
    EXPECT_EQ(r.error().line, c.line) << c.text;
    EXPECT_EQ(r.error().column, c.column) << c.text;
  }
}

TEST(JsonReaderErrors, SkippingReportsTheSameErrorsAsReading) {
  for (const auto& c : malformed_cases()) {
    // Skipping builds no value but must check the syntax just as strictly. Some errors appear only
    // after a complete value: for `{} x` skip_value succeeds, and it is finish that reports the
    // trailing characters at column 4.
    JsonReader reader(c.text);
    auto r = reader.skip_value();
    JsonError e = r ? reader.finish().error() : r.error();
    if (r && reader.finish()) FAIL() << "accepted: " << c.text;
    EXPECT_EQ(e.message, c.message) << c.text;
    EXPECT_EQ(e.line, c.line) << c.text;
    EXPECT_EQ(e.column, c.column) << c.text;
  }
}

TEST(JsonReaderErrors, DisplayAppendsLineAndColumn) {
  auto r = parse_json("[1,]");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "trailing comma at line 1 column 4");
  EXPECT_EQ((JsonError{0, 0, "Invalid specifier"}).to_string(), "Invalid specifier");
}

TEST(JsonReaderErrors, NestingIsLimitedTo128Levels) {
  // The limit is inclusive: 128 open brackets still parse, both when building a tree and when
  // skipping.
  std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse_json(ok));
  JsonReader skipper(ok);
  EXPECT_TRUE(skipper.skip_value());

  std::string deep = std::string(129, '[') + std::string(129, ']');
  auto r = parse_json(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "recursion limit exceeded");
  // The error is placed at the bracket that goes one level too deep, the 129th byte here.
  EXPECT_EQ(r.error().column, 129u);

  std::string objects;
  // Left unclosed on purpose: the limit must be reported when the 129th brace is met, before the
  // missing end of the text can matter.
  for (int i = 0; i < 129; ++i) objects += "{\"a\":";
  auto o = parse_json(objects);
  ASSERT_FALSE(o);
  EXPECT_EQ(o.error().message, "recursion limit exceeded");
  // Each level adds the five bytes `{"a":`, so the 129th brace follows 128 * 5 = 640 bytes and
  // stands at column 641, which is 129 * 5 - 4.
  EXPECT_EQ(o.error().column, 129u * 5 - 4);

  // Very deep input fails cleanly instead of exhausting the stack.
  std::string huge(1'000'000, '[');
  auto h = parse_json(huge);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().message, "recursion limit exceeded");
}

TEST(JsonReaderErrors, InvalidTypeDescribesTheValueFound) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Scalars are read in full first, so the column is that of their last byte: 4 for `true`, 6 for
  // ` false` with its leading space. Numbers are shown by value rather than as written, hence
  // `1e2` becomes `100.0`.
  const Case cases[] = {
      {"true", "invalid type: boolean `true`, expected struct S at line 1 column 4"},
      {" false", "invalid type: boolean `false`, expected struct S at line 1 column 6"},
      {"null", "invalid type: null, expected struct S at line 1 column 4"},
      {"5", "invalid type: integer `5`, expected struct S at line 1 column 1"},
      {"-12", "invalid type: integer `-12`, expected struct S at line 1 column 3"},
      {"1.5", "invalid type: floating point `1.5`, expected struct S at line 1 column 3"},
      {"1e2", "invalid type: floating point `100.0`, expected struct S at line 1 column 3"},
      {"\"a\\\"b\"", "invalid type: string \"a\\\"b\", expected struct S at line 1 column 6"},
      // A container is not consumed: the position is that of the byte before it.
      {" [1]", "invalid type: sequence, expected struct S at line 1 column 1"},
      {"{}", "invalid type: map, expected struct S at line 1 column 0"},
  };
  for (const auto& c : cases) {
    JsonReader reader(c.text);
    EXPECT_EQ(reader.invalid_type("struct S").to_string(), c.message) << c.text;
  }
  // A syntax error inside the value found wins over the type error.
  JsonReader bad("tru");
  EXPECT_EQ(bad.invalid_type("struct S").message, "EOF while parsing a value");
}

TEST(JsonReaderValues, DecodesEscapesAndKeepsUnescapedTextInPlace) {
  std::string scratch;
  std::string text = "\"plain\"";
  JsonReader plain(text);
  auto p = plain.read_string(scratch);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, "plain");
  // The result is a view into the input just past the opening quote, so it is usable only as long
  // as `text` lives.
  EXPECT_EQ(p->data(), text.data() + 1);  // no copy for a string without escapes

  JsonReader escaped(R"("a\u00e9\ud83d\ude00\n\t\/\\\"\b\f\r z")");
  auto e = escaped.read_string(scratch);
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, "a\xC3\xA9\xF0\x9F\x98\x80\n\t/\\\"\b\f\r z");
}

// Strings are scanned several bytes at a time: a byte that ends or interrupts the run (the
// closing quote, an escape, a multi-byte character, a control character) is found at every
// offset from the start, and a long plain run is kept whole.
TEST(JsonReaderValues, FindsEveryStringDelimiterAtEveryOffset) {
  std::string scratch;
  for (size_t offset = 0; offset < 20; ++offset) {
    const std::string lead(offset, 'x');
    // The tail varies from 0 to 6 bytes, so the closing quote also lands at differing distances
    // from the delimiter under test.
    const std::string tail(offset % 7, 'y');
    struct C {
      std::string body;     // between the quotes
      std::string decoded;  // read_string's answer
    };
    for (const C& c : {C{lead, lead}, C{lead + "\\\"" + tail, lead + "\"" + tail},
                       C{lead + "\\\\" + tail, lead + "\\" + tail},
                       C{lead + "\xC3\xA9" + tail, lead + "\xC3\xA9" + tail},
                       C{lead + "\xF0\x9F\x98\x80" + tail, lead + "\xF0\x9F\x98\x80" + tail},
                       C{lead + " ~" + tail, lead + " ~" + tail}}) {
      // The element after the string shows where reading stopped: next_element finds the comma
      // only if read_string consumed exactly up to and including the closing quote.
      const std::string text = "[\"" + c.body + "\", 1]";
      JsonReader reader(text);
      ASSERT_TRUE(reader.begin_array());
      ASSERT_TRUE(*reader.next_element());
      auto read = reader.read_string(scratch);
      ASSERT_TRUE(read) << text;
      EXPECT_EQ(*read, c.decoded) << text;
      ASSERT_TRUE(*reader.next_element()) << text;
    }
    for (const char bad : {'\n', '\x01', '\x1F'}) {
      const std::string text = "\"" + lead + bad + tail + "\"";
      JsonReader reader(text);
      auto read = reader.read_string(scratch);
      ASSERT_FALSE(read) << offset;
      EXPECT_EQ(read.error().message,
                "control character (\\u0000-\\u001F) found while parsing a string");
      // A newline counts as the start of line 2.
      if (bad == '\n') {
        EXPECT_EQ(read.error().line, 2u) << offset;
      } else {
        // The opening quote is column 1 and the lead fills the next `offset` columns. With offset
        // 3 the bad byte is at column 5.
        EXPECT_EQ(read.error().column, offset + 2) << offset;
      }
    }
    // With no delimiter at all, the scan must stop at the end of the input, whatever the length of
    // the run.
    const std::string open = "\"" + lead;  // no closing quote
    JsonReader unterminated(open);
    auto read = unterminated.read_string(scratch);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "EOF while parsing a string");
  }
}

TEST(JsonReaderValues, ReadsNumbersExactlyAsWritten) {
  struct Case {
    std::string text;
    double value;
    bool integer;
  };
  // is_integer depends on both spelling and range. 18446744073709551615 is 2^64 - 1 and counts as
  // an integer, while the next number up does not, although both round to the same double.
  // Underflow is no error: `1e-400` reads as 0, whereas `1e999` is rejected in the malformed
  // table.
  const Case cases[] = {
      {"0", 0, true},
      {"-0", 0, true},
      {"42", 42, true},
      {"18446744073709551615", 18446744073709551615.0, true},
      {"18446744073709551616", 18446744073709551616.0, false},
      {"-9223372036854775808", -9223372036854775808.0, true},
      {"1.25", 1.25, false},
      {"-2.5E+2", -250, false},
      {"1e-400", 0, false},
  };
  for (const auto& c : cases) {
    JsonReader reader(c.text);
    auto n = reader.read_number();
    ASSERT_TRUE(n) << c.text;
    EXPECT_EQ(n->value, c.value) << c.text;
    // This flag is what tells the two neighbours of 2^64 apart, since their `value` fields compare
    // equal.
    EXPECT_EQ(n->is_integer, c.integer) << c.text;
    EXPECT_EQ(n->text, c.text);
    EXPECT_TRUE(reader.finish());
  }
}

TEST(JsonReaderValues, PullsNestedContainersInOrder) {
  JsonReader reader(R"( {"a": [1, {"b": null}], "c": true} )");
  std::string scratch;
  std::string_view key;
  std::vector<std::string> keys;
  ASSERT_TRUE(reader.begin_object());
  ASSERT_TRUE(*reader.next_key(key, scratch));
  // Copied into a string because `key` is only a view and is overwritten by the next next_key
  // call.
  keys.emplace_back(key);
  // The value of a key has to be consumed before the next key is asked for. Here one call passes
  // over the whole nested array, including the object inside it.
  ASSERT_TRUE(reader.skip_value());
  ASSERT_TRUE(*reader.next_key(key, scratch));
  keys.emplace_back(key);
  auto b = reader.read_bool();
  ASSERT_TRUE(b);
  EXPECT_TRUE(*b);
  // False means the closing brace was reached and consumed, which is why the depth is back at 0
  // and finish accepts the one space left.
  EXPECT_FALSE(*reader.next_key(key, scratch));
  EXPECT_EQ(reader.depth(), 0u);
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "c"}));
}

TEST(JsonValueTree, ObjectsKeepFileOrderAndTheLastValueOfARepeatedKey) {
  auto r = parse_json(R"({"b": 1, "a": 2, "b": 3})");
  ASSERT_TRUE(r);
  const JsonObject& o = *r->as_object();
  // The repeated "b" keeps its first position but takes the later value, 3, so two members remain.
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o[0].first, "b");
  EXPECT_EQ(*o[0].second.as_number(), 3);
  EXPECT_EQ(o[1].first, "a");

  // The same holds for objects large enough to be indexed.
  std::string big = "{";
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  // Two repeats and one new key: 40 + 1 = 41 members. The replacements also change the kind of
  // value, from number to string and to array.
  big += "\"k3\": \"last\", \"k39\": [], \"new\": {}}";
  auto b = parse_json(big);
  ASSERT_TRUE(b);
  const JsonObject& bo = *b->as_object();
  ASSERT_EQ(bo.size(), 41u);
  EXPECT_EQ(bo[3].first, "k3");
  EXPECT_EQ(*bo[3].second.as_string(), "last");
  EXPECT_EQ(bo[39].second.kind(), JsonKind::Array);
  EXPECT_EQ(bo[40].first, "new");
  EXPECT_NE(b->find("k20"), nullptr);
}

TEST(JsonValueTree, BuildsEveryKind) {
  auto r = parse_json(R"([null, true, false, -1.5, "s", [], {}, [[1]]])");
  ASSERT_TRUE(r);
  const JsonArray& a = *r->as_array();
  ASSERT_EQ(a.size(), 8u);
  EXPECT_TRUE(a[0].is_null());
  EXPECT_TRUE(*a[1].as_bool());
  EXPECT_FALSE(*a[2].as_bool());
  EXPECT_EQ(*a[3].as_number(), -1.5);
  EXPECT_EQ(*a[4].as_string(), "s");
  EXPECT_TRUE(a[5].as_array()->empty());
  EXPECT_TRUE(a[6].as_object()->empty());
  // Element 7 is `[[1]]`: its first element is the array `[1]`, whose first element is the number.
  EXPECT_EQ(*(*a[7].as_array())[0].as_array()->at(0).as_number(), 1);
}

}  // namespace
}  // namespace varlo::support
