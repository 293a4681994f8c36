// position.h - where each node of a tree was written: recorded by the parser
// as it creates the node, read back by the position queries (positions.cpp).
//
// A position is measured in the caller's text:
//   offset  bytes from its first byte, a UTF-8 byte order mark included
//   line    from 1, counted by line feeds
//   column  from 1, in characters: every byte that is not a UTF-8
//           continuation byte (10xxxxxx) starts one, a tab and a carriage
//           return included; the byte order mark is none
// Most columns are counted while parsing: from the last counted place when
// it is on the same line, else from the line's start, found by a scan back
// (column_of). Those of raw texts in a chunked tree's kept text are counted
// from that text when asked for (below).
//
// Beside its place a node keeps the span of its key text and of its value
// text as two numbers, key_length and skip, read by this rule:
//   pair, or array or inline table under a key: the key at the offset; the
//     value starts skip bytes after the key's end
//   table header, array of tables, table it names on the way: the key (the
//     header's path up to the node's own segment) starts skip bytes after
//     the offset, the header's '['; no value
//   table named by a dotted key: the key (up to its segment) at the offset,
//     skip 0; no value
//   element: no key (key_length 0); the value at the offset
// A key text is never empty and a value text of an array or inline table is
// at least two bytes, so a zero length says that there is none. The length
// of a scalar is its raw text's; of an array or inline table it is set when
// the parser reaches its closing bracket.
//
// Storage (records.h):
//   pair            offset and has_tail in the record; when has_tail, a tail
//                   after the NUL of val: one byte c < 0x80 for column c + 1
//                   with the key written as stored and skip 3 (" = "), else
//                   0x80 and four varints: column - 1, key_length, skip,
//                   line_back. Without a tail: column 1 (or counted from
//                   the kept text: column_in_text), key as stored, " = ".
//   scalar element  offset and line in the element; after the NUL of its
//                   text one varint, column - 1, unless its array's
//                   texts_in_place (below)
//   array           offset, column and value_length in the record; key_span
//                   packs key_length (10 bits) over skip (6 bits), 0 for no
//                   key; key_span_in_tail says that a place_tail follows the
//                   record (a long key, a long skip, or line_back)
//   table           offset, column, key_span and value_length in the record
//                   (a value_length of long_value: the length is in the
//                   body); the place_tail after its body when key_span says
//                   so
// line_back is the record's line (the line of the key's last segment, as the
// line queries give it) less the line of its offset: not 0 only when a key
// segment is a multi-line string that holds a line break.
// A chunked tree keeps its document (text.h), and the raw texts of scalar
// elements and of plain pairs (a bare key, " = ") point into it, with no
// tail: a pair at the start of its line is at column 1, the column of any
// other (column_in_text) and of an element is counted back from its offset
// to the start of its line in the kept text when it is asked for
// (kept_column), as column_from_line_start counts it while parsing.
#ifndef TOML_POSITION_H
#define TOML_POSITION_H

#include "tree.h"
#include "parser.h"
#include "records.h"

#include <cstddef>
#include <type_traits>
#include <cstdint>
#include <cstring>

namespace toml::internal {

// ctx->place (node_place, parser.h) is set by the parser before it calls a
// create_* function or new_placed_node. A null `at` records no place (nodes
// that tests make).

// The long form of a key span (key_span_in_tail): after an array record, or
// after a table's body.
struct place_tail {
  int32_t key_length;
  int32_t skip;
  int32_t line_back;
  int32_t unused;
};

constexpr uint16_t key_span_in_tail = 0xFFFF;

// Continuation bytes (10xxxxxx) among the eight bytes of x: a byte's bit 7
// set and its bit 6, moved up by the shift, clear. Each such byte leaves one
// bit, so a multiplication adds them up in the top byte.
inline int32_t continuation_bytes(uint64_t x) {
  uint64_t marks = (x & ~(x << 1) & 0x8080808080808080ull) >> 7;
  return static_cast<int32_t>((marks * 0x0101010101010101ull) >> 56);
}

// Characters in [p, end), bytes of a text that is readable up to stop: the
// bytes less the continuation bytes, read eight at a time.
inline int32_t characters(const char* p, const char* end, const char* stop) {
  int32_t n = static_cast<int32_t>(end - p);
  for (; end - p >= 8; p += 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    if (x & 0x8080808080808080ull) n -= continuation_bytes(x);
  }
  if (p == end) return n;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (stop - p >= 8) {
    // The last one to seven bytes, in the low bytes of a word read on.
    uint64_t x;
    std::memcpy(&x, p, 8);
    x &= (uint64_t{1} << (8 * (end - p))) - 1;
    return x & 0x8080808080808080ull ? n - continuation_bytes(x) : n;
  }
#else
  (void)stop;
#endif
  for (; p < end; p++)
    n -= (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
  return n;
}

// Column of p counted from the start of its line, found by a scan back.
int32_t column_from_line_start(parse_context* ctx, const char* p, int32_t line);

// Column (from 1) of p, a byte of the document on line `line`: counted on
// from the last column counted when that is on the same line and not after
// p, else from the line's start.
inline int32_t column_of(parse_context* ctx, const char* p, int32_t line) {
  auto& c = ctx->counted;
  if (c.line != line || p < c.at) return column_from_line_start(ctx, p, line);
  c.column += characters(c.at, p, ctx->stop);
  c.at = p;
  return c.column;
}

// Byte offset of p in the caller's text.
inline uint32_t offset_of(const parse_context* ctx, const char* p) {
  return static_cast<uint32_t>(p - ctx->note.origin);
}

// Column of a node at p on line `line`, with the common case of a node at
// the start of its line answered without counting.
inline int32_t node_column(parse_context* ctx, const char* p, int32_t line) {
  if (p != ctx->start && p[-1] != '\n') return column_of(ctx, p, line);
  ctx->counted.line = line;
  ctx->counted.at = p;
  ctx->counted.column = 1;
  return 1;
}

// The parts of ctx->place that a record keeps, measured for a node whose
// record line is `line`.
struct measured_place {
  uint32_t offset;
  int32_t column;
  int32_t key_length;
  int32_t skip;
  int32_t line_back;
};
inline measured_place measure_place(parse_context* ctx, int32_t line) {
  const node_place& pl = ctx->place;
  measured_place m{};
  if (!pl.at) return m;
  m.offset = offset_of(ctx, pl.at);
  m.column = node_column(ctx, pl.at, pl.line);
  m.line_back = line - pl.line;
  if (pl.key) {
    m.key_length = static_cast<int32_t>(pl.key_end - pl.key);
    m.skip = static_cast<int32_t>(pl.value ? pl.value - pl.key_end : pl.key - pl.at);
  }
  return m;
}

// Whether m needs the long form of its key span (a place_tail).
inline bool needs_long_form(const measured_place& m) {
  return m.line_back != 0 || m.key_length >= 1023 || m.skip >= 63;
}

// Place table t, a new record, at m: the long form of its key span goes
// into its body, made here when t has none. 0, or -1 when the body cannot
// be allocated.
inline int place_table(parse_context* ctx, toml_table* t, const measured_place& m) {
  t->offset = m.offset;
  t->column = m.column;
  if (!needs_long_form(m)) {
    t->key_span = static_cast<uint16_t>(m.key_length << 6 | m.skip);
    return 0;
  }
  table_body* b = tree_body(&ctx->tree, t, sizeof(place_tail));
  if (!b) return -1;
  t->key_span = key_span_in_tail;
  *reinterpret_cast<place_tail*>(b + 1) = {m.key_length, m.skip, m.line_back, 0};
  return 0;
}

// place_table at ctx->place, for a table whose line is `line`.
inline int place_table(parse_context* ctx, toml_table* t, int32_t line) {
  return place_table(ctx, t, measure_place(ctx, line));
}

// A new array or table record placed at ctx->place, for a node whose line is
// `line`, with the tail or body that its place needs; null when the
// allocation fails.
template <class T> T* new_placed_node(parse_context* ctx, int32_t line) {
  if constexpr (std::is_same_v<T, toml_array>) {
    measured_place m = measure_place(ctx, line);
    bool long_form = needs_long_form(m);
    uint16_t span =
        long_form ? key_span_in_tail : static_cast<uint16_t>(m.key_length << 6 | m.skip);
    T* rec =
        long_form ? new_node<T>(&ctx->tree, sizeof(place_tail)) : new_node<T>(&ctx->tree);
    if (!rec) return nullptr;
    rec->offset = m.offset;
    rec->column = m.column;
    rec->key_span = span;
    if (long_form)
      *reinterpret_cast<place_tail*>(rec + 1) = {m.key_length, m.skip, m.line_back, 0};
    return rec;
  } else {
    measured_place m = measure_place(ctx, line);
    // A record of its own gets its body with it, in the same block: a table
    // that is named by a key or a header all but always has entries.
    T* rec = new_node<T>(&ctx->tree, sizeof(table_body) +
                                         (needs_long_form(m) ? sizeof(place_tail) : 0));
    if (!rec) return nullptr;
    attach_body(rec);
    place_table(ctx, rec, m); // the body is there: nothing to allocate
    return rec;
  }
}

// A copy of the n bytes at s, a NUL, then the tail bytes (one or more), in
// one block of the tree (texts of a chunked tree come from its chunks).
inline char* text_with_tail(parse_context* ctx, const char* s, size_t n,
                            const unsigned char* tail, size_t tail_len) {
  char* p = text_memory(&ctx->tree, n + 1 + tail_len);
  if (!p) return nullptr;
  std::memcpy(p, s, n);
  p[n] = 0;
  // Tails are short: most are one byte.
  p[n + 1] = static_cast<char>(tail[0]);
  for (size_t i = 1; i < tail_len; i++)
    p[n + 1 + i] = static_cast<char>(tail[i]);
  return p;
}

// The text of tok, a token of the document, where it stands in the kept
// text, to be ended by a NUL once the parse is done (text.h); null when
// that cannot be noted.
inline char* text_in_place(parse_context* ctx, const token& tok) {
  char* s = ctx->text + (tok.ptr - ctx->note.origin);
  if (tok.ptr + tok.len != ctx->stop &&
      !note_text_end(ctx->tree.arena, ctx->tree.arena->text, s + tok.len))
    return nullptr;
  return s;
}

// place_pair_text for a pair whose place takes the long form of the tail,
// or that has no place.
char* place_pair_text_with_tail(parse_context* ctx, toml_keyval* kv, const token& value);

// The value text of pair kv (the token value), whose key's last segment
// is [p, p + n), copied into the tree with the pair's position tail, and
// kv->where set from ctx->place. Null when the allocation fails. Most pairs
// have a key of one bare segment (stored as written) and " = ": they are
// placed here, plain at the start of their line, else with their column;
// a chunked tree keeps the text of each in place, with no tail (the column
// of one not at the start of its line is counted from the kept text).
inline char* place_pair_text(parse_context* ctx, toml_keyval* kv, const char* p,
                             int32_t n, const token& tok) {
  if (ctx->place.at == p && tok.ptr - (p + n) == 3 && *p != '"' && *p != '\'') {
    uint32_t offset = offset_of(ctx, p);
    if (p == ctx->start || p[-1] == '\n') {
      kv->where = offset;
      return ctx->text ? text_in_place(ctx, tok)
                       : tree_strndup(&ctx->tree, tok.ptr, static_cast<size_t>(tok.len));
    }
    if (ctx->text) {
      kv->where = offset;
      kv->column_in_text = 1;
      note_counted_text(ctx->tree.arena->text, ctx->text + offset);
      return text_in_place(ctx, tok);
    }
    int32_t column = column_of(ctx, p, tok.lineno);
    if (column - 1 < 0x80) {
      kv->where = offset | toml_keyval::tail_bit;
      unsigned char c = static_cast<unsigned char>(column - 1);
      return text_with_tail(ctx, tok.ptr, static_cast<size_t>(tok.len), &c, 1);
    }
  }
  ctx->place.key_end = p + n;
  return place_pair_text_with_tail(ctx, kv, tok);
}

// The raw text of a scalar element of arr (the current token): in place in
// a chunked tree's kept text, else copied with its column tail. Null when
// the allocation fails. A text in place is ended by its NUL only once the
// parse is done.
inline char* place_element_text(parse_context* ctx, toml_array* arr) {
  const token& tok = ctx->tok;
  if (ctx->text) {
    arr->texts_in_place = 1;
    note_counted_text(ctx->tree.arena->text, ctx->text + offset_of(ctx, tok.ptr));
    return text_in_place(ctx, tok);
  }
  uint32_t c = static_cast<uint32_t>(column_of(ctx, tok.ptr, tok.lineno) - 1);
  // The column less one as a varint (position.h).
  unsigned char tail[5];
  size_t n = 0;
  for (; c >= 0x80; c >>= 7)
    tail[n++] = static_cast<unsigned char>(c | 0x80);
  tail[n++] = static_cast<unsigned char>(c);
  return text_with_tail(ctx, tok.ptr, static_cast<size_t>(tok.len), tail, n);
}

// The value of arr or tab runs from open to the byte before end. A long
// one of a table goes into its body: 0, or -1 when that cannot be made.
inline void note_value_end(toml_array* arr, const char* open, const char* end) {
  arr->value_length = static_cast<int32_t>(end - open);
}
inline int note_value_end(parse_context* ctx, toml_table* tab, const char* open,
                          const char* end) {
  int32_t n = static_cast<int32_t>(end - open);
  if (n < toml_table::long_value) {
    tab->value_length = static_cast<uint8_t>(n);
    return 0;
  }
  table_body* b = tree_body(&ctx->tree, tab);
  if (!b) return -1;
  b->value_length = n;
  tab->value_length = toml_table::long_value;
  return 0;
}

} // namespace toml::internal

#endif // TOML_POSITION_H
