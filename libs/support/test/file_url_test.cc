/*
 * Checks parse_file_url and file_url_to_path, first against a table of expected results and then,
 * if node can be run, against Node.js on pseudo-random inputs. The parser receives what follows
 * "file:" and yields either a URL or a UrlError; a parsed URL then goes to file_url_to_path, which
 * yields a decoded path or a FilePathError. For the random run, random_inputs builds the strings,
 * ask_node exchanges them with a node process as lines of hex, and the answers are matched to the
 * inputs by index. Without a usable set of answers that run is skipped.
 */
#include "varlo/support/file_url.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::support {
namespace {

using namespace std::string_view_literals;

// One row of the table. A row sets either error alone, or href together with exactly one of path
// and path_error. The test dereferences href and path without checking them, so a row that leaves
// out an error has to supply the matching value. The views carry their own length, which matters
// for "///a%00b": its path is four bytes long with a NUL in the middle.
struct Case {
  std::string_view after_scheme;            // the input without its leading "file:"
  std::optional<std::string_view> href;     // the serialised URL, when it parses
  std::optional<UrlError> error;            // why it does not parse
  // Escapes are decoded once, so "a%252F" yields "a%2F" and not a slash. Query and fragment are
  // not part of it.
  std::optional<std::string_view> path;     // the local path, when it names one
  // NonLocalHost applies when a host remains after parsing. "localhost" in any letter case is
  // dropped and so gives a path, but "localhost." with its dot stays and is refused. EncodedSlash
  // covers both %2F and %2f, since decoding them would add a path separator.
  std::optional<FilePathError> path_error;  // why it names no local path
};

// Expected values are those of Node.js (new URL(...).href and url.fileURLToPath(...)); Node
// gives no error kinds, so those follow the WHATWG host parser step that fails.
constexpr Case NODE_ORACLE[] = {
    {"///a/b.js"sv, "file:///a/b.js"sv, std::nullopt, "/a/b.js"sv, std::nullopt},
    {"/x"sv, "file:///x"sv, std::nullopt, "/x"sv, std::nullopt},
    {"x"sv, "file:///x"sv, std::nullopt, "/x"sv, std::nullopt},
    {""sv, "file:///"sv, std::nullopt, "/"sv, std::nullopt},
    {"///"sv, "file:///"sv, std::nullopt, "/"sv, std::nullopt},
    {"//"sv, "file:///"sv, std::nullopt, "/"sv, std::nullopt},
    {"////x"sv, "file:////x"sv, std::nullopt, "//x"sv, std::nullopt},
    {"/////x"sv, "file://///x"sv, std::nullopt, "///x"sv, std::nullopt},
    {"///a^b"sv, "file:///a^b"sv, std::nullopt, "/a^b"sv, std::nullopt},
    {"///a|b{}`\"<> \x3f"
     "x y\"`{}'#f `\"<>{}"sv,
     "file:///a|b%7B%7D%60%22%3C%3E%20\x3f"
     "x%20y%22`{}%27#f%20%60%22%3C%3E{}"sv,
     {},
     "/a|b{}`\"<> "sv,
     {}},
    {"///%2e%2E/a/./b/%2e/c"sv, "file:///a/b/c"sv, std::nullopt, "/a/b/c"sv, std::nullopt},
    {"///a/b/../../../c"sv, "file:///c"sv, std::nullopt, "/c"sv, std::nullopt},
    {"///a/b/.."sv, "file:///a/"sv, std::nullopt, "/a/"sv, std::nullopt},
    {"///a/b/."sv, "file:///a/b/"sv, std::nullopt, "/a/b/"sv, std::nullopt},
    {"///a/%2e%2e/b"sv, "file:///b"sv, std::nullopt, "/b"sv, std::nullopt},
    {".."sv, "file:///"sv, std::nullopt, "/"sv, std::nullopt},
    {"C|/x"sv, "file:///C:/x"sv, std::nullopt, "/C:/x"sv, std::nullopt},
    {"//host/C:/x/../.."sv, "file://host/C:/"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"///C:/../x"sv, "file:///C:/x"sv, std::nullopt, "/C:/x"sv, std::nullopt},
    {"//C:/x"sv, "file:///C:/x"sv, std::nullopt, "/C:/x"sv, std::nullopt},
    {"//C|/x"sv, "file:///C:/x"sv, std::nullopt, "/C:/x"sv, std::nullopt},
    {"///C|/x"sv, "file:///C:/x"sv, std::nullopt, "/C:/x"sv, std::nullopt},
    {"/C|/x"sv, "file:///C:/x"sv, std::nullopt, "/C:/x"sv, std::nullopt},
    {"///c:"sv, "file:///c:"sv, std::nullopt, "/c:"sv, std::nullopt},
    {"///C:/"sv, "file:///C:/"sv, std::nullopt, "/C:/"sv, std::nullopt},
    {"///C:x"sv, "file:///C:x"sv, std::nullopt, "/C:x"sv, std::nullopt},
    {"//localhost/x"sv, "file:///x"sv, std::nullopt, "/x"sv, std::nullopt},
    {"//LOCALHOST/x"sv, "file:///x"sv, std::nullopt, "/x"sv, std::nullopt},
    {"//LocalHost"sv, "file:///"sv, std::nullopt, "/"sv, std::nullopt},
    {"//\xef"
     "\xbd"
     "\x8c"
     "\xef"
     "\xbd"
     "\x8f"
     "\xef"
     "\xbd"
     "\x83"
     "\xef"
     "\xbd"
     "\x81"
     "\xef"
     "\xbd"
     "\x8c"
     "\xef"
     "\xbd"
     "\x88"
     "\xef"
     "\xbd"
     "\x8f"
     "\xef"
     "\xbd"
     "\x93"
     "\xef"
     "\xbd"
     "\x94"
     "/x"sv,
     "file:///x"sv, std::nullopt, "/x"sv, std::nullopt},
    {"//localhost./x"sv, "file://localhost./x"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"//127.0.0.1/x"sv, "file://127.0.0.1/x"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"//0x7f.1/x"sv, "file://127.0.0.1/x"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"//0177.0.0.1/"sv, "file://127.0.0.1/"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"//4294967295/"sv, "file://255.255.255.255/"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"//4294967296/"sv, std::nullopt, UrlError::InvalidIpv4Address, std::nullopt, std::nullopt},
    {"//[::1]/x"sv, "file://[::1]/x"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//[1:2:3:4:5:6:7:8]/"sv, "file://[1:2:3:4:5:6:7:8]/"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"//[::ffff:1.2.3.4]/"sv, "file://[::ffff:102:304]/"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"//[0:0:1:0:0:0:0:1]/"sv, "file://[0:0:1::1]/"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"//[1:0:0:2:0:0:0:3]/"sv, "file://[1:0:0:2::3]/"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"//[::]/"sv, "file://[::]/"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//[1::]/"sv, "file://[1::]/"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//[::/"sv, std::nullopt, UrlError::InvalidIpv6Address, std::nullopt, std::nullopt},
    {"//[1::2::3]/"sv, std::nullopt, UrlError::InvalidIpv6Address, std::nullopt, std::nullopt},
    {"//[1:2:3:4:5:6:7:8:9]/"sv, std::nullopt, UrlError::InvalidIpv6Address, std::nullopt,
     std::nullopt},
    {"//[::1.2.3]/"sv, std::nullopt, UrlError::InvalidIpv6Address, std::nullopt, std::nullopt},
    {"//[::01.2.3.4]/"sv, std::nullopt, UrlError::InvalidIpv6Address, std::nullopt, std::nullopt},
    {"//[:1]/"sv, std::nullopt, UrlError::InvalidIpv6Address, std::nullopt, std::nullopt},
    {"//[1:]/"sv, std::nullopt, UrlError::InvalidIpv6Address, std::nullopt, std::nullopt},
    {"//[g::]/"sv, std::nullopt, UrlError::InvalidIpv6Address, std::nullopt, std::nullopt},
    {"//[::1]x/"sv, std::nullopt, UrlError::InvalidIpv6Address, std::nullopt, std::nullopt},
    {"\\\\x\\y"sv, "file://x/y"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"\\\\\\y\\z"sv, "file:///y/z"sv, std::nullopt, "/y/z"sv, std::nullopt},
    {"//x:80/"sv, std::nullopt, UrlError::InvalidDomainCharacter, std::nullopt, std::nullopt},
    {"//%41/"sv, "file://a/"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//xn--/"sv, std::nullopt, UrlError::IdnaError, std::nullopt, std::nullopt},
    {"//xn--a/"sv, std::nullopt, UrlError::IdnaError, std::nullopt, std::nullopt},
    {"//a b/"sv, std::nullopt, UrlError::InvalidDomainCharacter, std::nullopt, std::nullopt},
    {"//%20/"sv, std::nullopt, UrlError::InvalidDomainCharacter, std::nullopt, std::nullopt},
    {"//\xc2"
     "\xad"
     "/"sv,
     std::nullopt, UrlError::IdnaError, std::nullopt, std::nullopt},
    {"//a\xe3"
     "\x80"
     "\x82"
     "b/"sv,
     "file://a.b/"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//%zz/"sv, std::nullopt, UrlError::InvalidDomainCharacter, std::nullopt, std::nullopt},
    {"//a%/"sv, std::nullopt, UrlError::InvalidDomainCharacter, std::nullopt, std::nullopt},
    {"//999999999999/"sv, std::nullopt, UrlError::InvalidIpv4Address, std::nullopt, std::nullopt},
    {"//1.2.3.4.5/"sv, std::nullopt, UrlError::InvalidIpv4Address, std::nullopt, std::nullopt},
    {"//1.2.3.256/"sv, std::nullopt, UrlError::InvalidIpv4Address, std::nullopt, std::nullopt},
    {"//1.2.3.4./"sv, "file://1.2.3.4/"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//09/"sv, std::nullopt, UrlError::InvalidIpv4Address, std::nullopt, std::nullopt},
    {"//0x/"sv, "file://0.0.0.0/"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//1..2/"sv, std::nullopt, UrlError::InvalidIpv4Address, std::nullopt, std::nullopt},
    {"//ex%41mple.com/a"sv, "file://example.com/a"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"//b\xc3"
     "\xbc"
     "cher.de/"sv,
     "file://xn--bcher-kva.de/"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//x@y/"sv, std::nullopt, UrlError::InvalidDomainCharacter, std::nullopt, std::nullopt},
    {"//x^y/"sv, std::nullopt, UrlError::InvalidDomainCharacter, std::nullopt, std::nullopt},
    {"//x|y/"sv, std::nullopt, UrlError::InvalidDomainCharacter, std::nullopt, std::nullopt},
    {"//-x-/"sv, "file://-x-/"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//a..b/"sv, "file://a..b/"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//%F0%9F%98%80/"sv, "file://xn--e28h/"sv, std::nullopt, std::nullopt,
     FilePathError::NonLocalHost},
    {"///\xc3"
     "\xa9"
     ""sv,
     "file:///%C3%A9"sv, std::nullopt,
     "/\xc3"
     "\xa9"
     ""sv,
     std::nullopt},
    {"///a%2Fb"sv, "file:///a%2Fb"sv, std::nullopt, std::nullopt, FilePathError::EncodedSlash},
    {"///a%2fb"sv, "file:///a%2fb"sv, std::nullopt, std::nullopt, FilePathError::EncodedSlash},
    {"///a%20b"sv, "file:///a%20b"sv, std::nullopt, "/a b"sv, std::nullopt},
    // Node's fileURLToPath throws URIError here; a lone "%" stays as written.
    {"///a%zzb"sv, "file:///a%zzb"sv, std::nullopt, "/a%zzb"sv, std::nullopt},
    // Node's fileURLToPath throws URIError here; a lone "%" stays as written.
    {"///a%"sv, "file:///a%"sv, std::nullopt, "/a%"sv, std::nullopt},
    {"///a%00b"sv, "file:///a%00b"sv, std::nullopt,
     "/a\x00"
     "b"sv,
     std::nullopt},
    {"///x#y\x3f"
     "z"sv,
     "file:///x#y\x3f"
     "z"sv,
     std::nullopt, "/x"sv, std::nullopt},
    {"///x\x3f"
     "y#z"sv,
     "file:///x\x3f"
     "y#z"sv,
     std::nullopt, "/x"sv, std::nullopt},
    {"///x\x3f"
     "y\x3f"
     "z#a#b"sv,
     "file:///x\x3f"
     "y\x3f"
     "z#a#b"sv,
     std::nullopt, "/x"sv, std::nullopt},
    {"///a\x09"
     "b\x0a"
     "c\x0d"
     "d"sv,
     "file:///abcd"sv, std::nullopt, "/abcd"sv, std::nullopt},
    {"///a/b  "sv, "file:///a/b"sv, std::nullopt, "/a/b"sv, std::nullopt},
    {"///a b"sv, "file:///a%20b"sv, std::nullopt, "/a b"sv, std::nullopt},
    {"///a%252F"sv, "file:///a%252F"sv, std::nullopt, "/a%2F"sv, std::nullopt},
    {"///%E2%82%AC"sv, "file:///%E2%82%AC"sv, std::nullopt,
     "/\xe2"
     "\x82"
     "\xac"
     ""sv,
     std::nullopt},
    {"\x3f"
     "q"sv,
     "file:///\x3f"
     "q"sv,
     std::nullopt, "/"sv, std::nullopt},
    {"#f"sv, "file:///#f"sv, std::nullopt, "/"sv, std::nullopt},
    {"//h\x3f"
     "q"sv,
     "file://h/\x3f"
     "q"sv,
     std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"//h#f"sv, "file://h/#f"sv, std::nullopt, std::nullopt, FilePathError::NonLocalHost},
    {"/.//a"sv, "file:////a"sv, std::nullopt, "//a"sv, std::nullopt},
    {"///./a/../b/./c/"sv, "file:///b/c/"sv, std::nullopt, "/b/c/"sv, std::nullopt},
    {"//localhost"sv, "file:///"sv, std::nullopt, "/"sv, std::nullopt},
    {"//localhost/"sv, "file:///"sv, std::nullopt, "/"sv, std::nullopt},
    {"///a\\b\\..\\c"sv, "file:///a/c"sv, std::nullopt, "/a/c"sv, std::nullopt},
    {"///..%2f"sv, "file:///..%2f"sv, std::nullopt, std::nullopt, FilePathError::EncodedSlash},
    {"///.%2E/x"sv, "file:///x"sv, std::nullopt, "/x"sv, std::nullopt},
    {"///%2E%2E"sv, "file:///"sv, std::nullopt, "/"sv, std::nullopt},
    // Node's fileURLToPath throws URIError here; a lone "%" stays as written.
    {"///.%2"sv, "file:///.%2"sv, std::nullopt, "/.%2"sv, std::nullopt},
    {"/a/b/c/../../../../d"sv, "file:///d"sv, std::nullopt, "/d"sv, std::nullopt},
};

// Takes each row through parsing and then path conversion, stopping at the stage where the row
// expects an error. The ASSERT checks leave the whole test at the first wrong outcome, so later
// rows go unchecked; a wrong value under EXPECT is reported and the loop goes on.
TEST(FileUrl, MatchesNodeOnTrickyInputs) {
  for (const Case& c : NODE_ORACLE) {
    // Adds the input to any failure message, as the checks themselves don't say which row they
    // belong to.
    SCOPED_TRACE(std::string("file:") + std::string(c.after_scheme));
    auto url = parse_file_url(c.after_scheme);
    if (c.error) {
      // The streamed text is evaluated only if the assertion fails, which is when url does hold a
      // value. The same holds for the messages below that read url.error() or *path.
      ASSERT_FALSE(url.has_value()) << url->href();
      EXPECT_EQ(url.error(), *c.error) << url_error_text(url.error());
      // There is no URL to convert, so the path columns don't apply to this row.
      continue;
    }
    ASSERT_TRUE(url.has_value()) << url_error_text(url.error());
    EXPECT_EQ(url->href(), *c.href);
    auto path = file_url_to_path(*url);
    // From here the row has parsed, so its path outcome must be checked even when the URL names a
    // remote host.
    if (c.path_error) {
      ASSERT_FALSE(path.has_value()) << *path;
      EXPECT_EQ(path.error(), *c.path_error);
    } else {
      ASSERT_TRUE(path.has_value());
      EXPECT_EQ(*path, *c.path);
    }
  }
}

// The three parts escape different characters. The query turns an apostrophe into %27 and the
// fragment turns a backtick into %60, while the table shows a backtick left as it is in a query.
// The stored query and fragment come without their leading "?" and "#".
TEST(FileUrl, SplitsQueryAndFragmentWithTheirEncodings) {
  auto url = parse_file_url("///a b?c d'#e f`");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->path, "/a%20b");
  EXPECT_EQ(url->query, "c%20d%27");
  EXPECT_EQ(url->fragment, "e%20f%60");
  // A URL with no host has an empty string here, not a missing value.
  EXPECT_EQ(url->host, "");
}

// %FF must come back as the single byte 0xFF, although that byte can't occur in UTF-8. A path is a
// string of bytes here, so decoding may not reject or replace it.
TEST(FileUrl, KeepsRawBytesThatAreNotUtf8) {
  auto url = parse_file_url("///a%FFb");
  ASSERT_TRUE(url.has_value());
  // The expected literal is split in two because "b" is a hex digit and would otherwise be read as
  // part of the \xFF escape.
  EXPECT_EQ(*file_url_to_path(*url),
            "/a\xFF"
            "b");
}

// Compares the full wording, so changing a message means changing it here too. The table above
// produces only the IDNA, IPv4, IPv6 and domain-character errors; the other kinds are covered here
// by their text alone. InvalidPort is one of them: "//x:80/" reports an invalid domain character
// instead.
TEST(FileUrl, ErrorTextsAreTheUrlParserVocabulary) {
  EXPECT_EQ(url_error_text(UrlError::EmptyHost), "empty host");
  EXPECT_EQ(url_error_text(UrlError::IdnaError), "invalid international domain name");
  EXPECT_EQ(url_error_text(UrlError::InvalidPort), "invalid port number");
  EXPECT_EQ(url_error_text(UrlError::InvalidIpv4Address), "invalid IPv4 address");
  EXPECT_EQ(url_error_text(UrlError::InvalidIpv6Address), "invalid IPv6 address");
  EXPECT_EQ(url_error_text(UrlError::InvalidDomainCharacter), "invalid domain character");
  EXPECT_EQ(url_error_text(UrlError::RelativeUrlWithoutBase), "relative URL without a base");
  EXPECT_EQ(url_error_text(UrlError::RelativeUrlWithCannotBeABaseBase),
            "relative URL with a cannot-be-a-base base");
  // The apostrophe is U+2019 (E2 80 99 in UTF-8), not the ASCII one.
  EXPECT_EQ(url_error_text(UrlError::SetHostOnCannotBeABaseUrl),
            "a cannot-be-a-base URL doesn\xE2\x80\x99t have a host to set");
  EXPECT_EQ(url_error_text(UrlError::Overflow), "URLs more than 4 GB are not supported");
}

}  // namespace
}  // namespace varlo::support

namespace varlo::support {
namespace {

// Writes two lower-case digits per byte, so line breaks, quotes and spaces in the data can't
// disturb the line format shared with node.
std::string to_hex(std::string_view s) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps the index in range for bytes from 0x80 up. For 0xC3 the shift gives
  // 12, which is "c", and the mask gives 3, so the output is "c3"; a negative char would index
  // before the table.
  for (unsigned char c : s) {
    out.push_back(HEX[c >> 4]);
    out.push_back(HEX[c & 15]);
  }
  return out;
}

// Reverses to_hex, so "2f61" becomes "/a". Empty input gives an empty string, an odd last digit is
// ignored, and std::stoi throws if a pair doesn't start with a hex digit.
std::string from_hex(std::string_view s) {
  std::string out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

// Asks Node.js for new URL(input).href and url.fileURLToPath of every input. Each answer is
// "THROW", or "URL <href>" followed by " PATH <path>", " HOST", " SLASH" or " OTHER".
std::optional<std::vector<std::string>> ask_node(const std::vector<std::string>& inputs) {
  // A non-zero status, as when the shell can't find node, ends up as a skipped test and not as a
  // failure.
  if (std::system("node --version > /dev/null 2>&1") != 0) return std::nullopt;
  // Has to be a writable array, because mkstemp replaces the X characters in place with the name
  // it chose.
  char name[] = "/tmp/varlo-url-oracle-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0) return std::nullopt;
  std::string body;
  // The script skips empty lines, so an empty input would get no answer. The caller's inputs all
  // start with "file:", so each one makes a non-empty line.
  for (const auto& in : inputs) body += to_hex(in) + "\n";
  // A short write counts as a failure too, since node would then see only some of the inputs. The
  // {} is an empty optional here, the same as nullopt, not an empty vector.
  if (::write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size())) return {};
  ::close(fd);
  // Prints one line per input, with href and path in hex so that the spaces only separate fields.
  // The text is placed inside double quotes in a shell command, so it must not contain a double
  // quote, a dollar sign or a backtick. Decoding as UTF-8 replaces malformed bytes, so the inputs
  // have to be valid UTF-8 for both parsers to see the same string.
  const char* script =
      "const url=require('url');const h=s=>Buffer.from(s,'utf8').toString('hex');"
      "for(const l of require('fs').readFileSync(process.argv[1],'utf8').split('\\n')){"
      "if(!l)continue;const s=Buffer.from(l,'hex').toString('utf8');let u;"
      "try{u=new URL(s)}catch(e){console.log('THROW');continue}let p;"
      "try{p=' PATH '+h(url.fileURLToPath(u))}catch(e){p=e.code==='ERR_INVALID_FILE_URL_HOST'?"
      "' HOST':e.code==='ERR_INVALID_FILE_URL_PATH'?' SLASH':' OTHER'}"
      "console.log('URL '+h(u.href)+p)}";
  // With node -e, the first argument after the script is process.argv[1], which is how the script
  // finds the temporary file.
  std::string command = std::string("node -e \"") + script + "\" " + name;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::vector<std::string> answers;
  // A longer line would be read in pieces and counted as several answers. The random inputs stay
  // far below that: at most seven pieces of at most nine bytes after "file:".
  char line[1 << 16];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string l(line);
    // fgets keeps the line break, which would make the comparison with "THROW" fail and leave a
    // stray character after the hex.
    if (!l.empty() && l.back() == '\n') l.pop_back();
    answers.push_back(l);
  }
  ::pclose(pipe);
  ::unlink(name);
  // Answers are matched to inputs by position alone, so if node stopped early or a line was split,
  // none of them can be used.
  if (answers.size() != inputs.size()) return std::nullopt;
  return answers;
}

#ifndef VARLO_URL_ORACLE_COUNT
// Sets the number of random inputs unless the build defines its own. The test wants more than 100
// compared paths, so with node present a value of 100 or less can't pass.
#define VARLO_URL_ORACLE_COUNT 3000
#endif

// Random file: URLs built from the characters that steer the parser.
std::vector<std::string> random_inputs(size_t count) {
  // Whole tokens such as "[::1]", "0177.1" and "localhost" stand beside single characters, so a
  // few draws are enough to form complete hosts, drive letters, dot segments and broken escapes.
  // Each piece is valid UTF-8, which ask_node relies on.
  static const char* const PIECES[] = {"/",
                                       "\\",
                                       "//",
                                       ".",
                                       "..",
                                       "%2e",
                                       "%2E",
                                       "%2f",
                                       "%41",
                                       "%",
                                       "%zz",
                                       "?",
                                       "#",
                                       "a",
                                       "B",
                                       "C:",
                                       "C|",
                                       "z|",
                                       ":",
                                       "@",
                                       "[",
                                       "]",
                                       "::",
                                       "1",
                                       "0x1",
                                       "255",
                                       ".1",
                                       "localhost",
                                       "LOCALHOST",
                                       "host",
                                       "xn--",
                                       "b\xC3\xBC",
                                       "\xE2\x80\x8B",
                                       " ",
                                       "\t",
                                       "^",
                                       "|",
                                       "{",
                                       "`",
                                       "'",
                                       "\"",
                                       "<",
                                       "\x01",
                                       "\x7F",
                                       "-",
                                       "[::1]",
                                       "[1:2::3]",
                                       "127.0.0.1",
                                       "0177.1",
                                       "\xEF\xBC\xA1",
                                       "a.b.",
                                       "%C3%A9"};
  // The count follows the array, but adding a piece changes what each draw selects and so the
  // whole set of inputs.
  constexpr size_t N = sizeof PIECES / sizeof PIECES[0];
  // The fixed start value gives the same inputs on each run, so a failure can be repeated. It must
  // not be zero, because the shifts and XORs below would then return zero forever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  // A xorshift generator. It captures state by reference, so each call moves the shared sequence
  // on by one step.
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    std::string s;
    // Gives 0 to 7 pieces. Zero leaves an empty string, which tests the bare "file:".
    size_t len = next() % 8;
    for (size_t k = 0; k < len; ++k) s += PIECES[next() % N];
    out.push_back(s);
  }
  return out;
}

// Index i ties together rests[i] for our parser, inputs[i] for node and the answer. Both sides
// must agree on whether the input parses, on the exact href, and on the path or the reason there
// is none.
TEST(FileUrl, AgreesWithNodeOnRandomInputs) {
  std::vector<std::string> rests = random_inputs(VARLO_URL_ORACLE_COUNT);
  std::vector<std::string> inputs;
  // Node needs the full URL, while parse_file_url takes the part after the scheme.
  for (const auto& r : rests) inputs.push_back("file:" + r);
  auto answers = ask_node(inputs);
  if (!answers) GTEST_SKIP() << "node is not available";
  // Counts the inputs that got as far as a path comparison, for the check at the end.
  size_t compared_paths = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    const std::string& a = (*answers)[i];
    auto url = parse_file_url(rests[i]);
    if (a == "THROW") {
      // A disagreement here is recorded and the loop goes on, whereas the ASSERT below ends the
      // test when we reject something Node accepts.
      EXPECT_FALSE(url.has_value()) << url->href();
      continue;
    }
    ASSERT_TRUE(url.has_value()) << url_error_text(url.error());
    size_t space = a.find(' ', 4);
    EXPECT_EQ(url->href(), from_hex(a.substr(4, space - 4)));
    // A view into the answer string, which stays alive in answers for the whole loop.
    std::string_view rest = std::string_view(a).substr(space + 1);
    auto path = file_url_to_path(*url);
    if (rest.substr(0, 5) == "PATH ") {
      ASSERT_TRUE(path.has_value());
      // The five characters of "PATH " are cut off first; in the example above "2f" then decodes
      // to "/".
      EXPECT_EQ(*path, from_hex(rest.substr(5)));
      ++compared_paths;
    } else if (rest == "HOST") {
      EXPECT_FALSE(path.has_value());
      // EXPECT_FALSE doesn't stop the test, so error() is read only after checking that there is
      // one.
      if (!path) {
        EXPECT_EQ(path.error(), FilePathError::NonLocalHost);
      }
    } else if (rest == "SLASH") {
      EXPECT_FALSE(path.has_value());
      if (!path) {
        // The reason has to match as well as the refusal, so mixing up the two FilePathError
        // values would be caught.
        EXPECT_EQ(path.error(), FilePathError::EncodedSlash);
      }
    }
    // OTHER: Node's decodeURIComponent rejects a malformed escape; we keep the bytes.
  }
  // Keeps the test from passing on almost nothing but rejected URLs and remote hosts, where no
  // path would be compared.
  EXPECT_GT(compared_paths, 100u);
}

}  // namespace
}  // namespace varlo::support
