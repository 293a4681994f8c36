// builder.h - the builder calls that run once per element of an array,
// inline in the grammar's loop (the others are builder.cpp's).
#ifndef TOML_BUILDER_H
#define TOML_BUILDER_H

#include "internal.h"

namespace toml::internal {

// The type letter of the current token, a scalar element whose text is at
// raw: a text in place gets its NUL once the parse is done, so one stands
// after it while it is read.
inline int classify_element(parse_context* ctx, char* raw) {
  char* end = raw + ctx->tok.len;
  char under = *end;
  *end = 0;
  int letter = classify_scalar(raw);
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
inline int add_scalar_element(parse_context* ctx, toml_array* arr) {
  if ((arr->sort() == 't' || arr->sort() == 'a') && !held_to_items(&ctx->tree, arr))
    return fail_out_of_memory(ctx, "toml.c:1028");
  note_element_sort(arr, 'v');
  toml_arritem* item = next_arritem(&ctx->tree, arr->item, arr->count());
  if (!item) return fail_out_of_memory(ctx, "toml.c:1028");
  arr->item = item;
  toml_arritem* e = &arr->push_item();
  e->set_val(place_element_text(ctx, arr), ctx->tok.lineno,
             static_cast<int32_t>(offset_of(ctx, ctx->tok.ptr)));
  if (!e->val()) return fail_out_of_memory(ctx, "toml.c:1031");
  uint8_t valtype = static_cast<uint8_t>(classify_element(ctx, e->val()));
  if (arr->count() == 1)
    arr->type = valtype;
  else if (arr->type != valtype)
    arr->type = 'm';
  return 0;
}

} // namespace toml::internal

#endif // TOML_BUILDER_H
