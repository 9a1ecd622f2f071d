#include "varlo/support/hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace varlo::support {
namespace {

// Every file and directory path under the installed test corpus: real package layouts, many
// paths sharing long prefixes and differing in a few bytes.
const std::vector<std::string>& corpus_paths() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    const std::filesystem::path root =
        std::filesystem::path(VARLO_SOURCE_DIR) / "test/corpus/node_modules";
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      out.push_back(it->path().string());
    }
    return out;
  }();
  return paths;
}

std::vector<uint64_t> corpus_hashes() {
  std::vector<uint64_t> out;
  for (const std::string& p : corpus_paths()) out.push_back(hash_bytes(p));
  return out;
}

// Chi-square statistic of `counts` against a uniform spread.
double chi_square(const std::vector<size_t>& counts, size_t total) {
  const double expected = static_cast<double>(total) / static_cast<double>(counts.size());
  double chi = 0;
  for (size_t c : counts)
    chi += (static_cast<double>(c) - expected) * (static_cast<double>(c) - expected) / expected;
  return chi;
}

// Upper bound for a chi-square statistic with `buckets - 1` degrees of freedom: six standard
// deviations above the mean, which a uniform spread exceeds with negligible probability.
double chi_square_bound(size_t buckets) {
  const double df = static_cast<double>(buckets - 1);
  return df + 6 * std::sqrt(2 * df);
}

class HashOnCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(corpus_paths().size(), 10000u)
        << "test/corpus/node_modules is missing: run scripts/setup.sh";
  }
};

TEST_F(HashOnCorpusTest, NoTwoPathsCollide) {
  std::vector<uint64_t> h = corpus_hashes();
  std::sort(h.begin(), h.end());
  EXPECT_EQ(std::adjacent_find(h.begin(), h.end()), h.end());
}

// The path cache picks a shard with the top bits and a slot with the bottom bits.
TEST_F(HashOnCorpusTest, ShardsFromTheHighBitsAreBalanced) {
  const std::vector<uint64_t> h = corpus_hashes();
  for (int bits : {4, 6, 8}) {
    std::vector<size_t> counts(size_t{1} << bits);
    for (uint64_t v : h) ++counts[v >> (64 - bits)];
    EXPECT_LT(chi_square(counts, h.size()), chi_square_bound(counts.size())) << bits << " bits";
  }
}

TEST_F(HashOnCorpusTest, SlotsFromTheLowBitsAreBalanced) {
  const std::vector<uint64_t> h = corpus_hashes();
  for (int bits : {6, 10, 14}) {
    std::vector<size_t> counts(size_t{1} << bits);
    for (uint64_t v : h) ++counts[v & (counts.size() - 1)];
    EXPECT_LT(chi_square(counts, h.size()), chi_square_bound(counts.size())) << bits << " bits";
  }
}

// Linear probing, as the cache does it, at the cache's highest load (3/4): the mean number of
// slots a lookup of a present key visits stays near the value for random keys, about 2.5.
TEST_F(HashOnCorpusTest, LinearProbesStayShortInEveryShard) {
  constexpr int SHARD_BITS = 6;
  std::vector<std::vector<uint64_t>> shards(size_t{1} << SHARD_BITS);
  for (uint64_t v : corpus_hashes()) shards[v >> (64 - SHARD_BITS)].push_back(v);
  size_t probes = 0;
  size_t keys = 0;
  for (const auto& shard : shards) {
    size_t size = 64;
    while ((shard.size() + 1) * 4 > size * 3) size *= 2;
    std::vector<bool> used(size);
    for (uint64_t v : shard) {
      size_t i = v & (size - 1);
      size_t visited = 1;
      while (used[i]) {
        i = (i + 1) & (size - 1);
        ++visited;
      }
      used[i] = true;
      probes += visited;
    }
    keys += shard.size();
  }
  EXPECT_LT(static_cast<double>(probes) / static_cast<double>(keys), 3.0);
}

TEST_F(HashOnCorpusTest, EveryOutputBitIsSetHalfTheTime) {
  const std::vector<uint64_t> h = corpus_hashes();
  const double n = static_cast<double>(h.size());
  for (int bit = 0; bit < 64; ++bit) {
    size_t ones = 0;
    for (uint64_t v : h) ones += (v >> bit) & 1;
    EXPECT_NEAR(static_cast<double>(ones), n / 2, 6 * std::sqrt(n) / 2) << "bit " << bit;
  }
}

// Keys of every length from exactly sized allocations (the sanitizer runs catch a read past
// the end), each byte flipped in turn: every flip changes the hash, by about half its bits.
TEST(HashTest, EveryByteOfEveryLengthCounts) {
  std::set<uint64_t> seen{hash_bytes({})};
  double flipped_bits = 0;
  size_t flips = 0;
  for (size_t n = 1; n <= 80; ++n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
    std::vector<char> key(text.begin(), text.end());
    const uint64_t base = hash_bytes(std::string_view(key.data(), n));
    EXPECT_TRUE(seen.insert(base).second) << "length " << n;
    for (size_t i = 0; i < n; ++i) {
      for (int bit : {0, 5, 7}) {
        key[i] ^= static_cast<char>(1 << bit);
        const uint64_t changed = hash_bytes(std::string_view(key.data(), n));
        key[i] ^= static_cast<char>(1 << bit);
        ASSERT_NE(changed, base) << "length " << n << " byte " << i << " bit " << bit;
        flipped_bits += std::popcount(changed ^ base);
        ++flips;
      }
    }
  }
  EXPECT_NEAR(flipped_bits / static_cast<double>(flips), 32.0, 1.0);
}

TEST(HashTest, LengthTakesPart) {
  const std::string_view zeros("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
  std::set<uint64_t> seen;
  for (size_t n = 0; n <= zeros.size(); ++n)
    EXPECT_TRUE(seen.insert(hash_bytes(zeros.substr(0, n))).second) << n;
}

// A path hashed component by component: each piece extends its parent's hash, the order of
// pieces matters, and the chain is not the hash of the joined text.
TEST(HashTest, CombineChainsPieces) {
  const uint64_t root = hash_bytes("/");
  const uint64_t ab = combine(combine(root, "a"), "b");
  EXPECT_EQ(ab, combine(combine(hash_bytes("/"), "a"), "b"));
  EXPECT_NE(ab, combine(combine(root, "b"), "a"));
  EXPECT_NE(ab, combine(root, "ab"));
  EXPECT_NE(combine(root, "a"), hash_bytes("a"));
  EXPECT_NE(combine(root, "a"), hash_bytes("/a"));
  EXPECT_NE(combine(root, ""), root);

  // Chains over the corpus paths' components stay collision-free and balanced in the top bits.
  std::unordered_set<uint64_t> chains;
  std::vector<size_t> shards(64);
  size_t total = 0;
  for (const std::string& p : corpus_paths()) {
    uint64_t h = root;
    for (const auto& part : std::filesystem::path(p).relative_path()) h = combine(h, part.string());
    EXPECT_TRUE(chains.insert(h).second) << p;
    ++shards[h >> 58];
    ++total;
  }
  EXPECT_LT(chi_square(shards, total), chi_square_bound(shards.size()));
}

}  // namespace
}  // namespace varlo::support
