// text.h - the document text that a chunked tree keeps.
//
// A chunked tree holds one copy of its document: toml_parse copies the
// caller's text once, toml_parse_file hands over the buffer it read into.
// The raw value texts of plain pairs (a bare key, " = ", a scalar) and of
// scalar array elements are not copied: they point into the kept text,
// where a NUL is written over the byte after each once the whole document
// has parsed.
// Until then the text is as the caller wrote it, so that the lexer, the
// error messages and the column counts read it unchanged. Each byte that a
// NUL replaced is kept, in document order, so the original text can be
// restored byte for byte: the kept text has no NUL of its own before its
// end, so the k-th NUL in it is the k-th replaced byte.
//
// A text in place keeps no column: kept_column counts it from the kept
// text when a position is asked for. A NUL may stand over the line feed
// that starts the text's line (a value ended the line before) or, in text
// that is not UTF-8, over a continuation byte, so the offsets of those NULs
// are kept, sorted, for a binary search. Of the NULs over line feeds only
// those before a line with a text whose column is counted are kept: the
// parser notes each such text (note_counted_text), and the end noted last
// before it, when it is over the line feed right before its line, is one. Every kept text
// stands text_room bytes into its block; a chunked tree writes there the address of its
// kept_text, so that a text in place leads to it.
#ifndef TOML_TEXT_H
#define TOML_TEXT_H

#include "toml.h"

#include <cstddef>
#include <cstdint>

namespace toml::internal {

struct tree_arena;

// The own [header] of a table that the tree places where a header path
// first named it (the a of [a.b] then [a]): the parser notes it for the
// editor, which puts the table's new lines after it.
struct late_header {
  const toml_table* tab;
  uint32_t offset; // of the header's '['
};

struct kept_text {
  char* bytes; // the document, a NUL at bytes[len]; null when none is kept
  size_t len;  //
  // While parsing: offsets where a NUL goes, a list of nends (bit 31 set
  // on those that count as line feeds below). Once sealed: the offsets of
  // the NULs over the line feeds that start lines with texts whose columns
  // are counted (nends of them), then those of the NULs over a
  // continuation byte, 10xxxxxx (ninside), each sorted; null when there
  // are none.
  uint32_t* ends;
  int32_t nends;
  int32_t room;            // while parsing: the entries that ends has room for
  unsigned char* replaced; // once sealed: the byte under each NUL, in document order
  bool changed = false;    // the tree was changed after the parse (build.cpp)
  int32_t ninside = 0;
  // The late headers of the document, in document order: from the chunks
  // in a chunked tree, else a block from the hooks that toml_free releases.
  late_header* late = nullptr;
  int32_t nlate = 0;
  int32_t late_room = 0;
};

// Bytes before a kept text in its block.
constexpr size_t text_room = sizeof(void*);

// Keep len bytes at text as the tree's document: a copy from the arena, or,
// when owned is given (a block of owned_bytes from the hooks that holds the
// text and its NUL at owned + text_room), that block itself, released with
// the tree. The text kept, or null when an allocation fails (owned is then
// not the tree's).
char* keep_text(tree_arena* a, const char* text, size_t len, char* owned,
                size_t owned_bytes);

// Marks an end whose NUL will stand over the line feed before a text whose
// column is counted (note_counted_text). Offsets stay below 2^31.
inline constexpr uint32_t break_bit = 0x80000000u;

// note_text_end when the list is full: grown, then the end noted.
bool note_text_end_grown(tree_arena* a, const char* end);

// Note that a NUL goes at end, a byte of a's kept text t, once the parse is
// done; false when the list cannot grow. The list is made with the text,
// with room for a guess of the values the text holds, so that it is not
// carved between the lists that grow while the parse goes on.
inline bool note_text_end(tree_arena* a, kept_text& t, const char* end) {
  if (t.nends == t.room) return note_text_end_grown(a, end);
  t.ends[t.nends++] = static_cast<uint32_t>(end - t.bytes);
  return true;
}

// note_counted_text when the last end noted stands over a line feed.
void note_counted_text_after_break(kept_text& t, const char* p);

// Note that the text at p, a byte of the kept text t, is placed without its
// column, which kept_column counts: when the last end noted stands over the
// line feed right before p's line, that NUL is kept as a line feed's.
inline void note_counted_text(kept_text& t, const char* p) {
  // Most texts follow another on their line: its end is no line feed.
  if (t.nends != 0 && t.bytes[t.ends[t.nends - 1] & ~break_bit] == '\n')
    note_counted_text_after_break(t, p);
}

// Write the noted NULs, keeping the bytes they replace and the places of
// those over the line feeds noted and over continuation bytes; false when the room for
// them cannot be had (the text is then unchanged).
bool seal_text(tree_arena* a);

// The column (from 1, as position.h counts it) of the byte at offset of a
// chunked tree's sealed kept text, whose first byte is at bytes: counted
// back to the start of its line.
int32_t kept_column(const char* bytes, uint32_t offset);

// The kept text of a chunked tree's arena, or null when it keeps none.
const kept_text* text_of(const tree_arena* a);

// The kept text of the tree whose root is root (a chunked tree, or a
// per-block one parsed to be editable), or null when it keeps none.
const kept_text* kept_text_of(const toml_table* root);

// Note tab's own header at offset, a late one (late_header), in t, whose
// list comes from a's chunks (a chunked tree) or from the hooks (a: null);
// false when the list cannot grow.
bool note_late_header(tree_arena* a, kept_text* t, const toml_table* tab,
                      uint32_t offset);

// Write the original document of t (t->len bytes, no NUL) to out.
void restore_text(const kept_text& t, char* out);

} // namespace toml::internal

#endif // TOML_TEXT_H
