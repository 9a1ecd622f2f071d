/*
 * Parses the part of a file URL after its scheme into a host, a path and optional query and
 * fragment, writes such a URL back as text, and turns a local one into a path of raw bytes.
 * parse_file_url is a state machine over single bytes: it buffers the host for parse_host, which
 * tells IPv6, IPv4 and domain names apart, and percent-encodes path, query and fragment bytes as
 * it reads them. Escapes already in the path stay encoded until file_url_to_path decodes them, and
 * that step accepts only an empty host, which is also what "localhost" parses to.
 */
#include "varlo/support/file_url.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>
#include "varlo/support/hex_digit.h"
#include "varlo/support/utf8.h"
#include "varlo/support/uts46.h"

namespace varlo::support {

namespace {

// Marks a position outside the input. Bytes are widened to 0 through 255, so even a NUL byte in
// the input differs from it.
constexpr int END = -1;

bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Takes an int so that END can be tested as well; -1 is out of range, which stops the digit loops
// of parse_ipv6 at the end of the input.
bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 sequences pass through
// intact.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes from 0x7F up belong to the set too, so a multi-byte UTF-8 character is escaped byte by
// byte: C3 A9 becomes "%C3%A9".
bool in_c0_control_set(unsigned char c) {
  return c < 0x20 || c > 0x7E;
}
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) {
  return in_query_set(c) || c == '\'';
}
// '%' is in none of these sets, so an escape already present, such as "%20", is not escaped a
// second time. '|' is left out as well, which lets "C|" reach the drive letter test in
// parse_file_url unchanged.
bool in_path_set(unsigned char c) {
  return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}

template <class InSet>
void percent_encode(unsigned char c, InSet in_set, std::string& out) {
  // The digits are upper case: a space, 0x20, gives HEX[2] and HEX[0], so "%20". The unsigned
  // parameter keeps both indexes within 0 to 15.
  static constexpr char HEX[] = "0123456789ABCDEF";
  if (in_set(c)) {
    out.push_back('%');
    out.push_back(HEX[c >> 4]);
    out.push_back(HEX[c & 0xF]);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

// Decodes in a single pass, so the output is not decoded again: "%2541" gives "%41". A '%' without
// two hex digits after it is kept as it stands. The result may hold arbitrary bytes, and
// parse_host therefore repairs it before treating it as text.
std::string percent_decode_bytes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_digit_value(static_cast<unsigned char>(s[i + 1]));
      int lo = hex_digit_value(static_cast<unsigned char>(s[i + 2]));
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// A Windows drive letter: an ASCII letter followed by ":" or "|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
// The escaped spelling has to be recognized here because path segments are compared while still
// percent-encoded.
bool is_single_dot(std::string_view s) {
  return s == "." || equals_ignore_case(s, "%2e");
}
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
}

bool is_forbidden_domain_code_point(unsigned char c) {
  if (c <= 0x1F || c == 0x7F) return true;
  switch (c) {
    case ' ':
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// ---- IPv6 ----

using Ipv6 = std::array<uint16_t, 8>;

// Parses the text between the brackets. `piece` is the index of the next 16-bit piece to fill, and
// `compress` is the index just after the "::", or -1 while none has been seen. Pieces after the
// "::" are first stored right behind it and moved to the end once their number is known.
Result<Ipv6, UrlError> parse_ipv6(std::string_view in) {
  Ipv6 address{};
  size_t piece = 0;
  int compress = -1;
  size_t p = 0;
  auto at = [&](size_t i) -> int {
    return i < in.size() ? static_cast<unsigned char>(in[i]) : END;
  };
  const auto fail = unexpected(UrlError::InvalidIpv6Address);
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail;
    p += 2;
    // The "::" takes up one piece itself, so it stands for at least one zero; that piece keeps its
    // initial 0.
    ++piece;
    compress = static_cast<int>(piece);
  }
  while (at(p) != END) {
    if (piece == 8) return fail;
    if (at(p) == ':') {
      // A second "::" would make the length of both gaps ambiguous, so it is refused.
      if (compress >= 0) return fail;
      ++p;
      ++piece;
      compress = static_cast<int>(piece);
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && hex_digit_value(at(p)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail;
      // The digits were read as hexadecimal but belong to a dotted IPv4 tail, so go back and read
      // them again as decimal.
      p -= length;
      // The IPv4 tail fills two pieces, so it can start at piece 6 at the latest.
      if (piece > 6) return fail;
      int numbers_seen = 0;
      while (at(p) != END) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail;
          }
        }
        if (!is_ascii_digit(at(p))) return fail;
        while (is_ascii_digit(at(p))) {
          int number = at(p) - '0';
          if (ipv4_piece < 0) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A second digit after a leading 0 is refused, so "01" is no valid part here.
            return fail;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail;
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon must be followed by something, so "1:" fails, while in "1::" the second
      // colon is left for the next round.
      if (at(p) == END) return fail;
    } else if (at(p) != END) {
      return fail;
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  if (compress >= 0) {
    // Moves the pieces after the "::" to the end, last one first, and the zeros they trade places
    // with fill the gap. For "1::2", compress is 2 and piece is 3, so one swap exchanges
    // address[2] and address[7], giving 1:0:0:0:0:0:0:2.
    size_t swaps = piece - static_cast<size_t>(compress);
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[static_cast<size_t>(compress) + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& a) {
  // The first longest run of two or more zero pieces is compressed to "::".
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    // `best` starts at 1, so a lone zero is written out, and the strict comparison keeps the
    // earliest of equally long runs.
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // After an earlier piece its own trailing ':' is already written, so one more completes the
      // "::"; at the start both are needed. The rest of the run is then skipped through ignore0.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[4];
    int n = 0;
    uint16_t v = a[i];
    // Collects hex digits from the lowest up and then writes them in reverse. The body runs at
    // least once, so a zero piece that is not compressed prints as "0".
    do {
      buf[n++] = HEX[v & 0xF];
      v = static_cast<uint16_t>(v >> 4);
    } while (v);
    while (n) out.push_back(buf[--n]);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- IPv4 ----

// A number in IPv4 syntax (decimal, 0x hexadecimal or 0 octal), saturated well above 2^32.
bool parse_ipv4_number(std::string_view in, uint64_t& out) {
  if (in.empty()) return false;
  unsigned radix = 10;
  // The length tests keep a lone "0" decimal. "0x" with nothing after it loses its prefix and
  // counts as 0.
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    radix = 16;
    in.remove_prefix(2);
  } else if (in.size() >= 2 && in[0] == '0') {
    radix = 8;
    in.remove_prefix(1);
  }
  uint64_t value = 0;
  for (char ch : in) {
    int d = hex_digit_value(static_cast<unsigned char>(ch));
    if (d < 0 || static_cast<unsigned>(d) >= radix) return false;
    value = value * radix + static_cast<unsigned>(d);
    // Clamping at every digit keeps the next multiplication far from overflowing 64 bits, and the
    // clamped value still exceeds the largest limit in parse_ipv4, 2^32, so it is rejected there.
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;
  }
  out = value;
  return true;
}

// Gives at least one part, even for an empty string, so callers may use back() freely. The parts
// are views into `s` and must not outlive it.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  for (;;) {
    size_t j = s.find('.', i);
    if (j == std::string_view::npos) {
      parts.push_back(s.substr(i));
      return parts;
    }
    parts.push_back(s.substr(i, j - i));
    i = j + 1;
  }
}

// Decides whether a host has to be an IPv4 address, looking only at its last label and ignoring
// one trailing dot.
bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits &= is_ascii_digit(static_cast<unsigned char>(c));
    if (digits) return true;
  }
  uint64_t ignored;
  return parse_ipv4_number(last, ignored);
}

// Accepts one to four numbers. Those before the last give one byte each, and the last fills all
// the bytes that remain.
Result<uint32_t, UrlError> parse_ipv4(std::string_view host) {
  const auto fail = unexpected(UrlError::InvalidIpv4Address);
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail;
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    uint64_t n;
    if (!parse_ipv4_number(part, n)) return fail;
    numbers.push_back(n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail;
  }
  // With n numbers the last one covers 5 - n bytes. For "127.1" the limit is 2^24 and the result
  // is 127 * 2^24 + 1, which is 127.0.0.1.
  uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail;
  uint64_t ipv4 = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(ipv4);
}

std::string serialize_ipv4(uint32_t a) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((a >> (8 * i)) & 0xFF);
    if (i) out.push_back('.');
  }
  return out;
}

// ---- domains ----

bool needs_idna(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  // A "xn--" prefix may begin any label, not just the first, and such a label needs the full
  // processing although it is plain ASCII.
  for (auto label : split_dots(domain)) {
    if (label.size() >= 4 && equals_ignore_case(label.substr(0, 4), "xn--")) return true;
  }
  return false;
}

// Both branches give a lower-case name for plain ASCII letters, which the "localhost" comparison
// in parse_file_url relies on.
Result<std::string, UrlError> domain_to_ascii(std::string_view domain) {
  if (!needs_idna(domain)) {
    std::string out(domain);
    for (char& c : out) c = lower(c);
    return out;
  }
  // Hyphen placement and DNS lengths are not checked by URL parsing.
  auto ascii = uts46_to_ascii(domain);
  if (!ascii || ascii->empty()) return unexpected(UrlError::IdnaError);
  return std::move(*ascii);
}

Result<std::string, UrlError> parse_host(std::string_view in) {
  if (!in.empty() && in.front() == '[') {
    if (in.back() != ']' || in.size() < 2) return unexpected(UrlError::InvalidIpv6Address);
    auto v6 = parse_ipv6(in.substr(1, in.size() - 2));
    if (!v6) return unexpected(v6.error());
    return serialize_ipv6(*v6);
  }
  // Decoding comes before the checks, so a character hidden in an escape is judged like a plain
  // one: "%41" becomes "a" in the end, and "%2F" is refused as a '/'.
  std::string domain = utf8_lossy(percent_decode_bytes(in));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  // A ':' is refused here too, so "host:80" is an error and no port is split off. A '%' that did
  // not start a proper escape also ends up here.
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return unexpected(UrlError::InvalidDomainCharacter);
    }
  }
  // The test runs on the ASCII form, so digits that the mapping produced count as well.
  if (ends_in_a_number(*ascii)) {
    auto v4 = parse_ipv4(*ascii);
    if (!v4) return unexpected(v4.error());
    return serialize_ipv4(*v4);
  }
  return ascii;
}

}  // namespace

std::string_view url_error_text(UrlError error) {
  switch (error) {
    case UrlError::EmptyHost:
      return "empty host";
    case UrlError::IdnaError:
      return "invalid international domain name";
    case UrlError::InvalidPort:
      return "invalid port number";
    case UrlError::InvalidIpv4Address:
      return "invalid IPv4 address";
    case UrlError::InvalidIpv6Address:
      return "invalid IPv6 address";
    case UrlError::InvalidDomainCharacter:
      return "invalid domain character";
    case UrlError::RelativeUrlWithoutBase:
      return "relative URL without a base";
    case UrlError::RelativeUrlWithCannotBeABaseBase:
      return "relative URL with a cannot-be-a-base base";
    case UrlError::SetHostOnCannotBeABaseUrl:
      return "a cannot-be-a-base URL doesn\u2019t have a host to set";
    case UrlError::Overflow:
      return "URLs more than 4 GB are not supported";
  }
  return "empty host";
}

// Each round handles the byte at `p`. A state that only decides where to go steps back with --p,
// so the next state sees the same byte. The end of input is handled as a byte with the value END,
// and stepping back from it keeps the loop alive until the path has been finished.
Result<FileUrl, UrlError> parse_file_url(std::string_view after_scheme) {
  if (after_scheme.size() >= 0xFFFFFFFFu - 5) return unexpected(UrlError::Overflow);

  // Tabs and newlines are ignored anywhere; trailing C0 controls and spaces are stripped.
  std::string in;
  in.reserve(after_scheme.size());
  for (char c : after_scheme) {
    if (c != '\t' && c != '\n' && c != '\r') in.push_back(c);
  }
  while (!in.empty() && static_cast<unsigned char>(in.back()) <= 0x20) in.pop_back();

  enum class State { File, FileSlash, FileHost, PathStart, Path, Query, Fragment };
  State state = State::File;
  FileUrl url;
  std::vector<std::string> path;
  std::string buffer;
  const auto size = static_cast<std::ptrdiff_t>(in.size());
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < size ? static_cast<unsigned char>(in[static_cast<size_t>(i)]) : END;
  };

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::File:
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else {
          state = State::Path;
          --p;
        }
        break;
      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          state = State::Path;
          --p;
        }
        break;
      case State::FileHost:
        if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // The buffer is deliberately kept, so the path state completes "C:" as its first
            // segment.
            state = State::Path;  // "file://C:/x": the drive letter starts the path
          } else if (buffer.empty()) {
            url.host.clear();
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer);
            if (!host) return unexpected(host.error());
            url.host = *host == "localhost" ? std::string() : std::move(host).value();
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;
      case State::PathStart:
        state = State::Path;
        if (c != '/' && c != '\\') --p;
        break;
      case State::Path:
        if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
          const bool slash = c == '/' || c == '\\';
          if (is_double_dot(buffer)) {
            // ".." removes the last segment, but not a drive letter that stands alone: "/C:/.."
            // stays on C:. At the root it removes nothing.
            if (!(path.size() == 1 && is_normalized_windows_drive_letter(path[0])) &&
                !path.empty()) {
              path.pop_back();
            }
            // A dot segment at the end leaves an empty segment, so the path keeps its trailing
            // slash: "/a/b/.." becomes "/a/".
            if (!slash) path.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            // Only the first segment can be a drive letter; "C|" is rewritten to "C:", the form
            // the ".." rule above looks for.
            if (path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            // Engages the optional even if nothing follows, so href() can write the bare "?" back.
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          percent_encode(static_cast<unsigned char>(c), in_path_set, buffer);
        }
        break;
      case State::Query:
        if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != END) {
          percent_encode(static_cast<unsigned char>(c), in_special_query_set, *url.query);
        }
        break;
      case State::Fragment:
        if (c != END) percent_encode(static_cast<unsigned char>(c), in_fragment_set, *url.fragment);
        break;
    }
    // The test follows the switch, so that each state reached at END gets to act on it before the
    // loop stops.
    if (p >= size) break;
  }

  // The path state adds a segment when it meets END, '?' or '#', so there is at least one here and
  // the path begins with '/'.
  for (const auto& segment : path) {
    url.path.push_back('/');
    url.path += segment;
  }
  return url;
}

std::string FileUrl::href() const {
  std::string out = "file://";
  out += host;
  out += path;
  if (query) {
    out.push_back('?');
    out += *query;
  }
  if (fragment) {
    out.push_back('#');
    out += *fragment;
  }
  return out;
}

Result<std::string, FilePathError> file_url_to_path(const FileUrl& url) {
  if (!url.host.empty()) return unexpected(FilePathError::NonLocalHost);
  // An escaped slash would turn into a separator when decoded and change which file is meant, so
  // it is refused in either case. Writing the bound as i + 2 avoids wrapping below zero for short
  // paths.
  for (size_t i = 0; i + 2 < url.path.size(); ++i) {
    if (url.path[i] == '%' && url.path[i + 1] == '2' && lower(url.path[i + 2]) == 'f') {
      return unexpected(FilePathError::EncodedSlash);
    }
  }
  // The result is bytes and need not be UTF-8. A drive letter path keeps its leading slash, as in
  // "/C:/x".
  return percent_decode_bytes(url.path);
}

}  // namespace varlo::support
