/*
 * Turns the text of an import or require into a typed Specifier plus an optional query, and turns
 * a Specifier back into text. parse_specifier picks the form from the first character; bare text
 * goes on to a CommonJS parser, which takes it literally, or to an ESM and URL parser, which knows
 * schemes, queries and percent escapes. Results borrow from the input wherever nothing had to be
 * rewritten, so they are valid only as long as that text unless to_owned() is called.
 */
#include "varlo/resolver/specifier.h"

#include <string>

#include "varlo/resolver/builtin_modules.h"
#include "varlo/support/file_url.h"
#include "varlo/support/hex_digit.h"
#include "varlo/support/utf8.h"

namespace varlo::resolver {

namespace {

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// A part of `source`: borrowed when `source` is borrowed, an owned copy otherwise.
CowStr part_of(const CowStr& source, std::string_view part) {
  // A view into an owned `source` would dangle once that string is gone, and package_from is often
  // handed a temporary from percent_decode.
  if (source.is_owned()) return CowStr(std::string(part));
  return CowStr(part);
}

// The scheme at the start of `text` (up to its first colon), if it has one.
std::optional<std::string_view> read_scheme(std::string_view text) {
  // A scheme starts with a letter, and the first character not allowed in one ends the search.
  // "node:fs" gives "node", while "pkg/a:b" stops at the "/" and has none.
  if (text.empty() || !is_ascii_alpha(text[0])) return std::nullopt;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ':') return text.substr(0, i);
    if (!(is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Borrows when there is nothing to change; "FILE" becomes an owned "file".
CowStr lowercase_scheme(std::string_view scheme) {
  bool upper = false;
  for (char c : scheme) upper |= (c >= 'A' && c <= 'Z');
  if (!upper) return CowStr(scheme);
  std::string lower(scheme);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return CowStr(std::move(lower));
}

// Case-sensitive, so the ESM parser lowercases the scheme before asking.
bool is_builtin_scheme(std::string_view scheme) {
  return scheme == "node" || scheme == "jsr" || scheme == "workerd" || scheme == "cloudflare";
}

Result<Specifier, SpecifierError> package_from(const CowStr& text) {
  auto parsed = parse_package_name(text.view());
  if (!parsed) return unexpected(parsed.error());
  return Specifier{Specifier::Package{part_of(text, parsed->name), part_of(text, parsed->subpath)}};
}

using ParseResult = Result<ParsedSpecifier, SpecifierError>;

// Attaches the query only to a successful parse. It is a view of the original text, not of the
// decoded one.
ParseResult with_query(Result<Specifier, SpecifierError> parsed,
                       std::optional<std::string_view> query) {
  if (!parsed) return unexpected(parsed.error());
  return ParsedSpecifier{std::move(parsed).value(), query};
}

// A path-like specifier: literal for CommonJS, otherwise with its query split off and decoded.
template <class Alternative>
ParseResult path_like(std::string_view path, SpecifierType type) {
  if (type == SpecifierType::CommonJS) return ParsedSpecifier{{Alternative{CowStr(path)}}, {}};
  // Splitting comes before decoding, so an escaped "%3F" ends up as a "?" in the path and does not
  // start a query. "a%20b?x" gives the path "a b" and the query "?x".
  SplitQuery split = split_query(path);
  return ParsedSpecifier{{Alternative{percent_decode(split.path)}}, split.query};
}

// The whole specifier is a file: URL; its path becomes an Absolute specifier.
ParseResult parse_file_url_specifier(std::string_view after_colon,
                                     std::optional<std::string_view> query) {
  auto url = support::parse_file_url(after_colon);
  if (!url) return unexpected(SpecifierError::url(url.error()));
  auto path = support::file_url_to_path(*url);
  if (!path) return unexpected(SpecifierError::invalid_file_url());
  return ParsedSpecifier{{Specifier::Absolute{CowStr(std::move(path).value())}}, query};
}

ParseResult parse_bare_esm_or_url(std::string_view s, SpecifierType type, Flags flags) {
  // Order matters: schemes are tried first, then (for URLs) the relative reading, then builtin
  // names, and a package only when all of these fail.
  if (auto scheme_text = read_scheme(s)) {
    CowStr scheme = lowercase_scheme(*scheme_text);
    std::string_view rest = s.substr(scheme_text->size() + 1);
    SplitQuery split = split_query(rest);
    if (is_builtin_scheme(scheme.view())) {
      return ParsedSpecifier{{Specifier::Builtin{std::move(scheme), CowStr(split.path)}}, {}};
    }
    // Without NPM_SCHEME an "npm:" text falls through and is kept as a Url.
    if (scheme.view() == "npm" && has_all(flags, Flags::NPM_SCHEME)) {
      if (is_builtin(split.path)) {
        return ParsedSpecifier{{Specifier::Builtin{CowStr(), CowStr(split.path)}}, {}};
      }
      return with_query(package_from(percent_decode(split.path)), split.query);
    }
    if (scheme.view() == "file") return parse_file_url_specifier(rest, split.query);
    // Keeps the full text as written, with the scheme in its original case and the query still
    // attached.
    return ParsedSpecifier{{Specifier::Url{CowStr(s)}}, {}};
  }
  SplitQuery split = split_query(s);
  // In a URL context a bare "a.png" is a relative path, not a package.
  if (type == SpecifierType::Url) {
    return ParsedSpecifier{{Specifier::Relative{percent_decode(split.path)}}, split.query};
  }
  if (is_builtin(split.path)) {
    return ParsedSpecifier{{Specifier::Builtin{CowStr(), CowStr(split.path)}}, {}};
  }
  return with_query(package_from(percent_decode(split.path)), split.query);
}

// Only the builtin schemes are recognized, in exact case, and nothing is split or decoded: "npm:x"
// becomes a package whose name is "npm:x".
ParseResult parse_bare_commonjs(std::string_view s) {
  size_t colon = s.find(':');
  if (colon != std::string_view::npos && is_builtin_scheme(s.substr(0, colon))) {
    return ParsedSpecifier{
        {Specifier::Builtin{CowStr(s.substr(0, colon)), CowStr(s.substr(colon + 1))}}, {}};
  }
  if (is_builtin(s)) return ParsedSpecifier{{Specifier::Builtin{CowStr(), CowStr(s)}}, {}};
  return with_query(package_from(CowStr(s)), std::nullopt);
}

}  // namespace

Result<ParsedSpecifier, SpecifierError> parse_specifier(std::string_view s, SpecifierType type,
                                                        Flags flags) {
  // Also guards s.front() below, which is undefined on an empty view.
  if (s.empty()) return unexpected(SpecifierError::empty_specifier());
  switch (s.front()) {
    case '#':
      return ParsedSpecifier{{Specifier::Hash{CowStr(s.substr(1))}}, {}};
    case '.': {
      std::string_view path = s;
      // "./a" and ".//a" both become "a", whereas "../a" and ".a" keep their dots and are relative
      // too.
      if (s.size() >= 2 && s[1] == '/') {
        size_t i = 2;
        while (i < s.size() && s[i] == '/') ++i;
        path = s.substr(i);
      }
      return path_like<Specifier::Relative>(path, type);
    }
    case '/':
      // "//host/x" is a Url only in a URL context; otherwise it is an absolute path.
      if (type == SpecifierType::Url && s.size() > 1 && s[1] == '/') {
        return ParsedSpecifier{{Specifier::Url{CowStr(s)}}, {}};
      }
      return path_like<Specifier::Absolute>(s, type);
    case '~': {
      // The slash is optional: "~/a" and "~a" both give "a".
      std::string_view path = s.size() >= 2 && s[1] == '/' ? s.substr(2) : s.substr(1);
      return path_like<Specifier::Tilde>(path, type);
    }
    default:
      if (type == SpecifierType::CommonJS) return parse_bare_commonjs(s);
      return parse_bare_esm_or_url(s, type, flags);
  }
}

// The query keeps its "?" and the fragment is dropped: "a?b#c" gives "a" and "?b". In "a#b?c" the
// "#" comes first, so the "?" belongs to the fragment and there is no query.
SplitQuery split_query(std::string_view text) {
  // One pass over the bytes: find_first_of asks memchr of the set once per byte.
  size_t cut = 0;
  while (cut < text.size() && text[cut] != '?' && text[cut] != '#') ++cut;
  if (cut == text.size()) return {text, std::nullopt};
  std::string_view rest = text.substr(cut);
  if (rest.front() == '#') return {text.substr(0, cut), std::nullopt};
  size_t hash = rest.find('#');
  return {text.substr(0, cut), rest.substr(0, hash)};
}

// Decodes in one pass, so "%2541" becomes "%41" and not "A". The result borrows `text` if no
// escape was decoded and the bytes are valid UTF-8.
CowStr percent_decode(std::string_view text) {
  size_t first = text.find('%');
  std::string out;
  bool decoded_any = false;
  if (first != std::string_view::npos) {
    out.reserve(text.size());
    out.append(text.substr(0, first));
    for (size_t i = first; i < text.size(); ++i) {
      char c = text[i];
      // Needs two characters after the "%"; a cut-off "%4" or a non-hex "%zz" is copied as it
      // stands.
      if (c == '%' && i + 2 < text.size()) {
        int hi = support::hex_digit_value(text[i + 1]);
        int lo = support::hex_digit_value(text[i + 2]);
        if (hi >= 0 && lo >= 0) {
          // For "%41", 4 * 16 + 1 = 65, which is "A".
          out.push_back(static_cast<char>(hi * 16 + lo));
          i += 2;
          decoded_any = true;
          continue;
        }
      }
      out.push_back(c);
    }
  }
  std::string_view bytes = decoded_any ? std::string_view(out) : text;
  if (support::is_valid_utf8(bytes)) {
    if (!decoded_any) return CowStr(text);
    return CowStr(std::move(out));
  }
  // Escapes can yield bytes that are not UTF-8, as "%ff" does, and these are replaced here.
  return CowStr(support::utf8_lossy(bytes));
}

namespace {

// A name that is a dot segment would be joined to a node_modules directory as a path step and
// name that directory or its parent ("%2e%2e/x" decodes to the name ".."), never a package.
bool is_dot_segment(std::string_view s) {
  return s == "." || s == "..";
}

}  // namespace

// Splits at the first slash, or at the second for a scoped name: "a/b/c" gives "a" and "b/c",
// "@s/n/x" gives "@s/n" and "x". Both parts are views into `t`.
Result<PackageName, SpecifierError> parse_package_name(std::string_view t) {
  if (t.empty() || t.front() != '@') {
    size_t slash = t.find('/');
    std::string_view name = t.substr(0, slash);
    if (is_dot_segment(name)) return unexpected(SpecifierError::invalid_package_specifier());
    if (slash == std::string_view::npos) return PackageName{t, {}};
    return PackageName{name, t.substr(slash + 1)};
  }
  size_t first = t.find('/');
  if (first == std::string_view::npos)
    return unexpected(SpecifierError::invalid_package_specifier());
  size_t second = t.find('/', first + 1);
  // Tests only the part after the scope. In "@s/n/x" the slashes are at 2 and 4, so the length is
  // 4 - 2 - 1 = 1, the "n".
  if (is_dot_segment(t.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                          : second - first - 1))) {
    return unexpected(SpecifierError::invalid_package_specifier());
  }
  if (second == std::string_view::npos) return PackageName{t, {}};
  return PackageName{t.substr(0, second), t.substr(second + 1)};
}

namespace {

// CommonJS paths are stored undecoded and unchecked, so invalid UTF-8 can still turn up here.
CowStr lossy_path(const CowStr& path) {
  if (support::is_valid_utf8(path.view()))
    return path.is_owned() ? path.to_owned() : CowStr(path.view());
  return CowStr(support::utf8_lossy(path.view()));
}

// The view points into `s` even when `s` owns its text, so the result must not outlive the
// specifier.
CowStr borrow(const CowStr& s) {
  return CowStr(s.view());
}

}  // namespace

// Not an exact inverse of parsing: the leading "./", "~/" or "#" is not put back, so "./a" comes
// out as "a". Packages are joined again with "/" and builtins with ":".
CowStr to_text(const Specifier& specifier) {
  switch (specifier.kind()) {
    case Specifier::Kind::Relative:
      return lossy_path(std::get<Specifier::Relative>(specifier.value).path);
    case Specifier::Kind::Absolute:
      return lossy_path(std::get<Specifier::Absolute>(specifier.value).path);
    case Specifier::Kind::Tilde:
      return lossy_path(std::get<Specifier::Tilde>(specifier.value).path);
    case Specifier::Kind::Hash:
      return borrow(std::get<Specifier::Hash>(specifier.value).text);
    case Specifier::Kind::Package: {
      const auto& p = std::get<Specifier::Package>(specifier.value);
      if (p.subpath.empty()) return borrow(p.name);
      std::string s(p.name.view());
      s.push_back('/');
      s.append(p.subpath.view());
      return CowStr(std::move(s));
    }
    case Specifier::Kind::Builtin: {
      const auto& b = std::get<Specifier::Builtin>(specifier.value);
      if (b.scheme.empty()) return borrow(b.module);
      std::string s(b.scheme.view());
      s.push_back(':');
      s.append(b.module.view());
      return CowStr(std::move(s));
    }
    case Specifier::Kind::Url:
      return borrow(std::get<Specifier::Url>(specifier.value).text);
  }
  return CowStr();
}

Specifier Specifier::to_owned() const {
  return std::visit(
      [](const auto& alt) -> Specifier {
        using A = std::decay_t<decltype(alt)>;
        if constexpr (std::is_same_v<A, Package>) {
          return {Package{alt.name.to_owned(), alt.subpath.to_owned()}};
        } else if constexpr (std::is_same_v<A, Builtin>) {
          return {Builtin{alt.scheme.to_owned(), alt.module.to_owned()}};
        } else if constexpr (std::is_same_v<A, Hash> || std::is_same_v<A, Url>) {
          return {A{alt.text.to_owned()}};
        } else {
          // Covers the alternatives that hold a `path`; a new one without that member fails to
          // compile here.
          return {A{alt.path.to_owned()}};
        }
      },
      value);
}

// Any other kind gives a value-initialized BuiltinModule, not an error.
BuiltinModule Specifier::to_builtin_module() const {
  if (const auto* b = get_if<Builtin>()) {
    return {std::string(b->scheme.view()), std::string(b->module.view())};
  }
  return {};
}

bool operator==(const Specifier& a, const Specifier& b) {
  // Must come first: std::get<A>(b.value) below throws if the two hold different alternatives. It
  // also keeps a relative "a" apart from a package "a".
  if (a.value.index() != b.value.index()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using A = std::decay_t<decltype(x)>;
        const A& y = std::get<A>(b.value);
        if constexpr (std::is_same_v<A, Specifier::Package>) {
          return x.name == y.name && x.subpath == y.subpath;
        } else if constexpr (std::is_same_v<A, Specifier::Builtin>) {
          return x.scheme == y.scheme && x.module == y.module;
        } else if constexpr (std::is_same_v<A, Specifier::Hash> ||
                             std::is_same_v<A, Specifier::Url>) {
          return x.text == y.text;
        } else {
          return x.path == y.path;
        }
      },
      a.value);
}

}  // namespace varlo::resolver
