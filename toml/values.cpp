// values.cpp - key/value pairs, arrays and inline tables.
//
// Scalars are stored as the raw text of their token; only scalar array
// elements are classified here, to give the array its kind and element type.
// Arrays, inline tables and dotted-key segments share one nesting limit,
// TOML_MAX_NESTING, which bounds the recursion and so the stack.
#include "internal.h"

#define TOML_STRINGIFY_(x) #x
#define TOML_STRINGIFY(x) TOML_STRINGIFY_(x)

namespace toml::internal {

namespace {

constexpr const char nesting_too_deep[] =
    "nesting too deep; max allowed is " TOML_STRINGIFY(TOML_MAX_NESTING) ".";

// One level deeper, refused at the line of the token that opens it.
int enter_level(parse_context* ctx, int lineno) {
  if (ctx->depth >= TOML_MAX_NESTING) return fail_syntax(ctx, lineno, nesting_too_deep);
  ctx->depth++;
  return 0;
}

// The letter of the two forms that most arrays hold, known from the form
// alone: a plain decimal integer of at most 18 digits (which always fits in
// 64 bits) is 'i', and digits, a point and digits (17 digits at most, no
// leading zero) are 'd', as the converters would find. 0 for anything else.
int plain_number_letter(const char* raw) {
  const char* p = raw;
  if (*p == '+' || *p == '-') p++;
  const char* digits = p;
  while (is_digit(*p))
    p++;
  size_t whole = static_cast<size_t>(p - digits);
  if (whole == 0 || (digits[0] == '0' && whole > 1)) return 0;
  if (*p == 0) return whole <= 18 ? 'i' : 0;
  if (*p != '.') return 0;
  const char* fraction = ++p;
  while (is_digit(*p))
    p++;
  size_t frac = static_cast<size_t>(p - fraction);
  return frac > 0 && *p == 0 && whole + frac <= 17 ? 'd' : 0;
}

} // namespace

// Type letter of a scalar element's raw text. Kept out of line so that the
// scratch timestamp does not sit in every frame of the array recursion.
[[gnu::noinline]] int classify_scalar(const char* raw) {
  if (raw[0] == '\'' || raw[0] == '"') return 's';
  if (int letter = plain_number_letter(raw)) return letter;
  if (toml_rtob(raw, nullptr) == 0) return 'b';
  if (toml_rtoi(raw, nullptr) == 0) return 'i';
  if (toml_rtod(raw, nullptr) == 0) return 'd';
  toml_timestamp ts;
  if (toml_rtots(raw, &ts) != 0) return 'u';
  if (!ts.year) return 't';
  if (!ts.hour) return 'D';
  return 'T';
}

namespace {

// The array's kind after an element of sort `sort` ('v', 'a' or 't').
void note_element_sort(toml_array* arr, int sort) {
  if (arr->kind == 0)
    arr->kind = sort;
  else if (arr->kind != sort)
    arr->kind = 'm';
}

// Skip line feeds (and so comments) inside an array (value mode) or an
// inline table (key mode), stopping at the end of input.
int skip_newlines(parse_context* ctx, int keymode) {
  while (ctx->tok.kind == token_kind::NEWLINE && !ctx->tok.eof)
    if (next_token(ctx, keymode)) return -1;
  return 0;
}

} // namespace

// keyval -> key-segment { '.' key-segment } '=' value
// value  -> STRING | array | inline-table
//
// Every segment of a dotted key but the last selects or creates a subtable.
// A dotted key counts one nesting level per segment, the last included,
// until the value has been read (a plain key counts none); the segments are
// walked in a loop, not by recursion.
int parse_keyval(parse_context* ctx, toml_table* tab) {
  int32_t levels = 0;
  token key;
  // Every node that the pair makes is placed where its key, dotted or not,
  // starts.
  ctx->place.at = ctx->place.key = ctx->tok.ptr;
  ctx->place.line = ctx->tok.lineno;
  for (;;) {
    key = ctx->tok;
    if (tab->readonly)
      return fail_syntax(ctx, key.lineno, "cannot insert new entry into existing table");
    if (key.kind != token_kind::STRING) return fail_internal(ctx, "toml.c:1104");
    if (next_token(ctx, 1)) return -1;
    if (ctx->tok.kind != token_kind::DOT) break;

    // The first full stop enters the levels of the segments on both sides
    // of it, each later one the level of the segment after it.
    for (int n = levels ? 1 : 2; n > 0; n--) {
      if (enter_level(ctx, ctx->tok.lineno)) return -1;
      levels++;
    }
    toml_table* sub;
    {
      block_guard name(normalize_key(ctx, key.lineno, key.ptr, key.len));
      if (!name.get()) return -1;
      check_key(ctx, tab, name.get(), nullptr, nullptr, &sub);
    }
    if (!sub) {
      ctx->place.value = nullptr;
      sub = create_keytable_in_table(ctx, tab, key.lineno, key.ptr, key.len);
      if (!sub) return -1;
    }
    if (next_token(ctx, 1)) return -1;
    tab = sub;
  }

  if (ctx->tok.kind != token_kind::EQUAL)
    return fail_syntax(ctx, ctx->tok.lineno, "missing =");
  if (next_token(ctx, 0)) return -1;

  ctx->place.value = ctx->tok.ptr;
  switch (ctx->tok.kind) {
  case token_kind::LBRACKET: {
    toml_array* arr = create_keyarray_in_table(ctx, tab, key.lineno, key.ptr, key.len, 0);
    if (!arr || parse_array(ctx, arr)) return -1;
    break;
  }
  case token_kind::STRING:
    if (!create_keyval_in_table(ctx, tab, key.lineno, key.ptr, key.len)) return -1;
    if (next_token(ctx, 1)) return -1;
    break;
  case token_kind::LBRACE: {
    toml_table* sub = create_keytable_in_table(ctx, tab, key.lineno, key.ptr, key.len);
    if (!sub || parse_inline_table(ctx, sub)) return -1;
    break;
  }
  default: return fail_syntax(ctx, ctx->tok.lineno, "syntax error");
  }
  ctx->depth -= levels;
  return 0;
}

// array -> '[' { NL } [ value { NL } { ',' { NL } value { NL } } [ ',' { NL } ] ] ']'
int parse_array(parse_context* ctx, toml_array* arr) {
  const char* open = ctx->tok.ptr;
  if (enter_level(ctx, ctx->tok.lineno)) return -1;
  if (next_token(ctx, 0)) return -1;
  for (;;) {
    if (skip_newlines(ctx, 0)) return -1;
    switch (ctx->tok.kind) {
    case token_kind::RBRACKET:
      note_value_end(arr, open, ctx->tok.ptr + 1);
      trim_elements(ctx, arr);
      if (next_token(ctx, 1)) return -1;
      ctx->depth--;
      return 0;

    case token_kind::LBRACKET: {
      note_element_sort(arr, 'a');
      toml_arritem* item = next_arritem(ctx, arr->item, arr->nelem);
      if (!item) return fail_out_of_memory(ctx, "toml.c:882");
      arr->item = item;
      ctx->place =
          node_place{ctx->tok.ptr, ctx->tok.lineno, nullptr, nullptr, ctx->tok.ptr};
      toml_array* sub = new_placed_node<toml_array>(ctx, ctx->tok.lineno);
      if (!sub) return fail_out_of_memory(ctx, "toml.c:887");
      sub->line = ctx->tok.lineno;
      arr->item[arr->nelem++].set_arr(sub, sub->line, static_cast<int32_t>(sub->offset));
      if (parse_array(ctx, sub)) return -1;
      break;
    }

    case token_kind::STRING: {
      note_element_sort(arr, 'v');
      toml_arritem* item = next_arritem(ctx, arr->item, arr->nelem);
      if (!item) return fail_out_of_memory(ctx, "toml.c:1028");
      arr->item = item;
      toml_arritem* e = &arr->item[arr->nelem++];
      e->set_val(place_element_text(ctx), ctx->tok.lineno,
                 static_cast<int32_t>(offset_of(ctx, ctx->tok.ptr)));
      if (!e->val()) return fail_out_of_memory(ctx, "toml.c:1031");
      uint8_t valtype = static_cast<uint8_t>(classify_scalar(e->val()));
      if (arr->nelem == 1)
        arr->type = valtype;
      else if (arr->type != valtype)
        arr->type = 'm';
      if (next_token(ctx, 0)) return -1;
      break;
    }

    case token_kind::LBRACE: {
      note_element_sort(arr, 't');
      ctx->place =
          node_place{ctx->tok.ptr, ctx->tok.lineno, nullptr, nullptr, ctx->tok.ptr};
      toml_table* sub = create_table_in_array(ctx, arr, ctx->tok.lineno);
      if (!sub || parse_inline_table(ctx, sub)) return -1;
      break;
    }

    default: return fail_syntax(ctx, ctx->tok.lineno, "syntax error");
    }

    if (skip_newlines(ctx, 0)) return -1;
    if (ctx->tok.kind == token_kind::RBRACKET) {
      note_value_end(arr, open, ctx->tok.ptr + 1);
      trim_elements(ctx, arr);
      if (next_token(ctx, 1)) return -1;
      ctx->depth--;
      return 0;
    }
    if (ctx->tok.kind != token_kind::COMMA) return fail_internal(ctx, "toml.c:1087");
    if (next_token(ctx, 0)) return -1;
  }
}

// inline-table -> '{' { NL } [ keyval { NL } { ',' { NL } keyval { NL } }
//                   [ ',' { NL } ] ] '}'
//
// Line feeds and comments may stand around the pairs and commas (they may
// not inside a pair); a comma needs a pair before it and, but for one
// trailing comma, a pair after it.
int parse_inline_table(parse_context* ctx, toml_table* tab) {
  const char* open = ctx->tok.ptr;
  if (enter_level(ctx, ctx->tok.lineno)) return -1;
  for (;;) {
    if (next_token(ctx, 1) || skip_newlines(ctx, 1)) return -1;
    if (ctx->tok.kind == token_kind::RBRACE) break;
    if (ctx->tok.kind != token_kind::STRING)
      return fail_syntax(ctx, ctx->tok.lineno, "expect a string");
    if (parse_keyval(ctx, tab) || skip_newlines(ctx, 1)) return -1;
    if (ctx->tok.kind == token_kind::RBRACE) break;
    if (ctx->tok.kind != token_kind::COMMA) return fail_internal(ctx, "toml.c:978");
  }
  note_value_end(tab, open, ctx->tok.ptr + 1);
  if (next_token(ctx, 1)) return -1;
  tab->readonly = 1;
  ctx->depth--;
  return 0;
}

} // namespace toml::internal
