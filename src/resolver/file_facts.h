// What the side-effects test and, in mode 2, the module type say about one resolved file,
// together with the conditions they record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolver.h"

namespace varlo::resolver_binding {

inline constexpr uint32_t MODULE_TYPE_NONE = 0;
inline constexpr uint32_t MODULE_TYPE_COMMONJS = 1;
inline constexpr uint32_t MODULE_TYPE_ESM = 2;

// Both answers depend only on the file and on facts that the path cache learns once and never
// refreshes (entry kinds, loaded package.json files), so they can be kept per file for the life
// of the Resolver and replayed, conditions included, on every later resolution to that file.
// They are kept in the file's path record (its attachment slot), one per resolved file for the
// life of the Resolver: so the record is small, the rare error is held apart and the lists are
// sized to what they hold (usually one changed package.json and at most one creation entry).
struct FileFacts : resolver::PathAttachment {
  // A package.json that failed to load: the error of the whole answer.
  std::unique_ptr<const resolver::ResolverError> error;
  bool side_effects = true;
  uint32_t module_type = MODULE_TYPE_NONE;
  std::vector<resolver::InternedPath> change;
  std::vector<resolver::FileCreateInvalidation> create;

  // Adds the recorded conditions to a resolution's record.
  void record_into(resolver::Invalidations& invalidations) const;
};

// Runs the side-effects test and, when `module_type` is set, the module type for `file`.
FileFacts compute_file_facts(const resolver::Resolver& core, const resolver::InternedPath& file,
                             bool module_type);

}  // namespace varlo::resolver_binding
