// accessors.cpp - the typed accessors: find one scalar of a table (by key) or
// of an array (by index) and convert it in the same call.
//
// Every accessor starts from an all-zero toml_value, so a missing entry (a
// null raw text, which every converter refuses) leaves ok 0 and a zero
// payload. Strings and timestamps come back as new blocks owned by the
// caller; nothing returned points into the tree.
#include "internal.h"

#include <cstring>

namespace toml::internal {
namespace {

toml_value string_of(const char* raw) {
  toml_value v{};
  v.ok = toml_rtos(raw, &v.u.s) == 0;
  return v;
}

toml_value bool_of(const char* raw) {
  toml_value v{};
  v.ok = toml_rtob(raw, &v.u.b) == 0;
  return v;
}

toml_value int_of(const char* raw) {
  toml_value v{};
  v.ok = toml_rtoi(raw, &v.u.i) == 0;
  return v;
}

toml_value double_of(const char* raw) {
  toml_value v{};
  v.ok = toml_rtod(raw, &v.u.d) == 0;
  return v;
}

// Point a field pointer of a copied record at the copy's own store when the
// original had it set.
template <class T> void rebase(T*& field, T* own) {
  if (field) field = own;
}

// Converts into a local record, then hands out a single-block copy whose set
// pointers point into its own store. A failed allocation counts as failure.
toml_value timestamp_of(const char* raw) {
  toml_value v{};
  toml_timestamp local{};
  if (toml_rtots(raw, &local) != 0) return v;
  auto* ts = static_cast<toml_timestamp*>(ppmalloc(sizeof(toml_timestamp)));
  if (!ts) return v;
  std::memcpy(ts, &local, sizeof local);
  rebase(ts->year, &ts->store.year);
  rebase(ts->month, &ts->store.month);
  rebase(ts->day, &ts->store.day);
  rebase(ts->hour, &ts->store.hour);
  rebase(ts->minute, &ts->store.minute);
  rebase(ts->second, &ts->store.second);
  rebase(ts->millisec, &ts->store.millisec);
  rebase(ts->z, ts->store.z);
  v.ok = 1;
  v.u.ts = ts;
  return v;
}

} // namespace
} // namespace toml::internal

using namespace toml::internal;

extern "C" {

toml_value toml_string_at(const toml_array* arr, int idx) {
  return string_of(toml_raw_at(arr, idx));
}

toml_value toml_bool_at(const toml_array* arr, int idx) {
  return bool_of(toml_raw_at(arr, idx));
}

toml_value toml_int_at(const toml_array* arr, int idx) {
  return int_of(toml_raw_at(arr, idx));
}

toml_value toml_double_at(const toml_array* arr, int idx) {
  return double_of(toml_raw_at(arr, idx));
}

toml_value toml_timestamp_at(const toml_array* arr, int idx) {
  return timestamp_of(toml_raw_at(arr, idx));
}

toml_value toml_string_in(const toml_table* tab, const char* key) {
  return string_of(toml_raw_in(tab, key));
}

toml_value toml_bool_in(const toml_table* tab, const char* key) {
  return bool_of(toml_raw_in(tab, key));
}

toml_value toml_int_in(const toml_table* tab, const char* key) {
  return int_of(toml_raw_in(tab, key));
}

toml_value toml_double_in(const toml_table* tab, const char* key) {
  return double_of(toml_raw_in(tab, key));
}

toml_value toml_timestamp_in(const toml_table* tab, const char* key) {
  return timestamp_of(toml_raw_in(tab, key));
}

} // extern "C"

// ---- Strings with their length -------------------------------------------
// For a caller that must see a string whole: an escaped U+0000 ends the C
// string early, the length does not.

namespace toml::internal {
namespace {

toml_value string_len_of(const char* raw, int* len) {
  toml_value v{};
  v.ok = toml_rtos_len(raw, &v.u.s, len) == 0;
  return v;
}

} // namespace
} // namespace toml::internal

extern "C" {

toml_value toml_string_len_at(const toml_array* arr, int idx, int* len) {
  if (!arr) {
    if (len) *len = 0;
    return toml_value{};
  }
  return string_len_of(toml_raw_at(arr, idx), len);
}

toml_value toml_string_len_in(const toml_table* tab, const char* key, int* len) {
  if (!tab || !key) {
    if (len) *len = 0;
    return toml_value{};
  }
  return string_len_of(toml_raw_in(tab, key), len);
}

} // extern "C"
