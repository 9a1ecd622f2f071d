/*
 * Builds one line of text from a resolver error: the kind's name first, then a detail taken from
 * whichever alternative the error's variant holds.
 */
#include "lib/describe_resolver_error.h"

#include <type_traits>
#include <variant>

namespace varlo::dev_dep {

std::string describe_resolver_error(const resolver::ResolverError& error) {
  using E = resolver::ResolverError;
  std::string out(resolver::resolver_error_kind_name(error.kind()));
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Alternatives without a branch here add nothing, so such an error reads as its kind name
        // alone.
        if constexpr (std::is_same_v<T, E::JsonError>) {
          out += " in " + v.path + " at " + std::to_string(v.line) + ":" +
                 std::to_string(v.column) + ": " + v.message;
        } else if constexpr (std::is_same_v<T, E::IOError>) {
          // The underlying error may be unset; the text then ends at the kind name.
          if (v.error) out += ": " + v.error->message();
        } else if constexpr (std::is_same_v<T, E::PackageJsonError>) {
          out +=
              " in " + v.path + ": " + std::string(resolver::package_json_error_kind_name(v.error));
        } else if constexpr (std::is_same_v<T, E::ModuleNotFound>) {
          out += ": " + v.module;
        }
      },
      error.value);
  return out;
}

}  // namespace varlo::dev_dep
