// toml_tree.hpp included before toml11 in one translation unit.
#include <toml_tree.hpp>
#include <toml.hpp>

#include "agree_with_toml11.h"

TEST(Coexistence, WithToml11OursFirst) {
  expect_same_reading_as_toml11();
}
