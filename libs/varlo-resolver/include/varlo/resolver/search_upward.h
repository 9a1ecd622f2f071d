// Finds the nearest file of a name in a directory or above it, up to the project root, and
// records what would change the answer.
#pragma once

#include <optional>
#include <string_view>

#include "varlo/resolver/interned_path.h"
#include "varlo/resolver/invalidations.h"
#include "varlo/resolver/resolver.h"

namespace varlo::resolver {

// Never starts from nor enters a node_modules directory and never goes above the project root.
// Records a change condition on the file found and, when the search climbs, one FileName
// condition above `start`.
std::optional<InternedPath> search_upward(const Resolver& resolver, const InternedPath& start,
                                          std::string_view file_name, Invalidations& invalidations);

}  // namespace varlo::resolver
