#include "resolver/packed_result.h"

#include <memory>

#include "napi/utf16.h"
#include "varlo/resolver/resolver_error_js.h"

namespace varlo::resolver_binding {

// Layout, in 16-bit units. A number is two units (low half first); a text is its length as a
// number followed by its units.
//   header: resolution kind + 1 (0 for none); flags (1 query, 2 side effects, 4 error,
//           8 repeatable);
//           module type; number of changed paths; number of creation entries
//   texts:  the resolution's two texts; the query, when flagged; the changed paths; each
//           creation entry as a tag unit (0 path, 1 file name above a directory, 2 glob) and
//           its one or two texts
//   error:  when flagged, an object: its number of fields, then per field its name, a tag unit
//           (0 text, 1 number written as decimal text, 2 nested object) and the value
const std::string_view kDecodeResultSource = R"JS(
function decodeResolveResult(s) {
  let i = 0;
  const num = () => {
    const n = s.charCodeAt(i) | (s.charCodeAt(i + 1) << 16);
    i += 2;
    return n;
  };
  const text = () => {
    const n = num();
    const t = s.slice(i, i + n);
    i += n;
    return t;
  };
  const object = () => {
    const n = num();
    const o = {};
    for (let k = 0; k < n; k++) {
      const name = text();
      const tag = s.charCodeAt(i++);
      o[name] = tag === 0 ? text() : tag === 1 ? Number(text()) : object();
    }
    return o;
  };
  const kind = s.charCodeAt(i++) - 1;
  const flags = s.charCodeAt(i++);
  const moduleType = s.charCodeAt(i++);
  const nChange = num();
  const nCreate = num();
  const a = text();
  const b = text();
  let resolution;
  switch (kind) {
    case 0: resolution = { type: 'Path', value: a }; break;
    case 1: resolution = { type: 'Builtin', value: { scheme: a, module: b } }; break;
    case 2: resolution = { type: 'External' }; break;
    case 3: resolution = { type: 'Empty' }; break;
    case 4: resolution = { type: 'Global', value: a }; break;
    default: resolution = undefined;
  }
  const query = (flags & 1) !== 0 ? text() : undefined;
  const change = [];
  for (let k = 0; k < nChange; k++) change.push(text());
  const create = [];
  for (let k = 0; k < nCreate; k++) {
    const tag = s.charCodeAt(i++);
    if (tag === 0) {
      create.push({ filePath: text() });
    } else if (tag === 1) {
      const fileName = text();
      create.push({ fileName, aboveFilePath: text() });
    } else {
      create.push({ glob: text() });
    }
  }
  const sideEffects = (flags & 2) !== 0;
  const error = (flags & 4) !== 0 ? object() : undefined;
  if ((flags & 1) !== 0) {
    return { resolution, invalidateOnFileChange: change, invalidateOnFileCreate: create,
             query, sideEffects, error, moduleType };
  }
  return { resolution, invalidateOnFileChange: change, invalidateOnFileCreate: create,
           sideEffects, error, moduleType };
}
)JS";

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
      out.push_back(u'\0');
      put_text(out, text->text);
    } else if (const auto* path = std::get_if<resolver::JsPath>(&field.value)) {
      out.push_back(u'\0');
      valid = put_text(out, path->bytes) && valid;
    } else if (const auto* number = std::get_if<uint64_t>(&field.value)) {
      out.push_back(u'\1');
      put_text(out, std::to_string(*number));
    } else {
      const auto& nested = std::get<std::shared_ptr<const resolver::JsErrorObject>>(field.value);
      out.push_back(u'\2');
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
  s.push_back(static_cast<char16_t>(r != nullptr ? static_cast<unsigned>(r->kind()) + 1 : 0));
  s.push_back(
      static_cast<char16_t>((fields.query != nullptr ? 1 : 0) | (fields.side_effects ? 2 : 0) |
                            (fields.error != nullptr ? 4 : 0) | (fields.repeatable ? 8 : 0)));
  s.push_back(static_cast<char16_t>(fields.module_type));
  put_number(s, change.size());
  put_number(s, create.size());

  std::string_view a;
  std::string_view b;
  bool a_is_path = false;
  if (r != nullptr) {
    switch (r->kind()) {
      case resolver::Resolution::Kind::Path:
        a = std::get<resolver::Resolution::Path>(r->value).path;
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
    s.push_back(static_cast<char16_t>(entry.kind()));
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
