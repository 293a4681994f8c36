// lookup.cpp - the read-only queries of a tree: entries by key and by index,
// enumeration of a table's keys, and the attributes of arrays and tables.
//
// Every query takes a null table, array or key for one that holds nothing
// and answers "nothing" (null or 0), so that a chain of lookups through a
// missing entry needs no test between its links.
#include "internal.h"

#include <cstring>

namespace toml::internal {

namespace {

// Element idx of arr, or null when arr is null or idx is out of range.
toml_arritem element(const toml_array* arr, int idx) {
  return (arr && 0 <= idx && idx < arr->count()) ? element_at(arr, idx) : toml_arritem{};
}

} // namespace
} // namespace toml::internal

using namespace toml::internal;

extern "C" {

const char* toml_key_in(const toml_table* tab, int keyidx) {
  if (!tab || keyidx < 0) return nullptr;
  const table_body& b = *tab->body;
  if (keyidx < b.nkval) return b.kval[keyidx]->key;
  keyidx -= b.nkval;
  if (keyidx < b.narr) return b.arr[keyidx]->key;
  keyidx -= b.narr;
  if (keyidx < b.ntab) return b.tab[keyidx]->key;
  return nullptr;
}

int toml_key_exists(const toml_table* tab, const char* key) {
  return find_entry(tab, key).group ? 1 : 0;
}

// Each lookup by key takes the one entry named key and keeps it only when it
// is of the lookup's sort.
const char* toml_raw_in(const toml_table* tab, const char* key) {
  found_entry e = find_entry(tab, key);
  return e.group == 'v' ? static_cast<toml_keyval*>(e.node)->val : nullptr;
}

toml_array* toml_array_in(const toml_table* tab, const char* key) {
  found_entry e = find_entry(tab, key);
  return e.group == 'a' ? static_cast<toml_array*>(e.node) : nullptr;
}

toml_table* toml_table_in(const toml_table* tab, const char* key) {
  found_entry e = find_entry(tab, key);
  return e.group == 't' ? static_cast<toml_table*>(e.node) : nullptr;
}

toml_entry toml_entry_in(const toml_table* tab, const char* key) {
  toml_entry e = {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr};
  found_entry f = find_entry(tab, key);
  switch (f.group) {
  case 'v': {
    const auto* kv = static_cast<const toml_keyval*>(f.node);
    e.key = kv->key;
    e.line = kv->line;
    e.raw = kv->val;
    break;
  }
  case 'a':
    e.arr = static_cast<toml_array*>(f.node);
    e.key = e.arr->key;
    e.line = e.arr->line;
    break;
  case 't':
    e.tab = static_cast<toml_table*>(f.node);
    e.key = e.tab->key;
    e.line = e.tab->line;
    break;
  default: return e;
  }
  e.group = static_cast<char>(f.group);
  e.node = f.node;
  return e;
}

const char* toml_raw_at(const toml_array* arr, int idx) {
  return element(arr, idx).val();
}

toml_array* toml_array_at(const toml_array* arr, int idx) {
  return element(arr, idx).arr();
}

toml_table* toml_table_at(const toml_array* arr, int idx) {
  return element(arr, idx).tab();
}

char toml_array_kind(const toml_array* arr) {
  return arr ? arr->sort() : 0;
}

char toml_array_type(const toml_array* arr) {
  if (!arr || arr->sort() != 'v' || arr->count() == 0) return 0;
  return static_cast<char>(arr->type);
}

int toml_array_nelem(const toml_array* arr) {
  return arr ? arr->count() : 0;
}

const char* toml_array_key(const toml_array* arr) {
  return arr ? arr->key : nullptr;
}

int toml_table_nkval(const toml_table* tab) {
  return tab ? tab->nkval() : 0;
}
int toml_table_narr(const toml_table* tab) {
  return tab ? tab->narr() : 0;
}
int toml_table_ntab(const toml_table* tab) {
  return tab ? tab->ntab() : 0;
}

const char* toml_table_key(const toml_table* tab) {
  return tab ? tab->key : nullptr;
}

} // extern "C"
