// records.h - the records of a document tree. Plain data, allocated
// through the hooks; a new record of any type starts all zero.
#ifndef TOML_RECORDS_H
#define TOML_RECORDS_H

#include "toml.h"

#include <cstdint>

namespace toml::internal {
struct key_index; // duplicate-key index of big tables (key_index.cpp)

// toml_table::storage: how a table record is held.
enum storage : uint8_t {
  per_block = 0,  // a block of its own; toml_free walks and releases the tree
  chunk_root = 1, // the root of a chunked tree; toml_free releases the chunks
  in_chunk = 2,   // any other table of a chunked tree; toml_free ignores it
};
} // namespace toml::internal

struct toml_keyval {
  char* key;    // normalised key
  char* val;    // raw value text
  int32_t line; // line of the key, from 1
};

// One element of an array: a raw text, an array or a table, behind one
// pointer whose sort says which (16 bytes, as arrays hold many of them).
struct toml_arritem {
  int32_t line;    // line of the element's first token, from 1
  uint8_t valtype; // type letter of a scalar element, 0 for an array or table
  uint8_t sort;    // 'v', 'a' or 't' once the element is set, else 0
  void* node;      // the raw text, array or table; may be null after a failed copy

  // The element as each sort; null when it is of another sort.
  char* val() const { return sort == 'v' ? static_cast<char*>(node) : nullptr; }
  toml_array* arr() const {
    return sort == 'a' ? static_cast<toml_array*>(node) : nullptr;
  }
  toml_table* tab() const {
    return sort == 't' ? static_cast<toml_table*>(node) : nullptr;
  }
  void set_val(char* p) {
    sort = 'v';
    node = p;
  }
  void set_arr(toml_array* p) {
    sort = 'a';
    node = p;
  }
  void set_tab(toml_table* p) {
    sort = 't';
    node = p;
  }
};
static_assert(sizeof(toml_arritem) == 16);

struct toml_array {
  char* key;     // normalised key, or null for an element of another array
  int32_t kind;  // 0, 'v', 'a', 't', 'm'
  int32_t type;  // common element type letter of an array of values
  int32_t nelem; // number of elements
  int32_t line;  // line of its key, or of its '[' for an element; from 1
  toml_arritem* item;
};

struct toml_table {
  char* key; // normalised key; null for the root and inline-array elements
  toml_keyval** kval;
  toml_array** arr;
  toml_table** tab;
  // The table's key index once it holds the index threshold's count of
  // entries, else null; a table of a per-block tree owns it.
  toml::internal::key_index* index;
  int32_t nkval;
  int32_t narr;
  int32_t ntab;
  int32_t line;     // line of the key, header or '{' that first named it; 0 for the root
  uint8_t implicit; // created only as an intermediate header segment
  uint8_t readonly; // closed inline table: no more key/value pairs
  uint8_t storage;  // how the record is held: a toml::internal::storage value
  uint8_t dotted;   // created by a dotted key; strict mode lets only such
                    // tables take further dotted keys
};

#endif // TOML_RECORDS_H
