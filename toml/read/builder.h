// builder.h - the builder calls that run once per pair or element, inline
// in the grammar's loops (the others are builder.cpp's), and the strict
// stage around the builder.
#ifndef TOML_BUILDER_H
#define TOML_BUILDER_H

#include "internal.h"

namespace toml::internal {

// ---- The strict stage -------------------------------------------------------
//
// What strict mode checks of the values and keys the builder is handed,
// applied here, around the builder, so that the grammar asks nothing of
// the mode: each check passes everything in the lenient reading.

// The scalar token t as TOML allows it; 0, or -1 after a message.
inline int check_scalar(parse_context* ctx, const token& t) {
  if (is_plain_scalar(t.text())) return 0;
  strict_fault fault;
  if (strict_check_scalar(t.text(), ctx->mode.version, &fault) == 0) return 0;
  return fail_strict(ctx, TOML_ERR_INVALID_VALUE, t.lineno, t.ptr, fault,
                     ctx->note.pair_key);
}

// A key segment token, in strict mode a bare key or a one-line quoted
// string that TOML allows; 0, or -1 after a message.
inline int check_key_segment(parse_context* ctx, const token& key) {
  return ctx->mode.strict && is_quoted(key) ? check_key_token(ctx, key) : 0;
}

// A new pair of tab, its last key segment key and its raw text the scalar
// token value, checked in strict mode; 0, or -1 after a message.
inline int add_pair(parse_context* ctx, toml_table* tab, const token& key,
                    const token& value) {
  if (!create_keyval_in_table(ctx, tab, key.lineno, key.ptr, key.len, value)) return -1;
  return ctx->mode.strict ? check_scalar(ctx, value) : 0;
}

// The type letter of the current token, a scalar element whose text is at
// raw: a string or plain number by its form, else by the converters. A text
// in place gets its NUL once the parse is done, so one stands after it while
// it is read.
inline int classify_element(parse_context* ctx, char* raw) {
  char* end = raw + ctx->tok.len;
  char under = *end;
  *end = 0;
  int letter = raw[0] == '\'' || raw[0] == '"' ? 's' : plain_number_letter(raw);
  if (!letter) letter = classify_other_scalar(raw);
  *end = under;
  return letter;
}

// The array's kind after an element of sort `sort` ('v', 'a' or 't').
inline void note_element_sort(toml_array* arr, char sort) {
  if (arr->sort() == 0)
    arr->set_sort(sort);
  else if (arr->sort() != sort)
    arr->set_sort('m');
}

// A scalar element of arr, its raw text the current token: 0, or -1 after
// a message.
[[gnu::always_inline]] inline int add_scalar_element(parse_context* ctx,
                                                     toml_array* arr) {
  if ((arr->sort() == 't' || arr->sort() == 'a') && !held_to_items(&ctx->tree, arr))
    return fail_out_of_memory(ctx, "toml.c:1028");
  note_element_sort(arr, 'v');
  toml_arritem* item = next_arritem(&ctx->tree, arr->item, arr->count());
  if (!item) return fail_out_of_memory(ctx, "toml.c:1029");
  arr->item = item;
  toml_arritem* e = &arr->push_item();
  e->set_val(place_element_text(ctx, arr), ctx->tok.lineno,
             static_cast<int32_t>(offset_of(ctx, ctx->tok.ptr)));
  if (!e->val()) return fail_out_of_memory(ctx, "toml.c:1031");
  if (ctx->mode.strict && check_scalar(ctx, ctx->tok)) return -1;
  uint8_t valtype = static_cast<uint8_t>(classify_element(ctx, e->val()));
  if (arr->count() == 1)
    arr->type = valtype;
  else if (arr->type != valtype)
    arr->type = 'm';
  return 0;
}

} // namespace toml::internal

#endif // TOML_BUILDER_H
