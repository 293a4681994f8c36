// entries.cpp - a table's entries by position, the kind of an entry or of a
// raw text, and the line each entry was written on.
//
// The positional calls index the three lists of a table directly. The kind
// of a scalar is the verdict of the converters in their order, told from
// the first bytes for the common forms (scalar_kind); an array element
// reuses its array's type letter when the array's scalars share one, so it
// needs no conversion. The by-key calls
// find the first entry named key in the order of toml_key_exists: pairs, then arrays,
// then subtables. A null table or array holds nothing, and a null key names
// nothing.
#include "internal.h"

namespace toml::internal {
namespace {

// integer-form -> [ '+' | '-' ] [ 0x | 0o | 0b ] digit { digit | '_' }
//
// The shape of a text that toml_rtoi reads. A text that toml_rtod accepts is
// decimal without point or exponent here, and one of this shape that
// toml_rtoi refuses is out of range, not a float.
bool integer_form(const char* s) {
  const char* p = s;
  if (*p == '+' || *p == '-') p++;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
    base = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : 2;
    p += 2;
  }
  if (digit_value(*p, base) < 0) return false;
  for (; *p; p++)
    if (*p != '_' && digit_value(*p, base) < 0) return false;
  return true;
}

// Kind of a stored scalar type letter with the text it was given for.
toml_kind kind_of_letter(int letter, const char* raw) {
  switch (letter) {
  case 's': return TOML_STRING;
  case 'b': return TOML_BOOLEAN;
  case 'i': return TOML_INTEGER;
  case 'd': return integer_form(raw) ? TOML_UNDECODABLE : TOML_FLOAT;
  case 'T':
    return timestamp_form(raw) == 'Z' ? TOML_OFFSET_DATETIME : TOML_LOCAL_DATETIME;
  case 'D': return TOML_LOCAL_DATE;
  case 't': return TOML_LOCAL_TIME;
  default: return TOML_UNDECODABLE;
  }
}

// Kind of a text that starts as a number, [ '+' | '-' ] digit, but not as a
// date or a time, or TOML_ABSENT when the converters must tell it. No such
// text is a boolean or a timestamp, and toml_rtod refuses a text that
// toml_rtoi reads with its prefix (0x, 0o, 0b), while toml_rtoi refuses any
// other with a point or an exponent: of each, one converter gives the kind.
toml_kind number_kind(const char* raw) {
  switch (plain_number_letter(raw)) {
  case 'i': return TOML_INTEGER;
  case 'd': return TOML_FLOAT; // a point: not of integer form
  default: break;
  }
  const char* p = raw + (raw[0] == '+' || raw[0] == '-');
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b'))
    return toml_rtoi(raw, nullptr) == 0 ? TOML_INTEGER : TOML_UNDECODABLE;
  for (; *p; p++)
    if (*p == '.' || *p == 'e' || *p == 'E')
      return toml_rtod(raw, nullptr) == 0 ? TOML_FLOAT : TOML_UNDECODABLE;
  return TOML_ABSENT;
}

// Kind of a scalar's raw text, judged from the text alone. The common forms
// are told by their first bytes: a quote starts a string, true and false are
// booleans, a text that starts as a date ("DDDD-") or a time ("DD:") has the
// verdict of toml_rtots, as no number converter takes it, and most numbers
// need one converter's verdict (number_kind). Any other text has the
// converters' verdict in their order.
toml_kind scalar_kind(const char* raw) {
  const char c = raw[0];
  if (c == '"' || c == '\'') return TOML_STRING;
  if (c == 't' || c == 'f') {
    if (toml_rtob(raw, nullptr) == 0) return TOML_BOOLEAN;
  } else if (is_digit(c)) {
    if (is_digit(raw[1]) &&
        (raw[2] == ':' || (is_digit(raw[2]) && is_digit(raw[3]) && raw[4] == '-'))) {
      switch (timestamp_form(raw)) {
      case 'D': return TOML_LOCAL_DATE;
      case 't': return TOML_LOCAL_TIME;
      case 'T': return TOML_LOCAL_DATETIME;
      case 'Z': return TOML_OFFSET_DATETIME;
      default: return TOML_UNDECODABLE;
      }
    }
    if (toml_kind k = number_kind(raw); k != TOML_ABSENT) return k;
  } else if ((c == '+' || c == '-') && is_digit(raw[1])) {
    if (toml_kind k = number_kind(raw); k != TOML_ABSENT) return k;
  }
  return kind_of_letter(classify_other_scalar(raw), raw);
}

} // namespace
} // namespace toml::internal

using namespace toml::internal;

extern "C" {

const char* toml_table_kval_at(const toml_table* tab, int i, const char** key) {
  const toml_keyval* kv = (tab && 0 <= i && i < tab->nkval()) ? tab->kval()[i] : nullptr;
  if (key) *key = kv ? kv->key : nullptr;
  return kv ? kv->val : nullptr;
}

toml_array* toml_table_arr_at(const toml_table* tab, int i, const char** key) {
  toml_array* arr = (tab && 0 <= i && i < tab->narr()) ? tab->arr()[i] : nullptr;
  if (key) *key = arr ? arr->key : nullptr;
  return arr;
}

toml_table* toml_table_tab_at(const toml_table* tab, int i, const char** key) {
  toml_table* sub = (tab && 0 <= i && i < tab->ntab()) ? tab->tab()[i] : nullptr;
  if (key) *key = sub ? sub->key : nullptr;
  return sub;
}

toml_kind toml_raw_kind(const char* raw) {
  return raw ? scalar_kind(raw) : TOML_ABSENT;
}

toml_kind toml_kind_in(const toml_table* tab, const char* key) {
  found_entry e = find_entry(tab, key);
  switch (e.group) {
  case 'v': return toml_raw_kind(static_cast<toml_keyval*>(e.node)->val);
  case 'a': return TOML_ARRAY;
  case 't': return TOML_TABLE;
  default: return TOML_ABSENT;
  }
}

toml_kind toml_kind_at(const toml_array* arr, int idx) {
  if (!arr || idx < 0 || idx >= arr->count()) return TOML_ABSENT;
  const toml_arritem e = element_at(arr, idx);
  if (e.sort() == 'a') return TOML_ARRAY;
  if (e.sort() == 't') return TOML_TABLE;
  const char* raw = e.val();
  if (!raw) return TOML_ABSENT;
  // The array's type is every scalar element's, unless it is mixed.
  if (!arr->type || arr->type == 'm') return scalar_kind(raw);
  return kind_of_letter(arr->type, raw);
}

int toml_line_in(const toml_table* tab, const char* key) {
  found_entry e = find_entry(tab, key);
  switch (e.group) {
  case 'v': return static_cast<toml_keyval*>(e.node)->line;
  case 'a': return static_cast<toml_array*>(e.node)->line;
  case 't': return static_cast<toml_table*>(e.node)->line;
  default: return 0;
  }
}

int toml_line_at(const toml_array* arr, int idx) {
  return (arr && 0 <= idx && idx < arr->count()) ? element_at(arr, idx).line() : 0;
}

int toml_table_kval_line(const toml_table* tab, int i) {
  return (tab && 0 <= i && i < tab->nkval()) ? tab->kval()[i]->line : 0;
}

int toml_table_line(const toml_table* tab) {
  return tab ? tab->line : 0;
}

int toml_array_line(const toml_array* arr) {
  return arr ? arr->line : 0;
}

} // extern "C"
