// Inputs whose size or depth an attacker picks: deep paths, long link chains, paths past the
// operating system's limit. Memory is checked through the cache's own byte counter.
#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <optional>
#include <string>

#include "driver_test_fixture.h"
#include "support/temp_dir.h"
#include "varlo/resolver/cache.h"
#include "varlo/resolver/native_file_system.h"
#include "varlo/resolver/resolver_error_js.h"

namespace varlo::resolver {
namespace {

using fixture::MemoryFileSystem;
using fixture::Mode;

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// Runs `f` on a thread with a small native stack, so that recursion on input depth shows as a
// crash here rather than only on much deeper input.
template <class F>
void on_small_stack(F f, size_t stack_bytes = 128 * 1024) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<F*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(PathRecords, AncestorsShareOneCopyOfTheBytes) {
  Cache cache(std::make_shared<MemoryFileSystem>());
  // 2,000 components, just under the path limit.
  const std::string deep = "/" + repeat("a/", 2000) + "x";
  ASSERT_LT(deep.size(), Cache::PATH_LIMIT);
  InternedPath p = cache.intern(deep);
  EXPECT_EQ(cache.size(), 2002u);  // "/", 2,000 directories, the leaf
  // One copy of the bytes plus the records; a copy per ancestor would be 4 MB.
  EXPECT_EQ(cache.bytes_held(), deep.size() + cache.size() * sizeof(PathRecord));
  // Every ancestor still reads as its own prefix.
  size_t depth = 0;
  for (const InternedPath* a = p.parent(); a; a = a->parent(), ++depth) {
    EXPECT_TRUE(deep.starts_with(a->path()));
    if (a->parent() && a->parent()->parent()) {
      EXPECT_EQ(a->path().size(), a->parent()->path().size() + 2);
    }
  }
  EXPECT_EQ(depth, 2001u);
  EXPECT_EQ(cache.intern(deep.substr(0, 1000)).path(), deep.substr(0, 1000));
  EXPECT_EQ(cache.size(), 2002u);
}

TEST(PathRecords, PathsPastTheLimitAreKeptAloneWithoutAncestors) {
  auto fs = std::make_shared<MemoryFileSystem>();
  Cache cache(fs);
  const std::string tail = repeat("a/", 3000) + "x";
  const std::string too_long = "/p/" + tail;
  InternedPath p = cache.intern(too_long);
  EXPECT_TRUE(p.is_too_long());
  EXPECT_EQ(p.path(), too_long);
  EXPECT_EQ(p.parent(), nullptr);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes_held(), 0u);
  // One record without ancestors, about its own length; the same bytes find it again.
  const size_t held = cache.too_long_bytes_held();
  EXPECT_GE(held, too_long.size());
  EXPECT_LT(held, too_long.size() + 2 * sizeof(PathRecord));
  EXPECT_EQ(cache.intern(too_long), p);
  EXPECT_EQ(cache.too_long_bytes_held(), held);
  EXPECT_EQ(p.kind(cache), EntryKind::NONE);
  EXPECT_EQ(fs->calls.load(), 0);
  // Lexical steps still work from its own bytes: climbing back under the limit gives a stored
  // record again.
  InternedPath up = p.resolve_relative(cache, repeat("../", 3000) + "y");
  EXPECT_EQ(up.path(), "/p/y");
  EXPECT_FALSE(up.is_too_long());
  auto canonical = p.canonicalize(cache);
  ASSERT_TRUE(canonical.has_value());
  EXPECT_EQ(canonical->path(), too_long);
}

// Through the whole resolver: a deep specifier from a deep importer costs memory linear in the
// input (it cost 200 MB for 10,000 components when every ancestor kept a full copy).
TEST(PathRecords, DeepRequestsHoldBytesLinearInTheirLength) {
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->file("/p/package.json", "{}");
  fs->file("/p/src/i.js");
  for (Mode mode : {Mode::Bundler, Mode::Node}) {
    Resolver r = fixture::make_resolver(fs, "/p", mode);
    const std::string parent = "/p/" + repeat("d/", 10000) + "i.js";
    const std::string relative = "./" + repeat("a/", 10000) + "x";
    struct Case {
      std::string specifier, from;
      ResolverError::Kind error;
    } cases[] = {
        {relative, "/p/src/i.js", ResolverError::Kind::FileNotFound},
        {relative, parent, ResolverError::Kind::FileNotFound},
        {"pkg/" + repeat("a/", 10000), "/p/src/i.js", ResolverError::Kind::ModuleNotFound},
        {"pkg", parent, ResolverError::Kind::ModuleNotFound},
        {"/" + repeat("a/", 10000) + "x", "/p/src/i.js", ResolverError::Kind::FileNotFound},
    };
    size_t input = 0;
    for (const Case& c : cases) {
      fixture::Answer a = fixture::resolve(r, c.specifier, c.from);
      ASSERT_FALSE(a.ok()) << c.specifier.substr(0, 10);
      EXPECT_EQ(a.error_kind(), c.error) << c.specifier.substr(0, 10);
      input += c.specifier.size() + c.from.size();
    }
    // A few short records per call; the 20 KB inputs are kept only as the few too-long
    // candidates each call names, each once, without ancestors: memory linear in the input.
    EXPECT_LT(r.cache->bytes_held(), 16 * 1024u) << "input bytes " << input;
    EXPECT_LT(r.cache->too_long_bytes_held(), 32 * input);
    const size_t too_long_held = r.cache->too_long_bytes_held();
    for (const Case& c : cases) fixture::resolve(r, c.specifier, c.from);
    EXPECT_EQ(r.cache->too_long_bytes_held(), too_long_held) << "asked again, nothing new";
    // Lexical ".." still brings a long specifier back to a real file.
    fixture::Answer back = fixture::resolve(r, repeat("./", 5000) + "../src/i.js", "/p/src/i.js");
    EXPECT_EQ(back.path(), "/p/src/i.js");
  }
}

TEST(Canonicalize, DeepPathsUseNoNativeStackPerComponent) {
  auto fs = std::make_shared<MemoryFileSystem>();
  const std::string deep = "/" + repeat("d/", 2000) + "f";
  fs->file(deep);
  fs->link("/l", "/" + repeat("d/", 999) + "d");
  Cache cache(fs);
  on_small_stack([&] {
    auto r = cache.intern(deep).canonicalize(cache);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->path() == deep);
    auto via = cache.intern("/l/" + repeat("d/", 1000) + "f").canonicalize(cache);
    ASSERT_TRUE(via.has_value());
    EXPECT_TRUE(via->path() == deep);
  });
}

// A chain of `n` links ending at a file: the operating system follows 40 and refuses 41 (ELOOP);
// canonicalisation on disk agrees with realpath, and an endless chain behind a file system that
// invents links stops the same way.
TEST(LinkChains, FortyHopsAreFollowedAndFortyOneAreCircular) {
  for (int n : {1, 39, 40, 41, 200}) {
    testing::TempDir dir;
    dir.write("f", "");
    for (int i = 0; i < n; ++i) {
      std::string link = std::to_string(i).insert(0, "l");
      std::string next = i + 1 == n ? std::string("f") : std::to_string(i + 1).insert(0, "l");
      dir.symlink(link, next);
    }
    Cache cache(std::make_shared<NativeFileSystem>());
    auto r = cache.intern(dir / "l0").canonicalize(cache);
    char* real = ::realpath((dir / "l0").c_str(), nullptr);
    if (n <= 40) {
      ASSERT_TRUE(r.has_value()) << n;
      ASSERT_NE(real, nullptr) << n;
      EXPECT_EQ(r->path(), std::string(real)) << n;
    } else {
      EXPECT_EQ(real, nullptr) << n;
      ASSERT_FALSE(r.has_value()) << n;
      EXPECT_EQ(r.error().get_if<ResolverError::IOError>()->error->message(), "Circular symlink");
    }
    ::free(real);
  }
}

// Every name under /chain is a link to the next number: an endless chain.
class EndlessLinks final : public FileSystem {
 public:
  Result<std::string, SharedIoError> read_text(std::string_view) const override {
    return unexpected(IoError::from_os(2));
  }
  EntryKind entry_kind(std::string_view path) const override {
    ++kinds;
    return path.starts_with("/chain/") ? EntryKind::SYMLINK : EntryKind::DIRECTORY;
  }
  Result<std::string, SharedIoError> link_target(std::string_view path) const override {
    ++links;
    return std::to_string(std::stoll(std::string(path.substr(7))) + 1);
  }
  mutable std::atomic<int> kinds{0}, links{0};
};

TEST(LinkChains, EndlessChainStopsAfterFortyHops) {
  auto fs = std::make_shared<EndlessLinks>();
  Cache cache(fs);
  auto r = cache.intern("/chain/0/x.js").canonicalize(cache);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().get_if<ResolverError::IOError>()->error->message(), "Circular symlink");
  EXPECT_EQ(fs->links.load(), 41);
  // The failure is memoised along the chain.
  EXPECT_FALSE(cache.intern("/chain/0").canonicalize(cache).has_value());
  EXPECT_EQ(fs->links.load(), 41);
}

// Every level of `extends` loads inside the one above it: a long chain (a callback file system
// can invent one without end) stops with an error at a bounded depth.
TEST(ExtendsChains, LongChainsStopWithAnError) {
  for (int length : {60, 2000}) {
    auto fs = std::make_shared<MemoryFileSystem>();
    fs->file("/p/package.json", "{}");
    fs->file("/p/src/x.ts");
    fs->file("/p/lib/m.ts");
    fs->file("/p/tsconfig.json", R"({"extends": "./c/0.json"})");
    for (int i = 0; i < length; ++i) {
      std::string next = "./" + std::to_string(i + 1) + ".json";
      fs->file("/p/c/" + std::to_string(i) + ".json",
               i + 1 == length ? R"({"compilerOptions": {"baseUrl": "../lib"}})"
                               : R"({"extends": ")" + next + R"("})");
    }
    Resolver r = fixture::make_resolver(fs, "/p", Mode::Bundler);
    r.flags |= Flags::TSCONFIG;
    // The 64 levels allowed take some 200 KB; an unbounded chain would overflow any stack.
    std::optional<fixture::Answer> answer;
    on_small_stack([&] { answer.emplace(fixture::resolve(r, "m", "/p/src/x.ts")); }, 512 * 1024);
    ASSERT_TRUE(answer.has_value());
    const fixture::Answer& a = *answer;
    if (length == 60) {
      EXPECT_EQ(a.path(), "/p/lib/m.ts");
    } else {
      ASSERT_FALSE(a.ok());
      const ResolverError* e = &a.result.error();
      while (const auto* up = e->get_if<ResolverError::TsConfigExtendsNotFound>()) e = &*up->error;
      const auto* io = e->get_if<ResolverError::IOError>();
      ASSERT_NE(io, nullptr) << resolver_error_kind_name(e->kind());
      EXPECT_EQ(io->error->message(), "tsconfig.json extends chain is more than 64 files long");
    }
  }
}

// "main" naming a directory whose package.json names another, 5,000 times: followed for a
// bounded number of directories, then the directory's index file answers, as for "main": ".".
TEST(EntryChains, LongMainChainsStopAtABound) {
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->file("/p/package.json", "{}");
  fs->file("/p/src/i.js");
  std::string dir = "/p/node_modules/pkg";
  for (int i = 0; i < 5000; ++i) {
    std::string next = std::to_string(i).insert(0, "d");
    fs->file(dir + "/package.json", R"({"main": "./)" + next + R"("})");
    fs->file(dir + "/index.js");
    dir += "/" + next;
    if (dir.size() > 3000) dir = "/p/node_modules/pkg/x" + std::to_string(i);
  }
  for (Mode mode : {Mode::Bundler, Mode::Node}) {
    Resolver r = fixture::make_resolver(fs, "/p", mode);
    std::optional<fixture::Answer> answer;
    on_small_stack([&] { answer.emplace(fixture::resolve(r, "pkg", "/p/src/i.js")); }, 512 * 1024);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok() || answer->error_kind() == ResolverError::Kind::ModuleEntryNotFound);
    if (answer->ok()) {
      EXPECT_TRUE(answer->path().ends_with("/index.js")) << answer->path();
    }
  }
}

}  // namespace
}  // namespace varlo::resolver
