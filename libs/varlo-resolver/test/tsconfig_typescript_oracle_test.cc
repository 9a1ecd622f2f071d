// tsconfig.json `paths` and `baseUrl` against the TypeScript compiler's own module resolution,
// on a real temporary directory holding only TypeScript files (where the two orders of
// extensions agree). Keys written as "~/*" or "./*" are not generated: the resolver reads them
// as specifiers whose text is "*", while the compiler takes them literally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver_test_fixture.h"
#include "support/temp_dir.h"
#include "varlo/resolver/native_file_system.h"

namespace varlo::resolver {
namespace {

struct Case {
  std::string from;  // relative to the project directory
  std::string specifier;
};

// ts.resolveModuleName for each case with the options of the importer's tsconfig.json: the
// resolved file, or "error".
std::vector<std::string> typescript_answers(const testing::TempDir& dir, const std::string& ts,
                                            const std::vector<Case>& cases) {
  // The script takes the typescript package path as argv[2] and the case list as argv[3], and
  // prints one line for each case in list order, so answers match cases by index.
  std::string script = dir / "oracle.cjs";
  std::ofstream(script) << R"(
const ts = require(process.argv[2]);
const path = require('path');
const cases = JSON.parse(require('fs').readFileSync(process.argv[3], 'utf8'));
for (const [from, spec] of cases) {
  const config = ts.findConfigFile(path.dirname(from), ts.sys.fileExists);
  const parsed = ts.getParsedCommandLineOfConfigFile(config, {}, { ...ts.sys, onUnRecoverableConfigFileDiagnostic() {} });
  const options = { ...parsed.options, moduleResolution: ts.ModuleResolutionKind.Node10 };
  const r = ts.resolveModuleName(spec, from, options, ts.sys).resolvedModule;
  console.log(r ? r.resolvedFileName : 'error');
}
)";
  std::string list = dir / "cases.json";
  {
    // The inner scope closes the stream, which flushes the list to disk before node reads it.
    std::ofstream out(list);
    out << "[";
    for (size_t i = 0; i < cases.size(); ++i) {
      // Importer paths get the project directory in front. Nothing is escaped, so case texts must
      // stay free of quotes and backslashes.
      out << (i ? "," : "") << "[\"" << (dir / ("proj/" + cases[i].from)) << "\",\""
          << cases[i].specifier << "\"]";
    }
    out << "]";
  }
  std::string command = "node " + script + " " + ts + " " + list + " 2>/dev/null";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  // With no pipe the empty result fails the caller's size check instead of passing unnoticed.
  if (!pipe) return lines;
  char buf[4096];
  // fgets keeps the newline, which is trimmed so that the text can be compared with a resolver
  // path. stderr is discarded, so a script that dies shows up as too few lines.
  while (fgets(buf, sizeof buf, pipe)) {
    std::string line(buf);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  pclose(pipe);
  return lines;
}

TEST(TsconfigTypescriptOracleTest, PathsAndBaseUrlAgreeWithTheCompiler) {
  std::string ts = std::string(VARLO_SOURCE_DIR) + "/test/corpus/node_modules/typescript";
  // The oracle needs both node and the installed package; if either is absent the test is skipped,
  // not failed.
  if (!std::filesystem::exists(ts) || std::system("node --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "node or the typescript corpus package is not installed";
  }
  testing::TempDir dir;
  dir.write("proj/tsconfig.json", R"({
    // the usual project mapping, with comments and trailing commas
    "compilerOptions": {
      "baseUrl": ".",
      "paths": {
        "@/*": ["./src/*"],
        "shared/*": ["../shared/*"],
        "app/*": ["src/app/*"],
        "app/core/*": ["src/core/*"],
        "multi/*": ["missing/*", "src/multi/*"],
        "exact": ["./src/exact-target.ts"],
        "deep/*": ["./src/./nested/../deep/*"],
      },
    },
  })");
  // Inherited mappings stay relative to the config that declares them: @/a from sub/x.ts means
  // proj/src/a.ts, not proj/sub/src/a.ts.
  dir.write("proj/sub/tsconfig.json", R"({"extends": "../tsconfig.json"})");
  // There is no baseUrl here, so targets are relative to this config's own directory: in/thing
  // becomes proj/rel/inner/thing.ts and up/a becomes proj/src/a.ts.
  dir.write("proj/rel/tsconfig.json",
            R"({"compilerOptions": {"paths": {"in/*": ["./inner/*"], "up/*": ["../src/*"]}}})");
  // Empty files are enough, because resolution looks at names and not contents.
  for (const char* f :
       {"proj/src/main.ts", "proj/src/a.ts", "proj/src/dir/index.ts", "proj/src/app/ui.ts",
        "proj/src/core/db.ts", "proj/src/multi/m.ts", "proj/src/exact-target.ts",
        "proj/src/deep/d.ts", "proj/lib/fromBase.ts", "proj/lib/pkgdir/index.ts", "shared/util.ts",
        "proj/sub/x.ts", "proj/rel/x.ts", "proj/rel/inner/thing.ts"}) {
    dir.write(f, "");
  }
  std::vector<Case> cases = {
      {"src/main.ts", "@/a"},
      {"src/main.ts", "@/dir"},
      {"src/main.ts", "shared/util"},
      {"src/main.ts", "app/ui"},
      {"src/main.ts", "app/core/db"},
      {"src/main.ts", "multi/m"},
      {"src/main.ts", "exact"},
      {"src/main.ts", "deep/d"},
      {"src/main.ts", "lib/fromBase"},
      {"src/main.ts", "lib/pkgdir"},
      {"src/main.ts", "@/missing"},
      {"sub/x.ts", "@/a"},
      {"sub/x.ts", "lib/fromBase"},
      {"rel/x.ts", "in/thing"},
      {"rel/x.ts", "up/a"},
  };
  std::vector<std::string> expected = typescript_answers(dir, ts, cases);
  ASSERT_EQ(expected.size(), cases.size()) << "typescript did not answer every case";
  // Only @/missing has no file behind it. Checking the count keeps a broken oracle, which would
  // answer "error" throughout, from being taken as agreement.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), "error"), 1);

  Resolver r = fixture::make_resolver(std::make_shared<NativeFileSystem>(), dir / "proj",
                                      fixture::Mode::Bundler);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].from + " imports " + cases[i].specifier);
    fixture::Answer a = fixture::resolve(r, cases[i].specifier, dir / ("proj/" + cases[i].from));
    // A failed resolution is mapped to the script's word "error", so both outcomes go through one
    // string comparison.
    EXPECT_EQ(a.ok() ? a.path() : "error", expected[i]);
  }
}

}  // namespace
}  // namespace varlo::resolver
