// Interning: equal texts give one atom, different texts different atoms, whatever their length
// and however much of their start they share (the table compares the first bytes in the slot).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "varlo/js/atom.h"

namespace varlo::js {
namespace {

TEST(AtomTable, EqualTextsShareAnAtomAndNearMissesDoNot) {
  Arena arena;
  AtomTable table(arena);
  // Every length from 1 to 24, and for each a text differing from it in its first, middle or
  // last byte, or only by a trailing NUL (the zero padding of short heads must not hide it).
  std::vector<std::string> texts;
  for (std::size_t len = 1; len <= 24; ++len) {
    std::string base;
    for (std::size_t i = 0; i < len; ++i) base += static_cast<char>('a' + (i * 7) % 26);
    texts.push_back(base);
    for (std::size_t at : {std::size_t{0}, len / 2, len - 1}) {
      std::string t = base;
      t[at] = 'Z';
      texts.push_back(t);
    }
    texts.push_back(base + std::string(1, '\0'));
    texts.push_back(std::string(1, '\0') + base.substr(1));
  }
  std::vector<Atom> first;
  for (const std::string& t : texts) first.push_back(table.intern(t));
  // Many more names force the table to grow; the earlier atoms stay what they were.
  for (int i = 0; i < 5000; ++i) table.intern("name" + std::to_string(i));

  for (std::size_t i = 0; i < texts.size(); ++i) {
    Atom again = table.intern(std::string(texts[i]));  // a copy: equality is by text
    EXPECT_EQ(again, first[i]) << i;
    EXPECT_EQ(first[i].view(), texts[i]);
    Atom found;
    ASSERT_TRUE(table.find(texts[i], &found));
    EXPECT_EQ(found, first[i]);
    for (std::size_t j = 0; j < i; ++j) {
      if (texts[j] != texts[i]) {
        EXPECT_FALSE(first[j] == first[i]) << i << " " << j;
      }
    }
  }
  Atom missing;
  EXPECT_FALSE(table.find("never-interned-name", &missing));
  EXPECT_EQ(table.size(), std::set<std::string>(texts.begin(), texts.end()).size() + 5000);
}

}  // namespace
}  // namespace varlo::js
