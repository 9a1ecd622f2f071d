#include "resolver/packed_result.h"

#include <memory>

#include "napi/utf16.h"
#include "resolver/packed_layout.h"
#include "varlo/resolver/resolver_error_js.h"

namespace varlo::resolver_binding {

namespace {

void put_number(std::u16string& out, size_t value) {
  out.push_back(static_cast<char16_t>(value & 0xFFFF));
  out.push_back(static_cast<char16_t>((value >> 16) & 0xFFFF));
}

// Appends one text with its length; returns false when the bytes were not UTF-8.
bool put_text(std::u16string& out, std::string_view bytes) {
  const size_t at = out.size();
  out.append(2, u'\0');
  const bool valid = napi::append_utf16(out, bytes);
  const size_t length = out.size() - at - 2;
  out[at] = static_cast<char16_t>(length & 0xFFFF);
  out[at + 1] = static_cast<char16_t>((length >> 16) & 0xFFFF);
  return valid;
}

// Returns false when a path inside the error is not UTF-8.
bool put_error_object(std::u16string& out, const resolver::JsErrorObject& object) {
  put_number(out, object.fields.size());
  bool valid = true;
  for (const resolver::JsErrorField& field : object.fields) {
    put_text(out, field.name);
    if (const auto* text = std::get_if<resolver::JsText>(&field.value)) {
      out.push_back(packed::ERROR_TEXT);
      put_text(out, text->text);
    } else if (const auto* path = std::get_if<resolver::JsPath>(&field.value)) {
      out.push_back(packed::ERROR_TEXT);
      valid = put_text(out, path->bytes) && valid;
    } else if (const auto* number = std::get_if<uint64_t>(&field.value)) {
      out.push_back(packed::ERROR_NUMBER);
      put_text(out, std::to_string(*number));
    } else {
      const auto& nested = std::get<std::shared_ptr<const resolver::JsErrorObject>>(field.value);
      out.push_back(packed::ERROR_OBJECT);
      valid = put_error_object(out, *nested) && valid;
    }
  }
  return valid;
}

napi::BindingError invalid_path() {
  return napi::BindingError::invalid_arg("path contains invalid UTF-8 characters");
}

}  // namespace

BResult<napi_value> ResultPacker::pack(napi_env env, const ResultFields& fields) {
  using Entry = resolver::FileCreateInvalidation;
  std::u16string& s = buffer_;
  s.clear();
  const auto& change = *fields.change;
  const auto& create = *fields.create;
  const resolver::Resolution* r = fields.resolution;
  s.push_back(static_cast<char16_t>(r != nullptr ? packed::kind_unit(r->kind()) : 0));
  s.push_back(static_cast<char16_t>((fields.query != nullptr ? packed::FLAG_QUERY : 0) |
                                    (fields.side_effects ? packed::FLAG_SIDE_EFFECTS : 0) |
                                    (fields.error != nullptr ? packed::FLAG_ERROR : 0) |
                                    (fields.repeatable ? packed::FLAG_REPEATABLE : 0)));
  s.push_back(static_cast<char16_t>(fields.module_type));
  put_number(s, change.size());
  put_number(s, create.size());

  std::string_view a;
  std::string_view b;
  bool a_is_path = false;
  if (r != nullptr) {
    switch (r->kind()) {
      case resolver::Resolution::Kind::Path:
        a = std::get<resolver::Resolution::Path>(r->value).path();
        a_is_path = true;
        break;
      case resolver::Resolution::Kind::Builtin: {
        const auto& builtin = std::get<resolver::BuiltinModule>(r->value);
        a = builtin.scheme;
        b = builtin.module;
        break;
      }
      case resolver::Resolution::Kind::Global:
        a = std::get<resolver::Resolution::Global>(r->value).name;
        break;
      case resolver::Resolution::Kind::External:
      case resolver::Resolution::Kind::Empty:
        break;
    }
  }
  if (!put_text(s, a) && a_is_path) return unexpected(invalid_path());
  put_text(s, b);
  if (fields.query != nullptr) put_text(s, *fields.query);
  for (const auto& path : change) put_text(s, path.path());
  for (const auto& entry : create) {
    s.push_back(static_cast<char16_t>(packed::create_tag(entry.kind())));
    switch (entry.kind()) {
      case Entry::Kind::Path:
        put_text(s, std::get<Entry::Path>(entry.value).path.path());
        break;
      case Entry::Kind::FileName: {
        const auto& name = std::get<Entry::FileName>(entry.value);
        put_text(s, name.file_name);
        put_text(s, name.above.path());
        break;
      }
      case Entry::Kind::Glob:
        put_text(s, std::get<Entry::Glob>(entry.value).pattern);
        break;
    }
  }
  if (fields.error != nullptr && !put_error_object(s, resolver::to_js_form(*fields.error))) {
    return unexpected(invalid_path());
  }

  napi_value packed = nullptr;
  VARLO_TRY_VOID(napi::check(napi_create_string_utf16(env, s.data(), s.size(), &packed)));
  return packed;
}

}  // namespace varlo::resolver_binding
