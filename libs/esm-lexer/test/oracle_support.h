// Shared pieces of the oracle comparisons: run a Node script over a folder of JavaScript files
// and read back the references it printed.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace varlo::esm_lexer::oracle {

namespace fs = std::filesystem;

// One reference: a kind letter and up to four numbers, as printed by the scripts.
struct Ref {
  char kind = 0;
  // Numbers a line does not give stay 0, so `S 15 21` equals a reference built with only two
  // numbers.
  std::size_t a = 0, b = 0, c = 0, d = 0;
  // Orders by kind, then by the numbers in turn; sorting and set_difference rely on it.
  auto operator<=>(const Ref&) const = default;
};

inline std::string to_string(const Ref& r) {
  return std::string(1, r.kind) + " " + std::to_string(r.a) + " " + std::to_string(r.b) + " " +
         std::to_string(r.c) + " " + std::to_string(r.d);
}

// What the script printed for one file. The path is relative to the scanned folder, and
// error_offset has meaning only when failed is set.
struct OracleFile {
  std::string path;
  bool not_utf8 = false;
  bool failed = false;
  std::size_t error_offset = 0;
  std::vector<Ref> refs;
};

inline fs::path corpus_dir() {
  return fs::path(VARLO_SOURCE_DIR) / "test" / "corpus" / "node_modules";
}
inline fs::path fixtures_dir() {
  return fs::path(VARLO_TEST_DIR) / "test" / "fixtures";
}

inline std::optional<std::string> read_file(const fs::path& path) {
  // Binary mode keeps line endings untouched, since every offset counts bytes. An empty file gives
  // an empty string, not nullopt.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `node test/<script> <folder> [<module folder>]` and parses its output.
inline std::vector<OracleFile> run_oracle(const std::string& script, const fs::path& folder) {
  const std::string command = "node '" + std::string(VARLO_TEST_DIR) + "/test/" + script + "' '" +
                              folder.string() + "' '" + corpus_dir().string() + "'";
  // The pointer closes the pipe on return, and the exit status is not kept. A script that fails
  // shows up only as too few files, so callers check a minimum count.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (pipe) {
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  }
  std::vector<OracleFile> files;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == 'F') {
      // Drops the letter and the space. The min keeps substr from throwing on a lone `F`.
      files.push_back({line.substr(std::min<std::size_t>(2, line.size())), false, false, 0, {}});
      continue;
    }
    // Other lines belong to the latest `F` line, so anything before the first one is ignored.
    if (files.empty()) continue;
    std::istringstream fields(line.substr(1));
    switch (line[0]) {
      case 'X':
        files.back().not_utf8 = true;
        break;
      case 'E':
        files.back().failed = true;
        fields >> files.back().error_offset;
        break;
      default: {
        Ref r;
        r.kind = line[0];
        // Extraction stops at the end of the line and leaves the remaining numbers at 0.
        fields >> r.a >> r.b >> r.c >> r.d;
        files.back().refs.push_back(r);
        break;
      }
    }
  }
  return files;
}

// Compares a prefix only: `import` also matches at the start of `imports`. The bound check keeps
// substr from throwing.
inline bool keyword_at(std::string_view source, std::size_t at, std::string_view word) {
  return at <= source.size() && source.substr(at, word.size()) == word;
}

// Describes what only one side found.
inline std::string describe_difference(std::vector<Ref> ours, std::vector<Ref> theirs,
                                       std::string_view source) {
  // set_difference needs sorted input; the parameters are copies, so the callers' order is kept.
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  std::vector<Ref> only_ours;
  std::vector<Ref> only_theirs;
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(),
                      std::back_inserter(only_ours));
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(),
                      std::back_inserter(only_theirs));
  std::string what;
  // Duplicates count, so nothing left on either side means the lists differ at most in order.
  if (only_ours.empty() && only_theirs.empty()) what = " same references in another order";
  auto excerpt = [&](const Ref& r) {
    // An offset beyond the source is clamped to its end and gives an empty excerpt.
    const std::size_t from = std::min(r.a, source.size());
    return std::string(source.substr(from, 40));
  };
  for (const Ref& r : only_ours) what += " ours[" + to_string(r) + " `" + excerpt(r) + "`]";
  for (const Ref& r : only_theirs) what += " theirs[" + to_string(r) + " `" + excerpt(r) + "`]";
  return what;
}

}  // namespace varlo::esm_lexer::oracle
