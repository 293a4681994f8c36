// records.h - the records of a document tree. Plain data, allocated
// through the hooks; a new record of any type starts all zero.
//
// Every record also keeps where it was written (position.h): its byte
// offset, in 31 bits since documents are under 2 GiB, and, packed where
// padding allowed it, its column and the spans of its key and value text.
// What does not fit a record's fields rides after the NUL of its raw text
// (pairs and scalar elements copied into the tree), in a tail after the
// record (arrays whose spans do not fit their compact key span) or in a
// table's body (tables whose spans do not fit, or with a long inline
// text). A raw text in a chunked tree's kept text (text.h) has no tail: its
// column is counted from that text.
#ifndef TOML_RECORDS_H
#define TOML_RECORDS_H

#include "toml.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace toml::internal {
struct key_index; // duplicate-key index of big tables (key_index.cpp)

// toml_table::storage: how a table record is held.
enum storage : uint8_t {
  per_block = 0,  // a block of its own; toml_free walks and releases the tree
  chunk_root = 1, // the root of a chunked tree; toml_free releases the chunks
  in_chunk = 2,   // any other table of a chunked tree; toml_free ignores it
  in_vector = 3,  // an element held in its array's element vector, in either
                  // kind of tree; toml_free ignores it
};

// The size of a record of that many pointers and that many bytes of other
// fields, with no padding: what each record's size is checked against below,
// on a 64-bit target and on a 32-bit one alike.
constexpr size_t packed_size(size_t pointers, size_t bytes) {
  return pointers * sizeof(void*) + bytes;
}
} // namespace toml::internal

struct toml_keyval {
  char* key;          // normalised key
  char* val;          // raw value text
  uint32_t line : 31; // line of the key, from 1; 0 for a pair set after the parse
  // Of a parsed pair (line > 0): the pair is plain (below) and val is in the
  // kept text, its column counted from that text, not 1. Of a pair whose
  // value a change set (line 0) in a chunked tree: val is a block of the
  // change's own, of own_text_size bytes (build.cpp), which the next change
  // reuses or gives back.
  uint32_t column_in_text : 1;
  // Byte offset of the key's first byte (bits 0-30), and in bit 31 whether
  // val carries a position tail after its NUL; without one the pair is
  // plain: column 1 (unless column_in_text), a key written as stored, " = "
  // before the value. Set in one store, as the parser writes it right after
  // the record.
  uint32_t where;

  static constexpr uint32_t tail_bit = 0x80000000u;
  // In a per-block tree the key's text follows the record in its block, so
  // that a lookup that reads the record finds the key beside it.
  bool key_inline() const { return key == reinterpret_cast<const char*>(this + 1); }
  // So does its value text, right after the key's NUL, until a change gives
  // it another. (No other block can start there: the address lies inside
  // this record's block whenever the key is inline.)
  bool val_inline() const { return key_inline() && val == key + std::strlen(key) + 1; }
  int32_t offset() const { return static_cast<int32_t>(where & ~tail_bit); }
  bool has_tail() const { return (where & tail_bit) != 0; }
};
static_assert(sizeof(toml_keyval) == toml::internal::packed_size(2, 8));

// One element of an array: a raw text, an array or a table, behind one
// pointer whose sort says which (16 bytes on a 64-bit target, as arrays
// hold many of them). The type letter of a scalar element is not kept: it
// is the array's type unless that is mixed, else classify_scalar of the
// text. A scalar element carries its column in a tail after its text's NUL,
// or, when its array's texts_in_place says that its text is in the kept
// text, none; an array or table element has its own record's position.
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
static_assert(sizeof(toml_arritem) == toml::internal::packed_size(1, 8));

struct toml_array {
  char* key;     // normalised key, or null for an element of another array
  int32_t nelem; // number of elements
  int32_t line;  // line of its key, or of its '[' for an element; from 1
  // The elements: behind items, but for an array of kind 't' or 'a', which
  // holds its tables or arrays itself (held_records below) as long as every
  // element is of that sort. Its first element of another sort moves them
  // out to records of their own behind items.
  union {
    toml_arritem* item;
    void* held;
  };
  // Where it was written: the byte offset of its key (or of its '[', or of
  // the first [[header]] of an array of tables), that place's column, the
  // length of its text from '[' to ']' (0 for an array of tables), and the
  // compact key span (position.h).
  uint32_t offset;
  uint32_t column : 31;
  // Its scalar elements that have a place have their texts in the kept
  // text, with no tail.
  uint32_t texts_in_place : 1;
  int32_t value_length;
  uint16_t key_span;
  uint8_t kind; // 0, 'v', 'a', 't', 'm'
  uint8_t type; // common element type letter of an array of values

  // Its element count, for the readers of a tree.
  int32_t count() const { return nelem; }
  // The sort of its elements (kind): 0 for none yet, 'v', 'a', 't', or 'm'
  // for mixed; and its change.
  char sort() const { return static_cast<char>(kind); }
  void set_sort(char s) { kind = static_cast<uint8_t>(s); }
  // The slot of a new element of an array behind items whose vector has
  // room for it (next_arritem), counted at once.
  toml_arritem& push_item() { return item[nelem++]; }
};
static_assert(sizeof(toml_array) == toml::internal::packed_size(2, 24));

namespace toml::internal {
// What a table holds: its three lists, their counts and its key index. A
// table record that is a block of its own carries its body in that block,
// right after it. A table that its array holds (records.h's held records)
// shares empty_table_body until its first entry (or until its place needs
// the body's room, below), so that an empty one is its record alone. A
// place_tail follows the body when the table's key_span is
// key_span_in_tail.
struct table_body {
  // The table's key index once it holds the index threshold's count of
  // entries, else null; a table of a per-block tree owns it.
  key_index* index;
  toml_keyval** kval;
  int32_t nkval;
  int32_t narr;
  int32_t ntab;
  // Length of an inline table's text from '{' to '}' when the record's byte
  // cannot hold it (value_length == long_value).
  int32_t value_length;
  toml_array** arr;
  toml_table** tab;
};
static_assert(sizeof(table_body) == packed_size(4, 16));

// The body of every table that has none of its own. Never written.
extern table_body empty_table_body;

// The tables and arrays of a tree that has been changed since its parse, by
// address, so that a change finds out in one probe whether the table or
// array it is given is one of its tree's (build.cpp). Open addressing with
// linear probing, at most half full, no tombstones; each slot holds a
// record's address with two tags in its low bits (records are at least
// 4-aligned): bit 0 for an array, bit 1 when what the node takes is written
// inline (a table written inline or as dotted keys inside one, an array in
// such a table or in another array). Empty (nslot 0) until the tree's first
// change; a chunked tree keeps it in its arena, a per-block tree in the
// body of its root (root_body, model.h).
struct change_set {
  uintptr_t* slot;
  size_t nslot;   // a power of two, or 0 before the first change
  uint32_t count; // nodes in it: fewer than a document of 2 GiB can hold
  uint32_t made;  // tables and arrays made by changes: their call order
};
} // namespace toml::internal

struct toml_table {
  char* key; // normalised key; null for the root and inline-array elements
  // Its lists and index; empty_table_body until it has its own.
  toml::internal::table_body* body = &toml::internal::empty_table_body;
  int32_t line; // line of the key, header or '{' that first named it; 0 for the root
  // Where it was first named, as for an array: offset of the key, of the
  // header's '[' or of the '{', its column, and the compact key span. The
  // length of an inline table's text from '{' to '}' is value_length, or
  // the body's when it is long_value; 0 for no value text.
  uint32_t offset;
  int32_t column;
  uint16_t key_span;
  uint8_t value_length;
  uint8_t implicit : 1;     // created only as an intermediate header segment
  uint8_t readonly : 1;     // closed inline table: no more key/value pairs
  uint8_t storage : 2;      // how the record is held: a toml::internal::storage value
  uint8_t dotted : 1;       // created by a dotted key, or given pairs by dotted keys
                            // while only header paths had named it (then also
                            // implicit); strict mode lets only such tables take
                            // further dotted keys
  uint8_t pairs_shrunk : 1; // the list of pairs holds no room past its entries
                            // (shrink_pairs, a chunked tree only)
  uint8_t keeps_text : 1;   // the root of a per-block tree parsed to be
                            // editable: a kept_text (text.h) follows its body
  uint8_t root_body : 1;    // the root of a changed per-block tree: its body
                            // is a root_body (model.h), in a block of its own

  static constexpr uint8_t long_value = 0xFF;

  toml_keyval** kval() const { return body->kval; }
  toml_array** arr() const { return body->arr; }
  toml_table** tab() const { return body->tab; }
  toml::internal::key_index* index() const { return body->index; }
  int32_t nkval() const { return body->nkval; }
  int32_t narr() const { return body->narr; }
  int32_t ntab() const { return body->ntab; }
  bool has_body() const { return body != &toml::internal::empty_table_body; }
};
static_assert(sizeof(toml_table) == toml::internal::packed_size(2, 16));

namespace toml::internal {
// The records that an array of kind 't' or 'a' holds itself, with no item
// beside them: in segments that never move, so that no growth copies them
// and a record's address holds while the parser fills it. Segment 0 holds
// record 0, segment k > 0 records [2^(k-1), 2^k). While the array holds
// one record, `held` is that record's block; from two on it is the list of
// the segments (of list_capacity of their count).
inline int32_t segment_of(int32_t i) {
  return i == 0 ? 0 : 32 - __builtin_clz(static_cast<uint32_t>(i));
}
inline int32_t segment_start(int32_t k) {
  return k == 0 ? 0 : int32_t{1} << (k - 1);
}
inline int32_t segment_size(int32_t k) {
  return k == 0 ? 1 : int32_t{1} << (k - 1);
}
// Segments of n > 0 records.
inline int32_t segment_count(int32_t n) {
  return segment_of(n - 1) + 1;
}
template <class T> T* held_record(const toml_array* arr, int32_t i) {
  if (arr->nelem == 1) return static_cast<T*>(arr->held);
  int32_t k = segment_of(i);
  return static_cast<T* const*>(arr->held)[k] + (i - segment_start(k));
}

// Element i of arr, in range, as an item, whichever way arr holds it.
inline toml_arritem element_at(const toml_array* arr, int32_t i) {
  toml_arritem e{};
  if (arr->kind == 't') {
    toml_table* t = held_record<toml_table>(arr, i);
    e.set_tab(t, t->line, static_cast<int32_t>(t->offset));
  } else if (arr->kind == 'a') {
    toml_array* a = held_record<toml_array>(arr, i);
    e.set_arr(a, a->line, static_cast<int32_t>(a->offset));
  } else {
    e = arr->item[i];
  }
  return e;
}
} // namespace toml::internal

#endif // TOML_RECORDS_H
