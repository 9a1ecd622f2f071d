// A loaded tsconfig.json: the options the resolver uses, with its `extends` chain applied.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolver.h"
#include "varlo/resolver/serialized_tsconfig.h"
#include "varlo/resolver/specifier.h"

namespace varlo::resolver {

// Shared by reference between the cache slot and every request that uses it; never changed.
struct TsConfig {
  InternedPath path;
  // Absent when no file of the chain sets `baseUrl`.
  std::optional<InternedPath> base_url;
  // The directory `paths` candidates are taken against: the base URL of the file that defined
  // `paths`, or that file's own directory.
  InternedPath paths_base;
  // In file order; null when no file of the chain sets `paths`.
  std::shared_ptr<const std::vector<TsConfigPathsEntry>> paths;
  std::optional<std::vector<std::string>> module_suffixes;
};

// What the tsconfig slot of a path holds: the record or the error, and what loading the
// `extends` chain recorded on the way (the extended files, their own chains, the package
// lookups). Every reader of the slot records `chain` again, whether the load succeeded or
// failed: the answer of each request that uses it depends on those files (a missing extended
// file or package may appear later), not only the answer of the first one.
struct TsConfigSlot {
  TsConfigLoad load;
  Invalidations::Lists chain;
};

// Loads the tsconfig.json at `path` (the initialiser of its tsconfig slot): reads it, blanks
// comments and trailing commas, decodes it strictly and applies `extends`, resolving package
// names in `extends` with a resolver derived from `resolver`.
TsConfigSlot read_tsconfig(const InternedPath& path, const Resolver& resolver);

// The loaded record of the tsconfig.json at `path`, through its cache slot (loading it with
// read_tsconfig on first use). A file that is being loaded on this thread already, as in an
// `extends` cycle, gives an IOError "Circular tsconfig.json extends".
TsConfigLoad load_tsconfig(const InternedPath& path, const Resolver& resolver,
                           Invalidations& invalidations);

// The candidate paths that `paths` and `baseUrl` give for a package or builtin specifier, in
// trial order (empty for every other kind). Each is normalised against `paths_base`.
std::vector<InternedPath> tsconfig_candidates(const TsConfig& tsconfig, const Specifier& specifier,
                                              Cache& cache);

}  // namespace varlo::resolver
