/*
 * Builds a JsonValue tree from a pull-style JsonReader. read_json_value reads one complete value,
 * pushing a Frame for each container it opens and handing each finished value to the frame on top
 * of the stack until the stack is empty. insert_key places object keys and remembers the slot the
 * next value belongs in. parse_json does this for a whole text and then calls finish() on the
 * reader. A reader error ends the read at once and drops the partial tree.
 */
#include "varlo/support/json_value.h"

#include <unordered_map>

namespace varlo::support {

namespace {

// Objects up to this size find repeated keys by a linear scan; larger ones use an index.
constexpr size_t kLinearKeyScan = 16;

struct Frame {
  bool object;
  JsonArray array;
  JsonObject entries;
  std::unordered_map<std::string, size_t> index;
  size_t pending = 0;  // the entry whose value is being read
};

// A repeated key reuses its first slot, so the later value replaces the earlier one and the order
// is kept: {"a":1,"b":2,"a":3} becomes a=3, b=2.
void insert_key(Frame& f, std::string_view key) {
  if (f.entries.size() < kLinearKeyScan && f.index.empty()) {
    for (size_t i = 0; i < f.entries.size(); ++i) {
      if (f.entries[i].first == key) {
        f.pending = i;
        return;
      }
    }
    f.entries.emplace_back(std::string(key), JsonValue());
    f.pending = f.entries.size() - 1;
    // The sixteenth entry triggers indexing of all keys so far; from then on every insertion goes
    // through the index, which keeps it complete.
    if (f.entries.size() == kLinearKeyScan) {
      for (size_t i = 0; i < f.entries.size(); ++i) f.index.emplace(f.entries[i].first, i);
    }
    return;
  }
  // The position offered is the one a new entry would get; for a known key, emplace leaves the map
  // alone and returns the stored position.
  auto [it, inserted] = f.index.emplace(std::string(key), f.entries.size());
  if (inserted) f.entries.emplace_back(std::string(key), JsonValue());
  f.pending = it->second;
}

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
  const JsonObject* o = as_object();
  if (!o) return nullptr;
  for (const auto& [k, v] : *o) {
    if (k == key) return &v;
  }
  return nullptr;
}

Result<JsonValue, JsonError> read_json_value(JsonReader& reader) {
  // An explicit stack of open containers, so nesting depth costs no native stack.
  std::vector<Frame> stack;
  std::string scratch;
  for (;;) {
    auto kind = reader.peek();
    if (!kind) return unexpected(std::move(kind).error());
    JsonValue value;
    bool opened = false;
    switch (*kind) {
      case JsonKind::Null: {
        auto r = reader.read_null();
        if (!r) return unexpected(std::move(r).error());
        break;
      }
      case JsonKind::Bool: {
        auto r = reader.read_bool();
        if (!r) return unexpected(std::move(r).error());
        value = JsonValue(*r);
        break;
      }
      case JsonKind::Number: {
        auto r = reader.read_number();
        if (!r) return unexpected(std::move(r).error());
        value = JsonValue(r->value);
        break;
      }
      case JsonKind::String: {
        auto r = reader.read_string(scratch);
        if (!r) return unexpected(std::move(r).error());
        // Copies the text, since scratch is reused by later reads.
        value = JsonValue(std::string(*r));
        break;
      }
      case JsonKind::Array: {
        auto r = reader.begin_array();
        if (!r) return unexpected(std::move(r).error());
        stack.push_back(Frame{false, {}, {}, {}, 0});
        opened = true;
        break;
      }
      case JsonKind::Object: {
        auto r = reader.begin_object();
        if (!r) return unexpected(std::move(r).error());
        stack.push_back(Frame{true, {}, {}, {}, 0});
        opened = true;
        break;
      }
    }
    // Deliver the finished value to its container, closing containers that end, until a new
    // value is due.
    bool have_value = !opened;
    for (;;) {
      if (stack.empty()) {
        return value;
      }
      // Valid only until pop_back below, so each round fetches the top frame again.
      Frame& top = stack.back();
      if (have_value) {
        if (top.object) {
          top.entries[top.pending].second = std::move(value);
        } else {
          top.array.push_back(std::move(value));
        }
        have_value = false;
      }
      bool more = false;
      if (top.object) {
        std::string_view key;
        auto r = reader.next_key(key, scratch);
        if (!r) return unexpected(std::move(r).error());
        more = *r;
        if (more) insert_key(top, key);
      } else {
        auto r = reader.next_element();
        if (!r) return unexpected(std::move(r).error());
        more = *r;
      }
      if (more) break;
      // The contents must be moved out before pop_back destroys the frame. The container then
      // becomes the value delivered to its parent on the next round, or the result if no parent is
      // left.
      value = top.object ? JsonValue(std::move(top.entries)) : JsonValue(std::move(top.array));
      stack.pop_back();
      have_value = true;
    }
  }
}

Result<JsonValue, JsonError> parse_json(std::string_view text) {
  JsonReader reader(text);
  auto value = read_json_value(reader);
  if (!value) return value;
  VARLO_TRY_VOID(reader.finish());
  return value;
}

}  // namespace varlo::support
