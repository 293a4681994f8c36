// The process's random seed of the key index: read once, from the system's
// random source, apart from the bytes that the C runtime keeps for itself.
#include "internal.h"
#include "seed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if defined(__linux__)
#include <sys/auxv.h>
#endif

using namespace toml::internal;

namespace {

// Parse and release a document whose table is big enough for a key index,
// which is what reads the seed.
void parse_indexed_document() {
  std::string doc;
  for (int i = 0; i < 100; i++)
    doc += "k" + std::to_string(i) + " = 1\n";
  char err[200];
  toml_table* root = toml_parse(doc.c_str(), err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  EXPECT_NE(root->index(), nullptr);
  toml_free(root);
}

} // namespace

TEST(ProcessSeed, IsReadOnceForAllParses) {
  parse_indexed_document();
  const process_seed& first = the_process_seed();
  process_seed copy = first;
  parse_indexed_document();
  const process_seed& second = the_process_seed();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.k0, copy.k0);
  EXPECT_EQ(second.k1, copy.k1);
  EXPECT_FALSE(copy.k0 == 0 && copy.k1 == 0);
}

#if defined(__linux__)
// The kernel's AT_RANDOM bytes also seed the stack protector and the pointer
// guard; the index must not hand a function of them to every parse.
TEST(ProcessSeed, ComesFromGetrandomNotFromAtRandom) {
  const process_seed& seed = the_process_seed();
  EXPECT_TRUE(seed.from_system);
  const auto* at_random = reinterpret_cast<const unsigned char*>(getauxval(AT_RANDOM));
  ASSERT_NE(at_random, nullptr);
  unsigned char ours[16];
  std::memcpy(ours, &seed.k0, 8);
  std::memcpy(ours + 8, &seed.k1, 8);
  EXPECT_NE(std::memcmp(ours, at_random, 8), 0);
  EXPECT_NE(std::memcmp(ours + 8, at_random + 8, 8), 0);
}
#endif
