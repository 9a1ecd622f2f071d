// The Node.js package exports and imports resolution over the decoded maps.
#include "varlo/resolver/package_exports.h"

#include "target_path.h"
#include "varlo/resolver/specifier.h"

namespace varlo::resolver {

namespace {

using Kind = PackageJsonErrorKind;

ExportsResult fail(Kind kind) {
  return unexpected(kind);
}

// `text` with every "*" replaced by `match` (unchanged when `match` is empty).
std::string substitute_star(std::string_view text, std::string_view match) {
  std::string out;
  if (match.empty()) return std::string(text);
  out.reserve(text.size() + match.size());
  for (char c : text) {
    if (c == '*') {
      out.append(match);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool condition_applies(const ExportsKey& key, const ActiveConditions& active) {
  if (auto* c = key.get_if<ExportsKey::Condition>()) {
    // DEFAULT applies without being in the active set. Keys that are not conditions fall through
    // to false, so a conditions object skips them.
    return c->bit == ExportsCondition::DEFAULT || has_any(active.conditions, c->bit);
  }
  if (auto* c = key.get_if<ExportsKey::CustomCondition>()) {
    for (const auto& name : active.custom_conditions) {
      if (name == c->text) return true;
    }
  }
  return false;
}

}  // namespace

// Resolves one target, recursing through arrays and conditions objects. Apart from a result or an
// error there is a third outcome, the None resolution, which means that nothing applied and lets
// the caller try its next alternative.
ExportsResult resolve_target(const ExportsField& target, std::string_view pattern_match,
                             bool is_imports, const ActiveConditions& active,
                             const PackageJson& package, Cache& cache) {
  switch (target.kind()) {
    case ExportsField::Kind::None:
      return ExportsResolution{};
    case ExportsField::Kind::Path:
      return ExportsResolution{{*target.as_path()}};
    case ExportsField::Kind::String: {
      const std::string& text = *target.as_string();
      if (text.size() >= 2 && text[0] == '.' && text[1] == '/') {
        std::string substituted;
        std::string_view t = text;
        if (!pattern_match.empty()) {
          substituted = substitute_star(text, pattern_match);
          t = substituted;
        }
        // The check runs after substitution and decoding, so a pattern match cannot bring in
        // a ".." or "node_modules" component, plainly or percent-encoded.
        CowStr decoded = percent_decode(package_json_detail::cut_query(t));
        if (package_json_detail::has_forbidden_component(decoded.view())) {
          return fail(Kind::InvalidPackageTarget);
        }
        return ExportsResolution{{package.path.resolve_relative(cache, decoded.view())}};
      }
      // Only imports may have a target without "./". Its text is returned with the stars replaced
      // but not resolved to a path, so the caller has to resolve it.
      if (!is_imports) return fail(Kind::InvalidPackageTarget);
      if (text.starts_with("../") || text.starts_with("/")) return fail(Kind::InvalidPackageTarget);
      return ExportsResolution{{substitute_star(text, pattern_match)}};
    }
    case ExportsField::Kind::Array: {
      const auto& elements = *target.as_array();
      // An empty array is an error, whereas an array whose elements all fail or give nothing ends
      // in None, and the elements' own errors are dropped.
      if (elements.empty()) return fail(Kind::PackagePathNotExported);
      for (const auto& element : elements) {
        auto r = resolve_target(element, pattern_match, is_imports, active, package, cache);
        // Failed elements are fallbacks that did not apply.
        if (r && r->kind() != ExportsResolution::Kind::None) return r;
      }
      return ExportsResolution{};
    }
    case ExportsField::Kind::Map: {
      // Map order decides: if two conditions both apply, the earlier one wins. One that applies
      // but leads to None does not end the search.
      for (const auto& entry : *target.as_map()) {
        if (!condition_applies(entry.key, active)) continue;
        auto r = resolve_target(entry.value, pattern_match, is_imports, active, package, cache);
        if (!r) return r;  // an error inside a conditions object is final
        if (r->kind() != ExportsResolution::Kind::None) return r;
      }
      return ExportsResolution{};
    }
  }
  return ExportsResolution{};
}

// Stored patterns have lost their "./" or "#", so match_key must come without it too. An exact key
// is tried first, then the most specific pattern with a single star.
ExportsResult resolve_imports_exports(std::string_view match_key, const ExportsMap& map,
                                      bool is_imports, const ActiveConditions& active,
                                      const PackageJson& package, Cache& cache) {
  // A request that itself contains a star must not be taken for the pattern key of the same
  // spelling.
  if (match_key.find('*') == std::string_view::npos) {
    if (const ExportsEntry* exact = map.find_pattern(match_key)) {
      // An exact entry ends the search even when it resolves to nothing, so it can exclude one
      // path from a broader pattern.
      return resolve_target(exact->value, {}, is_imports, active, package, cache);
    }
  }
  const ExportsEntry* best = nullptr;
  size_t best_base = 0;
  size_t best_len = 0;
  std::string_view best_match;
  for (const auto& entry : map) {
    auto* pattern = entry.key.get_if<ExportsKey::Pattern>();
    if (!pattern) continue;
    std::string_view key = pattern->text;
    size_t star = key.find('*');
    if (star == std::string_view::npos) continue;
    std::string_view base = key.substr(0, star);
    std::string_view trailer = key.substr(star + 1);
    if (trailer.find('*') != std::string_view::npos) continue;
    if (!match_key.starts_with(base)) continue;
    // The size test keeps base and trailer from overlapping. "ab" starts with the base and ends
    // with the trailer of "ab*b", but is too short to contain both, and the match length computed
    // below would wrap around.
    if (!trailer.empty() && (match_key.size() < key.size() || !match_key.ends_with(trailer))) {
      continue;
    }
    size_t base_len = star + 1;
    if (best && (base_len < best_base || (base_len == best_base && key.size() <= best_len))) {
      continue;
    }
    best = &entry;
    best_base = base_len;
    best_len = key.size();
    best_match = match_key.substr(base.size(), match_key.size() - base.size() - trailer.size());
  }
  if (!best) return ExportsResolution{};
  return resolve_target(best->value, best_match, is_imports, active, package, cache);
}

ExportsResult resolve_package_exports(const PackageJson& package, std::string_view subpath,
                                      const ActiveConditions& active, Cache& cache) {
  const ExportsField& exports = package.exports;
  const ExportsMap* map = exports.as_map();
  bool has_main = map && map->has_main();
  bool has_pattern = map && map->has_pattern();
  // Path keys and conditions may not be mixed at the top level; the check comes first, so such a
  // map fails for every subpath.
  if (map && (has_main || has_pattern) && map->has_condition()) {
    return fail(Kind::InvalidPackageTarget);
  }

  ExportsResult result = ExportsResolution{};
  if (!subpath.empty()) {
    if (!map) return fail(Kind::PackagePathNotExported);
    result = resolve_imports_exports(subpath, *map, false, active, package, cache);
  } else {
    const ExportsField* target = nullptr;
    switch (exports.kind()) {
      case ExportsField::Kind::None:
        return fail(Kind::PackagePathNotExported);
      case ExportsField::Kind::String:
      case ExportsField::Kind::Path:
      case ExportsField::Kind::Array:
        target = &exports;
        break;
      case ExportsField::Kind::Map:
        if (has_main) {
          // The flag is set when a Main key is inserted, so find returns an entry here.
          target = &map->find(ExportsKey{ExportsKey::Main{}})->value;
        } else if (has_pattern) {
          return fail(Kind::PackagePathNotExported);
        } else {
          target = &exports;  // a conditions object for the main export
        }
        break;
    }
    if (target->is_none()) return fail(Kind::PackagePathNotExported);
    result = resolve_target(*target, {}, false, active, package, cache);
  }
  if (!result) return result;
  // None becomes an error here, so a successful result is a path.
  if (result->kind() != ExportsResolution::Kind::Path) return fail(Kind::PackagePathNotExported);
  return result;
}

ExportsResult resolve_package_imports(const PackageJson& package, std::string_view text,
                                      const ActiveConditions& active, Cache& cache) {
  // Keys are stored without their "#", so the text is expected without it: "#" arrives as "" and
  // "#/x" as "/x", and both are refused.
  if (text.empty() || text[0] == '/') return fail(Kind::InvalidSpecifier);
  auto result = resolve_imports_exports(text, package.imports, true, active, package, cache);
  if (!result) return result;
  // Unlike exports, a result that is not a path is passed on, so callers must handle both kinds.
  if (result->kind() == ExportsResolution::Kind::None) return fail(Kind::ImportNotDefined);
  return result;
}

}  // namespace varlo::resolver
