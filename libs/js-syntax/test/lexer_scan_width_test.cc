// The lexer's wide loops (SSE2, AVX2) give exactly what its bytewise loops give: same trees,
// same names, same comments, same errors, on edge cases around the block sizes and on every
// file of the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "varlo/js/ast.h"
#include "varlo/js/parser.h"
#include "varlo/js/visitor.h"

namespace varlo::js {
namespace {

namespace fs = std::filesystem;

// Everything the lexer decides, as one string: each node's kind and span, each name, each
// comment (key, side, span, text, line break), or the error.
class Dump : public Visitor {
 public:
  std::string out;
  void visit(Node*& slot) override {
    Node* n = slot;
    out += std::to_string(static_cast<int>(n->kind)) + '@' + std::to_string(n->span.start) + '-' +
           std::to_string(n->span.end);
    if (n->kind == NodeKind::Ident) out += ':' + std::string(n->as<Ident>()->name.view());
    if (n->kind == NodeKind::PrivateName)
      out += ":#" + std::string(n->as<PrivateName>()->name.view());
    out += ' ';
    walk_children(n, *this);
  }
};

std::string dump(std::string_view text, ParseOptions options, ScanWidth width) {
  options.scan_width = width;
  AstContext cx;
  CommentStore comments;
  auto r = parse_program(text, 1, cx, options, &comments);
  if (!r)
    return "error " + r.error().message + " at " + std::to_string(r.error().span.start) + '-' +
           std::to_string(r.error().span.end);
  Dump d;
  Node* root = r.value();
  d.visit(root);
  comments.for_each([&](Pos key, bool trailing, const Comment& c) {
    d.out += "\n" + std::to_string(key) + (trailing ? "T" : "L") + std::to_string(c.span.start) +
             '-' + std::to_string(c.span.end) + (c.has_line_break ? "nl" : "") + '[' +
             std::string(c.text) + ']';
  });
  return d.out;
}

// Avx2 falls back to Sse2 on a processor without it; Best is one of the two.
const ScanWidth WIDE[] = {ScanWidth::Sse2, ScanWidth::Avx2};

void expect_same(std::string_view text, const ParseOptions& options, const std::string& what) {
  std::string reference = dump(text, options, ScanWidth::Bytewise);
  for (ScanWidth w : WIDE)
    ASSERT_EQ(dump(text, options, w), reference)
        << what << " (width " << static_cast<int>(w) << ")";
}

TEST(LexerScanWidth, EdgesOfTheBlocksGiveTheBytewiseResult) {
  std::vector<std::string> cases;
  // Names, blank runs and comments of every length around 16 and 32, ending at the end of the
  // text or just before it, and with the byte that stops the loop at each offset.
  for (int len = 1; len <= 70; ++len) {
    std::string name(len, 'a');
    for (int i = 0; i < len; ++i) name[i] = "aZ_$09qQ"[i % 8];
    if (name[0] >= '0' && name[0] <= '9') name[0] = 'x';
    std::string blanks;
    for (int i = 0; i < len; ++i) blanks += (i % 3 == 2) ? '\t' : ' ';
    cases.push_back(name);
    cases.push_back("x=" + name + ";");
    cases.push_back(name + "\xC3\xA9" + "b");  // non-ASCII letter continues the name
    cases.push_back(name + "\\u0061" + "c");   // so does an escape
    cases.push_back("a" + blanks + "b");
    cases.push_back("a\n" + blanks + "b" + blanks);
    cases.push_back("a\v" + blanks + "\f b");
    cases.push_back("a //" + name + blanks + "\nb");
    cases.push_back("a //" + name);
    cases.push_back("a //" + name + "\r\nb");
    cases.push_back("a //" + name + "\xE2\x80\xA8" + "b");           // U+2028 ends the comment
    cases.push_back("a //" + name + "\xE2\x82\xAC" + name + "\nb");  // U+20AC does not
    cases.push_back("a /*" + name + "*/ b");
    cases.push_back("a /*" + name + "\n*/ b");
    cases.push_back("a /*" + name + "\xE2\x80\xA9*/ b");  // U+2029 is a break in a comment
    cases.push_back("a /*" + name + "\xE2\x82\xAC**/\nb");
    cases.push_back("a /*" + name);                  // unterminated
    cases.push_back("return /*" + name + "\n*/ 1");  // the break inside makes the ASI
  }
  ParseOptions script = ParseOptions::for_type(SourceType::Js);
  for (const std::string& c : cases) expect_same(c, script, c);
}

TEST(LexerScanWidth, EveryCorpusFileGivesTheBytewiseResult) {
  const fs::path root = fs::path(VARLO_SOURCE_DIR) / "test/corpus/node_modules";
  ASSERT_TRUE(fs::is_directory(root)) << "the test corpus is missing: run scripts/setup.sh";
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && it->path().filename() == "test262-parser-tests") {
      it.disable_recursion_pending();
      continue;
    }
    std::string ext = it->path().extension().string();
    if (it->is_regular_file() && (ext == ".js" || ext == ".mjs" || ext == ".cjs" || ext == ".ts"))
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 1000u);
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    bool ts = f.extension() == ".ts";
    ParseOptions options = ParseOptions::for_type(ts ? SourceType::Ts : SourceType::Js);
    options.declaration_file = ts && f.string().ends_with(".d.ts");
    expect_same(ss.str(), options, fs::relative(f, root).string());
  }
}

}  // namespace
}  // namespace varlo::js
