// Parses a program, resolves its scopes and lists its identifiers for binding tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "varlo/js/parser.h"
#include "varlo/js/scope_resolver.h"
#include "varlo/js/stack_guard.h"
#include "varlo/js/syntax_context.h"
#include "varlo/js/visitor.h"

namespace varlo::js::scope_test {

struct SeenIdent {
  std::string name;
  std::uint32_t ctxt;
  Pos start;
};

// Every identifier of a tree, in source order (shorthand key before value).
inline std::vector<SeenIdent> collect_idents(Node* root) {
  struct Collector : Visitor {
    std::vector<SeenIdent> out;
    void visit(Node*& slot) override {
      if (slot->kind == NodeKind::Ident) {
        const Ident* id = slot->as<Ident>();
        out.push_back({std::string(id->name.view()), id->ctxt, id->span.start});
      }
      with_stack_room([&] { walk_children(slot, *this); });
    }
  } c;
  Node* r = root;
  c.visit(r);
  std::stable_sort(c.out.begin(), c.out.end(),
                   [](const SeenIdent& a, const SeenIdent& b) { return a.start < b.start; });
  return c.out;
}

struct Resolved {
  std::string parse_error;
  std::vector<SeenIdent> idents;
  std::uint32_t unresolved = 0;
  std::uint32_t top = 0;
};

// Parses and resolves `code` inside a hygiene scope of its own, as a transform does.
inline Resolved resolve(std::string_view code, SourceType type) {
  Resolved out;
  AstContext cx;
  auto parsed = parse_program(code, 1, cx, ParseOptions::for_type(type));
  if (!parsed) {
    out.parse_error = parsed.error().message;
    return out;
  }
  HygieneScope hygiene;
  ScopeOptions options{Mark::fresh(), Mark::fresh()};
  resolve_scopes(*parsed.value(), cx.atoms, options);
  out.unresolved = SyntaxContext::empty().apply_mark(options.unresolved_mark).as_u32();
  out.top = SyntaxContext::empty().apply_mark(options.top_level_mark).as_u32();
  out.idents = collect_idents(parsed.value());
  return out;
}

inline std::string describe(const Resolved& r) {
  std::ostringstream s;
  std::map<std::uint32_t, int> labels;
  for (const SeenIdent& id : r.idents) {
    s << id.name << '@';
    if (id.ctxt == 0) {
      s << '-';
    } else if (id.ctxt == r.unresolved) {
      s << 'g';
    } else if (id.ctxt == r.top) {
      s << 't';
    } else {
      auto it = labels.try_emplace(id.ctxt, static_cast<int>(labels.size()) + 1).first;
      s << it->second;
    }
    s << ' ';
  }
  std::string text = s.str();
  if (!text.empty()) text.pop_back();
  return text;
}

// Checks a binding table: `expected` lists every identifier in source order as `name@label`,
// where `-` means no binding identity (keys, labels, types), `g` unresolved, `t` the top level
// and any other label the context of one inner scope (name plus label is one binding; equal
// labels are equal contexts, different labels different ones).
inline std::string check_table(std::string_view code, SourceType type, std::string_view expected) {
  Resolved r = resolve(code, type);
  if (!r.parse_error.empty()) return "parse error: " + r.parse_error;
  std::vector<std::string> want;
  std::istringstream in{std::string(expected)};
  for (std::string tok; in >> tok;) want.push_back(tok);
  std::string got = describe(r);
  auto fail = [&](const std::string& why) {
    return why + "\n  expected: " + std::string(expected) + "\n  actual:   " + got;
  };
  if (want.size() != r.idents.size()) return fail("identifier count differs");
  std::map<std::string, std::uint32_t> by_label;
  std::map<std::uint32_t, std::string> by_ctxt;
  for (std::size_t i = 0; i < want.size(); ++i) {
    std::size_t at = want[i].rfind('@');
    std::string name = want[i].substr(0, at);
    std::string label = want[i].substr(at + 1);
    const SeenIdent& id = r.idents[i];
    if (name != id.name) return fail("name differs at #" + std::to_string(i));
    std::uint32_t c = id.ctxt;
    bool ok;
    if (label == "-") {
      ok = c == 0;
    } else if (label == "g") {
      ok = c == r.unresolved;
    } else if (label == "t") {
      ok = c == r.top;
    } else {
      ok = c != 0 && c != r.unresolved && c != r.top;
      auto [li, lnew] = by_label.try_emplace(label, c);
      auto [ci, cnew] = by_ctxt.try_emplace(c, label);
      ok = ok && li->second == c && ci->second == label;
    }
    if (!ok) return fail("binding differs at #" + std::to_string(i) + " (" + want[i] + ")");
  }
  return "";
}

}  // namespace varlo::js::scope_test
