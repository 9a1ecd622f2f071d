// A text that either points into a caller's buffer or owns its bytes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace varlo::resolver {

class CowStr {
 public:
  CowStr() = default;
  CowStr(std::string_view borrowed) : v_(borrowed) {}
  CowStr(const char* borrowed) : v_(std::string_view(borrowed)) {}
  CowStr(std::string owned) : v_(std::move(owned)) {}

  std::string_view view() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return std::get<std::string_view>(v_);
  }
  operator std::string_view() const { return view(); }
  bool is_owned() const { return v_.index() == 1; }
  bool empty() const { return view().empty(); }

  // A copy that no longer refers to the original buffer.
  CowStr to_owned() const { return CowStr(std::string(view())); }
  std::string into_string() && {
    if (auto* s = std::get_if<std::string>(&v_)) return std::move(*s);
    return std::string(std::get<std::string_view>(v_));
  }

  friend bool operator==(const CowStr& a, const CowStr& b) { return a.view() == b.view(); }
  friend bool operator==(const CowStr& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const CowStr& a, const char* b) { return a.view() == b; }

 private:
  std::variant<std::string_view, std::string> v_;
};

}  // namespace varlo::resolver
