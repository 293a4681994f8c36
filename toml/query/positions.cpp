// positions.cpp - where each node was written: the parser's records of it
// (column counting, the compact forms of position.h) and the position
// queries, and the walk of a table's entries in document order.
//
// Every query takes a null table, array or key for one that holds nothing
// and answers "nothing": line and column 0, offsets -1, lengths 0.
#include "internal.h"

#include <cstring>

namespace toml::internal {

namespace {

// ---- Varints: 7 bits a byte, low first, the high bit set on all but the last

size_t put_varint(unsigned char* out, uint32_t v) {
  size_t n = 0;
  while (v >= 0x80) {
    out[n++] = static_cast<unsigned char>(v | 0x80);
    v >>= 7;
  }
  out[n++] = static_cast<unsigned char>(v);
  return n;
}

uint32_t get_varint(const unsigned char*& p) {
  uint32_t v = 0;
  for (int shift = 0;; shift += 7) {
    unsigned char b = *p++;
    v |= static_cast<uint32_t>(b & 0x7F) << shift;
    if (!(b & 0x80) || shift >= 28) return v;
  }
}

// The tail after the NUL of a raw text.
const unsigned char* tail_of(const char* text) {
  return reinterpret_cast<const unsigned char*>(text + std::strlen(text) + 1);
}

} // namespace

int32_t column_from_line_start(parse_context* ctx, const char* p, int32_t line) {
  // The line starts after the last line feed before p, or at the start of
  // the text, past its byte order mark.
  const char* q = p;
  while (q > ctx->start && q[-1] != '\n')
    q--;
  auto& c = ctx->counted;
  c.line = line;
  c.at = p;
  c.column = 1 + characters(q, p, ctx->stop);
  return c.column;
}

char* place_pair_text_with_tail(parse_context* ctx, toml_keyval* kv, const token& tok) {
  kv->where = 0;
  if (!ctx->place.at)
    return tree_strndup(&ctx->tree, tok.ptr, static_cast<size_t>(tok.len));
  measured_place m = measure_place(ctx, kv->line);
  unsigned char tail[1 + 4 * 5];
  size_t n = 0;
  tail[n++] = 0x80;
  n += put_varint(tail + n, static_cast<uint32_t>(m.column - 1));
  n += put_varint(tail + n, static_cast<uint32_t>(m.key_length));
  n += put_varint(tail + n, static_cast<uint32_t>(m.skip));
  n += put_varint(tail + n, static_cast<uint32_t>(m.line_back));
  kv->where = m.offset | toml_keyval::tail_bit;
  return text_with_tail(ctx, tok.ptr, static_cast<size_t>(tok.len), tail, n);
}

namespace {

// ---- Reading positions back ------------------------------------------------

constexpr toml_position nothing = {0, 0, -1, -1, 0, -1, 0};

// A position from its parts, by the rule of position.h.
toml_position from_parts(int32_t line, int32_t column, int32_t offset, int32_t key_length,
                         int32_t skip, bool has_value, int32_t value_length) {
  toml_position p = {line, column, offset, -1, 0, -1, 0};
  if (key_length > 0) {
    p.key_length = key_length;
    if (has_value) {
      p.key_offset = offset;
      p.value_offset = offset + key_length + skip;
    } else {
      p.key_offset = offset + skip;
    }
  } else if (has_value) {
    p.value_offset = offset;
  }
  if (has_value) p.value_length = value_length;
  return p;
}

// A record's key_length, skip and line_back from its key span, or from the
// place_tail at long when the span says so.
struct key_parts {
  int32_t key_length, skip, line_back;
};
key_parts parts_of(uint16_t key_span, const void* long_form) {
  if (key_span != key_span_in_tail) return {key_span >> 6, key_span & 63, 0};
  const auto* t = static_cast<const place_tail*>(long_form);
  return {t->key_length, t->skip, t->line_back};
}

toml_position array_position(const toml_array* arr) {
  if (!arr || arr->line <= 0) return nothing;
  key_parts k = parts_of(arr->key_span, arr + 1);
  return from_parts(arr->line - k.line_back, arr->column,
                    static_cast<int32_t>(arr->offset), k.key_length, k.skip,
                    arr->value_length > 0, arr->value_length);
}

// The root has no position: it is the only table without a line.
toml_position table_position(const toml_table* tab) {
  if (!tab || tab->line <= 0) return nothing;
  int32_t value_length = tab->value_length == toml_table::long_value
                             ? tab->body->value_length
                             : tab->value_length;
  key_parts k = parts_of(tab->key_span, tab->body + 1);
  return from_parts(tab->line - k.line_back, tab->column,
                    static_cast<int32_t>(tab->offset), k.key_length, k.skip,
                    value_length > 0, value_length);
}

toml_position pair_position(const toml_keyval* kv) {
  if (kv->line <= 0) return nothing; // set after the parse: no place
  int32_t column = 1;
  int32_t key_length = static_cast<int32_t>(std::strlen(kv->key));
  int32_t skip = 3;
  int32_t line_back = 0;
  int32_t value_length = static_cast<int32_t>(std::strlen(kv->val));
  if (kv->column_in_text) {
    // The kept text starts as many bytes before the value as its offset.
    uint32_t at = static_cast<uint32_t>(kv->offset());
    column = kept_column(kv->val - (at + static_cast<uint32_t>(key_length + skip)), at);
  } else if (kv->has_tail()) {
    const unsigned char* t =
        reinterpret_cast<const unsigned char*>(kv->val) + value_length + 1;
    if (*t < 0x80) {
      column = *t + 1;
    } else {
      t++;
      column = static_cast<int32_t>(get_varint(t)) + 1;
      key_length = static_cast<int32_t>(get_varint(t));
      skip = static_cast<int32_t>(get_varint(t));
      line_back = static_cast<int32_t>(get_varint(t));
    }
  }
  return from_parts(kv->line - line_back, column, kv->offset(), key_length, skip, true,
                    value_length);
}

// The position of e, an element of arr.
toml_position element_position(const toml_array* arr, const toml_arritem& e) {
  if (const toml_array* a = e.arr()) return array_position(a);
  if (const toml_table* t = e.tab()) return table_position(t);
  const char* raw = e.val();
  if (!raw || e.line() <= 0) return nothing; // appended after the parse: no place
  int32_t column;
  auto at = static_cast<uint32_t>(e.offset());
  if (arr->texts_in_place) {
    column = kept_column(raw - at, at); // the kept text starts offset bytes before
  } else {
    const unsigned char* t = tail_of(raw);
    column = static_cast<int32_t>(get_varint(t)) + 1;
  }
  return from_parts(e.line(), column, e.offset(), 0, 0, true,
                    static_cast<int32_t>(std::strlen(raw)));
}

// ---- The walk ------------------------------------------------------------------

// Offset of the next entry of group g (0 pairs, 1 arrays, 2 subtables), or
// UINT32_MAX when the group is done.
uint32_t next_offset(const toml_walk* w, int g) {
  const toml_table* t = w->walked;
  int i = w->next[g];
  switch (g) {
  case 0:
    return i < t->nkval() ? static_cast<uint32_t>(t->kval()[i]->offset()) : UINT32_MAX;
  case 1: return i < t->narr() ? t->arr()[i]->offset : UINT32_MAX;
  default: return i < t->ntab() ? t->tab()[i]->offset : UINT32_MAX;
  }
}

void clear_entry(toml_walk* w) {
  w->key = nullptr;
  w->group = 0;
  w->index = 0;
  w->raw = nullptr;
  w->arr = nullptr;
  w->tab = nullptr;
}

} // namespace
} // namespace toml::internal

using namespace toml::internal;

extern "C" {

toml_position toml_position_in(const toml_table* tab, const char* key) {
  found_entry e = find_entry(tab, key);
  switch (e.group) {
  case 'v': return pair_position(static_cast<const toml_keyval*>(e.node));
  case 'a': return array_position(static_cast<const toml_array*>(e.node));
  case 't': return table_position(static_cast<const toml_table*>(e.node));
  default: return nothing;
  }
}

toml_position toml_entry_position(const toml_entry* e) {
  if (!e) return nothing;
  switch (e->group) {
  case 'v':
    return e->node ? pair_position(static_cast<const toml_keyval*>(e->node)) : nothing;
  case 'a': return array_position(e->arr);
  case 't': return table_position(e->tab);
  default: return nothing;
  }
}

toml_position toml_position_at(const toml_array* arr, int idx) {
  if (!arr || idx < 0 || idx >= arr->count()) return nothing;
  return element_position(arr, element_at(arr, idx));
}

toml_position toml_table_kval_position(const toml_table* tab, int i) {
  if (!tab || i < 0 || i >= tab->nkval()) return nothing;
  return pair_position(tab->kval()[i]);
}

toml_position toml_table_position(const toml_table* tab) {
  return table_position(tab);
}

toml_position toml_array_position(const toml_array* arr) {
  return array_position(arr);
}

toml_walk toml_table_walk(const toml_table* tab) {
  toml_walk w;
  std::memset(&w, 0, sizeof w);
  w.walked = tab;
  return w;
}

// A merge of the three groups, each in document order already: the entry
// written first goes next, pairs before arrays before subtables on a tie.
int toml_walk_next(toml_walk* w) {
  if (!w) return 0;
  clear_entry(w);
  if (!w->walked) return 0;
  // Offsets stay below 2^31, so UINT32_MAX marks a group that is done.
  int best = -1;
  uint32_t at = UINT32_MAX;
  for (int g = 0; g < 3; g++) {
    uint32_t o = next_offset(w, g);
    if (o < at) {
      at = o;
      best = g;
    }
  }
  if (best < 0) return 0;
  const toml_table* t = w->walked;
  int i = w->next[best]++;
  w->index = i;
  switch (best) {
  case 0:
    w->group = 'v';
    w->key = t->kval()[i]->key;
    w->raw = t->kval()[i]->val;
    break;
  case 1:
    w->group = 'a';
    w->key = t->arr()[i]->key;
    w->arr = t->arr()[i];
    break;
  default:
    w->group = 't';
    w->key = t->tab()[i]->key;
    w->tab = t->tab()[i];
    break;
  }
  return 1;
}

} // extern "C"
