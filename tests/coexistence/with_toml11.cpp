// toml11 included before toml_tree.hpp in one translation unit.
#include <toml.hpp>
#include <toml_tree.hpp>

#include "agree_with_toml11.h"

TEST(Coexistence, WithToml11) {
  expect_same_reading_as_toml11();
}
