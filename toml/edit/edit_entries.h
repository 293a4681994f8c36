// edit_entries.h - edits of whole entries and of array elements: an entry
// removed whatever it is (a line, an inline entry, a table with all its
// sections, an array of tables), and the elements of an array removed,
// inserted or replaced with the array's layout kept.
#ifndef TOML_EDIT_ENTRIES_H
#define TOML_EDIT_ENTRIES_H

#include "editor.h"

#include <string_view>

namespace toml::internal {

// Remove the entry key of the editor's table, whatever it is: its lines
// (with the comment lines right above each), its inline entry, or all the
// sections of a table or array of tables and of the tables under it;
// false after a message ("no key 'K'").
bool remove_entry(editor& ed, const char* key);

// Remove element index of arr, an array of the editor's table or one
// nested in such an array: an element written inline with one comma next
// to it, a [[header]] element with its sections; false after a message
// ("no element N", "not an array of this table").
bool remove_element(editor& ed, const toml_array* arr, int index);

// Insert value, a checked value text, as element index (0..n, n appends)
// of arr, an inline array of the editor's table or one nested in such an
// array, written as its neighbours are; false after a message ("no element
// N", "not an array of values", "not an array of this table", or a
// nesting too deep).
bool insert_element(editor& ed, const toml_array* arr, int index, std::string_view value);

// Replace the value text of element index of arr (as insert_element
// takes it) by value, a checked value text; false after a message.
bool set_element(editor& ed, const toml_array* arr, int index, std::string_view value);

} // namespace toml::internal

#endif // TOML_EDIT_ENTRIES_H
