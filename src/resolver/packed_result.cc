#include "resolver/packed_result.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "napi/utf16.h"
#include "resolver/packed_layout.h"
#include "varlo/resolver/resolver_error_js.h"

namespace varlo::resolver_binding {

namespace {

bool is_ascii(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  uint64_t seen = 0;
  for (; i + 16 <= n; i += 16) {
    uint64_t words[2];
    std::memcpy(words, p + i, 16);
    seen |= words[0] | words[1];
  }
  if (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    seen |= word;
    i += 8;
  }
  for (; i < n; ++i) seen |= p[i];
  return (seen & 0x8080808080808080ULL) == 0;
}

// Writes the packed layout (packed_layout.h) into a string of one-byte or two-byte units. The
// one-byte form takes ASCII texts only (a JavaScript one-byte string is Latin-1, so any other
// byte would read as the wrong character): it stops at the first text that is not ASCII, and
// the result is then written again in two-byte units.
//
// The buffer is used up to `size()` only and never shrinks, so it is written through a pointer
// with one room check per text, without clearing what a reused buffer held before.
template <class Unit>
class Writer {
 public:
  explicit Writer(std::basic_string<Unit>& out) : out_(out) {
    if (out_.size() < kFirst) out_.resize(kFirst);
  }

  size_t size() const { return at_; }

  void unit(uint16_t value) {
    room(1);
    out_[at_++] = static_cast<Unit>(value);
  }

  void number(size_t value) {
    room(kNumberUnits);
    Unit* d = out_.data() + at_;
    while (value >= packed::NUMBER_MORE) {
      *d++ = static_cast<Unit>((value & (packed::NUMBER_MORE - 1)) | packed::NUMBER_MORE);
      value >>= 7;
    }
    *d++ = static_cast<Unit>(value);
    at_ = static_cast<size_t>(d - out_.data());
  }

  // Appends one text with its length. Returns false when the bytes were not UTF-8 (two-byte
  // units: written with replacements) or not ASCII (one-byte units: `stopped()` from then on).
  bool text(std::string_view bytes) {
    if constexpr (sizeof(Unit) == 1) {
      if (!is_ascii(bytes)) {
        stopped_ = true;
        return false;
      }
      number(bytes.size());
      room(bytes.size());
      std::memcpy(out_.data() + at_, bytes.data(), bytes.size());
      at_ += bytes.size();
      return true;
    } else {
      if (is_ascii(bytes)) {
        number(bytes.size());
        room(bytes.size());
        Unit* d = out_.data() + at_;
        for (const char c : bytes) *d++ = static_cast<Unit>(c);
        at_ += bytes.size();
        return true;
      }
      wide_.clear();
      const bool valid = napi::append_utf16(wide_, bytes);
      number(wide_.size());
      room(wide_.size());
      std::memcpy(out_.data() + at_, wide_.data(), wide_.size() * sizeof(Unit));
      at_ += wide_.size();
      return valid;
    }
  }

  bool stopped() const { return stopped_; }

 private:
  static constexpr size_t kFirst = 4096;
  static constexpr size_t kNumberUnits = (sizeof(size_t) * 8 + 6) / 7;

  void room(size_t n) {
    if (out_.size() - at_ < n) out_.resize(std::max(out_.size() * 2, at_ + n));
  }

  std::basic_string<Unit>& out_;
  size_t at_ = 0;
  std::u16string wide_;
  bool stopped_ = false;
};

// Returns false when a path inside the error is not UTF-8 (or, in one-byte units, when a text
// is not ASCII).
template <class Unit>
bool put_error_object(Writer<Unit>& w, const resolver::JsErrorObject& object) {
  w.number(object.fields.size());
  bool valid = true;
  for (const resolver::JsErrorField& field : object.fields) {
    w.text(field.name);
    if (const auto* text = std::get_if<resolver::JsText>(&field.value)) {
      w.unit(packed::ERROR_TEXT);
      w.text(text->text);
    } else if (const auto* path = std::get_if<resolver::JsPath>(&field.value)) {
      w.unit(packed::ERROR_TEXT);
      valid = w.text(path->bytes) && valid;
    } else if (const auto* number = std::get_if<uint64_t>(&field.value)) {
      w.unit(packed::ERROR_NUMBER);
      w.text(std::to_string(*number));
    } else {
      const auto& nested = std::get<std::shared_ptr<const resolver::JsErrorObject>>(field.value);
      w.unit(packed::ERROR_OBJECT);
      valid = put_error_object(w, *nested) && valid;
    }
    if (w.stopped()) return false;
  }
  return valid;
}

enum class Packed : uint8_t { Done, NotAscii, InvalidPath };

template <class Unit>
Packed write_fields(Writer<Unit>& w, const ResultFields& fields,
                    const resolver::JsErrorObject* error) {
  using Entry = resolver::FileCreateInvalidation;
  const auto change = fields.change;
  const auto create = fields.create;
  const resolver::Resolution* r = fields.resolution;
  w.unit(r != nullptr ? packed::kind_unit(r->kind()) : 0);
  w.unit((fields.query != nullptr ? packed::FLAG_QUERY : 0) |
         (fields.side_effects ? packed::FLAG_SIDE_EFFECTS : 0) |
         (fields.error != nullptr ? packed::FLAG_ERROR : 0) |
         (fields.repeatable ? packed::FLAG_REPEATABLE : 0));
  w.unit(static_cast<uint16_t>(fields.module_type));
  w.number(change.size());
  w.number(create.size());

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
  const bool a_valid = w.text(a);
  if (w.stopped()) return Packed::NotAscii;
  if (!a_valid && a_is_path) return Packed::InvalidPath;
  w.text(b);
  if (fields.query != nullptr) w.text(*fields.query);
  for (const auto& path : change) w.text(path.path());
  for (const auto& entry : create) {
    w.unit(packed::create_tag(entry.kind()));
    switch (entry.kind()) {
      case Entry::Kind::Path:
        w.text(std::get<Entry::Path>(entry.value).path.path());
        break;
      case Entry::Kind::FileName: {
        const auto& name = std::get<Entry::FileName>(entry.value);
        w.text(name.file_name);
        w.text(name.above.path());
        break;
      }
      case Entry::Kind::Glob:
        w.text(std::get<Entry::Glob>(entry.value).pattern);
        break;
    }
  }
  if (w.stopped()) return Packed::NotAscii;
  if (error != nullptr) {
    const bool valid = put_error_object(w, *error);
    if (w.stopped()) return Packed::NotAscii;
    if (!valid) return Packed::InvalidPath;
  }
  return Packed::Done;
}

// `length` receives the number of units written.
template <class Unit>
Packed pack_into(std::basic_string<Unit>& out, size_t& length, const ResultFields& fields,
                 const resolver::JsErrorObject* error) {
  Writer<Unit> w(out);
  Packed result = write_fields(w, fields, error);
  length = w.size();
  return result;
}

napi::BindingError invalid_path() {
  return napi::BindingError::invalid_arg("path contains invalid UTF-8 characters");
}

}  // namespace

BResult<napi_value> ResultPacker::pack(napi_env env, const ResultFields& fields) {
  std::optional<resolver::JsErrorObject> error;
  if (fields.error != nullptr) error = resolver::to_js_form(*fields.error);
  const resolver::JsErrorObject* e = error ? &*error : nullptr;

  napi_value packed = nullptr;
  size_t length = 0;
  switch (pack_into(bytes_, length, fields, e)) {
    case Packed::Done:
      VARLO_TRY_VOID(napi::check(napi_create_string_latin1(env, bytes_.data(), length, &packed)));
      return packed;
    case Packed::InvalidPath:
      return unexpected(invalid_path());
    case Packed::NotAscii:
      break;
  }
  if (pack_into(units_, length, fields, e) != Packed::Done) return unexpected(invalid_path());
  VARLO_TRY_VOID(napi::check(napi_create_string_utf16(env, units_.data(), length, &packed)));
  return packed;
}

}  // namespace varlo::resolver_binding
