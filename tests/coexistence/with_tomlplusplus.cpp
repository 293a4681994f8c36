// toml++ included before toml_tree.hpp in one translation unit.
#include <toml++/toml.h>
#include <toml_tree.hpp>

#include "agree_with_tomlplusplus.h"

TEST(Coexistence, WithTomlplusplus) {
  expect_same_reading_as_tomlplusplus();
}
