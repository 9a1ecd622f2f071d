// The Node.js configuration against Node.js itself: a fixture tree on a real temporary
// directory, every specifier resolved by require.resolve and by the driver in mode 2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "driver_test_fixture.h"
#include "varlo/resolver/native_file_system.h"

namespace varlo::resolver {
namespace {

namespace fs = std::filesystem;

struct Case {
  std::string from;  // relative to the fixture root
  std::string specifier;
};

// Each test gets its own directory tree. `node_answers` asks Node about a list of cases, and the
// test then puts the same list to the resolver and compares the answers as text.
class PackageNodeOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/varlo-node-oracle-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The canonical form, so that Node's realpath and ours agree on the prefix.
    root_ = fs::canonical(tmpl).string();
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& rel, const std::string& text = "") {
    fs::path p = fs::path(root_) / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // anything reads it.
    std::ofstream(p) << text;
  }
  void symlink(const std::string& rel, const std::string& target) {
    fs::path p = fs::path(root_) / rel;
    fs::create_directories(p.parent_path());
    // The target is stored as given and read from the link's directory: `../packages/linked`
    // inside node_modules leads to packages/linked under the root.
    fs::create_directory_symlink(target, p);
  }

  // require.resolve of each case: the path, "builtin:<name>", or "error".
  std::vector<std::string> node_answers(const std::vector<Case>& cases) {
    // The .cjs extension makes Node treat the script as CommonJS whatever a package.json says, so
    // `require` is available.
    std::string script = root_ + "/oracle.cjs";
    std::ofstream(script) << R"(
const { createRequire, builtinModules } = require('module');
const cases = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
for (const [from, spec] of cases) {
  let out;
  try {
    const r = createRequire(from).resolve(spec);
    out = builtinModules.includes(r.replace(/^node:/, '')) && !r.startsWith('/') ? 'builtin:' + r : r;
  } catch (e) { out = 'error'; }
  console.log(out);
}
)";
    std::string list = root_ + "/cases.json";
    {
      std::ofstream out(list);
      out << "[";
      for (size_t i = 0; i < cases.size(); ++i) {
        // The strings go into the JSON without escaping, so paths and specifiers in the cases must
        // not contain quotes or backslashes.
        out << (i ? "," : "") << "[\"" << root_ << "/" << cases[i].from << "\",\""
            << cases[i].specifier << "\"]";
      }
      out << "]";
    }
    // Error output is discarded so that only answers are read. The paths are not quoted, so the
    // root must hold no spaces or shell characters.
    std::string command = "node " + script + " " + list + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    // The empty list is noticed by the caller, which compares the number of answers with the
    // number of cases.
    if (!pipe) return lines;
    char buf[4096];
    // An answer with its newline must fit in 4095 characters, because fgets would return a longer
    // line in two parts and shift the later answers.
    while (fgets(buf, sizeof buf, pipe)) {
      std::string line(buf);
      while (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    pclose(pipe);
    return lines;
  }

  std::string root_;
};

TEST_F(PackageNodeOracleTest, ModeTwoAgreesWithRequireResolve) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  write("package.json", R"({"name": "app"})");
  write("src/x.js");
  write("src/a.js");
  write("src/b.json", "{}");
  write("src/c.node");
  write("src/dir/index.js");
  // The value has no extension, so the lookup has to add `.js` to reach lib/main.js.
  write("src/main-lib/package.json", R"({"main": "lib/main"})");
  write("src/main-lib/lib/main.js");
  write("src/main-dot/package.json", R"({"main": "."})");
  write("src/main-dot/index.js");
  write("src/main-slash/package.json", R"({"main": "./"})");
  write("src/main-slash/index.js");
  write("src/main-empty/package.json", R"({"main": ""})");
  write("src/main-empty/index.js");
  // The named file does not exist, and Node then falls back to index.js in the same directory.
  write("src/main-missing/package.json", R"({"main": "./missing.js"})");
  write("src/main-missing/index.js");
  write("src/main-dir/package.json", R"({"main": "./lib"})");
  write("src/main-dir/lib/index.js");
  write("node_modules/pkg/package.json", R"({"main": "./main.js"})");
  write("node_modules/pkg/main.js");
  // sub.js and sub/index.js both exist, so `pkg/sub` must choose the file and `pkg/sub/` the
  // directory.
  write("node_modules/pkg/sub.js");
  write("node_modules/pkg/sub/index.js");
  write("node_modules/pkg/data.json", "{}");
  // Conditions are tried in written order. A require skips `import`, enters `node` and finds
  // `require` there, so `exp` gives node.cjs and never reaches `default`.
  write("node_modules/exp/package.json", R"({"name": "exp", "exports": {
      ".": {"import": "./esm.mjs", "node": {"require": "./node.cjs"}, "default": "./default.js"},
      "./feature": "./feature.js", "./pattern/*": "./lib/*.js", "./null": null}})");
  write("node_modules/exp/esm.mjs");
  write("node_modules/exp/node.cjs");
  write("node_modules/exp/default.js");
  write("node_modules/exp/feature.js");
  // This file and null.js exist on disk, yet both requests must fail: `exports` does not list the
  // first and maps the second to null.
  write("node_modules/exp/hidden.js");
  write("node_modules/exp/lib/x.js");
  write("node_modules/exp/null.js");
  write("node_modules/@scope/pkg/package.json", "{}");
  write("node_modules/@scope/pkg/deep/file.js");
  write("node_modules/@scope/pkg/index.js");
  write("node_modules/outer/package.json", R"({"main": "o.js"})");
  write("node_modules/outer/o.js");
  write("node_modules/outer/node_modules/inner/index.js");
  write("node_modules/inner/index.js");
  // A file inside the package imports it by its own name, which Node allows only when `exports` is
  // present.
  write("node_modules/self/package.json", R"({"name": "self", "exports": {"./me": "./me.js"}})");
  write("node_modules/self/me.js");
  write("node_modules/self/lib/use.js");
  write("node_modules/nopkg/index.js");
  write("node_modules/nopkg/sub.js");
  write("packages/linked/package.json", R"({"main": "lib/index.js"})");
  write("packages/linked/lib/index.js");
  symlink("node_modules/linked", "../packages/linked");

  std::vector<Case> cases = {
      {"src/x.js", "./a"},
      {"src/x.js", "./a.js"},
      {"src/x.js", "./b"},
      {"src/x.js", "./c"},
      {"src/x.js", "./dir"},
      {"src/x.js", "./dir/"},
      {"src/x.js", "./main-lib"},
      {"src/x.js", "./main-dot"},
      {"src/x.js", "./main-slash"},
      {"src/x.js", "./main-empty"},
      {"src/x.js", "./main-missing"},
      {"src/x.js", "./main-dir"},
      {"src/x.js", "./nope"},
      {"src/x.js", "../src/a"},
      {"src/x.js", "pkg"},
      {"src/x.js", "pkg/sub"},
      {"src/x.js", "pkg/sub/"},
      {"src/x.js", "pkg/data"},
      {"src/x.js", "pkg/nope"},
      {"src/x.js", "exp"},
      {"src/x.js", "exp/feature"},
      {"src/x.js", "exp/pattern/x"},
      {"src/x.js", "exp/hidden.js"},
      {"src/x.js", "exp/null"},
      {"src/x.js", "@scope/pkg"},
      {"src/x.js", "@scope/pkg/deep/file"},
      {"node_modules/outer/o.js", "inner"},
      {"src/x.js", "inner"},
      {"node_modules/self/lib/use.js", "self/me"},
      {"src/x.js", "nopkg"},
      {"src/x.js", "nopkg/sub"},
      {"src/x.js", "linked"},
      {"src/x.js", "fs"},
      {"src/x.js", "fs/promises"},
      {"src/x.js", "missing-package"},
  };
  std::vector<std::string> expected = node_answers(cases);
  ASSERT_EQ(expected.size(), cases.size()) << "node did not answer every case";
  // The five are ./nope, pkg/nope, exp/hidden.js, exp/null and missing-package. The fixed count
  // stops a broken Node run that answers `error` everywhere from serving as the reference; update
  // it when adding a case that should fail.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), "error"), 5);

  Resolver r =
      fixture::make_resolver(std::make_shared<NativeFileSystem>(), root_, fixture::Mode::Node);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].from + " imports " + cases[i].specifier);
    Invalidations inv;
    // The specifier type has to be CommonJS, since the reference answers come from
    // `require.resolve`.
    auto got = resolve_with_options(r, cases[i].specifier, root_ + "/" + cases[i].from,
                                    SpecifierType::CommonJS, inv, {});
    // The texts take the same three forms as the script's output. A failed resolution keeps
    // `error`, whatever its kind.
    std::string answer = "error";
    if (got) {
      if (auto* p = std::get_if<Resolution::Path>(&got->resolution.value)) {
        answer = p->path();
      } else if (auto* b = std::get_if<BuiltinModule>(&got->resolution.value)) {
        answer = "builtin:" + b->module;
      } else {
        // No line of the script's output has this text, so a resolution that is neither a path nor
        // a built-in module fails the comparison.
        answer = "other";
      }
    }
    EXPECT_EQ(answer, expected[i]);
  }
}

}  // namespace
}  // namespace varlo::resolver
