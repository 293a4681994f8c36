// text.h - the document text that a chunked tree keeps.
//
// A chunked tree holds one copy of its document: toml_parse copies the
// caller's text once, toml_parse_file hands over the buffer it read into.
// The raw value text of a plain pair (a bare key at the start of its line,
// " = ", a scalar) is not copied: it points into the kept text, where a NUL
// is written over the byte after it once the whole document has parsed.
// Until then the text is as the caller wrote it, so that the lexer, the
// error messages and the column counts read it unchanged. Each byte that a
// NUL replaced is kept, in document order, so the original text can be
// restored byte for byte: the kept text has no NUL of its own before its
// end, so the k-th NUL in it is the k-th replaced byte.
#ifndef TOML_TEXT_H
#define TOML_TEXT_H

#include "toml.h"

#include <cstddef>
#include <cstdint>

namespace toml::internal {

struct tree_arena;

struct kept_text {
  char* bytes;             // the document, a NUL at bytes[len]; null when none is kept
  size_t len;              //
  uint32_t* ends;          // while parsing: offsets where a NUL goes, a list of nends
  int32_t nends;           //
  unsigned char* replaced; // once sealed: the byte under each NUL, in document order
  bool changed = false;    // the tree was changed after the parse (build.cpp)
};

// Keep len bytes at text as the tree's document: a copy from the arena, or,
// when owned is given (a block of owned_bytes from the hooks that holds the
// text and its NUL), that block itself, released with the tree. The text
// kept, or null when an allocation fails (owned is then not the tree's).
char* keep_text(tree_arena* a, const char* text, size_t len, char* owned,
                size_t owned_bytes);

// Note that a NUL goes at end, a byte of the kept text, once the parse is
// done; false when the list cannot grow.
bool note_text_end(tree_arena* a, const char* end);

// Write the noted NULs, keeping the bytes they replace; false when the room
// for those bytes cannot be had (the text is then unchanged).
bool seal_text(tree_arena* a);

// The kept text of a chunked tree's arena, or null when it keeps none.
const kept_text* text_of(const tree_arena* a);

// The kept text of the tree whose root is root (a chunked tree, or a
// per-block one parsed to be editable), or null when it keeps none.
const kept_text* kept_text_of(const toml_table* root);

// Write the original document of t (t->len bytes, no NUL) to out.
void restore_text(const kept_text& t, char* out);

} // namespace toml::internal

#endif // TOML_TEXT_H
