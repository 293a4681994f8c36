// toml_tree.hpp included before toml++ in one translation unit.
#include <toml_tree.hpp>

// toml++ takes a TOML_API defined before it for its own export macro.
#ifdef TOML_API
#error "toml.h defines TOML_API, the export macro of toml++"
#endif

#include <toml++/toml.h>

#include "agree_with_tomlplusplus.h"

TEST(Coexistence, WithTomlplusplusOursFirst) {
  expect_same_reading_as_tomlplusplus();
}
