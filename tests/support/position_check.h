// Checks the position of every node of a parsed tree against the text it
// was parsed from, by the rules of toml.h, worked out here from the text
// alone: the line and column of each offset, the key and value texts each
// kind of node has, and the walk in document order. Shared by the tests and
// the parse fuzzer, so it uses neither GoogleTest nor the internal headers.
#ifndef TOML_TEST_POSITION_CHECK_H
#define TOML_TEST_POSITION_CHECK_H

#include "toml.h"

#include <cstddef>
#include <string>

namespace test_support {

// The first disagreement found between the tree under root and text (size
// bytes, as given to the parser), as a line of text; empty when there is
// none.
std::string check_positions(const toml_table* root, const char* text, size_t size);

// The line and column of offset in text by the rules of toml.h: line feeds
// counted from 1, characters from 1, a byte order mark at the start not one.
struct line_column {
  int line;
  int column;
};
line_column line_column_of(const char* text, size_t size, size_t offset);

} // namespace test_support

#endif // TOML_TEST_POSITION_CHECK_H
