// The generated Unicode tables compared with this Node.js (its regular expressions,
// String.prototype.normalize and URL parser), over every code point where that is cheap.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nfc.h"
#include "varlo/support/file_url.h"
#include "varlo/support/unicode.h"
#include "varlo/support/utf8.h"

namespace varlo::support {
namespace {

using unicode::GeneralCategory;

// Runs the oracle script in `mode` with `args` and returns its output lines.
std::vector<std::string> oracle(const std::string& mode,
                                const std::vector<std::string>& args = {}) {
  // Only the script path is quoted. The arguments are appended bare, so they must contain nothing
  // the shell would interpret; the callers pass hex() output, which is made of 0-9, a-f or a
  // single dash.
  std::string command =
      "node '" + std::string(VARLO_TEST_DIR) + "/test/unicode-oracle/oracle.mjs' " + mode;
  // These two modes take the source directory as their first argument, ahead of anything in
  // `args`.
  if (mode == "names" || mode == "hosts") command += " '" + std::string(VARLO_SOURCE_DIR) + "'";
  for (const std::string& a : args) command += " " + a;
  // pclose runs on every way out of the function. The exit status is not reported, so a run that
  // failed shows itself as too few lines, which is why each test checks the line count before
  // comparing.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<std::string> lines;
  if (!pipe) return lines;
  std::string text;
  char buffer[1 << 16];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Lowercase hex of the bytes, for example "c3a9" for é. Empty input becomes "-", because an empty
// unquoted argument would vanish from the command line and shift the ones after it.
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned loop variable keeps bytes from 0x80 up positive, so both table indexes stay
  // within 0 to 15.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// Reverses hex() two digits at a time. The one-character markers "-" and "!" hold no full pair and
// so give an empty string.
std::string unhex(std::string_view text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Whether the URL parser reads `host` as an IPv4 address: its last label (a trailing dot
// aside) is decimal digits or starts with 0x.
bool ends_in_a_number(std::string host) {
  // Removes one trailing dot at most: "1.2.3." is judged by "3", while "a.." still ends in an
  // empty label and is not a number.
  if (!host.empty() && host.back() == '.') host.pop_back();
  const std::string last =
      host.substr(host.rfind('.') == std::string::npos ? 0 : host.rfind('.') + 1);
  if (last.empty()) return false;
  if (last.find_first_not_of("0123456789") == std::string::npos) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
}

TEST(UnicodeNodeOracle, IdentifierPropertiesOfEveryCodePoint) {
  // One flag for each code point from 0 to 0x10FFFF. Code points that no line covers stay false,
  // so extra members in our tables are caught as well as missing ones.
  std::vector<bool> start(0x110000), cont(0x110000);
  const auto lines = oracle("id");
  // Without this check an empty answer would be compared as if no code point were an identifier
  // character.
  ASSERT_GT(lines.size(), 1000u) << "node did not run";
  for (const std::string& line : lines) {
    char tag = 0;
    unsigned a = 0, b = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%c %u %u", &tag, &a, &b), 3) << line;
    // Each line is a tag and an inclusive range in decimal: "S 65 90" would mark A to Z as start
    // characters. Any tag other than S fills the continue table.
    for (unsigned c = a; c <= b; ++c) (tag == 'S' ? start : cont)[c] = true;
  }
  size_t wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (unicode::is_id_start(c) != start[c] || unicode::is_id_continue(c) != cont[c]) {
      // Every mismatch is counted but only the first nine are printed, so a broken table does not
      // flood the log.
      if (++wrong < 10) ADD_FAILURE() << std::hex << "U+" << static_cast<uint32_t>(c);
    }
  }
  EXPECT_EQ(wrong, 0u);
  // Letters added in Unicode 15.1 (CJK Extension I), 16.0 (Garay) and 17.0 (Sidetic).
  for (char32_t c : {U'\U0002EBF0', U'\U00010D4A', U'\U00010940'})
    EXPECT_TRUE(unicode::is_id_start(c));
}

TEST(UnicodeNodeOracle, GeneralCategoryOfEveryCodePoint) {
  static const std::map<std::string, GeneralCategory> names = {
      {"Cn", GeneralCategory::Cn}, {"Lu", GeneralCategory::Lu}, {"Ll", GeneralCategory::Ll},
      {"Lt", GeneralCategory::Lt}, {"Lm", GeneralCategory::Lm}, {"Lo", GeneralCategory::Lo},
      {"Mn", GeneralCategory::Mn}, {"Mc", GeneralCategory::Mc}, {"Me", GeneralCategory::Me},
      {"Nd", GeneralCategory::Nd}, {"Nl", GeneralCategory::Nl}, {"No", GeneralCategory::No},
      {"Pc", GeneralCategory::Pc}, {"Pd", GeneralCategory::Pd}, {"Ps", GeneralCategory::Ps},
      {"Pe", GeneralCategory::Pe}, {"Pi", GeneralCategory::Pi}, {"Pf", GeneralCategory::Pf},
      {"Po", GeneralCategory::Po}, {"Sm", GeneralCategory::Sm}, {"Sc", GeneralCategory::Sc},
      {"Sk", GeneralCategory::Sk}, {"So", GeneralCategory::So}, {"Zs", GeneralCategory::Zs},
      {"Zl", GeneralCategory::Zl}, {"Zp", GeneralCategory::Zp}, {"Cc", GeneralCategory::Cc},
      {"Cf", GeneralCategory::Cf}, {"Co", GeneralCategory::Co}, {"Cs", GeneralCategory::Cs},
  };
  const auto lines = oracle("gc");
  ASSERT_GT(lines.size(), 1000u) << "node did not run";
  // Each entry is the first code point of a run and the category that holds until the next entry
  // begins.
  std::vector<std::pair<char32_t, GeneralCategory>> runs;
  for (const std::string& line : lines) {
    unsigned first = 0;
    char cat[3] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%u %2s", &first, cat), 2) << line;
    // An abbreviation missing from the map makes at() throw, so a new category cannot slip through
    // as a wrong match.
    runs.emplace_back(first, names.at(cat));
  }
  size_t wrong = 0;
  size_t run = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Moves on by at most one run per code point, which relies on the runs being in ascending
    // order and starting at 0. With runs at 0 (Cc) and 32 (Zs), c = 31 still uses the first and c
    // = 32 steps to the second.
    if (run + 1 < runs.size() && runs[run + 1].first == c) ++run;
    if (unicode::general_category(c) != runs[run].second && ++wrong < 10) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<uint32_t>(c);
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// Every name (and loose variant of it) that any Unicode property or value goes by, accepted by
// \p{...} exactly when Node accepts it.
TEST(UnicodeNodeOracle, PropertyNamesRegularExpressionsAccept) {
  const auto lines = oracle("names");
  ASSERT_GT(lines.size(), 1000u) << "node did not run";
  size_t accepted = 0;
  for (const std::string& line : lines) {
    // A line is Node's verdict, one separator character, then the text inside the braces: "1
    // gc=Lu" means that \p{gc=Lu} is accepted.
    const bool expected = line[0] == '1';
    const std::string body = line.substr(2);
    bool ours;
    const size_t eq = body.find('=');
    if (eq == std::string::npos) {
      ours = unicode::is_lone_property_name(body);
    } else {
      const std::string name = body.substr(0, eq), value = body.substr(eq + 1);
      // Only these spellings of General_Category and Script may take a value. Any other name
      // followed by `=` counts as rejected, even if the name is valid on its own.
      if (name == "gc" || name == "General_Category") {
        ours = unicode::is_general_category_value(value);
      } else if (name == "sc" || name == "Script" || name == "scx" || name == "Script_Extensions") {
        ours = unicode::is_script_value(value);
      } else {
        ours = false;
      }
    }
    EXPECT_EQ(ours, expected) << "\\p{" << body << "}";
    accepted += expected;
  }
  // Guards against a run in which Node accepted next to nothing and agreement would prove little.
  EXPECT_GT(accepted, 1000u);
}

TEST(UnicodeNodeOracle, NfcOfEveryCodePoint) {
  const auto lines = oracle("nfc");
  ASSERT_GT(lines.size(), 1000u) << "node did not run";
  // Holds only the code points that normalisation changes. A line lists hex numbers, the source
  // first and its result after it: "212b c5" maps U+212B to U+00C5.
  std::map<char32_t, std::u32string> changed;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string from;
    in >> from;
    std::u32string to;
    for (std::string cp; in >> cp;)
      to.push_back(static_cast<char32_t>(std::stoul(cp, nullptr, 16)));
    changed[static_cast<char32_t>(std::stoul(from, nullptr, 16))] = to;
  }
  size_t wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not characters by themselves and cannot be written in UTF-8, so they are left
    // out.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    auto it = changed.find(c);
    // A code point without an entry must come back unchanged.
    const std::u32string expected = it == changed.end() ? std::u32string(1, c) : it->second;
    if (to_nfc(std::u32string(1, c)) != expected && ++wrong < 10) {
      ADD_FAILURE() << std::hex << "U+" << static_cast<uint32_t>(c);
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// Sequences that exercise reordering and composition: random starters, marks of many classes,
// Hangul jamo and characters whose decompositions nest.
TEST(UnicodeNodeOracle, NfcOfMixedSequences) {
  const std::u32string pool =
      U"aeouAEOU\u00E9\u00FC\u01D6\u0300\u0301\u0304\u0308\u0323\u0327\u0328\u0334\u0345\u0315"
      U"\u031B\u05B0\u05BC\u0651\u064B\u093C\u094D\u0928\u09C7\u09BE\u09D7\u0B47\u0B3E\u1100"
      U"\u1161\u11A8\uAC00\uAC01\u1E0A\u1E63\u0387\u2126\u212B\uFB2C\U0001D15E\U0001D165\u0F71"
      U"\u0F72\u0F80\u0344\u3099\u304B\u0345\u1DCE\U000110BA\U00011131\U00011127";
  // The fixed seed yields the same 400 sequences on each run, so a failure can be reproduced.
  // Lengths run from 1 to 8.
  std::mt19937 random(17);
  std::vector<std::u32string> inputs;
  std::vector<std::string> args;
  for (int i = 0; i < 400; ++i) {
    std::u32string s;
    const size_t length = 1 + random() % 8;
    for (size_t k = 0; k < length; ++k) s.push_back(pool[random() % pool.size()]);
    inputs.push_back(s);
    args.push_back(hex(utf8(s)));
  }
  // All sequences go to a single Node process, since starting one per sequence would be slow.
  const auto lines = oracle("nfc-of", args);
  ASSERT_EQ(lines.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    // The answer repeats its input before the result, so comparing the whole line also catches
    // answers that are out of step.
    EXPECT_EQ(args[i] + " " + hex(utf8(to_nfc(inputs[i]))), lines[i]);
  }
}

// International hosts of file: URLs: mapping, normalisation, Punycode both ways, the joiner
// and bidi rules, and their failures.
TEST(UnicodeNodeOracle, FileUrlHostsAsNodeSerialisesThem) {
  // Some literals are split in two because a hex escape takes in all hex digits that follow:
  // "\x81" directly before "a.com" would otherwise be read as \x81a.
  std::vector<std::string> hosts = {
      "m\xC3\xBCnchen.de",
      "M\xC3\x9CNCHEN.de",
      "xn--mnchen-3ya.de",
      "XN--MNCHEN-3YA.de",
      "fa\xC3\x9F.de",
      "\xCE\xB2\xCF\x8C\xCE\xBB\xCE\xBF\xCF\x82.com",
      "e\xCC\x81.com",
      "\xCC\x81"
      "a.com",
      "\xE0\xB7\x81\xE0\xB7\x8A\xE2\x80\x8D\xE0\xB6\xBB\xE0\xB7\x93.com",
      "a\xE2\x80\x8C"
      "b.com",
      "a\xE2\x80\x8D"
      "b.com",
      "\xD9\x86\xD8\xA7\xD9\x85\xD9\x87\xE2\x80\x8C\xD8\xA7\xDB\x8C.com",
      "\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA.com",
      "1\xD7\xA2\xD7\x91.com",
      "\xD7\xA2\xD7\x91"
      "1.com",
      "a.\xD7\xA2\xD7\x91",
      "\xD9\xA1\xD9\xA2.com",
      "\xD7\xA2"
      "1\xD9\xA1.com",
      "xn--",
      "xn--a",
      "xn--ls8h",
      "xn--zca.xn--zca",
      "xn--abc-",
      "xn--a-ecp.ru",
      "xn--mnchen-3ya-",
      "\xEF\xBD\x86\xEF\xBD\x95\xEF\xBC\x8E\xEF\xBD\x83\xEF\xBD\x8F",
      "a\xC2\xAD"
      "b.de",
      "\xE2\x89\xA0.com",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.jp",
      "\xED\x95\x9C\xEA\xB5\xAD.kr",
      "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB.kr",
      "\xF0\x9D\x90\x80\xF0\x9D\x90\x81.com",
      "\xEF\xAC\x80.de",
      "\xE2\x85\xAB.com",
      "\xE2\x84\xA6.com",
      "\xC3\x9F.de",
      "\xCF\x82.gr",
      "ab--c.\xC3\xBC",
      "-x.\xC3\xBC",
      "x-.\xC3\xBC",
      "\xEF\xBF\xBD.com",
      "a..\xC3\xBC",
      ".\xC3\xBC",
      "\xC3\xBC.",
      "\xE2\x80\xA8",
      "\xF0\x9F\x92\xA9.la",
      "\xE3\x80\x82\xC3\xBC",
      "\xC3\xBC%2e",
      "%C3%BC.de",
      "%ff.de",
      "xn--4gbrim.xn----ymcbaaajlc6dj7bxne2c.xn--wgbh1c",
      "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9",
      "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
      "\xE1\xBA\x9E.de",
      "\xC7\x85.com",
      "\xE2\x84\x8C.com",
      "\xE2\x91\xA0.com",
      "a\xE3\x80\x80"
      "b",
      "\xC3\xBC:80",
  };
  // Random labels over scripts, marks and joiners.
  const std::u32string pool =
      U"a-z09\u00FC\u00DF\u03C2\u05D0\u05D1\u0627\u0644\u0661\u06F1\u0300\u0301\u094D\u0928"
      U"\u200C\u200D\u0646\u0627\u0645\u200E\u3002\uFF0E\u00AD\u1100\u1161\u4E2D\u1E9E\u2163";
  // The pool is drawn from one character at a time, so its "a-z" supplies an a, a hyphen and a z,
  // not a range.
  std::mt19937 random(46);
  for (int i = 0; i < 300; ++i) {
    std::u32string s;
    const size_t length = 1 + random() % 7;
    for (size_t k = 0; k < length; ++k) s.push_back(pool[random() % pool.size()]);
    hosts.push_back(utf8(s));
  }
  std::vector<std::string> args;
  for (const std::string& h : hosts) args.push_back(hex(h));
  const auto lines = oracle("hosts", args);
  ASSERT_EQ(lines.size(), hosts.size());
  size_t node_differs = 0;
  for (size_t i = 0; i < hosts.size(); ++i) {
    // Three fields per line: the input repeated, the host Node's URL parser gives, and the result
    // of the UTS #46 mapping. The last two are hex, or "!" for failure.
    std::istringstream in(lines[i]);
    std::string input, node, uts46;
    in >> input >> node >> uts46;
    ASSERT_EQ(input, args[i]);
    auto url = parse_file_url("//" + hosts[i] + "/");
    // Failure is written the way the oracle writes it, which keeps it distinct from an empty host,
    // shown as "-".
    const std::string ours = url ? hex(url->host) : "!";
    // For the host "0" the mapping leaves "0" while the URL parser gives the IPv4 address 0.0.0.0.
    // The fields differ, the last label is a number, and so Node's answer is the one expected.
    if (node == uts46) {
      EXPECT_EQ(ours, node) << hosts[i];
    } else if (node == "!" || ends_in_a_number(unhex(uts46))) {
      // Mapped to a character a host cannot hold (a space, say) or to an IPv4 address: the
      // URL parser's own steps after the mapping.
      EXPECT_EQ(ours, node) << hosts[i];
    } else {
      // Node's URL parser skips the bidi rule, accepts Punycode labels that decode to ASCII
      // and maps U+1E9E to "ss" (older UTS #46 data); the URL Standard with the UTS #46 of
      // Unicode 17 does none of these.
      EXPECT_EQ(ours, uts46) << hosts[i] << " (node: " << node << ")";
      ++node_differs;
    }
  }
  // Caps the cases where Node is overruled at under a quarter, so that a broad disagreement cannot
  // pass as the known differences.
  EXPECT_LT(node_differs, hosts.size() / 4);
}

}  // namespace
}  // namespace varlo::support
