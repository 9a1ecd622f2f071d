// Runs small Node.js scripts as independent oracles (source-map-js, acorn, @babel/parser,
// typescript), with the packages of the test corpus.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace varlo::js::testing {

inline std::string corpus_modules() {
  return std::string(VARLO_SOURCE_DIR) + "/test/corpus/node_modules";
}

// Whether the corpus package `name` is installed; tests fail loudly (not skip) when it is not.
inline bool has_corpus_package(const std::string& name) {
  return std::filesystem::exists(corpus_modules() + "/" + name + "/package.json");
}

struct NodeRun {
  int status = -1;
  std::string out;
};

inline std::string temp_file(const std::string& suffix, const std::string& content) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "varlo-XXXXXX").string() + suffix;
  std::string buf = tmpl;
  int fd = mkstemps(buf.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return {};
  close(fd);
  std::ofstream(buf, std::ios::binary) << content;
  return buf;
}

// Runs `script` (CommonJS) with `input` as the file named by process.argv[2]; module lookup
// starts at the corpus's node_modules.
inline NodeRun run_node(const std::string& script, const std::string& input) {
  NodeRun run;
  const std::string script_path = temp_file(".cjs", script);
  const std::string input_path = temp_file(".txt", input);
  const std::string cmd =
      "NODE_PATH='" + corpus_modules() + "' node '" + script_path + "' '" + input_path + "' 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe != nullptr) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
    const int rc = pclose(pipe);
    run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::filesystem::remove(script_path);
  std::filesystem::remove(input_path);
  return run;
}

}  // namespace varlo::js::testing
