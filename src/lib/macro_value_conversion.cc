/*
 * Converts macro values to JavaScript values and back with two recursive walks, one for each
 * direction. Both walks carry a depth that starts at zero and refuse to go past MAX_DEPTH, and
 * both pass text through helpers that keep lone surrogates. On the way out a failure travels as a
 * binding error; on the way in it becomes plain text that can be reported. Nothing is kept between
 * calls: the incoming walk looks up the `RegExp` constructor once at its start and hands it down
 * to each level.
 */
#include "lib/macro_value_conversion.h"

#include <cstdint>
#include <utility>

#include "napi/handle_scope.h"
#include "varlo/support/utf8.h"

namespace varlo::macro_bridge {

namespace {

using macros::MacroValue;

// Nesting beyond this is refused rather than followed: it bounds the native stack used on the
// JavaScript thread and stops at cyclic structures (an object that contains itself).
constexpr std::uint32_t MAX_DEPTH = 2048;

// Strings of the syntax tree may hold lone surrogates (written "\uD800" in the source), kept as
// their generalized three-byte UTF-8 form. They cross to JavaScript and back as the same UTF-16
// code units; every other ill-formed byte becomes U+FFFD.
bool has_encoded_surrogate(std::string_view text) {
  // Surrogates U+D800 to U+DFFF encode as 0xED followed by 0xA0 to 0xBF, while U+D7FF is ED 9F BF
  // and does not match (0x9F & 0xE0 is 0x80). Writing the bound as i + 1 < size keeps the second
  // read in range and also holds for an empty text, where size - 1 would wrap around.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xED &&
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0) {
      return true;
    }
  }
  return false;
}

// Decodes one code point per turn. Each turn starts from U+FFFD with a length of 1, so a byte that
// fits no branch costs one replacement unit and decoding resumes at the very next byte.
std::u16string decode_generalized_utf8(std::string_view text) {
  std::u16string out;
  // No sequence gives more UTF-16 units than it has bytes (four bytes give two units), so the byte
  // count is an upper bound.
  out.reserve(text.size());
  std::size_t i = 0;
  // The bounds test comes first, so a sequence cut off by the end of the text counts as ill-formed
  // and nothing past the end is read.
  auto continuation = [&](std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b < 0xE0 && continuation(i + 1)) {
      // C3 A9 gives (3 << 6) | 0x29 = 0xE9. Lead bytes C0 and C1 are left out of the range because
      // they can only start overlong forms.
      cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0 && continuation(i + 1) && continuation(i + 2)) {
      // Surrogate results are let through on purpose: ED A0 80 gives 0xD000 | 0x800 | 0 = 0xD800,
      // which becomes a single UTF-16 unit below.
      cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      len = 3;
      // An overlong form is refused one byte at a time: E0 80 80 computes to 0, so the lead byte
      // becomes U+FFFD, and the two stray continuation bytes then become one each.
      if (cp < 0x800) {
        cp = 0xFFFD;
        len = 1;
      }
    } else if (b >= 0xF0 && b < 0xF5 && continuation(i + 1) && continuation(i + 2) &&
               continuation(i + 3)) {
      cp = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
      len = 4;
      // Catches overlong forms and values past the end of Unicode: F4 90 80 80 computes to
      // 0x110000 and is refused.
      if (cp < 0x10000 || cp > 0x10FFFF) {
        cp = 0xFFFD;
        len = 1;
      }
    }
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair. For U+1F600 the offset is 0xF600, whose upper
      // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

// Only a text with an encoded surrogate pays for the UTF-16 detour. The unit count is passed
// explicitly, so a NUL inside the text does not end the string.
napi::BResult<napi_value> make_js_string(napi_env env, std::string_view text) {
  if (!has_encoded_surrogate(text)) return napi::make_string_lossy(env, text);
  const std::u16string units = decode_generalized_utf8(text);
  napi_value out = nullptr;
  VARLO_TRY_VOID(napi::check(napi_create_string_utf16(env, units.data(), units.size(), &out)));
  return out;
}

// The text of a JavaScript string, lone surrogates kept in their three-byte form. The engine's
// UTF-8 reading puts U+FFFD in their place, so only a text holding U+FFFD is read again as UTF-16.
napi::BResult<std::string> read_js_string(napi_env env, napi_value value) {
  VARLO_NAPI_TRY(std::string text, napi::read_string(env, value));
  // A string that really contains U+FFFD also takes the second reading and comes out unchanged, at
  // the cost of time only.
  if (text.find("\xEF\xBF\xBD") == std::string::npos) return text;
  size_t length = 0;
  // With a null buffer the call only reports the length in UTF-16 units, terminator not counted.
  VARLO_TRY_VOID(napi::check(napi_get_value_string_utf16(env, value, nullptr, 0, &length)));
  std::u16string units(length, u'\0');
  size_t copied = 0;
  // The buffer size given to Node-API includes the terminating NUL. It lands in the slot that
  // std::u16string keeps after its last unit, so length + 1 does not overrun.
  VARLO_TRY_VOID(
      napi::check(napi_get_value_string_utf16(env, value, units.data(), length + 1, &copied)));
  std::string out;
  // Three bytes per unit is the worst case; a surrogate pair takes four bytes for its two units.
  out.reserve(copied * 3);
  for (size_t i = 0; i < copied; ++i) {
    char32_t cp = units[i];
    // Joins a high unit with the low unit right after it: D83D DE00 gives 0x10000 + 0xF400 + 0x200
    // = 0x1F600. A high unit at the end, or one followed by anything else, stays alone.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < copied && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    // Lone surrogates are kept as their three-byte (generalised UTF-8) form.
    support::append_utf8(out, cp);
  }
  return out;
}

// Looked up anew for each call, since the returned handle lives no longer than the current handle
// scope.
napi::BResult<napi_value> global_regexp(napi_env env) {
  napi_value global = nullptr;
  napi_value ctor = nullptr;
  VARLO_TRY_VOID(napi::check(napi_get_global(env, &global), "Failed to get the global object"));
  VARLO_TRY_VOID(napi::check(napi_get_named_property(env, global, "RegExp", &ctor),
                             "Failed to get the global `RegExp`"));
  return ctor;
}

// Builds the JavaScript form of `value`, calling itself with depth + 1 for array elements and
// property values. A failure at any level returns at once, and the partly filled container is left
// to the garbage collector.
napi::BResult<napi_value> to_js_at(napi_env env, const MacroValue& value, std::uint32_t depth) {
  if (depth > MAX_DEPTH) {
    return unexpected(napi::BindingError::generic("macro argument is nested too deeply"));
  }
  napi_value out = nullptr;
  switch (value.kind()) {
    case macros::MacroValueKind::Undefined:
      VARLO_TRY_VOID(napi::check(napi_get_undefined(env, &out)));
      return out;
    case macros::MacroValueKind::Null:
      VARLO_TRY_VOID(napi::check(napi_get_null(env, &out)));
      return out;
    case macros::MacroValueKind::Bool:
      VARLO_TRY_VOID(napi::check(napi_get_boolean(env, value.as_bool(), &out)));
      return out;
    case macros::MacroValueKind::Number:
      VARLO_TRY_VOID(napi::check(napi_create_double(env, value.as_number(), &out)));
      return out;
    case macros::MacroValueKind::String:
      return make_js_string(env, value.as_string());
    case macros::MacroValueKind::Regex: {
      VARLO_NAPI_TRY(napi_value ctor, global_regexp(env));
      VARLO_NAPI_TRY(napi_value source, make_js_string(env, value.as_regex().source));
      VARLO_NAPI_TRY(napi_value flags, napi::make_string_lossy(env, value.as_regex().flags));
      napi_value argv[2] = {source, flags};
      // The constructor parses the pattern, so a source or flags it does not accept throws and
      // fails the whole conversion.
      VARLO_TRY_VOID(napi::check(napi_new_instance(env, ctor, 2, argv, &out),
                                 "Failed to create a RegExp for a macro argument"));
      return out;
    }
    case macros::MacroValueKind::Array: {
      const MacroValue::Array& elements = value.as_array();
      VARLO_NAPI_TRY(out, napi::make_array(env, elements.size()));
      for (std::size_t i = 0; i < elements.size(); ++i) {
        // Frees the handles of each turn, so a long array does not pile them up. `out` was created
        // outside this scope and stays valid, and it keeps the stored element alive.
        napi::HandleScope scope(env);
        VARLO_NAPI_TRY(napi_value element, to_js_at(env, elements[i], depth + 1));
        VARLO_TRY_VOID(napi::set_element(env, out, static_cast<std::uint32_t>(i), element));
      }
      return out;
    }
    case macros::MacroValueKind::Object: {
      VARLO_NAPI_TRY(out, napi::make_object(env));
      for (const auto& entry : value.as_object()) {
        napi::HandleScope scope(env);
        VARLO_NAPI_TRY(napi_value key, make_js_string(env, entry.key));
        VARLO_NAPI_TRY(napi_value element, to_js_at(env, entry.value, depth + 1));
        // Defined rather than assigned: a "__proto__" key is an own property, as in the
        // source object literal, and never replaces the prototype.
        const napi_property_descriptor property{
            nullptr, key, nullptr, nullptr, nullptr, element, napi_default_jsproperty, nullptr};
        VARLO_TRY_VOID(napi::check(napi_define_properties(env, out, 1, &property),
                                   "Failed to set a property of a macro argument"));
      }
      return out;
    }
    case macros::MacroValueKind::Function:
      // Evaluation never yields a function; pass its text rather than fail.
      return napi::make_string_lossy(env, value.as_function().source_text);
  }
  return unexpected(napi::BindingError::generic("unknown macro value kind"));
}

// The reason of a failed engine call: the message of a pending exception (which is cleared,
// since nothing will rethrow it), or the failed step.
std::string failure_text(napi_env env, std::string_view step) {
  // The exception has to be taken off first, because Node-API calls that may run JavaScript refuse
  // to work while one is pending.
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception = nullptr;
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok && exception != nullptr) {
      napi_value text = nullptr;
      // Coercion can run the exception's own `toString`, which may throw in turn; the second
      // clearing below removes that exception too, and the step's text is used instead.
      if (napi_coerce_to_string(env, exception, &text) == napi_ok) {
        auto s = napi::read_string(env, text);
        if (s) return std::move(s).value();
      }
      napi_get_and_clear_last_exception(env, &exception);
    }
  }
  return std::string(step);
}

using FromResult = Result<MacroValue, std::string>;

// Converts one value and recurses for array elements and property values. A `break` that leaves
// the switch ends in the shared UNCONVERTIBLE_VALUE failure at the bottom. With a null `regexp`
// the regular expression test is skipped.
FromResult from_js_at(napi_env env, napi_value value, napi_value regexp, std::uint32_t depth) {
  if (depth > MAX_DEPTH) return unexpected(std::string(UNCONVERTIBLE_VALUE));
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) {
    return unexpected(failure_text(env, UNCONVERTIBLE_VALUE));
  }
  switch (type) {
    case napi_undefined:
      return MacroValue::undefined();
    case napi_null:
      return MacroValue::null();
    case napi_boolean: {
      bool b = false;
      if (napi_get_value_bool(env, value, &b) != napi_ok) break;
      return MacroValue::boolean(b);
    }
    case napi_number: {
      double d = 0;
      if (napi_get_value_double(env, value, &d) != napi_ok) break;
      return MacroValue::number(d);
    }
    case napi_string: {
      auto s = read_js_string(env, value);
      if (!s) break;
      return MacroValue::string(std::move(s).value());
    }
    case napi_function: {
      napi_value text = nullptr;
      // A function is carried as its source text. The coercion may call a `toString` written by
      // the user, so an exception has to be expected here.
      if (napi_coerce_to_string(env, value, &text) != napi_ok) {
        return unexpected(failure_text(env, UNCONVERTIBLE_VALUE));
      }
      auto s = napi::read_string(env, text);
      if (!s) break;
      return MacroValue::function(std::move(s).value());
    }
    case napi_object: {
      bool array = false;
      if (napi_is_array(env, value, &array) != napi_ok) break;
      if (array) {
        std::uint32_t length = 0;
        if (napi_get_array_length(env, value, &length) != napi_ok) break;
        MacroValue::Array elements;
        elements.reserve(length);
        // The length was read once before the loop. A hole reads as undefined, so [1,,3] gives 1,
        // undefined, 3.
        for (std::uint32_t i = 0; i < length; ++i) {
          napi::HandleScope scope(env);
          napi_value element = nullptr;
          if (napi_get_element(env, value, i, &element) != napi_ok) {
            return unexpected(failure_text(env, UNCONVERTIBLE_VALUE));
          }
          // The converted value is native data, so it outlives the handle scope of this turn.
          auto converted = from_js_at(env, element, regexp, depth + 1);
          if (!converted) return converted;
          elements.push_back(std::move(converted).value());
        }
        return MacroValue::array(std::move(elements));
      }
      bool is_regexp = false;
      // This test must come before the property walk: `source` and `flags` are not enumerable own
      // properties, so /a/g would otherwise turn into an empty object.
      if (regexp != nullptr && napi_instanceof(env, value, regexp, &is_regexp) != napi_ok) {
        return unexpected(failure_text(env, UNCONVERTIBLE_VALUE));
      }
      if (is_regexp) {
        napi_value source = nullptr;
        napi_value flags = nullptr;
        if (napi_get_named_property(env, value, "source", &source) != napi_ok ||
            napi_get_named_property(env, value, "flags", &flags) != napi_ok) {
          return unexpected(failure_text(env, UNCONVERTIBLE_VALUE));
        }
        auto s = napi::to_string(env, source);
        auto f = napi::to_string(env, flags);
        if (!s || !f) break;
        return MacroValue::regex(std::move(s).value(), std::move(f).value());
      }
      napi_value names = nullptr;
      std::uint32_t count = 0;
      // Lists enumerable string keys, inherited ones included, and leaves out symbol keys. An
      // object whose state is internal, such as a plain Date, therefore converts to an empty
      // object.
      if (napi_get_property_names(env, value, &names) != napi_ok ||
          napi_get_array_length(env, names, &count) != napi_ok) {
        return unexpected(failure_text(env, UNCONVERTIBLE_VALUE));
      }
      macros::MacroObject entries;
      for (std::uint32_t i = 0; i < count; ++i) {
        napi::HandleScope scope(env);
        napi_value key = nullptr;
        napi_value element = nullptr;
        // Reading a property can run a getter; what it throws becomes the failure text.
        if (napi_get_element(env, names, i, &key) != napi_ok ||
            napi_get_property(env, value, key, &element) != napi_ok) {
          return unexpected(failure_text(env, UNCONVERTIBLE_VALUE));
        }
        napi_value key_text = key;
        if (napi_coerce_to_string(env, key, &key_text) != napi_ok) {
          return unexpected(failure_text(env, UNCONVERTIBLE_VALUE));
        }
        auto name = read_js_string(env, key_text);
        if (!name) break;
        auto converted = from_js_at(env, element, regexp, depth + 1);
        if (!converted) return converted;
        entries.insert_or_assign(std::move(name).value(), std::move(converted).value());
      }
      return MacroValue::object(std::move(entries));
    }
    default:
      // symbol, bigint, external
      break;
  }
  return unexpected(std::string(UNCONVERTIBLE_VALUE));
}

}  // namespace

napi::BResult<napi_value> to_js(napi_env env, const MacroValue& value) {
  return to_js_at(env, value, 0);
}

// If the constructor cannot be fetched, `regexp` stays null and the conversion still goes ahead.
Result<MacroValue, std::string> from_js(napi_env env, napi_value value) {
  napi_value regexp = nullptr;
  auto ctor = global_regexp(env);
  if (ctor) regexp = ctor.value();
  return from_js_at(env, value, regexp, 0);
}

}  // namespace varlo::macro_bridge
