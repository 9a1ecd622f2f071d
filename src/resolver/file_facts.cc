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
  auto side_effects = side_effects_of(core, file, recorded);
  if (!side_effects) {
    out.error = std::move(side_effects).error();
  } else {
    out.side_effects = side_effects.value();
    if (module_type) {
      auto type = resolver::resolve_module_type(core, file, recorded);
      if (!type) {
        out.error = std::move(type).error();
        out.side_effects = true;
      } else {
        out.module_type =
            type.value() == resolver::ModuleType::Module ? MODULE_TYPE_ESM : MODULE_TYPE_COMMONJS;
      }
    }
  }
  resolver::Invalidations::Lists lists = recorded.take();
  out.change = std::move(lists.file_change);
  out.create = std::move(lists.file_create);
  return out;
}

}  // namespace varlo::resolver_binding
