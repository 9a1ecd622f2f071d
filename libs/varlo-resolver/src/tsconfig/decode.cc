/*
 * Decodes tsconfig JSON into a SerializedTsConfigWrapper in one forward pass, with no document
 * tree in between. Each value method peeks at the kind of the next value, then consumes that value
 * whole, so the object loop that called it can go straight on to its next key. The first reader
 * error or type mismatch ends the decode, except inside `extends`, where a bad entry is only noted
 * until the value has been read. All methods share one reader and two scratch strings, so text
 * read from them is copied or parsed before the next read of the same sort.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "varlo/resolver/serialized_tsconfig.h"

namespace varlo::resolver {
namespace {

using support::JsonError;
using support::JsonKind;
using support::JsonReader;

// Shared by every way `extends` can have the wrong shape or an unparsable specifier, so the
// message does not tell which entry was at fault.
constexpr std::string_view kUntaggedExtends =
    "data did not match any variant of untagged enum StringOrArray";

template <class T>
using JsonResult = Result<T, JsonError>;

// Used for `paths` keys and `extends` entries alike. The parser's own error is dropped, and
// callers report theirs instead. to_owned is needed because the text may lie in a scratch string
// that the next read overwrites.
std::optional<Specifier> parse_key_specifier(std::string_view text) {
  auto parsed = parse_specifier(text, SpecifierType::CommonJS, Flags{});
  if (!parsed) return std::nullopt;
  return std::move(parsed).value().specifier.to_owned();
}

// Good for one call of wrapper(), since the reader only moves forward. It keeps a view of the
// text, which must outlive the decoder.
class Decoder {
 public:
  explicit Decoder(std::string_view text) : r_(text) {}

  JsonResult<SerializedTsConfigWrapper> wrapper() {
    SerializedTsConfigWrapper out;
    VARLO_TRY(kind, r_.peek());
    if (kind != JsonKind::Object) {
      return unexpected(r_.invalid_type("struct SerializedTsConfigWrapper"));
    }
    VARLO_TRY_VOID(r_.begin_object());
    bool seen_options = false, seen_extends = false;
    std::string_view key;
    for (;;) {
      VARLO_TRY(more, r_.next_key(key, key_scratch_));
      if (!more) break;
      if (key == "compilerOptions") {
        // A repeated field is an error, not "last one wins". The name is passed as a literal, so
        // the message does not depend on the `key` view.
        if (seen_options) return unexpected(duplicate("compilerOptions"));
        seen_options = true;
        VARLO_TRY(options, compiler_options());
        out.compiler_options = std::move(options);
      } else if (key == "extends") {
        if (seen_extends) return unexpected(duplicate("extends"));
        seen_extends = true;
        VARLO_TRY(extends, extends_value());
        out.extends = std::move(extends);
      } else {
        VARLO_TRY_VOID(r_.skip_value());
      }
    }
    VARLO_TRY_VOID(r_.finish());
    return out;
  }

 private:
  JsonError duplicate(std::string_view field) {
    return r_.error_at_consumed("duplicate field `" + std::string(field) + "`");
  }

  JsonResult<SerializedTsConfig> compiler_options() {
    SerializedTsConfig out;
    VARLO_TRY(kind, r_.peek());
    // Null is refused here, unlike for the fields inside, where it means the same as leaving the
    // field out.
    if (kind != JsonKind::Object) return unexpected(r_.invalid_type("struct SerializedTsConfig"));
    VARLO_TRY_VOID(r_.begin_object());
    bool seen_base = false, seen_paths = false, seen_suffixes = false;
    std::string_view key;
    for (;;) {
      VARLO_TRY(more, r_.next_key(key, key_scratch_));
      if (!more) break;
      if (key == "baseUrl") {
        if (seen_base) return unexpected(duplicate("baseUrl"));
        // Set before the null test, so `"baseUrl": null` followed by a second `baseUrl` still
        // fails as a duplicate.
        seen_base = true;
        VARLO_TRY(null, take_null());
        if (null) continue;
        VARLO_TRY(text, string_value());
        out.base_url = std::move(text);
      } else if (key == "paths") {
        if (seen_paths) return unexpected(duplicate("paths"));
        seen_paths = true;
        VARLO_TRY(null, take_null());
        if (null) continue;
        VARLO_TRY(paths, paths_value());
        out.paths = std::move(paths);
      } else if (key == "moduleSuffixes") {
        if (seen_suffixes) return unexpected(duplicate("moduleSuffixes"));
        seen_suffixes = true;
        VARLO_TRY(null, take_null());
        if (null) continue;
        VARLO_TRY(list, string_list());
        out.module_suffixes = std::move(list);
      } else {
        VARLO_TRY_VOID(r_.skip_value());
      }
    }
    return out;
  }

  // Consumes a null that is due; false (nothing consumed) for any other value.
  JsonResult<bool> take_null() {
    VARLO_TRY(kind, r_.peek());
    if (kind != JsonKind::Null) return false;
    VARLO_TRY_VOID(r_.read_null());
    return true;
  }

  JsonResult<std::string> string_value() {
    VARLO_TRY(kind, r_.peek());
    if (kind != JsonKind::String) return unexpected(r_.invalid_type("a string"));
    VARLO_TRY(text, r_.read_string(value_scratch_));
    return std::string(text);
  }

  JsonResult<std::vector<std::string>> string_list() {
    VARLO_TRY(kind, r_.peek());
    if (kind != JsonKind::Array) return unexpected(r_.invalid_type("a sequence"));
    VARLO_TRY_VOID(r_.begin_array());
    std::vector<std::string> out;
    for (;;) {
      VARLO_TRY(more, r_.next_element());
      if (!more) break;
      VARLO_TRY(text, string_value());
      out.push_back(std::move(text));
    }
    return out;
  }

  JsonResult<std::vector<TsConfigPathsEntry>> paths_value() {
    VARLO_TRY(kind, r_.peek());
    if (kind != JsonKind::Object) return unexpected(r_.invalid_type("a map"));
    VARLO_TRY_VOID(r_.begin_object());
    std::vector<TsConfigPathsEntry> out;
    std::string_view key;
    for (;;) {
      VARLO_TRY(more, r_.next_key(key, key_scratch_));
      if (!more) break;
      // Parsed before the targets are read, so `key` is no longer needed once the reader moves on.
      std::optional<Specifier> spec = parse_key_specifier(key);
      if (!spec) return unexpected(r_.error_at_consumed("Invalid specifier"));
      VARLO_TRY(targets, string_list());
      auto same = std::find_if(out.begin(), out.end(),
                               [&](const TsConfigPathsEntry& e) { return e.key == *spec; });
      // Keys are compared as parsed specifiers. A repeat replaces the targets but keeps the first
      // position: a→1, b→2, a→3 gives a→3, b→2. Position matters because tsconfig_candidates
      // settles equal prefixes by order.
      if (same != out.end()) {
        same->targets = std::move(targets);
      } else {
        out.push_back(TsConfigPathsEntry{std::move(*spec), std::move(targets)});
      }
    }
    return out;
  }

  // A specifier string or an array of them; any other shape, or a text the specifier parser
  // rejects, fails once the whole value has been read.
  JsonResult<std::vector<Specifier>> extends_value() {
    std::vector<Specifier> out;
    // For ["./a", 5, "./b"] the 5 is skipped and sets this flag, "./b" is still read, and only
    // then does the call fail. A JSON syntax error met on the way is returned in its place. An
    // empty array is valid and gives an empty list.
    bool bad = false;
    VARLO_TRY(kind, r_.peek());
    if (kind == JsonKind::String) {
      VARLO_TRY(one, extends_entry());
      if (one)
        out.push_back(std::move(*one));
      else
        bad = true;
    } else if (kind == JsonKind::Array) {
      VARLO_TRY_VOID(r_.begin_array());
      for (;;) {
        VARLO_TRY(more, r_.next_element());
        if (!more) break;
        VARLO_TRY(element, r_.peek());
        if (element != JsonKind::String) {
          bad = true;
          VARLO_TRY_VOID(r_.skip_value());
          continue;
        }
        VARLO_TRY(one, extends_entry());
        if (one)
          out.push_back(std::move(*one));
        else
          bad = true;
      }
    } else {
      bad = true;
      VARLO_TRY_VOID(r_.skip_value());
    }
    if (bad) return unexpected(r_.error_at_consumed(std::string(kUntaggedExtends)));
    return out;
  }

  JsonResult<std::optional<Specifier>> extends_entry() {
    VARLO_TRY(text, r_.read_string(value_scratch_));
    return parse_key_specifier(text);
  }

  JsonReader r_;
  std::string key_scratch_;
  std::string value_scratch_;
};

}  // namespace

// Comments and trailing commas must be blanked beforehand, as read_with_chain does with
// strip_json_comments.
Result<SerializedTsConfigWrapper, support::JsonError> decode_tsconfig(std::string_view text) {
  return Decoder(text).wrapper();
}

}  // namespace varlo::resolver
