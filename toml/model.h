// model.h - the allocation hooks, text copies and list growth of a tree
// held one block per node, and its release (model.cpp).
#ifndef TOML_MODEL_H
#define TOML_MODEL_H

#include "records.h"

#include <cstddef>
#include <type_traits>
#include <cstdint>

namespace toml::internal {

// The two process-wide allocation hooks; every block goes through them.
extern void* (*ppmalloc)(size_t);
extern void (*ppfree)(void*);

// New copy of s; null when the allocation fails.
char* STRDUP(const char* s);
// New copy of the first n bytes of s (stopping early at a NUL) plus a NUL.
char* STRNDUP(const char* s, size_t n);

// Capacity that a list or vector of n entries carries: 0 for 0, else the
// next power of two at or above n, and at least `least` (a power of two).
// Derived from the count, so the records need no capacity field.
inline int32_t list_capacity(int32_t n, int32_t least = 1) {
  if (n <= 0) return 0;
  if (n <= least) return least;
  if (n > (1 << 30)) return INT32_MAX;
  return int32_t{1} << (32 - __builtin_clz(static_cast<uint32_t>(n - 1)));
}

// Whether a list of n > 0 entries has room for one more: exactly when n is
// under its capacity.
inline bool has_room(int32_t n, int32_t least = 1) {
  return n > 0 && (n < least || (n & (n - 1)) != 0);
}

// The least capacity of a chunked tree's lists of pairs and element vectors:
// most are short, and each growth is a copy; both are cut to their count
// once they are complete, where the chunk allows. (A per-block tree cuts
// nothing, so its lists start at one entry.)
inline constexpr int32_t short_list = 4;
template <class T> constexpr int32_t least_capacity() {
  return std::is_same_v<T, toml_keyval> || std::is_same_v<T, toml_arritem> ? short_list
                                                                           : 1;
}

// Make room for entry n of a list of n pointers (slot n set to null). Grows
// geometrically: returns the same list when it has spare capacity, else a
// new list with the old one released (null released too). Null when the
// allocation fails or n is too large; the old list is then untouched.
void** expand_ptrarr(void** p, int32_t n);

// Typed form of expand_ptrarr for the three lists of a per-block table.
template <class T> T** expand_list(T** list, int32_t n) {
  return reinterpret_cast<T**>(expand_ptrarr(reinterpret_cast<void**>(list), n));
}

// Make room for element n of a vector of n records, record n zeroed; same
// growth and failure rules as expand_ptrarr.
toml_arritem* expand_arritem(toml_arritem* p, int32_t n);

// The body of t, made (zeroed, through the hooks) when t has none yet; null
// when the allocation fails, t then untouched.
table_body* own_body(toml_table* t);

// Give t, a record followed by the room of a body, that body, empty.
inline void attach_body(toml_table* t) {
  t->body = reinterpret_cast<table_body*>(t + 1);
  *t->body = table_body{};
}
// Whether t's body shares t's block (attach_body).
inline bool body_attached(const toml_table* t) {
  return t->body == reinterpret_cast<const table_body*>(t + 1);
}

// A new table record whose body shares its block, through the hooks, with
// extra bytes after the body; null when the allocation fails.
toml_table* new_table_with_body(size_t extra = 0);

// The body of a per-block root once its tree has been changed: the lists,
// and the set of the tree's tables and arrays, in a block of its own (the
// room of the body in the root's block stays unused); the root's root_body
// bit says so.
struct root_body : table_body {
  change_set nodes;
};
inline change_set* block_root_nodes(const toml_table* root) {
  return root->root_body ? &static_cast<root_body*>(root->body)->nodes : nullptr;
}

struct kept_text;
// The kept text after the body of root, a per-block root that keeps_text.
kept_text* kept_text_after(const toml_table* root);

// Release a table or an array with everything it owns. Null does nothing.
void xfree_tab(toml_table* p);
void xfree_arr(toml_array* p);
// Release what array p owns but its record (one held by another array).
void xfree_arr_parts(toml_array* p);
// Release what table p owns but its record and its key index, which it
// returns, so that the caller releases them in that order after.
key_index* xfree_tab_parts(toml_table* p);

// A new record of type T with every field zero, or null.
template <class T> T* new_record() {
  void* p = ppmalloc(sizeof(T));
  if (p) *static_cast<T*>(p) = T{};
  return static_cast<T*>(p);
}

// How a parse stores its tree: chunked exactly under the standard hooks,
// unless a test forces one way.
enum class tree_mode { automatic, blocks, chunks };

// Whether the hooks are malloc and free.
bool standard_hooks();

} // namespace toml::internal

#endif // TOML_MODEL_H
