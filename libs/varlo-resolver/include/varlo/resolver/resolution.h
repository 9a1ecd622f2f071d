// The successful answer of one resolution.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "varlo/resolver/interned_path.h"

namespace varlo::resolver {

// A built-in module of the JavaScript runtime: the scheme written before the colon ("node",
// "jsr", "workerd", "cloudflare"; empty for a bare name from the Node.js list) and the module.
struct BuiltinModule {
  std::string scheme;
  std::string module;
  friend bool operator==(const BuiltinModule&, const BuiltinModule&) = default;
};

struct Resolution {
  // A file on disk, by the path record of its canonical path in the resolving cache (bytes,
  // not necessarily UTF-8). The answer holds no copy of the text: it is read from the record,
  // so the answer is valid as long as that cache is, and a caller needing facts about the file
  // has its record at hand.
  struct Path {
    InternedPath file;
    std::string_view path() const { return file.path(); }
    // Answers are equal when their paths are, whichever cache they come from.
    friend bool operator==(const Path& a, const Path& b) { return a.path() == b.path(); }
  };
  // Left to the runtime or the caller.
  struct External {
    friend bool operator==(const External&, const External&) = default;
  };
  // Replaced by an empty module.
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  // Replaced by the global variable `name`.
  struct Global {
    std::string name;
    friend bool operator==(const Global&, const Global&) = default;
  };

  enum class Kind : uint8_t { Path, Builtin, External, Empty, Global };

  std::variant<Path, BuiltinModule, External, Empty, Global> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  friend bool operator==(const Resolution&, const Resolution&) = default;

  static Resolution path(InternedPath file) { return {Path{std::move(file)}}; }
  static Resolution builtin(BuiltinModule b) { return {std::move(b)}; }
  static Resolution external() { return {External{}}; }
  static Resolution empty() { return {Empty{}}; }
  static Resolution global(std::string name) { return {Global{std::move(name)}}; }
};

}  // namespace varlo::resolver
