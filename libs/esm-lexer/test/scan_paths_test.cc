// Every way of classifying bytes gives the same records and the same failures: the byte loop
// is the reference for the SSE2 bodies and the AVX2 windows, which classify 64 bytes at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "char_class.h"
#include "oracle_support.h"
#include "scan_windows.h"
#include "window_classes.h"

namespace varlo::esm_lexer {
namespace {

using detail::ScanPath;

// Lexes the same text with the byte loop and with each vector path the machine offers, and
// compares the outcomes as strings. One helper flattens a result or an error into text, and
// another lists the usable vector paths. The tests feed them random mixes of tokens, long runs,
// delimiters at successive offsets and the files of a corpus, always taking the byte loop's string
// as the expected one. A further test, built for x86-64 only, leaves the lexer out and checks the
// masks of single 64-byte windows against the byte tables.
std::string lexed(ScanPath path, std::string_view source) {
  // The arena lives only for this call. The records are turned into a plain string before it goes
  // away, so nothing returned depends on it.
  ImportArena arena;
  auto result = detail::lex_imports_on(path, source, arena, {});
  if (!result) {
    // An error is compared by kind and by offset, so two paths that both fail, but at different
    // bytes, do not count as equal. Kind 2 at byte 7 gives "error 2 at 7".
    return "error " + std::to_string(static_cast<int>(result.error().kind)) + " at " +
           std::to_string(result.error().offset);
  }
  std::string out;
  // One line per record, in the order the lexer gave them, so a missing, extra or swapped record
  // changes the string. A source without imports gives the empty string, which differs from any
  // error string.
  for (const LexedImport& r : *result) {
    out += std::to_string(static_cast<int>(r.kind)) + (r.safe ? "s " : " ") +
           std::to_string(r.start) + "-" + std::to_string(r.end) + " " +
           std::to_string(r.statement_start) + "-" + std::to_string(r.statement_end) + " paren " +
           std::to_string(r.call_paren) + " assert " + std::to_string(r.assert_start) + "\n";
  }
  return out;
}

// On a machine with neither path the list is empty. The comparison loops then have nothing to run
// and the tests pass on the byte loop alone.
std::vector<ScanPath> fast_paths() {
  std::vector<ScanPath> paths;
  for (ScanPath p : {ScanPath::Sse2, ScanPath::Avx2}) {
    if (detail::scan_path_available(p)) paths.push_back(p);
  }
  return paths;
}

TEST(ScanPaths, BlockEdgesAndEveryByteKindAgree) {
  ASSERT_TRUE(detail::scan_path_available(ScanPath::Bytes));
  // Pieces that stop the loop, lead keywords, bound them or continue names, so that every case
  // falls on every position of a window.
  const std::vector<std::string> pieces = {"c",
                                           "e",
                                           "i",
                                           "r",
                                           "x",
                                           "_",
                                           "$",
                                           "0",
                                           " ",
                                           "\t",
                                           "\n",
                                           "\r",
                                           "\v",
                                           "\f",
                                           "\xA0",
                                           "\xC3\xA9",
                                           "'",
                                           "\"",
                                           "`",
                                           "/",
                                           "(",
                                           ")",
                                           "{",
                                           "}",
                                           ".",
                                           ";",
                                           "=",
                                           "+",
                                           "-",
                                           ",",
                                           ":",
                                           "!",
                                           "<",
                                           ">",
                                           "[",
                                           "]",
                                           "?",
                                           "#",
                                           "@",
                                           "\\",
                                           "~",
                                           "^",
                                           "|",
                                           "&",
                                           "%",
                                           "*",
                                           "im",
                                           "mp",
                                           "port",
                                           "ex",
                                           "xp",
                                           "re",
                                           "eq",
                                           "quire",
                                           "cl",
                                           "la",
                                           "ass",
                                           "import",
                                           "require",
                                           "export",
                                           "class ",
                                           "if",
                                           "in",
                                           "return",
                                           "import('a')",
                                           "require(\"b\")",
                                           "import x from 'y';",
                                           "export * from 'z';",
                                           "import.meta",
                                           "// c\n",
                                           "/* c */",
                                           "${",
                                           "/re/g"};
  // The seed is fixed and the pieces are chosen with `%` instead of a library distribution, whose
  // results differ between standard libraries. The same sources therefore come up in every run,
  // and a failure can be repeated.
  std::mt19937 rng(20261225);
  for (int round = 0; round < 20000; ++round) {
    std::string source;
    // Between 0 and 59 pieces, so the empty source is covered too. The longest pieces have 18
    // bytes, which puts the longest possible source at 1062 bytes, over 16 windows.
    const size_t count = rng() % 60;
    for (size_t i = 0; i < count; ++i) source += pieces[rng() % pieces.size()];
    const std::string expected = lexed(ScanPath::Bytes, source);
    for (ScanPath p : fast_paths()) {
      // Stops at the first mismatch, since thousands of rounds could fail for one cause. The fixed
      // cases further down use EXPECT, so there every differing source is reported.
      ASSERT_EQ(lexed(p, source), expected) << static_cast<int>(p) << ": " << source;
    }
  }
  // Long runs that cross several blocks before anything stops them.
  for (const std::string& source :
       {std::string(100, ' ') + "import x from 'a';", std::string(95, 'x') + " require('b')",
        std::string(64, '\xA0') + "e" + std::string(31, 'r') + "(import('c'))",
        "a" + std::string(31, ' ') + "import('d')" + std::string(40, '\t'),
        // Brackets at and past the stack's room, and closes with nothing open.
        std::string(1100, '('), std::string(1100, '{'),
        std::string(1024, '(') + std::string(1025, ')'),
        std::string(700, '{') + std::string(701, '}'),
        "import(" + std::string(600, '(') + "'e'" + std::string(601, ')'),
        "f() {" + std::string(70, ' ') + "} import(a) {" + std::string(70, '\n') + "}"}) {
    // The lengths choose the offsets. 95 `x` and a blank put `require` at byte 96, the start of a
    // 16-byte and of a 32-byte block, while 100 blanks put `import` at byte 100, inside one.
    const std::string expected = lexed(ScanPath::Bytes, source);
    for (ScanPath p : fast_paths()) EXPECT_EQ(lexed(p, source), expected) << source;
  }
  // String, template and regular-expression bodies and comments with what ends them (or is
  // escaped in them) on every offset around the edges of 16-byte blocks, closed or not.
  const std::vector<std::pair<std::string, std::vector<std::string>>> bodies = {
      {"'", {"'", "\\'", "\\\r\n", "\n", "\r", "\""}},
      {"\"", {"\"", "\\\"", "\n", "'"}},
      {"`", {"`", "\\`", "${x}`", "$", "\\${", "\n"}},
      {"x = /", {"/", "\\/", "[/]/", "\n", "\r"}},
      {"//", {"\n", "\r", "*/"}},
      {"/*", {"*/", "*", "/", "**/", "*\n/"}},
  };
  for (const auto& [open, ends] : bodies) {
    for (const std::string& end : ends) {
      // The leading `import('a');` takes 12 bytes, so after a one-byte opener the ending starts at
      // byte 13 + n. That runs from 13 to 52 and crosses the block edges at 16, 32 and 48.
      for (size_t n = 0; n < 40; ++n) {
        const std::string source = "import('a');" + open + std::string(n, 'z') + end +
                                   std::string(n % 7, 'q') + " import('b')";
        const std::string unclosed = "import('a');" + open + std::string(n, 'z');
        for (const std::string& text : {source, unclosed}) {
          const std::string expected = lexed(ScanPath::Bytes, text);
          for (ScanPath p : fast_paths()) EXPECT_EQ(lexed(p, text), expected) << text;
        }
      }
    }
  }
}

#if defined(__x86_64__)
// The window classes against the byte tables the byte loop uses: every byte value on every
// offset, and each keyword prefix (and near misses) with its look-ahead bytes past the window.
TEST(ScanPaths, WindowClassesMatchTheByteTables) {
  // Executing AVX2 instructions on a processor without them is an illegal instruction, so the test
  // must be left before the first call.
  if (!detail::scan_path_available(ScanPath::Avx2)) GTEST_SKIP() << "no AVX2 here";
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool slow = (detail::kScanClass[byte] & detail::kScanSlow) != 0;
    const bool space = detail::is_space(byte);
    for (size_t i = 0; i < 64; ++i) {
      // The buffer is longer than the 64 bytes classified because the classifier also looks at the
      // bytes after them. The filler `x` has to be neither slow nor space, or bits other than `i`
      // would be set below.
      std::vector<std::uint8_t> window(detail::kWindowReach, 'x');
      window[i] = byte;
      const detail::WindowMasks m = detail::classify_window_avx2(window.data());
      // The one that is shifted must be 64 bits wide: `i` goes up to 63, and shifting a plain int
      // that far is undefined.
      EXPECT_EQ(m.slow, slow ? std::uint64_t{1} << i : 0) << c << " at " << i;
      EXPECT_EQ(m.space, space ? std::uint64_t{1} << i : 0) << c << " at " << i;
      // One changed byte among `x` cannot complete a keyword prefix: `e` gives `exx`, not `exp`.
      // No value may set a lead bit here.
      EXPECT_EQ(m.lead, 0u) << c << " at " << i;
    }
  }
  // The near misses change the first letter (`xmp`), the second (`ecp`), the third (`clx`) or the
  // case (`Cla`), so a classifier that tests only two letters or ignores case is caught.
  for (const std::string prefix : {"cla", "exp", "imp", "req", "clx", "exq", "ime", "reb", "Cla",
                                   "xmp", "ecp", "rrq", "cl ", "im\n"}) {
    const bool lead = prefix == "cla" || prefix == "exp" || prefix == "imp" || prefix == "req";
    for (size_t i = 0; i < 64; ++i) {
      std::vector<std::uint8_t> window(detail::kWindowReach, '-');
      // At offset 63 only the first letter lies in the window and the others are bytes 64 and 65,
      // so `kWindowReach` has to be at least 66 for this copy. The lead bit is still expected at
      // 63.
      std::copy(prefix.begin(), prefix.end(), window.begin() + static_cast<std::ptrdiff_t>(i));
      const detail::WindowMasks m = detail::classify_window_avx2(window.data());
      EXPECT_EQ(m.lead, lead ? std::uint64_t{1} << i : 0) << prefix << " at " << i;
    }
  }
}
#endif

TEST(ScanPaths, RealCodeAgrees) {
  const auto root = oracle::corpus_dir();
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "run scripts/setup.sh";
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    // The check for a regular file matters because a directory can carry such an extension too, as
    // in `chart.js/`.
    if (!entry.is_regular_file() || (ext != ".js" && ext != ".mjs" && ext != ".cjs")) continue;
    const auto text = oracle::read_file(entry.path());
    if (!text) continue;
    ++files;
    const std::string expected = lexed(ScanPath::Bytes, *text);
    for (ScanPath p : fast_paths()) {
      ASSERT_EQ(lexed(p, *text), expected) << static_cast<int>(p) << ": " << entry.path();
    }
  }
  // Without this, a corpus that is only partly there would pass after comparing next to nothing.
  // Files that could not be read are not counted.
  EXPECT_GT(files, 1000u);
}

}  // namespace
}  // namespace varlo::esm_lexer
