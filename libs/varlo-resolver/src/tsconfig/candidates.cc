/*
 * Turns a package or builtin specifier into an ordered list of paths under one tsconfig, without
 * checking here that they exist. Targets of the one matching `paths` key come first, in written
 * order, and the entry derived from `base_url` follows. An exact key beats a wildcard key.
 * Relative targets are resolved against `paths_base`, which can differ from `base_url` when
 * `paths` came from an extended file.
 */
#include <string>
#include <string_view>

#include "varlo/resolver/tsconfig.h"

namespace varlo::resolver {
namespace {

// `relative` taken lexically against the directory `dir`: "." and empty components are
// skipped, ".." removes a component (never above the root), a trailing "/" is kept. Uses a
// per-thread buffer so that a known path is interned without allocating.
InternedPath normalize_in(Cache& cache, std::string_view dir, std::string_view relative) {
  // `relative` must not point into this buffer, which is overwritten first; tsconfig_candidates
  // therefore substitutes into a separate one.
  thread_local std::string buf;
  buf.assign(dir);
  while (buf.size() > 1 && buf.back() == '/') buf.pop_back();
  size_t i = 0;
  // With `dir` "/p/src" and `relative` "../lib//x/", ".." cuts the buffer to "/p", "lib" and "x"
  // are appended, the empty part is skipped, and the step after the loop restores the slash:
  // "/p/lib/x/".
  while (i < relative.size()) {
    size_t end = relative.find('/', i);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view part = relative.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (buf.empty() || buf == "/") continue;
      size_t slash = buf.rfind('/');
      if (slash == std::string::npos) {
        buf.clear();
      } else {
        // For "/p" the slash is at 0, so one character is kept and the result is "/", not an empty
        // path.
        buf.resize(slash == 0 ? 1 : slash);
      }
      continue;
    }
    if (!buf.empty() && buf.back() != '/') buf.push_back('/');
    buf.append(part);
  }
  if (!relative.empty() && relative.back() == '/' && (buf.empty() || buf.back() != '/')) {
    buf.push_back('/');
  }
  return cache.intern(buf);
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::vector<InternedPath> tsconfig_candidates(const TsConfig& tsconfig, const Specifier& specifier,
                                              Cache& cache) {
  std::vector<InternedPath> out;
  const auto* package = specifier.get_if<Specifier::Package>();
  if (!package && specifier.kind() != Specifier::Kind::Builtin) return out;

  // Declaration files are types only: never a module to load.
  auto add = [&](std::string_view target) {
    // Runs on the substituted text, so a target "*" that becomes "x.d.ts" is dropped too.
    if (ends_with(target, ".d.ts")) return;
    if (!target.empty() && target.front() == '/') {
      out.push_back(cache.intern(target));
    } else {
      out.push_back(normalize_in(cache, tsconfig.paths_base.path(), target));
    }
  };

  bool matched_key = false;
  if (tsconfig.paths) {
    const TsConfigPathsEntry* best = nullptr;
    for (const TsConfigPathsEntry& e : *tsconfig.paths) {
      if (e.key == specifier) {
        best = &e;
        break;
      }
    }
    if (best) {
      matched_key = true;
      for (const std::string& t : best->targets) add(t);
    } else {
      CowStr text_form = to_text(specifier);
      std::string_view text = text_form;
      size_t best_prefix = 0;
      size_t best_suffix = 0;
      for (const TsConfigPathsEntry& e : *tsconfig.paths) {
        CowStr key_form = to_text(e.key);
        std::string_view key = key_form;
        size_t star = key.find('*');
        if (star == std::string_view::npos) continue;
        std::string_view prefix = key.substr(0, star);
        std::string_view suffix = key.substr(star + 1);
        // The length test stops prefix and suffix from sharing characters: key "ab*ba" does not
        // match "aba" (3 < 4). Without it the subtraction for `middle` could wrap around.
        if (text.size() < prefix.size() + suffix.size() || !text.starts_with(prefix) ||
            !ends_with(text, suffix)) {
          continue;
        }
        // `!best` lets a lone "*" with its empty prefix match; the strict > leaves a tie with the
        // earlier entry.
        if (!best || prefix.size() > best_prefix) {
          best = &e;
          best_prefix = prefix.size();
          best_suffix = suffix.size();
        }
      }
      if (best) {
        matched_key = true;
        std::string_view middle = text.substr(best_prefix, text.size() - best_prefix - best_suffix);
        thread_local std::string substituted;
        for (const std::string& t : best->targets) {
          substituted.clear();
          for (char c : t) {
            if (c == '*') {
              substituted.append(middle);
            } else {
              substituted.push_back(c);
            }
          }
          add(substituted);
        }
      }
    }
  }

  if (tsconfig.base_url) {
    if (package) {
      // A bare name must stay a plain path (no trailing "/"), so that it is tried as a file too.
      std::string_view subpath = package->subpath;
      out.push_back(subpath.empty() ? tsconfig.base_url->join(cache, package->name)
                                    : tsconfig.base_url->join_two(cache, package->name, subpath));
    } else if (matched_key) {
      out.push_back(*tsconfig.base_url);
    }
  }
  return out;
}

}  // namespace varlo::resolver
