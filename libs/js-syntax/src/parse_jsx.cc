// JSX elements, fragments, attributes and children.
#include <cstring>

#include "parser_impl.h"
#include "varlo/js/stack_guard.h"
#include "varlo/support/hex_digit.h"

namespace varlo::js::detail {

namespace {

struct Entity {
  const char* name;
  std::uint32_t cp;
};

// The named character references of HTML 4 (the set JSX accepts), sorted by name.
constexpr Entity ENTITIES[] = {
    {"AElig", 198},    {"Aacute", 193},  {"Acirc", 194},   {"Agrave", 192},  {"Alpha", 913},
    {"Aring", 197},    {"Atilde", 195},  {"Auml", 196},    {"Beta", 914},    {"Ccedil", 199},
    {"Chi", 935},      {"Dagger", 8225}, {"Delta", 916},   {"ETH", 208},     {"Eacute", 201},
    {"Ecirc", 202},    {"Egrave", 200},  {"Epsilon", 917}, {"Eta", 919},     {"Euml", 203},
    {"Gamma", 915},    {"Iacute", 205},  {"Icirc", 206},   {"Igrave", 204},  {"Iota", 921},
    {"Iuml", 207},     {"Kappa", 922},   {"Lambda", 923},  {"Mu", 924},      {"Ntilde", 209},
    {"Nu", 925},       {"OElig", 338},   {"Oacute", 211},  {"Ocirc", 212},   {"Ograve", 210},
    {"Omega", 937},    {"Omicron", 927}, {"Oslash", 216},  {"Otilde", 213},  {"Ouml", 214},
    {"Phi", 934},      {"Pi", 928},      {"Prime", 8243},  {"Psi", 936},     {"Rho", 929},
    {"Scaron", 352},   {"Sigma", 931},   {"THORN", 222},   {"Tau", 932},     {"Theta", 920},
    {"Uacute", 218},   {"Ucirc", 219},   {"Ugrave", 217},  {"Upsilon", 933}, {"Uuml", 220},
    {"Xi", 926},       {"Yacute", 221},  {"Yuml", 376},    {"Zeta", 918},    {"aacute", 225},
    {"acirc", 226},    {"acute", 180},   {"aelig", 230},   {"agrave", 224},  {"alefsym", 8501},
    {"alpha", 945},    {"amp", 38},      {"and", 8743},    {"ang", 8736},    {"apos", 39},
    {"aring", 229},    {"asymp", 8776},  {"atilde", 227},  {"auml", 228},    {"bdquo", 8222},
    {"beta", 946},     {"brvbar", 166},  {"bull", 8226},   {"cap", 8745},    {"ccedil", 231},
    {"cedil", 184},    {"cent", 162},    {"chi", 967},     {"circ", 710},    {"clubs", 9827},
    {"cong", 8773},    {"copy", 169},    {"crarr", 8629},  {"cup", 8746},    {"curren", 164},
    {"dArr", 8659},    {"dagger", 8224}, {"darr", 8595},   {"deg", 176},     {"delta", 948},
    {"diams", 9830},   {"divide", 247},  {"eacute", 233},  {"ecirc", 234},   {"egrave", 232},
    {"empty", 8709},   {"emsp", 8195},   {"ensp", 8194},   {"epsilon", 949}, {"equiv", 8801},
    {"eta", 951},      {"eth", 240},     {"euml", 235},    {"euro", 8364},   {"exist", 8707},
    {"fnof", 402},     {"forall", 8704}, {"frac12", 189},  {"frac14", 188},  {"frac34", 190},
    {"frasl", 8260},   {"gamma", 947},   {"ge", 8805},     {"gt", 62},       {"hArr", 8660},
    {"harr", 8596},    {"hearts", 9829}, {"hellip", 8230}, {"iacute", 237},  {"icirc", 238},
    {"iexcl", 161},    {"igrave", 236},  {"image", 8465},  {"infin", 8734},  {"int", 8747},
    {"iota", 953},     {"iquest", 191},  {"isin", 8712},   {"iuml", 239},    {"kappa", 954},
    {"lArr", 8656},    {"lambda", 955},  {"lang", 9001},   {"laquo", 171},   {"larr", 8592},
    {"lceil", 8968},   {"ldquo", 8220},  {"le", 8804},     {"lfloor", 8970}, {"lowast", 8727},
    {"loz", 9674},     {"lrm", 8206},    {"lsaquo", 8249}, {"lsquo", 8216},  {"lt", 60},
    {"macr", 175},     {"mdash", 8212},  {"micro", 181},   {"middot", 183},  {"minus", 8722},
    {"mu", 956},       {"nabla", 8711},  {"nbsp", 160},    {"ndash", 8211},  {"ne", 8800},
    {"ni", 8715},      {"not", 172},     {"notin", 8713},  {"nsub", 8836},   {"ntilde", 241},
    {"nu", 957},       {"oacute", 243},  {"ocirc", 244},   {"oelig", 339},   {"ograve", 242},
    {"oline", 8254},   {"omega", 969},   {"omicron", 959}, {"oplus", 8853},  {"or", 8744},
    {"ordf", 170},     {"ordm", 186},    {"oslash", 248},  {"otilde", 245},  {"otimes", 8855},
    {"ouml", 246},     {"para", 182},    {"part", 8706},   {"permil", 8240}, {"perp", 8869},
    {"phi", 966},      {"pi", 960},      {"piv", 982},     {"plusmn", 177},  {"pound", 163},
    {"prime", 8242},   {"prod", 8719},   {"prop", 8733},   {"psi", 968},     {"quot", 34},
    {"rArr", 8658},    {"radic", 8730},  {"rang", 9002},   {"raquo", 187},   {"rarr", 8594},
    {"rceil", 8969},   {"rdquo", 8221},  {"real", 8476},   {"reg", 174},     {"rfloor", 8971},
    {"rho", 961},      {"rlm", 8207},    {"rsaquo", 8250}, {"rsquo", 8217},  {"sbquo", 8218},
    {"scaron", 353},   {"sdot", 8901},   {"sect", 167},    {"shy", 173},     {"sigma", 963},
    {"sigmaf", 962},   {"sim", 8764},    {"spades", 9824}, {"sub", 8834},    {"sube", 8838},
    {"sum", 8721},     {"sup", 8835},    {"sup1", 185},    {"sup2", 178},    {"sup3", 179},
    {"supe", 8839},    {"szlig", 223},   {"tau", 964},     {"there4", 8756}, {"theta", 952},
    {"thetasym", 977}, {"thinsp", 8201}, {"thorn", 254},   {"tilde", 732},   {"times", 215},
    {"trade", 8482},   {"uArr", 8657},   {"uacute", 250},  {"uarr", 8593},   {"ucirc", 251},
    {"ugrave", 249},   {"uml", 168},     {"upsih", 978},   {"upsilon", 965}, {"uuml", 252},
    {"weierp", 8472},  {"xi", 958},      {"yacute", 253},  {"yen", 165},     {"yuml", 255},
    {"zeta", 950},     {"zwj", 8205},    {"zwnj", 8204},
};

// Binary search over the half-open range [lo, hi), so ENTITIES must stay in the byte order that
// `compare` uses, where capitals sort before small letters: "ETH" comes before "Eacute". A new
// entry put out of order could be missed. Matching is case sensitive, so "Alpha" gives 913 and
// "alpha" gives 945. On a miss `*cp` is left untouched.
bool lookup_entity(std::string_view name, std::uint32_t* cp) {
  std::size_t lo = 0, hi = sizeof(ENTITIES) / sizeof(ENTITIES[0]);
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    int c = name.compare(ENTITIES[mid].name);
    if (c == 0) {
      *cp = ENTITIES[mid].cp;
      return true;
    }
    // The name sorts before the middle entry, so the middle and what follows it are dropped. The
    // other branch steps past the middle, which makes the range shrink on each pass.
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return false;
}

}  // namespace

// Replaces character references in JSX text and attribute strings. Input without `&` is returned
// as the same view with no copy. Otherwise the result is built in the shared buffer `buf_` and
// copied to the arena, so "a&lt;b" finds `&` at 1 and `;` at 4, looks up "lt", appends code point
// 60 and goes on at index 5.
std::string_view Parser::decode_jsx_entities(std::string_view raw) {
  if (raw.find('&') == std::string_view::npos) return raw;
  buf_.clear();
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] == '&') {
      std::size_t semi = raw.find(';', i + 1);
      // A reference may have at most 9 characters between `&` and `;`. That covers the longest
      // table name, "thetasym", and the largest code point, "#x10FFFF", at 8 characters each. A
      // longer run is kept as plain text.
      if (semi != std::string_view::npos && semi - i <= 10) {
        std::string_view body = raw.substr(i + 1, semi - i - 1);
        std::uint32_t cp = 0;
        bool ok = false;
        // The size test keeps `body[1]` in range. A bare "&#;" goes to the name lookup instead,
        // finds nothing and stays as written.
        if (body.size() >= 2 && body[0] == '#') {
          bool hex = body[1] == 'x' || body[1] == 'X';
          std::string_view digits = body.substr(hex ? 2 : 1);
          // "&#x;" has a hex marker but no digits, so it is not a reference.
          ok = !digits.empty();
          for (char c : digits) {
            int v = support::hex_digit_value(c);
            // Letters a to f have hex values above 9. In a decimal reference they count as invalid
            // digits, so "&#1a;" is left as text.
            if (!hex && v > 9) v = -1;
            // Testing the value before it is multiplied keeps the 32-bit number from wrapping: the
            // largest value let through, 0x10FFFF, grows to at most 0x10FFFFF in the next step.
            if (v < 0 || cp > 0x10FFFF) {
              ok = false;
              break;
            }
            cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
          }
          // The loop tests the value built from the earlier digits, so the result of the last
          // digit still has to be checked here.
          if (cp > 0x10FFFF) ok = false;
        } else {
          ok = lookup_entity(body, &cp);
        }
        if (ok) {
          append_utf8(buf_, cp);
          // Resume after the `;`. The decoded character is not scanned again, so "&amp;lt;"
          // becomes "&lt;" and not "<".
          i = semi + 1;
          continue;
        }
      }
    }
    // Ordinary characters land here, and so does an `&` that started no valid reference. Just that
    // one character is copied, so the rest of a failed reference is read as normal text.
    buf_.push_back(raw[i]);
    ++i;
  }
  // `buf_` is cleared by the next call that decodes something, so the returned view must not point
  // into it.
  return cx_.arena.copy(buf_);
}

// Compares an opening and a closing tag name by structure and not by source text, so spacing
// inside the tag does not matter. Recursion is used for the parts of a namespaced name and for a
// member's property, which parse_jsx_name builds as plain identifiers, so it stays shallow.
bool Parser::jsx_names_equal(Node* a, Node* b) {
  // Member names (`a.b.c`) nest to the left as long as the tag is: walk them in a loop.
  for (;;) {
    if (a->kind != b->kind) return false;
    switch (a->kind) {
      case NodeKind::Ident:
        return a->as<Ident>()->name == b->as<Ident>()->name;
      case NodeKind::JSXNamespacedName:
        return jsx_names_equal(a->as<JSXNamespacedName>()->ns, b->as<JSXNamespacedName>()->ns) &&
               jsx_names_equal(a->as<JSXNamespacedName>()->name, b->as<JSXNamespacedName>()->name);
      case NodeKind::JSXMemberExpr:
        // The rightmost part is compared first. For `a.b.c` against `a.x.c`, `c` matches, the loop
        // steps to `a.b` and `a.x`, and `b` against `x` ends it with false.
        if (!jsx_names_equal(a->as<JSXMemberExpr>()->property, b->as<JSXMemberExpr>()->property))
          return false;
        a = a->as<JSXMemberExpr>()->object;
        b = b->as<JSXMemberExpr>()->object;
        break;
      case NodeKind::ThisExpr:
        return true;
        VARLO_JS_CASES(
            Program, ExprStmt, BlockStmt, EmptyStmt, DebuggerStmt, WithStmt, ReturnStmt,
            LabeledStmt, BreakStmt, ContinueStmt, IfStmt, SwitchStmt, SwitchCase, ThrowStmt,
            TryStmt, CatchClause, WhileStmt, DoWhileStmt, ForStmt, ForInStmt, ForOfStmt, VarDecl,
            VarDeclarator, FunctionDecl, ClassDecl, ImportDecl, ImportSpecifier,
            ImportDefaultSpecifier, ImportNamespaceSpecifier, ExportNamedDecl, ExportSpecifier,
            ExportDefaultDecl, ExportDefaultExpr, ExportAllDecl, PrivateName, SuperExpr, NullLit,
            BoolLit, NumLit, BigIntLit, StrLit, RegexLit, TemplateLit, TemplateElement,
            TaggedTemplate, ArrayExpr, ObjectExpr, Property, SpreadElement, FunctionExpr,
            ArrowFunction, ClassExpr, UnaryExpr, UpdateExpr, BinaryExpr, AssignExpr,
            ConditionalExpr, CallExpr, NewExpr, MemberExpr, ChainExpr, SequenceExpr, ParenExpr,
            YieldExpr, AwaitExpr, MetaProperty, ImportExpr, Param, ClassBody, Decorator, MethodDef,
            PropertyDef, StaticBlock, ArrayPattern, ObjectPattern, AssignPattern, RestElement,
            JSXElement, JSXOpeningElement, JSXClosingElement, JSXFragment, JSXAttribute,
            JSXSpreadAttribute, JSXText, JSXExprContainer, JSXEmptyExpr, JSXSpreadChild, TsAsExpr,
            TsSatisfiesExpr, TsConstAssertion, TsTypeAssertion, TsNonNullExpr, TsInstantiation,
            TsInterfaceDecl, TsInterfaceBody, TsTypeAliasDecl, TsEnumDecl, TsEnumMember,
            TsModuleDecl, TsModuleBlock, TsImportEquals, TsExternalModuleRef, TsExportAssignment,
            TsNamespaceExport, TsKeywordType, TsThisType, TsTypeRef, TsQualifiedName, TsTypeArgs,
            TsTypeParamDecl, TsTypeParam, TsArrayType, TsTupleType, TsNamedTupleMember,
            TsOptionalType, TsRestType, TsUnionType, TsIntersectionType, TsConditionalType,
            TsInferType, TsParenthesizedType, TsFunctionType, TsConstructorType, TsTypeLiteral,
            TsTypeOperator, TsIndexedAccessType, TsMappedType, TsLiteralType, TsTemplateLiteralType,
            TsTypeQuery, TsImportType, TsTypePredicate, TsPropertySignature, TsMethodSignature,
            TsCallSignature, TsConstructSignature, TsIndexSignature, TsExprWithTypeArgs, Invalid)
        return false;
    }
  }
}

// Advances with the scanner for the inside of a tag. After a failure it does nothing, so the first
// error is kept and the current token stays put. An error token is turned into a parse failure at
// its own span. The `break` leaves the macro's own do-while and not a loop around the call, so
// callers must test `failed_` themselves.
#define JSX_TAG_NEXT()                                                             \
  do {                                                                             \
    if (failed_) break;                                                            \
    lx_.next_jsx_tag();                                                            \
    if (lx_.type() == Tok::Error)                                                  \
      fail(lx_.error_message(), Span{lx_.pos_of(t().start), lx_.pos_of(t().end)}); \
  } while (0)

// Advances with the scanner for element content, with the same failure handling as JSX_TAG_NEXT.
// It has to be used right after the `>` or `}` that returns to content, because text such as
// `it's` would be read as the start of a string by the ordinary scanner.
#define JSX_CHILD_NEXT()                                                           \
  do {                                                                             \
    if (failed_) break;                                                            \
    lx_.next_jsx_child();                                                          \
    if (lx_.type() == Tok::Error)                                                  \
      fail(lx_.error_message(), Span{lx_.pos_of(t().start), lx_.pos_of(t().end)}); \
  } while (0)

// Reads `a`, `a:b` or `a.b.c` and leaves the current token on whatever follows the name. It is
// used for both opening and closing tags, which lets jsx_names_equal compare the two results.
Node* Parser::parse_jsx_name() {
  Pos s = start();
  if (!at(Tok::Name)) {
    if (!failed_)
      fail("Expected a JSX tag name, got '" + describe_current() + "'", Span{start(), tok_end()});
    return invalid();
  }
  // The name and its end are taken from the current token before JSX_TAG_NEXT replaces that token.
  auto ident = [&]() {
    Ident* id = mk<Ident>(start());
    id->name = intern(t().value);
    id->span.end = tok_end();
    JSX_TAG_NEXT();
    return id;
  };
  Node* name = ident();
  // A namespaced name has exactly two parts and returns at once. In `a:b.c` the dot is left for
  // the caller, which rejects it.
  if (at(Tok::Colon)) {
    JSX_TAG_NEXT();
    JSXNamespacedName* ns = mk<JSXNamespacedName>(s);
    ns->ns = name;
    if (!at(Tok::Name)) {
      unexpected();
      return invalid();
    }
    ns->name = ident();
    return done(ns);
  }
  // Wraps the name built so far as the object of a new member node. `a.b.c` becomes `a.b` on the
  // first pass and `(a.b).c` on the second, and both nodes start at the beginning of the whole
  // name.
  while (at(Tok::Dot)) {
    JSX_TAG_NEXT();
    JSXMemberExpr* m = mk<JSXMemberExpr>(s);
    m->object = name;
    if (!at(Tok::Name)) {
      unexpected();
      return invalid();
    }
    m->property = ident();
    name = done(m);
  }
  return name;
}

// Parses what follows `=` in an attribute. After a string or a `{...}` container the next tag
// token has already been read. After an element the current token is still its final `>`, and the
// caller has to advance.
Node* Parser::parse_jsx_attribute_value() {
  Pos s = start();
  if (at(Tok::Str)) {
    StrLit* str = mk<StrLit>(s);
    // `raw` is the slice of source the token covers, while `value` has its character references
    // decoded. Both depend on the current token, so they are set before it is advanced.
    str->raw = lx_.text().substr(t().start, t().end - t().start);
    str->value = decode_jsx_entities(t().value);
    str->span.end = tok_end();
    JSX_TAG_NEXT();
    return str;
  }
  if (at(Tok::LBrace)) {
    JSXExprContainer* c = mk<JSXExprContainer>(s);
    // The braces hold ordinary JavaScript, so the ordinary scanner takes over here and the tag
    // scanner resumes after the `}`.
    next();
    if (at(Tok::RBrace)) {
      fail("JSX attributes must only be assigned a non-empty expression", Span{s, tok_end()});
      return invalid();
    }
    // An attribute takes a single assignment expression. In `a={b, c}` parsing stops at the comma
    // and the check for `}` fails, whereas a child container accepts the comma form through
    // parse_expression.
    c->expr = parse_assign();
    if (!at(Tok::RBrace)) {
      if (!failed_)
        fail("Expected '}', got '" + describe_current() + "'", Span{start(), tok_end()});
      return invalid();
    }
    c->span.end = tok_end();
    JSX_TAG_NEXT();
    return c;
  }
  if (at(Tok::Lt)) return parse_jsx_element_or_fragment(s, true);
  if (!failed_)
    fail("JSX value should be either an expression or a quoted JSX text", Span{start(), tok_end()});
  return invalid();
}

// Collects children until the `<` of a closing tag, which stays the current token for the caller
// to consume. The first child token must already have been read with JSX_CHILD_NEXT. Finished
// nodes sit on the shared scratch stack above `m`, so nested lists do not mix. After a failure
// `out` may hold a partial list, and callers test `failed_` before using it.
void Parser::parse_jsx_children(NodeList* out) {
  std::size_t m = mark();
  while (!failed_) {
    Pos s = start();
    if (at(Tok::JSXText)) {
      JSXText* text = mk<JSXText>(s);
      text->raw = t().value;
      text->value = decode_jsx_entities(t().value);
      text->span.end = tok_end();
      push(text);
      JSX_CHILD_NEXT();
      continue;
    }
    if (at(Tok::LBrace)) {
      next();
      if (at(Tok::Ellipsis)) {
        next();
        JSXSpreadChild* sc = mk<JSXSpreadChild>(s);
        sc->expr = parse_expression();
        if (!at(Tok::RBrace)) {
          if (!failed_)
            fail("Expected '}', got '" + describe_current() + "'", Span{start(), tok_end()});
          break;
        }
        sc->span.end = tok_end();
        push(sc);
        JSX_CHILD_NEXT();
        continue;
      }
      // The node starts at the `{`, because `s` was saved before the brace was consumed.
      JSXExprContainer* c = mk<JSXExprContainer>(s);
      if (at(Tok::RBrace)) {
        JSXEmptyExpr* empty = mk<JSXEmptyExpr>(lx_.pos_of(lx_.prev_end()));
        empty->span.end = start();
        c->expr = empty;
      } else {
        c->expr = parse_expression();
      }
      if (!at(Tok::RBrace)) {
        if (!failed_)
          fail("Expected '}', got '" + describe_current() + "'", Span{start(), tok_end()});
        break;
      }
      c->span.end = tok_end();
      push(c);
      JSX_CHILD_NEXT();
      continue;
    }
    if (at(Tok::Lt)) {
      // `<` begins either a nested element or the parent's closing tag. One token is read ahead to
      // see whether a `/` follows, then the lexer is put back so that both outcomes continue from
      // the `<`.
      Lexer::State st = lx_.save();
      lx_.next_jsx_tag();
      bool closing = lx_.type() == Tok::Slash;
      lx_.restore(st);
      if (closing) break;
      // Passing true leaves the nested element's last `>` as the current token, so that the text
      // after it is read by the child scanner below.
      push(parse_jsx_element_or_fragment(s, true));
      if (failed_) break;
      JSX_CHILD_NEXT();
      continue;
    }
    if (at(Tok::Eof)) {
      if (!failed_) fail("Unterminated JSX contents", Span{s, s});
      break;
    }
    unexpected();
    break;
  }
  *out = take(m);
}

// Parses from `<` through the end of the element or fragment. `in_child` decides who moves past
// the final `>`: with false, ordinary JavaScript follows and this method calls next(); with true,
// the caller advances with the scanner its own context needs. Elements nest through
// parse_jsx_children, so the body runs under with_stack_room.
Node* Parser::parse_jsx_element_or_fragment(Pos s, bool in_child) {
  return with_stack_room([&]() -> Node* {
    // At `<`.
    JSX_TAG_NEXT();
    if (at(Tok::Gt)) {
      JSXFragment* f = mk<JSXFragment>(s);
      f->opening = Span{s, tok_end()};
      JSX_CHILD_NEXT();
      parse_jsx_children(&f->children);
      if (failed_) return invalid();
      // parse_jsx_children succeeds only when it stops at a `<` with `/` behind it, so the slash
      // itself needs no check here.
      Pos cs = start();
      JSX_TAG_NEXT();  // `/`
      JSX_TAG_NEXT();
      if (!at(Tok::Gt)) {
        if (!failed_)
          fail("Expected corresponding closing tag for JSX fragment", Span{cs, tok_end()});
        return invalid();
      }
      f->closing = Span{cs, tok_end()};
      f->span.end = tok_end();
      if (!in_child) next();
      return f;
    }
    JSXElement* el = mk<JSXElement>(s);
    JSXOpeningElement* open = mk<JSXOpeningElement>(s);
    open->name = parse_jsx_name();
    if (opt_.typescript && at(Tok::Lt)) {
      open->type_args = parse_type_args();
      // parse_type_args advanced with the ordinary scanner; re-scan the token as a tag token
      if (at(Tok::Name)) lx_.rescan_jsx_name();
    }
    std::size_t m = mark();
    while (!failed_ && !at(Tok::Gt) && !at(Tok::Slash)) {
      Pos as = start();
      // Inside a tag a brace can only open a spread attribute, `{...props}`. Its contents are read
      // with the ordinary scanner, and JSX_TAG_NEXT returns to the tag after the `}`.
      if (at(Tok::LBrace)) {
        next();
        if (!at(Tok::Ellipsis)) {
          if (!failed_)
            fail("Expected '...', got '" + describe_current() + "'", Span{start(), tok_end()});
          return invalid();
        }
        next();
        JSXSpreadAttribute* sa = mk<JSXSpreadAttribute>(as);
        sa->argument = parse_assign();
        if (!at(Tok::RBrace)) {
          if (!failed_)
            fail("Expected '}', got '" + describe_current() + "'", Span{start(), tok_end()});
          return invalid();
        }
        sa->span.end = tok_end();
        push(sa);
        JSX_TAG_NEXT();
        continue;
      }
      if (!at(Tok::Name)) {
        unexpected();
        return invalid();
      }
      // Attribute names are read here and not with parse_jsx_name because they may be `a` or `a:b`
      // but not `a.b`. A dot after the name reaches the top of the loop and is rejected there.
      JSXAttribute* attr = mk<JSXAttribute>(as);
      Ident* name = mk<Ident>(as);
      name->name = intern(t().value);
      name->span.end = tok_end();
      JSX_TAG_NEXT();
      attr->name = name;
      if (at(Tok::Colon)) {
        JSX_TAG_NEXT();
        JSXNamespacedName* ns = mk<JSXNamespacedName>(as);
        ns->ns = name;
        if (!at(Tok::Name)) {
          unexpected();
          return invalid();
        }
        Ident* local = mk<Ident>(start());
        local->name = intern(t().value);
        local->span.end = tok_end();
        JSX_TAG_NEXT();
        ns->name = local;
        ns->span.end = local->span.end;
        attr->name = ns;
      }
      // Without `=`, as in `<input disabled>`, the attribute keeps no value.
      if (at(Tok::Eq)) {
        JSX_TAG_NEXT();
        attr->value = parse_jsx_attribute_value();
        if (attr->value && attr->value->kind != NodeKind::StrLit &&
            attr->value->kind != NodeKind::JSXExprContainer && !failed_) {
          // an element value ends with `>` scanned as a child boundary; continue in the tag
          JSX_TAG_NEXT();
        }
      }
      // For a bare name the attribute ends at the last token consumed. When there is a value, the
      // end of the value's span replaces that.
      attr->span.end = last_end();
      if (attr->value) attr->span.end = attr->value->span.end;
      push(attr);
    }
    open->attributes = take(m);
    if (failed_) return invalid();
    // A self-closing element returns with no children and no closing node.
    if (at(Tok::Slash)) {
      JSX_TAG_NEXT();
      if (!at(Tok::Gt)) {
        if (!failed_)
          fail("Expected '>', got '" + describe_current() + "'", Span{start(), tok_end()});
        return invalid();
      }
      open->self_closing = true;
      open->span.end = tok_end();
      el->opening = open;
      el->span.end = tok_end();
      if (!in_child) next();
      return el;
    }
    // The end of the opening tag is taken while `>` is still current, before JSX_CHILD_NEXT moves
    // into the content.
    open->span.end = tok_end();
    el->opening = open;
    JSX_CHILD_NEXT();
    parse_jsx_children(&el->children);
    if (failed_) return invalid();
    Pos cs = start();
    JSXClosingElement* close = mk<JSXClosingElement>(cs);
    JSX_TAG_NEXT();  // `/`
    JSX_TAG_NEXT();
    // `</>` closing a named element is caught before parse_jsx_name, so the message can name the
    // tag that is still open.
    if (at(Tok::Gt)) {
      fail("Expected corresponding JSX closing tag for <" +
               std::string(lx_.text().substr(open->name->span.start - lx_.base(),
                                             open->name->span.size())) +
               ">",
           Span{cs, tok_end()});
      return invalid();
    }
    close->name = parse_jsx_name();
    if (!failed_ && !jsx_names_equal(open->name, close->name)) {
      fail("Expected corresponding JSX closing tag for <" +
               std::string(lx_.text().substr(open->name->span.start - lx_.base(),
                                             open->name->span.size())) +
               ">",
           Span{cs, last_end()});
      return invalid();
    }
    if (!at(Tok::Gt)) {
      if (!failed_)
        fail("Expected '>', got '" + describe_current() + "'", Span{start(), tok_end()});
      return invalid();
    }
    close->span.end = tok_end();
    el->closing = close;
    el->span.end = tok_end();
    // This must come after the spans are set, because next() replaces the `>` whose end they use.
    if (!in_child) next();
    return el;
  });
}

}  // namespace varlo::js::detail
