// Bindings compared with an independent scope analyser (acorn + eslint-scope) on real code and
// on test262's parser tests: every identifier that eslint-scope sees as a binding or reference
// must carry a context, and two identifiers must share a binding exactly when they share one
// there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "printer_node_oracle.h"
#include "scope_test_support.h"

namespace varlo::js {
namespace {

namespace fs = std::filesystem;

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One file to compare, with the goal that both analysers must use for it.
struct Source {
  fs::path path;
  bool module;
};

// The sources our parser accepts as JavaScript, with the goal it chose.
std::vector<Source> parsable(const std::vector<fs::path>& paths, bool force_module_by_name) {
  std::vector<Source> out;
  for (const fs::path& p : paths) {
    std::string text = read_file(p);
    AstContext cx;
    ParseOptions o = ParseOptions::for_type(SourceType::Js);
    o.jsx = false;
    bool by_name = force_module_by_name && ends_with(p.filename().string(), ".module.js");
    // With force_module_by_name the file name alone decides: "a.module.js" is parsed as a module
    // and "a.js" as a script. Otherwise the goal stays as for_type set it.
    if (force_module_by_name) o.goal = by_name ? ParseGoal::Module : ParseGoal::Script;
    auto r = parse_program(text, 1, cx, o);
    if (!r) continue;
    // The flag is used twice later, for the second parse in compare() and in the list given to
    // Node, so that both sides read the file with the same goal.
    out.push_back({p, r.value()->is_module || by_name});
  }
  return out;
}

// Turns a byte offset into a line counted from 1 and a column counted from 0, followed by up to 60
// bytes of text starting 30 before the offset. In "ab\ncd", offset 4 gives 2:1. Newlines in the
// excerpt become spaces to keep a report on one line.
std::string where(const std::string& text, std::uint32_t offset) {
  std::uint32_t line = 1, col = 0;
  for (std::uint32_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 0;
    } else {
      ++col;
    }
  }
  std::size_t from = offset >= 30 ? offset - 30 : 0;
  std::string around = text.substr(from, 60);
  std::replace(around.begin(), around.end(), '\n', ' ');
  return std::to_string(line) + ":" + std::to_string(col) + " `" + around + "`";
}

// Compares one source with eslint-scope's lines for it; returns the disagreements.
struct Tally {
  std::size_t files = 0;
  std::size_t skipped = 0;  // acorn rejects what our parser accepts (newer syntax)
  std::size_t identifiers = 0;
};

// Disagreements are counted; the first few are described (finding a line is linear).
struct Problems {
  std::size_t count = 0;
  std::vector<std::string> described;
  void add(const std::string& file, const std::string& text, const char* what,
           const std::string& name, std::uint32_t at) {
    // The count goes up even when nothing is stored, so the total stays exact after the first 200
    // descriptions.
    if (count++ < 200)
      described.push_back(file + ": " + what + " " + name + " at " + where(text, at));
  }
};

void compare(const Source& src, const std::vector<std::string>& lines, Tally& tally,
             Problems& problems) {
  const std::string file = src.path.string();
  ++tally.files;
  // This single word is the oracle's whole answer for a file it can't parse. Such a file still
  // counts in tally.files, which is why the summaries subtract skipped.
  if (lines.size() == 1 && lines[0] == "unparsable") {
    ++tally.skipped;
    return;
  }
  tally.identifiers += lines.size();
  std::string text = read_file(src.path);
  AstContext cx;
  ParseOptions o = ParseOptions::for_type(SourceType::Js);
  o.jsx = false;
  o.goal = src.module ? ParseGoal::Module : ParseGoal::Script;
  auto parsed = parse_program(text, 1, cx, o);
  if (!parsed) return problems.add(file, text, "no longer parses", "", 0);
  HygieneScope hygiene;
  ScopeOptions options{Mark::fresh(), Mark::fresh()};
  resolve_scopes(*parsed.value(), cx.atoms, options);
  // Applying a mark to the empty context is interned, so within this table the number is the same
  // wherever that is done, and a plain comparison recognises an unresolved name. It has to be
  // computed while the scope above is alive.
  std::uint32_t unresolved = SyntaxContext::empty().apply_mark(options.unresolved_mark).as_u32();

  std::unordered_map<std::uint32_t, scope_test::SeenIdent> ours;
  for (scope_test::SeenIdent& id : scope_test::collect_idents(parsed.value())) {
    // The parse was started at position 1, whereas the oracle's offsets start at 0.
    std::uint32_t at = id.start - 1;
    auto it = ours.find(at);
    // More than one identifier can start at the same offset. An entry with an empty context gives
    // way to a later one, and an entry with a context stays, so an unbound identifier can't hide a
    // bound one.
    if (it == ours.end() || it->second.ctxt == 0) ours[at] = std::move(id);
  }
  // The two maps check that variables there and bindings here match one to one. If variable 7 is
  // first seen as x in context 2 and later as x in context 3, by_id finds the split. If variables
  // 7 and 8 both turn up as x in context 2, by_binding finds the merge.
  std::map<std::string, std::pair<std::string, std::uint32_t>> by_id;
  std::map<std::pair<std::string, std::uint32_t>, std::string> by_binding;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::uint32_t at;
    std::string id;
    in >> at >> id;
    auto it = ours.find(at);
    if (it == ours.end() || it->second.ctxt == 0) {
      problems.add(file, text, "no binding identity for", "", at);
      continue;
    }
    const scope_test::SeenIdent& mine = it->second;
    // The oracle writes "g" in place of a variable id when it found no declaration. These lines
    // must not enter the maps, where all undeclared names would look like one variable.
    if (id == "g") {
      if (mine.ctxt != unresolved)
        problems.add(file, text, "resolved here, unresolved there:", mine.name, at);
      continue;
    }
    if (mine.ctxt == unresolved) {
      problems.add(file, text, "unresolved here, declared there:", mine.name, at);
      continue;
    }
    // The name belongs in the key because a context alone doesn't identify a binding: different
    // names declared at the top level carry the same context.
    auto key = std::make_pair(mine.name, mine.ctxt);
    // try_emplace leaves an existing entry alone, so the first pairing seen becomes the reference
    // for the later ones.
    auto [bi, bnew] = by_id.try_emplace(id, key);
    auto [ki, knew] = by_binding.try_emplace(key, id);
    if (bi->second != key)
      problems.add(file, text, "one variable there, two bindings here:", mine.name, at);
    else if (ki->second != id)
      problems.add(file, text, "two variables there, one binding here:", mine.name, at);
  }
}

Tally check_against_eslint_scope(const std::vector<Source>& sources) {
  Tally tally;
  const std::string script =
      read_file(fs::path(VARLO_TEST_DIR) / "test" / "scope_eslint_oracle.cjs");
  EXPECT_FALSE(script.empty()) << "scope_eslint_oracle.cjs is missing";
  if (script.empty()) return tally;
  Problems problems;
  // Each Node process handles up to 400 files, which spares a process start for each file. With
  // 1000 sources the ranges are 0 to 400, 400 to 800 and 800 to 1000.
  constexpr std::size_t BATCH = 400;
  for (std::size_t from = 0; from < sources.size(); from += BATCH) {
    std::size_t to = std::min(sources.size(), from + BATCH);
    std::string list;
    for (std::size_t i = from; i < to; ++i)
      list += std::string(sources[i].module ? "module" : "script") + "\t" +
              sources[i].path.string() + "\n";
    testing::NodeRun run = testing::run_node(script, list);
    EXPECT_EQ(run.status, 0) << run.out.substr(0, 2000);
    if (run.status != 0) return tally;
    // Indexed by position within the batch, not within sources: in the second batch, "file 5"
    // stands for sources[405].
    std::vector<std::vector<std::string>> per_file(to - from);
    std::istringstream in(run.out);
    long current = -1;
    for (std::string line; std::getline(in, line);) {
      // rfind with start position 0 can only match at the beginning, which makes it a prefix test.
      // The lines after such a header belong to that file until the next header.
      if (line.rfind("file ", 0) == 0) {
        current = std::stol(line.substr(5));
      } else if (!line.empty() && current >= 0) {
        per_file[static_cast<std::size_t>(current)].push_back(line);
      }
    }
    for (std::size_t i = from; i < to; ++i)
      compare(sources[i], per_file[i - from], tally, problems);
  }
  for (const std::string& p : problems.described) ADD_FAILURE() << p;
  EXPECT_EQ(problems.count, 0u);
  return tally;
}

// eslint-scope is not part of the shared corpus yet; without it there is nothing to compare.
bool have_oracle() {
  return testing::has_corpus_package("eslint-scope") && testing::has_corpus_package("acorn");
}

TEST(ScopeOracle, RealCodeAgreesWithEslintScope) {
  if (!have_oracle()) GTEST_SKIP() << "eslint-scope is not installed in test/corpus";
  const fs::path root = fs::path(testing::corpus_modules());
  std::vector<fs::path> paths;
  for (auto it =
           fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink);
       it != fs::recursive_directory_iterator(); ++it) {
    // The test262 files have their own test below, where the file name decides the goal.
    if (it->is_directory() && (it->path().filename() == "test262-parser-tests" ||
                               it->path().filename() == "eslint-scope")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::string name = it->path().filename().string();
    if (ends_with(name, ".js") || ends_with(name, ".mjs") || ends_with(name, ".cjs"))
      paths.push_back(it->path());
  }
  // Directory iteration has no defined order. Sorting keeps the batches and the 200 described
  // problems the same from run to run.
  std::sort(paths.begin(), paths.end());
  std::vector<Source> sources = parsable(paths, false);
  // Keeps the test from passing on a corpus that is almost empty or that the parser mostly
  // rejects.
  ASSERT_GT(sources.size(), 500u);
  Tally t = check_against_eslint_scope(sources);
  // Fewer than one file in ten may be skipped: of 1000 files, 99 skipped ones pass and 100 fail.
  EXPECT_LT(t.skipped * 10, t.files) << "acorn rejected most files";
  EXPECT_GT(t.identifiers, 100000u);
  std::cout << "scopes compared with eslint-scope: " << t.files - t.skipped << " files, "
            << t.identifiers << " identifiers (" << t.skipped << " files acorn rejects)\n";
}

TEST(ScopeOracle, Test262PassTestsAgreeWithEslintScope) {
  if (!have_oracle()) GTEST_SKIP() << "eslint-scope is not installed in test/corpus";
  const fs::path dir = fs::path(testing::corpus_modules()) / "test262-parser-tests" / "pass";
  ASSERT_TRUE(fs::is_directory(dir)) << "test262-parser-tests is missing";
  std::vector<fs::path> paths;
  for (const auto& e : fs::directory_iterator(dir)) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  std::vector<Source> sources = parsable(paths, true);
  ASSERT_GT(sources.size(), 1000u);
  Tally t = check_against_eslint_scope(sources);
  std::cout << "test262 scopes compared with eslint-scope: " << t.files - t.skipped << " files, "
            << t.identifiers << " identifiers (" << t.skipped << " files acorn rejects)\n";
}

}  // namespace
}  // namespace varlo::js
