// Lexical splitting of a path into its parent and last component.
#pragma once

#include <optional>
#include <string_view>

namespace varlo::resolver {

struct LastComponent {
  // Everything before the last component, with trailing separators (and "/." pieces) removed;
  // nothing for the root "/" and the empty path.
  std::optional<std::string_view> parent;
  // The last component itself: a name, "." (only as a whole relative path) or "..".
  std::string_view name;
  // Whether the path ends with a separator after its last component.
  bool trailing = false;
};

LastComponent split_last_component(std::string_view path);

}  // namespace varlo::resolver
