/*
 * Answers whether a resolved file has side effects and, on request, what its module type is, and
 * keeps the conditions those answers rest on. The computation gathers conditions in a local record
 * and copies them into the result, from which they can be replayed into a later resolution's
 * record. A failure is stored in the result's `error` rather than returned, so callers must look
 * there before using the answers.
 */
#include "resolver/file_facts.h"

#include "resolver/side_effects.h"

namespace varlo::resolver_binding {

void FileFacts::record_into(resolver::Invalidations& invalidations) const {
  using Entry = resolver::FileCreateInvalidation;
  for (const auto& path : change) invalidations.add_change(path);
  for (const auto& entry : create) {
    switch (entry.kind()) {
      case Entry::Kind::Path:
        invalidations.add_create_path(std::get<Entry::Path>(entry.value).path);
        break;
      case Entry::Kind::FileName: {
        const auto& name = std::get<Entry::FileName>(entry.value);
        invalidations.add_create_above(name.file_name, name.above);
        break;
      }
      case Entry::Kind::Glob:
        invalidations.add_create_glob(std::get<Entry::Glob>(entry.value).pattern);
        break;
    }
  }
}

FileFacts compute_file_facts(const resolver::Resolver& core, const resolver::InternedPath& file,
                             bool module_type) {
  resolver::Invalidations recorded;
  FileFacts out;
  NearestPackage nearest;
  auto side_effects = side_effects_of(core, file, recorded, &nearest);
  if (!side_effects) {
    // The answers keep their defaults, true and MODULE_TYPE_NONE, and whatever was recorded before
    // the failure is still copied below.
    out.error = std::make_unique<const resolver::ResolverError>(std::move(side_effects).error());
  } else {
    out.side_effects = side_effects.value();
    if (module_type && nearest.known) {
      // The search the ".js" rule would make is the one the side-effects search just made.
      const auto by_name = resolver::module_type_by_name(file);
      // The file name decides first, then the nearest package's type; with neither, CommonJs
      // applies and the result is MODULE_TYPE_COMMONJS.
      const resolver::ModuleType type = by_name           ? *by_name
                                        : nearest.package ? nearest.package->module_type
                                                          : resolver::ModuleType::CommonJs;
      out.module_type =
          type == resolver::ModuleType::Module ? MODULE_TYPE_ESM : MODULE_TYPE_COMMONJS;
    } else if (module_type) {
      // The nearest package is not known here, so the full lookup runs, with the same record for
      // its conditions.
      auto type = resolver::resolve_module_type(core, file, recorded);
      if (!type) {
        out.error = std::make_unique<const resolver::ResolverError>(std::move(type).error());
        // Back to the default, so a result with an error looks the same whichever of the two tests
        // failed.
        out.side_effects = true;
      } else {
        out.module_type =
            type.value() == resolver::ModuleType::Module ? MODULE_TYPE_ESM : MODULE_TYPE_COMMONJS;
      }
    }
  }
  // Copied rather than moved: the record's lists keep the spare room they were grown with.
  const auto& change = recorded.file_change_list();
  const auto& create = recorded.file_create_list();
  out.change.assign(change.begin(), change.end());
  out.create.assign(create.begin(), create.end());
  return out;
}

}  // namespace varlo::resolver_binding
