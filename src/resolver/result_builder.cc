/*
 * Turns a resolve answer held in C++ into a JavaScript object by packing it into one UTF-16 string
 * and handing that to a script function. `create` compiles the script and keeps its function;
 * `build` then packs the fields in the exact order the script reads them and calls it. The script
 * walks the string with one running index, so a unit added, dropped or moved on one side misplaces
 * everything after it unless the other side changes too.
 */
#include "resolver/result_builder.h"

#include <array>

#include "napi/utf16.h"
#include "resolver/js_invalidations.h"

namespace varlo::resolver_binding {

namespace {

// The packed string: seven header units (resolution kind + 1 or 0 for none; flags with bit 0
// "has a query" and bit 1 "side effects"; module type; number of changed paths and of creation
// entries, each as two 16-bit halves), then texts, each as its length in two 16-bit halves
// followed by its units: the resolution's two texts, the query when there is one, the changed
// paths, and for each creation entry its tag unit (0 path, 1 file name above a directory,
// 2 glob) followed by its one or two texts.
constexpr std::string_view kBuilderSource = R"JS(
(function () {
  'use strict';
  return function buildResolveResult(s, error) {
    let i = 7;
    const text = () => {
      const n = s.charCodeAt(i) | (s.charCodeAt(i + 1) << 16);
      const t = s.slice(i + 2, i + 2 + n);
      i += 2 + n;
      return t;
    };
    const kind = s.charCodeAt(0) - 1;
    const flags = s.charCodeAt(1);
    const moduleType = s.charCodeAt(2);
    const nChange = s.charCodeAt(3) | (s.charCodeAt(4) << 16);
    const nCreate = s.charCodeAt(5) | (s.charCodeAt(6) << 16);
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
    if ((flags & 1) !== 0) {
      return { resolution, invalidateOnFileChange: change, invalidateOnFileCreate: create,
               query, sideEffects, error, moduleType };
    }
    return { resolution, invalidateOnFileChange: change, invalidateOnFileCreate: create,
             sideEffects, error, moduleType };
  };
})()
)JS";

// Writes the low half first, as the script's `| (… << 16)` expects: 70000 becomes the units 4464
// and 1, read back as 4464 + 65536.
void put_u32(std::u16string& out, size_t value) {
  out.push_back(static_cast<char16_t>(value & 0xFFFF));
  out.push_back(static_cast<char16_t>((value >> 16) & 0xFFFF));
}

// Appends one text with its length; returns false when the bytes were not UTF-8.
bool put_text(std::u16string& out, std::string_view bytes) {
  // The length counts UTF-16 units, which are known only after conversion ("é" is two bytes but
  // one unit), so two placeholder units are reserved here and overwritten below.
  const size_t at = out.size();
  out.append(2, u'\0');
  const bool valid = napi::append_utf16(out, bytes);
  const size_t length = out.size() - at - 2;
  out[at] = static_cast<char16_t>(length & 0xFFFF);
  out[at + 1] = static_cast<char16_t>((length >> 16) & 0xFFFF);
  return valid;
}

}  // namespace

BResult<std::unique_ptr<ResultBuilder>> ResultBuilder::create(napi_env env) {
  VARLO_NAPI_TRY(napi_value source, napi::make_string(env, kBuilderSource));
  napi_value function = nullptr;
  // The script's value is that of its last expression, the inner `buildResolveResult`, since the
  // outer function is called on the spot.
  VARLO_TRY_VOID(
      napi::check(napi_run_script(env, source, &function), "Failed to compile the result builder"));
  VARLO_TRY_VOID(napi::expect_type(env, function, napi_function));
  auto out = std::make_unique<ResultBuilder>();
  // The handle from the script run ends with its handle scope; the reference is what lets later
  // `build` calls fetch the function.
  VARLO_TRY_VOID(napi::check(napi::Reference::create(env, function, &out->function_)));
  return out;
}

// `fields.change` and `fields.create` are dereferenced unconditionally, so a caller must set both,
// to empty vectors if need be, even when it reports an error.
BResult<napi_value> ResultBuilder::build(napi_env env, const Fields& fields) const {
  using Entry = resolver::FileCreateInvalidation;
  std::u16string& s = packed_;
  // Also discards what an earlier call left behind when it returned early on an invalid path.
  s.clear();
  const auto& change = *fields.change;
  const auto& create = *fields.create;
  const resolver::Resolution* r = fields.resolution;
  // The script subtracts 1 and switches on the result, so the numeric values of `Kind` must match
  // its cases. A null resolution sends 0, which becomes -1 there and falls to `undefined`.
  s.push_back(static_cast<char16_t>(r != nullptr ? static_cast<unsigned>(r->kind()) + 1 : 0));
  // A query together with side effects gives 3. An empty but non-null query still sets bit 0, so
  // the object gets a `query` property holding ''.
  s.push_back(
      static_cast<char16_t>((fields.query != nullptr ? 1 : 0) | (fields.side_effects ? 2 : 0)));
  s.push_back(static_cast<char16_t>(fields.module_type));
  put_u32(s, change.size());
  put_u32(s, create.size());

  std::string_view a;
  std::string_view b;
  if (r != nullptr) {
    switch (r->kind()) {
      case resolver::Resolution::Kind::Path:
        a = std::get<resolver::Resolution::Path>(r->value).path;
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
  // `put_text` stands first in the condition so that it runs for every kind, even with no
  // resolution: the script always reads two texts here. Only a resolved path turns bad UTF-8 into
  // an error.
  if (!put_text(s, a) && r != nullptr && r->kind() == resolver::Resolution::Kind::Path) {
    return unexpected(napi::BindingError::invalid_arg("path contains invalid UTF-8 characters"));
  }
  put_text(s, b);
  if (fields.query != nullptr) put_text(s, *fields.query);
  for (const auto& path : change) put_text(s, path.path());
  for (const auto& entry : create) {
    // This number is the tag the script branches on, so the enum must keep 0 and 1 for the first
    // two kinds; the script reads any other value as a glob.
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

  napi_value packed = nullptr;
  // The size is passed explicitly because the string normally contains zero units, such as the
  // high half of a small count, so it can't be treated as null-terminated.
  VARLO_TRY_VOID(napi::check(napi_create_string_utf16(env, s.data(), s.size(), &packed)));
  VARLO_NAPI_TRY(napi_value undefined, napi::make_undefined(env));
  const std::array<napi_value, 2> args{packed, fields.error != nullptr ? fields.error : undefined};
  napi_value function = nullptr;
  VARLO_TRY_VOID(napi::check(function_.value(&function)));
  napi_value result = nullptr;
  VARLO_TRY_VOID(
      napi::check(napi_call_function(env, undefined, function, args.size(), args.data(), &result)));
  return result;
}

}  // namespace varlo::resolver_binding
