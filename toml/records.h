// records.h - the records of a document tree. Plain data, allocated
// through the hooks; a new record of any type starts all zero.
//
// Every record also keeps where it was written (position.h): its byte
// offset, in 31 bits since documents are under 2 GiB, and, packed where
// padding allowed it, its column and the spans of its key and value text.
// What does not fit a record's fields rides after the NUL of its raw text
// (pairs and scalar elements) or in a tail after the record (tables not in
// column 1 or with a value text, and arrays and tables whose spans do not
// fit their compact key span).
#ifndef TOML_RECORDS_H
#define TOML_RECORDS_H

#include "toml.h"

#include <cstdint>

namespace toml::internal {
struct key_index; // duplicate-key index of big tables (key_index.cpp)

// toml_table::storage: how a table record is held.
enum storage : uint8_t {
  per_block = 0,      // a block of its own; toml_free walks and releases the tree
  chunk_root = 1,     // the root of a chunked tree; toml_free releases the chunks
  in_chunk = 2,       // any other table of a chunked tree; toml_free ignores it
  per_block_text = 3, // the root of a per-block tree, its kept_text (text.h)
                      // after the record; toml_free releases the text last
};
} // namespace toml::internal

struct toml_keyval {
  char* key;    // normalised key
  char* val;    // raw value text
  int32_t line; // line of the key, from 1
  // Byte offset of the key's first byte (bits 0-30), and in bit 31 whether
  // val carries a position tail after its NUL; without one the pair is
  // plain: column 1, a key written as stored, " = " before the value. Set
  // in one store, as the parser writes it right after the record.
  uint32_t where;

  static constexpr uint32_t tail_bit = 0x80000000u;
  int32_t offset() const { return static_cast<int32_t>(where & ~tail_bit); }
  bool has_tail() const { return (where & tail_bit) != 0; }
};
static_assert(sizeof(toml_keyval) == 24);

// One element of an array: a raw text, an array or a table, behind one
// pointer whose sort says which (16 bytes, as arrays hold many of them).
// The type letter of a scalar element is not kept: it is the array's type
// unless that is mixed, else classify_scalar of the text. A scalar element
// carries its column in a tail after its text's NUL; an array or table
// element has its own record's position.
struct toml_arritem {
  // Bits 0-30: byte offset of the element's first token; 31-61: its line,
  // from 1; 62-63: the sort, 0 until the element is set, then 'v', 'a', 't'
  // as 1, 2, 3.
  uint64_t bits;
  void* node; // the raw text, array or table; may be null after a failed copy

  // 'v', 'a' or 't' once the element is set, else 0.
  char sort() const { return "\0vat"[bits >> 62]; }
  int32_t line() const { return static_cast<int32_t>(bits >> 31 & 0x7FFFFFFF); }
  int32_t offset() const { return static_cast<int32_t>(bits & 0x7FFFFFFF); }

  // The element as each sort; null when it is of another sort.
  char* val() const { return bits >> 62 == 1 ? static_cast<char*>(node) : nullptr; }
  toml_array* arr() const {
    return bits >> 62 == 2 ? static_cast<toml_array*>(node) : nullptr;
  }
  toml_table* tab() const {
    return bits >> 62 == 3 ? static_cast<toml_table*>(node) : nullptr;
  }
  // Set the element, placed at line and offset when they are given.
  void set_val(char* p, int32_t line = 0, int32_t offset = 0) { set(1, p, line, offset); }
  void set_arr(toml_array* p, int32_t line = 0, int32_t offset = 0) {
    set(2, p, line, offset);
  }
  void set_tab(toml_table* p, int32_t line = 0, int32_t offset = 0) {
    set(3, p, line, offset);
  }

private:
  void set(uint64_t sort, void* p, int32_t line, int32_t offset) {
    bits = sort << 62 | (static_cast<uint64_t>(line) & 0x7FFFFFFF) << 31 |
           (static_cast<uint64_t>(offset) & 0x7FFFFFFF);
    node = p;
  }
};
static_assert(sizeof(toml_arritem) == 16);

struct toml_array {
  char* key;     // normalised key, or null for an element of another array
  int32_t nelem; // number of elements
  int32_t line;  // line of its key, or of its '[' for an element; from 1
  toml_arritem* item;
  // Where it was written: the byte offset of its key (or of its '[', or of
  // the first [[header]] of an array of tables), that place's column, the
  // length of its text from '[' to ']' (0 for an array of tables), and the
  // compact key span (position.h).
  uint32_t offset;
  int32_t column;
  int32_t value_length;
  uint16_t key_span;
  uint8_t kind; // 0, 'v', 'a', 't', 'm'
  uint8_t type; // common element type letter of an array of values
};
static_assert(sizeof(toml_array) == 40);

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
  int32_t line; // line of the key, header or '{' that first named it; 0 for the root
  // Where it was first named, as for an array: offset of the key, of the
  // header's '[' or of the '{', and the compact key span. Its column and
  // the length of an inline table's text from '{' to '}' are in a tail after
  // the record when has_tail is set, else they are 1 and none.
  uint32_t offset;
  uint16_t key_span;
  uint8_t implicit : 1; // created only as an intermediate header segment
  uint8_t readonly : 1; // closed inline table: no more key/value pairs
  uint8_t storage : 2;  // how the record is held: a toml::internal::storage value
  uint8_t has_tail : 1; // a table_tail follows the record (position.h)
  uint8_t dotted : 1;   // created by a dotted key; strict mode lets only such
                        // tables take further dotted keys
};
static_assert(sizeof(toml_table) == 64);

#endif // TOML_RECORDS_H
