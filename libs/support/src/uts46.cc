/*
 * Turns a UTF-8 domain name into its ASCII form by the steps of UTS #46, or nullopt if a label is
 * unacceptable. uts46_to_ascii maps each code point through the table, normalizes the result,
 * splits it at dots and decodes labels starting with xn--. Only when all labels are decoded can it
 * tell whether the domain contains right-to-left text, which label_ok needs to know. Accepted
 * labels are then copied if ASCII or encoded as Punycode: "Bücher.de" gives "xn--bcher-kva.de".
 */
#include "varlo/support/uts46.h"

#include <cstdint>
#include <vector>

#include "nfc.h"
#include "punycode.h"
#include "unicode_tables.h"
#include "varlo/support/unicode.h"
#include "varlo/support/utf8.h"

namespace varlo::support {

namespace {

namespace data = unicode_data;

// The status codes of the generated mapping table.
enum Status : std::uint8_t { VALID = 0, MAPPED = 1, DEVIATION = 2, IGNORED = 3, DISALLOWED = 4 };

// The indexes of the generated Bidi class table (0: any other class).
enum Bidi : std::uint8_t { OTHER = 0, L, R, AL, AN, EN, ES, CS, ET, ON, BN, NSM };

// The indexes of the generated joining type table (0: any other type).
enum Joining : std::uint8_t { NONE = 0, LEFT, DUAL, RIGHT, TRANSPARENT };

const data::IdnaRow& row_of(char32_t c) {
  return data::run_of(data::IDNA_ROWS, c);
}
std::uint8_t bidi_of(char32_t c) {
  return data::value_in_ranges(data::BIDI_CLASSES, c);
}
std::uint8_t joining_of(char32_t c) {
  return data::value_in_ranges(data::JOINING_TYPES, c);
}
bool is_virama(char32_t c) {
  return data::value_in_ranges(data::COMBINING_RANKS, c) == data::VIRAMA_RANK;
}

bool is_ascii(std::u32string_view s) {
  for (char32_t c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Matches lower case only, so it relies on the mapping step having folded capitals.
bool starts_with_xn(std::u32string_view s) {
  return s.size() >= 4 && s[0] == 'x' && s[1] == 'n' && s[2] == '-' && s[3] == '-';
}

// RFC 5892, appendix A.1 and A.2.
bool joiners_ok(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c != 0x200C && c != 0x200D) continue;
    // Either joiner is allowed directly after a virama; U+200D is allowed nowhere else.
    if (i > 0 && is_virama(label[i - 1])) continue;
    if (c == 0x200D) return false;
    // U+200C otherwise needs a left- or dual-joining character before it and a right- or
    // dual-joining one after it, skipping transparent ones on both sides.
    std::size_t before = i;
    while (before > 0 && joining_of(label[before - 1]) == TRANSPARENT) --before;
    if (before == 0) return false;
    const std::uint8_t left = joining_of(label[before - 1]);
    if (left != LEFT && left != DUAL) return false;
    std::size_t after = i + 1;
    while (after < label.size() && joining_of(label[after]) == TRANSPARENT) ++after;
    if (after == label.size()) return false;
    const std::uint8_t right = joining_of(label[after]);
    if (right != RIGHT && right != DUAL) return false;
  }
  return true;
}

// RFC 5893, section 2.
bool bidi_ok(std::u32string_view label) {
  if (label.empty()) return true;
  const std::uint8_t first = bidi_of(label[0]);
  if (first != L && first != R && first != AL) return false;
  const bool rtl = first != L;
  bool en = false, an = false;
  for (char32_t c : label) {
    const std::uint8_t b = bidi_of(c);
    en = en || b == EN;
    an = an || b == AN;
    const bool allowed = rtl ? (b == R || b == AL || b == AN || b == EN || b == ES || b == CS ||
                                b == ET || b == ON || b == BN || b == NSM)
                             : (b == L || b == EN || b == ES || b == CS || b == ET || b == ON ||
                                b == BN || b == NSM);
    if (!allowed) return false;
  }
  // Trailing nonspacing marks are ignored when judging the last character.
  std::size_t end = label.size();
  while (end > 0 && bidi_of(label[end - 1]) == NSM) --end;
  if (end == 0) return false;
  const std::uint8_t last = bidi_of(label[end - 1]);
  // A right-to-left label may hold European or Arabic digits, but not both.
  if (rtl) return (last == R || last == AL || last == EN || last == AN) && !(en && an);
  return last == L || last == EN;
}

bool label_ok(std::u32string_view label, bool bidi_domain) {
  // Empty labels pass, so consecutive or trailing dots survive into the output.
  if (label.empty()) return true;
  // The domain was normalized before splitting, so this test matters for labels that came out of
  // Punycode.
  if (to_nfc(label) != label) return false;
  // Undecoded xn-- labels never get here, so this catches a decoded label that itself starts with
  // xn--.
  if (starts_with_xn(label)) return false;
  if (unicode::is_mark(unicode::general_category(label[0]))) return false;
  for (char32_t c : label) {
    if (c == '.') return false;
    // Decoded labels skipped the mapping step, so a code point with status MAPPED or IGNORED is
    // rejected here, not converted.
    const std::uint8_t status = row_of(c).status;
    if (status != VALID && status != DEVIATION) return false;
  }
  if (!joiners_ok(label)) return false;
  return !bidi_domain || bidi_ok(label);
}

bool has_rtl(std::u32string_view label) {
  for (char32_t c : label) {
    const std::uint8_t b = bidi_of(c);
    if (b == R || b == AL || b == AN) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  // 1. Map.
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (std::size_t i = 0; i < domain.size();) {
    std::size_t n = utf8_sequence_length(domain, i);
    const char32_t c = n == 0 ? char32_t{0xFFFD} : utf8_code_point(domain, i, n);
    i += n == 0 ? 1 : n;
    const data::IdnaRow& row = row_of(c);
    if (row.status == IGNORED) continue;
    if (row.status == MAPPED) {
      // The replacement text must be well-formed UTF-8: a length of 0 from utf8_sequence_length
      // would stop k from advancing.
      std::string_view to = data::IDNA_MAPPINGS.substr(row.offset, row.length);
      for (std::size_t k = 0; k < to.size();) {
        const std::size_t m = utf8_sequence_length(to, k);
        mapped.push_back(utf8_code_point(to, k, m));
        k += m;
      }
      continue;
    }
    mapped.push_back(
        c);  // valid, deviation (kept: nontransitional) and disallowed (an error below)
  }
  // 2. Normalize. 3. Break.
  const std::u32string normal = to_nfc(mapped);
  std::vector<std::u32string> labels;
  bool error = false;
  std::size_t start = 0;
  // Runs one step past the end to emit the last label; an empty domain gives one empty label.
  for (std::size_t i = 0; i <= normal.size(); ++i) {
    if (i < normal.size() && normal[i] != '.') continue;
    std::u32string label = normal.substr(start, i - start);
    start = i + 1;
    // 4. Convert: a Punycode label is decoded, and must decode to a non-ASCII label.
    if (starts_with_xn(label)) {
      // The ASCII test must come before the narrowing to char below, which would otherwise cut
      // code points down to other bytes.
      if (!is_ascii(label) || label.size() > UTS46_MAX_LABEL) {
        error = true;
      } else {
        std::string ascii(label.begin() + 4, label.end());
        auto decoded = punycode_decode(ascii);
        // An empty or all-ASCII result never needed Punycode, and accepting it would give one name
        // two spellings.
        if (!decoded || decoded->empty() || is_ascii(*decoded)) {
          error = true;
        } else {
          label = std::move(*decoded);
        }
      }
    }
    labels.push_back(std::move(label));
  }
  if (error) return std::nullopt;
  bool bidi_domain = false;
  // One right-to-left label puts every label of the domain under bidi_ok.
  for (const auto& label : labels) bidi_domain = bidi_domain || has_rtl(label);
  // 4. Validate. 5. Encode.
  std::string out;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::u32string& label = labels[i];
    if (!label_ok(label, bidi_domain)) return std::nullopt;
    if (i > 0) out.push_back('.');
    if (is_ascii(label)) {
      for (char32_t c : label) out.push_back(static_cast<char>(c));
      continue;
    }
    if (label.size() > UTS46_MAX_LABEL) return std::nullopt;
    auto encoded = punycode_encode(label);
    if (!encoded) return std::nullopt;
    out += "xn--";
    out += *encoded;
  }
  return out;
}

}  // namespace varlo::support
