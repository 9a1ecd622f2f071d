// Alias and browser map lookups, and the sideEffects test.
#include "varlo/resolver/package_aliases.h"

#include <vector>

#include "varlo/support/glob.h"

namespace varlo::resolver {

namespace {

using support::GlobCapture;

// Strict UTF-8 check: the lead byte gives the length, and the second byte is tested again to
// reject overlong forms, surrogates and values above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // C0 and C1 could only begin overlong forms and 80 to BF are continuation bytes, so they give
    // 0. F5 to FF get 4 here and are refused by the next test.
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || c > 0xF4 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    // The length is at least 2 here and was checked against the end, so a second byte exists.
    unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 > 0x8F)) {
      return false;
    }
    i += n;
  }
  return true;
}

// The path text of a relative, absolute or tilde specifier, or nullptr.
const CowStr* path_of(const Specifier& s) {
  if (auto* r = s.get_if<Specifier::Relative>()) return &r->path;
  if (auto* a = s.get_if<Specifier::Absolute>()) return &a->path;
  if (auto* t = s.get_if<Specifier::Tilde>()) return &t->path;
  return nullptr;
}

// A specifier of the same path kind as `like` with `path`.
Specifier with_path(const Specifier& like, std::string path) {
  switch (like.kind()) {
    case Specifier::Kind::Absolute:
      return Specifier{Specifier::Absolute{CowStr(std::move(path))}};
    case Specifier::Kind::Tilde:
      return Specifier{Specifier::Tilde{CowStr(std::move(path))}};
    default:
      return Specifier{Specifier::Relative{CowStr(std::move(path))}};
  }
}

std::string package_text(const Specifier::Package& p) {
  std::string text(p.name.view());
  if (!p.subpath.empty()) {
    text.push_back('/');
    text.append(p.subpath.view());
  }
  return text;
}

// Whether glob key `key` matches `wanted`; on a match `matched` is the text the captures refer to.
bool key_matches(const Specifier& key, const Specifier& wanted, std::vector<GlobCapture>& caps,
                 std::string& scratch, std::string_view& matched) {
  if (const CowStr* key_path = path_of(key)) {
    // With equal kinds path_of(wanted) cannot be null, which the next line relies on.
    if (key.kind() != wanted.kind()) return false;
    matched = path_of(wanted)->view();
    return support::glob_match_with_captures(key_path->view(), matched, caps);
  }
  const auto* kp = key.get_if<Specifier::Package>();
  const auto* sp = wanted.get_if<Specifier::Package>();
  if (!kp || !sp) return false;
  // With equal names just the subpaths are matched, and captures are offsets into the subpath.
  // Otherwise the wildcard may stand in the name, so name and subpath are joined and matched as
  // one text.
  if (kp->name == sp->name) {
    matched = sp->subpath.view();
    return support::glob_match_with_captures(kp->subpath.view(), matched, caps);
  }
  std::string key_text = package_text(*kp);
  // The joined text is kept in the caller's string because `matched` is a view that is read after
  // this function returns; a local string would leave it dangling.
  scratch = package_text(*sp);
  matched = scratch;
  return support::glob_match_with_captures(key_text, matched, caps);
}

std::optional<AliasValue> rewrite(const AliasValue& value, std::string_view matched,
                                  const std::vector<GlobCapture>& caps) {
  const Specifier* target = value.as_specifier();
  if (!target) return value;
  if (const CowStr* path = path_of(*target)) {
    std::string replaced = substitute_captures(path->view(), matched, caps);
    // A path that is not valid UTF-8 after substitution counts as no alias.
    if (!is_valid_utf8(replaced)) return std::nullopt;
    return AliasValue{with_path(*target, std::move(replaced))};
  }
  if (const auto* p = target->get_if<Specifier::Package>()) {
    // Captures go into the subpath; the package name is kept as written.
    return AliasValue{Specifier{Specifier::Package{
        p->name.to_owned(), CowStr(substitute_captures(p->subpath.view(), matched, caps))}}};
  }
  return value;
}

std::optional<AliasValue> lookup_in(const PackageJson& package, const Specifier& specifier,
                                    Fields fields) {
  // The alias map is asked first and wins over the browser map, which is read only when the caller
  // requests that field.
  if (auto v = lookup_alias(package.alias, specifier)) return v;
  if (has_any(fields, Fields::BROWSER)) {
    if (const AliasMap* browser = package.browser.as_map())
      return lookup_alias(*browser, specifier);
  }
  return std::nullopt;
}

// Adds a slash only where one is needed: "src" and "src/" joined with "a.js" both give "src/a.js",
// and an empty base gives the rest unchanged.
std::string join_segments(std::string_view base, std::string_view rest) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(rest);
  return out;
}

}  // namespace

// Replaces "$1", "$2" and so on by captured text, counting from 1. If "foo/bar" was matched with
// captures "foo" and "bar", the target "$2/$1" gives "bar/foo". The digits are read as one number,
// so with three captures "$12" is out of range and is copied literally, as is "$0".
std::string substitute_captures(std::string_view target, std::string_view text_matched,
                                std::span<const GlobCapture> captures) {
  // References are found left to right in the original target; replacing them in that order
  // while copying is the same as replacing from the end, since inserted text is never read.
  std::string out;
  out.reserve(target.size());
  size_t i = 0;
  while (i < target.size()) {
    char c = target[i];
    if (c != '$' || i + 1 >= target.size() || target[i + 1] < '0' || target[i + 1] > '9') {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t j = i + 1;
    size_t number = 0;
    bool huge = false;
    while (j < target.size() && target[j] >= '0' && target[j] <= '9') {
      // No further digit is added once the number exceeds the capture count, so a long run of
      // digits cannot overflow.
      if (number > captures.size()) {
        huge = true;  // already out of range; keep reading the digits
      } else {
        number = number * 10 + static_cast<size_t>(target[j] - '0');
      }
      ++j;
    }
    if (!huge && number >= 1 && number <= captures.size()) {
      const GlobCapture& cap = captures[number - 1];
      out.append(text_matched.substr(cap.begin, cap.end - cap.begin));
    } else {
      out.append(target.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

// An exact key wins over globs wherever it stands in the map. Among globs the first match in map
// order decides: if its rewrite gives nothing, later entries are not tried.
std::optional<AliasValue> lookup_alias(const AliasMap& map, const Specifier& specifier) {
  if (const AliasValue* exact = map.find(specifier)) return *exact;
  std::vector<GlobCapture> caps;
  std::string scratch;
  for (const auto& entry : map) {
    if (!entry.is_glob) continue;  // a key without glob characters only matches exactly
    std::string_view matched;
    if (!key_matches(entry.key, specifier, caps, scratch, matched)) continue;
    return rewrite(entry.value, matched, caps);
  }
  return std::nullopt;
}

// Tries the whole specifier first and then, for a package, its name alone, appending the subpath
// to the target found. With package "a" aliased to the path "lib/a", "a/b.js" becomes
// "lib/a/b.js".
std::optional<AliasValue> resolve_aliases(const PackageJson& package, const Specifier& specifier,
                                          Fields fields) {
  if (auto v = lookup_in(package, specifier, fields)) return v;
  const auto* p = specifier.get_if<Specifier::Package>();
  if (!p) return std::nullopt;
  Specifier name_only{Specifier::Package{CowStr(p->name.view()), CowStr()}};
  auto found = lookup_in(package, name_only, fields);
  if (!found || p->subpath.empty()) return found;
  const Specifier* target = found->as_specifier();
  if (!target) return found;
  if (const CowStr* path = path_of(*target)) {
    return AliasValue{with_path(*target, join_segments(path->view(), p->subpath.view()))};
  }
  // With a target of package "b" and subpath "lib", "a/x.js" becomes "b" with subpath "lib/x.js".
  if (const auto* tp = target->get_if<Specifier::Package>()) {
    std::string sub = tp->subpath.empty() ? std::string(p->subpath.view())
                                          : join_segments(tp->subpath.view(), p->subpath.view());
    return AliasValue{Specifier{Specifier::Package{tp->name.to_owned(), CowStr(std::move(sub))}}};
  }
  return found;
}

namespace {

bool side_effect_pattern_matches(std::string_view pattern, std::string_view relative) {
  if (pattern.size() >= 2 && pattern[0] == '.' && pattern[1] == '/') pattern.remove_prefix(2);
  if (pattern.find('/') != std::string_view::npos) return support::glob_match(pattern, relative);
  // "**/" + a pattern without slashes matches the file name at any depth. Such a pattern's
  // wildcards never cross a slash, so matching the last component is the same test and needs
  // no new string; a leading "!" would stop being a negation after the prefix, so that form
  // is built as written.
  if (!pattern.empty() && pattern[0] == '!') {
    return support::glob_match("**/" + std::string(pattern), relative);
  }
  size_t slash = relative.rfind('/');
  std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  return support::glob_match(pattern, name);
}

}  // namespace

// Answers true when the file lies outside the package directory, its path is not valid UTF-8, or
// the package declares nothing. Otherwise a boolean is returned as it is, and patterns are tested
// on the path relative to that directory. An array without a match, including an empty one, gives
// false.
bool has_side_effects(const PackageJson& package, std::string_view file_path) {
  const InternedPath* dir_handle = package.path.parent();
  std::string_view dir = dir_handle ? dir_handle->path() : std::string_view();
  if (!file_path.starts_with(dir)) return true;
  // For directory "/p/pkg" and file "/p/pkg/src/a.js" this is "/src/a.js"; the slash is removed
  // below, leaving "src/a.js" for the patterns.
  std::string_view relative = file_path.substr(dir.size());
  if (!dir.empty() && dir.back() != '/') {
    // Component by component: /p/pkg does not contain /p/pkg-other/x.
    if (relative.empty() || relative[0] != '/') return true;
    relative.remove_prefix(1);
  }
  if (!is_valid_utf8(relative)) return true;
  switch (package.side_effects.kind()) {
    case SideEffects::Kind::None:
      return true;
    case SideEffects::Kind::Boolean:
      return std::get<bool>(package.side_effects.value);
    case SideEffects::Kind::String:
      return side_effect_pattern_matches(std::get<std::string>(package.side_effects.value),
                                         relative);
    case SideEffects::Kind::Array:
      for (const auto& p : std::get<std::vector<std::string>>(package.side_effects.value)) {
        if (side_effect_pattern_matches(p, relative)) return true;
      }
      return false;
  }
  return true;
}

}  // namespace varlo::resolver
