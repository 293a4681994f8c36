// keys.cpp - key normalisation and the search of a table by key, which
// every insertion (builder.cpp) goes through.
//
// Site tags of this file besides the fixed ones of the insertion routines:
//   toml.c:1503  no memory while decoding a double-quoted key
//   toml.c:1505  no memory for a decoded key to join the tree
#include "internal.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace toml::internal {

namespace {

// The bytes of a bare key, by table (a test by ranges branches on letter
// against digit, which keys mix at random).
bool is_bare_key_char(unsigned char c) {
  return scan::in_class(static_cast<char>(c), scan::KEY_BYTE);
}

} // namespace

// Out of line: a quoted key's decoding needs a frame that the bare keys,
// most of a document's, need not set up.
char* normalize_quoted_key(parse_context* ctx, int lineno, const char* p, int32_t n,
                           tree_store* tree) {
  char q = p[0];
  bool triple = n >= 6 && p[1] == q && p[2] == q;
  int32_t skip = triple ? 3 : 1;
  if (n < 2 * skip) {
    fail_bad_key(ctx, lineno, p, {p, static_cast<size_t>(n)});
    return nullptr;
  }
  const char* content = p + skip;
  int32_t len = n - 2 * skip;
  char* key;
  // An escaped U+0000 would end the stored key early, so that
  // "admin\u0000.evil" would pose as "admin": refused like a line break.
  bool holds_nul = false;
  if (q == '\'') {
    key = tree ? tree_key(tree, content, strnlen(content, static_cast<size_t>(len)))
               : STRNDUP(content, static_cast<size_t>(len));
    if (!key) {
      fail_out_of_memory(ctx, "toml.c:642");
      return nullptr;
    }
  } else {
    char msg[80];
    msg[0] = 0;
    decoded d = norm_basic_str(content, len, triple ? 1 : 0, msg, sizeof msg);
    if (!d.text) {
      if (d.error == decode_error::out_of_memory)
        fail_out_of_memory(ctx, "toml.c:1503");
      else
        fail_at(ctx, TOML_ERR_BAD_KEY, lineno, p, {p, static_cast<size_t>(n)}, msg);
      return nullptr;
    }
    key = d.text;
    holds_nul = std::strlen(key) != static_cast<size_t>(d.len);
  }
  if (holds_nul || judge_key(key) == key_verdict::unholdable) {
    if (q == '"' || !tree)
      ppfree(key);
    else
      tree_drop(tree, key);
    fail_bad_key(ctx, lineno, p, {p, static_cast<size_t>(n)});
    return nullptr;
  }
  if (q == '"' && tree) {
    // The decoder's block becomes the tree's.
    char* kept = tree_adopt_key(tree, key);
    if (!kept) fail_out_of_memory(ctx, "toml.c:1505");
    return kept;
  }
  return key;
}

char* refuse_bare_key(parse_context* ctx, int lineno, const char* p, int32_t n) {
  int32_t i = 0;
  while (is_bare_key_char(static_cast<unsigned char>(p[i])))
    i++;
  fail_bad_key(ctx, lineno, p + i, {p, static_cast<size_t>(n)});
  return nullptr;
}

key_verdict judge_key(std::string_view key) {
  // One pass over the bytes: a line feed or a NUL, and whether any is past
  // ASCII.
  bool ascii = true;
  bool unholdable = false;
  for (char c : key) {
    ascii &= static_cast<unsigned char>(c) < 0x80;
    unholdable |= c == '\n' || c == 0;
  }
  if (unholdable) return key_verdict::unholdable;
  strict_fault f;
  if (!ascii && strict_check_utf8(key, &f) != 0) return key_verdict::not_utf8;
  return key_verdict::ok;
}

} // namespace toml::internal
