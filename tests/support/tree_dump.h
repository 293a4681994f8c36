// A compact, readable dump of a document tree, for comparing whole trees in
// tests.
//
// Notation:
//   table    {entry, entry, ...}   its pairs, then its arrays, then its
//                                  subtables, each in list order
//            ~{...}                an implicit table
//            !{...}                a read-only table (~!{...} when both)
//   pair     key=raw               the raw value text as stored
//   array    [KT: elem, elem]      K the kind, T the element type letter;
//                                  '-' stands for 0
//   element  L:raw                 a scalar with its type letter L
//            [..] / {..}           a nested array / table; a keyed one
//                                  shows its key first: __anon__={..}
//   key      as written when it is non-empty and made of letters, digits,
//            '_' and '-'; otherwise in double quotes
//   <null>   a key or text that is null
// In keys and raw texts a backslash shows as \\, a line feed as \n, a tab as
// \t, a carriage return as \r, and every other byte below 0x20 or from 0x7F
// up as \xHH.
#ifndef TOML_TEST_TREE_DUMP_H
#define TOML_TEST_TREE_DUMP_H

#include "internal.h"

#include <string>
#include <vector>

namespace test_support {

std::string dump_tree(const toml_table* tab);
std::string dump_tree(const toml_array* arr);

// Parse text with toml_parse: the dump of the tree (released again), or
// the error message when the parse fails. A dump always starts with '{'.
std::string parse_to_dump(const std::string& text);

// A document and what parse_to_dump must give for it: a dump or a message.
struct doc_case {
  std::string text;
  std::string expected;
};

// Check each case, naming its text on failure.
void expect_cases(const std::vector<doc_case>& cases);

} // namespace test_support

#endif
