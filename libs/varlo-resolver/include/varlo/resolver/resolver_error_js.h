// The JavaScript form of a ResolverError as plain data, ready for the binding layer: an ordered
// list of named fields whose first entry is "type".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "varlo/resolver/resolver_error.h"

namespace varlo::resolver {

struct JsErrorObject;

// A text that is valid UTF-8 (kind names, module names, messages).
struct JsText {
  std::string text;
};
// A path: bytes that the binding must check for UTF-8 before making a string.
struct JsPath {
  std::string bytes;
};
using JsErrorValue = std::variant<JsText, JsPath, uint64_t, std::shared_ptr<const JsErrorObject>>;

struct JsErrorField {
  std::string_view name;  // "type", "scheme", "relative", "from", ...
  JsErrorValue value;
};

struct JsErrorObject {
  std::vector<JsErrorField> fields;  // in property order
};

// {type, ...fields} in the order of the error's alternative; nested errors recursively.
JsErrorObject to_js_form(const ResolverError& error);

}  // namespace varlo::resolver
