// Lookups in a package's alias and browser maps (with glob keys and capture substitution), and
// the sideEffects test.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "varlo/resolver/alias_map.h"
#include "varlo/resolver/fields.h"
#include "varlo/resolver/package_json.h"
#include "varlo/resolver/specifier.h"
#include "varlo/support/glob.h"

namespace varlo::resolver {

// The value for `specifier`: an exact key's value unchanged, else the first matching glob
// key's value with `$N` references replaced by the match's captures.
std::optional<AliasValue> lookup_alias(const AliasMap& map, const Specifier& specifier);

// Looks in `alias`, then (when `fields` has BROWSER) in the object form of `browser`; a package
// specifier with no entry of its own falls back to its package name, carrying the subpath over.
std::optional<AliasValue> resolve_aliases(const PackageJson& package, const Specifier& specifier,
                                          Fields fields);

// Whether importing `file_path` may have side effects, by the package's `sideEffects`. Files
// outside the package directory always may.
bool has_side_effects(const PackageJson& package, std::string_view file_path);

// Replaces each `$N` (N from 1 to the number of captures) by that capture of `text_matched`,
// scanning from the end so inserted text is never rescanned.
std::string substitute_captures(std::string_view target, std::string_view text_matched,
                                std::span<const support::GlobCapture> captures);

}  // namespace varlo::resolver
