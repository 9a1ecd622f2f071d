// Classification and splitting of specifier texts, before anything touches the disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "varlo/resolver/cow_str.h"
#include "varlo/resolver/flags.h"
#include "varlo/resolver/resolution.h"
#include "varlo/resolver/specifier_error.h"
#include "varlo/resolver/specifier_type.h"
#include "varlo/support/result.h"

namespace varlo::resolver {

// A parsed specifier. Its texts point into the parsed input unless decoding or lowercasing
// changed them; to_owned() makes a value that no longer refers to the input.
struct Specifier {
  struct Relative {  // relative to the importing file
    CowStr path;
  };
  struct Absolute {  // starts with "/"
    CowStr path;
  };
  struct Tilde {  // relative to the root of the importer's package
    CowStr path;
  };
  struct Hash {  // an entry of the imports map, without its "#"
    CowStr text;
  };
  struct Package {  // a package name and the path inside it (possibly empty)
    CowStr name;
    CowStr subpath;
  };
  struct Builtin {  // a runtime built-in: scheme (empty for bare names) and module
    CowStr scheme;
    CowStr module;
  };
  struct Url {  // a URL the resolver does not handle itself: the whole specifier
    CowStr text;
  };

  enum class Kind : uint8_t { Relative, Absolute, Tilde, Hash, Package, Builtin, Url };

  std::variant<Relative, Absolute, Tilde, Hash, Package, Builtin, Url> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  template <class Alternative>
  const Alternative* get_if() const {
    return std::get_if<Alternative>(&value);
  }

  Specifier to_owned() const;
  // The builtin module of a Builtin specifier, as an owned value.
  BuiltinModule to_builtin_module() const;

  friend bool operator==(const Specifier& a, const Specifier& b);
};

struct ParsedSpecifier {
  Specifier specifier;
  std::optional<std::string_view> query;  // starts with "?"; points into the input
};

// Only the NPM_SCHEME flag is consulted.
Result<ParsedSpecifier, SpecifierError> parse_specifier(std::string_view text, SpecifierType type,
                                                        Flags flags);

// The specifier as text, for use as a map key: paths with invalid UTF-8 replaced by U+FFFD,
// a Hash without its "#", "name/subpath", "scheme:module".
CowStr to_text(const Specifier& specifier);

struct SplitQuery {
  std::string_view path;
  std::optional<std::string_view> query;  // from "?" up to the first "#" after it
};
// Cuts the text at its first "?" or "#"; the fragment is dropped.
SplitQuery split_query(std::string_view text);

// %XY (hexadecimal, either case) becomes that byte, then invalid UTF-8 is replaced by U+FFFD.
// The input is returned borrowed when nothing changed.
CowStr percent_decode(std::string_view text);

struct PackageName {
  std::string_view name;
  std::string_view subpath;
};
// "pkg/sub" gives (pkg, sub); "@s/p/sub" gives (@s/p, sub); "@s" alone is
// InvalidPackageSpecifier. The parts point into the input.
Result<PackageName, SpecifierError> parse_package_name(std::string_view text);

}  // namespace varlo::resolver
