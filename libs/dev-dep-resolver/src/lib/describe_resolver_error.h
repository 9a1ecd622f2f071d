// A resolver failure in words, for the cause of a failed walk.
#pragma once

#include <string>

#include "varlo/resolver/resolver_error.h"

namespace varlo::dev_dep {

// The kind, and where it applies: "JsonError in /p/package.json at 3:7: expected ','".
std::string describe_resolver_error(const resolver::ResolverError& error);

}  // namespace varlo::dev_dep
