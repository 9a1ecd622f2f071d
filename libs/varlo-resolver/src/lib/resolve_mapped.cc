/*
 * Rewrites a specifier through package.json aliases, then through tsconfig candidates.
 * map_through_config asks the root package first, the package enclosing the importer next and the
 * tsconfig last; not_found means that no mapping gave a result, so the caller goes on with its own
 * search. An alias to another specifier starts a nested resolve, linked back through aliased_from
 * so that loops can be detected.
 */
#include <string>
#include <string_view>

#include "package_access.h"
#include "resolve_request.h"
#include "varlo/resolver/tsconfig.h"

namespace varlo::resolver {
namespace {

// Real alias chains are a handful of steps long; a chain this long is a loop that rewrites its
// specifier on every step (a glob alias whose target matches its own key, for instance).
constexpr uint32_t kMaxAliasDepth = 32;

ResolverError alias_loop_error(std::string_view what, const Specifier& specifier) {
  std::string message(what);
  message += to_text(specifier).view();
  return ResolverError::io(IoError::with_message(IoErrorKind::InvalidData, std::move(message)));
}

}  // namespace

Outcome resolve_aliased(ResolveRequest& req, const PackageJson& package, const Specifier& specifier,
                        Fields fields) {
  const InternedPath& package_json = package_json_path(package);
  // A specifier written in this package.json itself (an alias target) is not aliased again.
  if (package_json == req.from) return not_found();
  std::optional<AliasValue> target = resolve_aliases(package, specifier, fields);
  if (!target) return not_found();
  if (const Specifier* next = target->as_specifier()) {
    // The nested request will pair this package.json with the new specifier. If a request still in
    // progress has the same pair, the chain has come back to itself.
    for (const ResolveRequest* r = &req; r; r = r->aliased_from) {
      if (r->from == package_json && r->specifier == *next) {
        return unexpected(alias_loop_error("Circular alias: ", specifier));
      }
    }
    // Stops chains whose specifier keeps changing, which the pair check cannot see: requests at
    // depth 0 to 31 may nest, one at 32 fails.
    if (req.alias_depth >= kMaxAliasDepth) {
      return unexpected(alias_loop_error("Too many nested aliases: ", specifier));
    }
    ResolveRequest nested(req.resolver, *next, SpecifierType::CommonJS, package_json,
                          req.invalidations);
    nested.conditions = req.conditions;
    nested.custom_conditions = req.custom_conditions;
    nested.importer_extension = req.importer_extension;
    // A plain pointer is enough, because resolve(nested) finishes before req goes away.
    nested.aliased_from = &req;
    nested.alias_depth = req.alias_depth + 1;
    return resolve(nested);
  }
  if (const bool* keep = target->as_bool()) {
    if (*keep) return not_found();  // true: no effect
    return found(Resolution::empty());
  }
  // Only Global is left here; std::get would throw for any other alternative, so a new one needs
  // its own branch above.
  return found(Resolution::global(std::move(std::get<AliasValue::Global>(target->value).name)));
}

Outcome map_through_config(ResolveRequest& req, const Specifier& specifier) {
  if (req.has(Flags::ALIASES)) {
    auto root = req.root_package();
    if (!root) return unexpected(std::move(root).error());
    if (*root) VARLO_RETURN_IF_DONE(resolve_aliased(req, **root, specifier, Fields::ALIAS));
    auto enclosing = enclosing_package(req, req.from_dir());
    if (!enclosing) return unexpected(std::move(enclosing).error());
    if (*enclosing) {
      // The root package was asked for ALIAS alone; BROWSER joins in only for the enclosing
      // package, and only when the resolver's entries include it.
      Fields fields = Fields::ALIAS;
      if (has_any(req.resolver.entries, Fields::BROWSER)) fields |= Fields::BROWSER;
      VARLO_RETURN_IF_DONE(resolve_aliased(req, **enclosing, specifier, fields));
    }
  }
  if (req.uses_tsconfig()) {
    auto tsconfig = req.tsconfig();
    if (!tsconfig) return unexpected(std::move(tsconfig).error());
    if (*tsconfig) {
      for (const InternedPath& candidate : tsconfig_candidates(**tsconfig, specifier, req.cache)) {
        VARLO_RETURN_IF_DONE(load_path(req, candidate, nullptr));
      }
    }
  }
  return not_found();
}

}  // namespace varlo::resolver
