// tree.h - the tree module: the allocation hooks, the storage of a tree
// being made (its chunks, or one block per node), list growth, held
// records, and the release of a tree (tree.cpp). The chunks themselves are
// arena.h's, the kept text text.h's.
#ifndef TOML_TREE_H
#define TOML_TREE_H

#include "arena.h"
#include "key_index.h"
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

// ---- Sizes that choose paths ---------------------------------------------

// The sizes at which the tree's storage and the key index change their
// path. A parse uses the defaults unless a test or a fuzzer passes its own,
// small enough that short inputs walk every path.
struct tree_settings {
  arena_sizes arena;
  index_sizes index;
};

// Settings under which a few hundred bytes of input reach new chunks, own
// blocks, growth in place and by realloc, spare reuse, shared keys and the
// key index.
constexpr tree_settings tiny_tree_settings() {
  tree_settings s;
  s.arena.first_chunk_min = 256;
  s.arena.first_chunk_max = 256;
  s.arena.max_chunk = 4096;
  s.arena.own_chunk_from = 512;
  s.arena.spare_classes = 4;
  s.arena.share_keys_from = 0;
  s.arena.key_cache_min_slots = 4;
  s.index.threshold = 3;
  s.index.first_slots = 4;
  s.index.fetch_ahead_from = 0;
  return s;
}

// ---- The tree being made -------------------------------------------------

// Where the records of a tree being made go, chosen once when it is made:
// the chunks of its arena, or (arena null) one block per node through the
// hooks.
struct tree_store {
  tree_arena* arena;
  const tree_settings* settings; // null: the defaults
  // The pair of a per-block tree being made: the first value text made
  // meanwhile (text_memory) joins its record and this key in one block.
  struct {
    const char* key;   // null when no pair is being made
    size_t key_bytes;  // with its NUL
    toml_keyval* made; // the block, once made
  } pair;
  char* anon_key; // a chunked tree's one key of [[header]] tables, once made
};

// The sizes of a tree: its own, or the defaults when it has none.
inline const tree_settings& settings_of(const tree_store* tree) {
  static constexpr tree_settings defaults{};
  return tree->settings ? *tree->settings : defaults;
}

// Record the entry just added to tab (key set, counted) in the table's
// index, with its key's hash when check_key gave one; the table gets its
// index when it reaches the threshold. Null, or the site of the allocation
// that failed ("toml.c:NNNN"). A table below the threshold is scanned; one
// that reaches it (or holds more after a failed change took back the index
// it began) gets one.
[[nodiscard]] inline const char* index_new_entry(tree_store* tree, toml_table* tab,
                                                 int what, void* node,
                                                 const known_hash* hash = nullptr) {
  if (!tab->index() && entry_count(tab) < settings_of(tree).index.threshold)
    return nullptr;
  return index_big_entry(tree, tab, what, node, hash);
}

// ---- The storage of a tree being made ------------------------------------
// Every allocation of a tree part: from the arena when the tree is chunked,
// else through the hooks as single blocks (STRNDUP, new_record,
// expand_ptrarr, expand_arritem). Null when the allocation fails. The
// storage is chosen once, when the tree is made (tree_store), and nothing
// outside this module asks which it is.

// In a chunked tree s holds n bytes, none of them NUL (slices of the
// document, which ends at its first NUL); else STRNDUP's rule holds.
char* tree_strndup(tree_store* tree, const char* s, size_t n);
// Memory for a value text of `bytes` bytes: from the chunks of a chunked
// tree, else a block of its own, or the end of the block of the pair being
// made (tree->pair). Null when the allocation fails.
char* block_text_memory(tree_store* tree, size_t bytes);
inline char* text_memory(tree_store* tree, size_t bytes) {
  if (tree->arena) return static_cast<char*>(arena_alloc(tree->arena, bytes, 1));
  return block_text_memory(tree, bytes);
}
// A key for the tree: arena_key in a chunked tree, else STRDUP.
char* tree_key(tree_store* tree, const char* s);
// The key "__anon__" of a table made by a [[header]]: in a chunked tree one
// text that they all share, else a block of each table's own.
inline char* tree_anon_key(tree_store* tree) {
  if (!tree->arena) return tree_key(tree, "__anon__");
  if (!tree->anon_key) tree->anon_key = tree_key(tree, "__anon__");
  return tree->anon_key;
}
// A key for the tree of the n bytes at s, which hold no NUL.
inline char* tree_key(tree_store* tree, const char* s, size_t n) {
  return tree->arena ? arena_key(tree->arena, s, n) : STRNDUP(s, n);
}

// A block of the tree of n bytes: from the chunks of a chunked tree
// (reusing a given-up block of its size), else from the hooks; and its
// give-up (null does nothing).
void* tree_take(tree_store* tree, size_t n);
void tree_give(tree_store* tree, void* p, size_t n);
// A block made for the tree that it no longer needs (a key, a body): gone
// to the release hook in a per-block tree; a chunked tree's stays in its
// chunks until the tree is released. Null does nothing.
void tree_drop(tree_store* tree, void* p);
// key, a block from the hooks, made the tree's own: moved into the chunks
// of a chunked tree (the block released, also when the move fails), kept
// as it is in a per-block tree. Null when the move fails.
char* tree_adopt_key(tree_store* tree, char* key);
// Whether a request of the tree was refused by its memory limit, rather
// than by the hooks.
bool tree_over_budget(const tree_store* tree);
// The end of a parse that made the tree: a chunked tree seals its kept text
// (text.h). False when memory runs out for it.
[[nodiscard]] bool tree_seal(tree_store* tree);

template <class T> T* new_node(tree_store* tree) {
  if (!tree->arena) return new_record<T>();
  void* p = arena_alloc(tree->arena, sizeof(T), alignof(T));
  if (!p) return nullptr;
  T* rec = static_cast<T*>(p);
  *rec = T{};
  if constexpr (std::is_same_v<T, toml_table>) rec->storage = in_chunk;
  return rec;
}

// A new record as new_node makes it, in a block with `extra` bytes after it
// (a position tail); null when the allocation fails.
template <class T> T* new_node(tree_store* tree, size_t extra) {
  void* p = tree->arena ? arena_alloc(tree->arena, sizeof(T) + extra, alignof(T))
                        : ppmalloc(sizeof(T) + extra);
  if (!p) return nullptr;
  T* rec = static_cast<T*>(p);
  *rec = T{};
  if constexpr (std::is_same_v<T, toml_table>)
    if (tree->arena) rec->storage = in_chunk;
  return rec;
}

template <class T> T** expand_list(tree_store* tree, T** list, int32_t n) {
  if (!tree->arena) return expand_list(list, n);
  if (list && has_room(n, least_capacity<T>())) {
    list[n] = nullptr;
    return list;
  }
  T** q =
      static_cast<T**>(arena_grow(tree->arena, list, n, sizeof(T*), least_capacity<T>()));
  if (q) q[n] = nullptr;
  return q;
}

toml_arritem* expand_arritem(tree_store* tree, toml_arritem* p, int32_t n);

// A new empty record of type T (toml_table or toml_array) held by arr, an
// array of kind 't' or 'a' (records.h), appended and counted at once; null
// when an allocation fails, arr then untouched.
template <class T> T* hold_record(tree_store* tree, toml_array* arr);

// The body of t for an entry to be added, made in the tree when t has none
// yet, with `extra` bytes after it (a place_tail); null when the allocation
// fails, t then untouched.
table_body* make_tree_body(tree_store* tree, toml_table* t, size_t extra);
inline table_body* tree_body(tree_store* tree, toml_table* t, size_t extra = 0) {
  return t->has_body() ? t->body : make_tree_body(tree, t, extra);
}

// Move the records that arr holds (an array of kind 't' or 'a'; any other
// holds none) out to records of their own behind items, before an element
// of another sort joins them; arr's kind is then the caller's to set. False
// when an allocation fails, arr then untouched.
[[nodiscard]] bool held_to_items(tree_store* tree, toml_array* arr);

// Give back the room of arr's element vector past its elements, in a
// chunked tree, once arr is closed and can take no more (any array but one
// of tables, which [[headers]] may extend).
void trim_elements(tree_store* tree, toml_array* arr);

// Shrink the list of t's pairs to its entries, in a chunked tree, once t is
// most likely done with pairs: its header's lines are over, or it is a
// closed inline table. Nothing happens when the arena has no room at hand.
void shrink_pairs_now(tree_store* tree, toml_table* t);
inline void shrink_pairs(tree_store* tree, toml_table* t) {
  // A list has room to give back exactly when it has room for more.
  if (tree->arena && !t->pairs_shrunk && has_room(t->nkval(), short_list))
    shrink_pairs_now(tree, t);
}

// The list of t's pairs with the room for its count again, after a shrink,
// for a pair that comes after all; false when the allocation fails.
bool unshrink_pairs(tree_store* tree, toml_table* t);

// The common case of expand_arritem inline: a chunked vector with room.
inline toml_arritem* next_arritem(tree_store* tree, toml_arritem* p, int32_t n) {
  if (tree->arena && p && has_room(n, short_list)) {
    p[n] = toml_arritem{};
    return p;
  }
  return expand_arritem(tree, p, n);
}

// Owns one block until released or handed over; for temporaries such as a
// normalised key that must go on every path. A block of a chunked tree
// stays in its chunks (it may be a shared key), any other goes to the
// release hook.
class block_guard {
public:
  explicit block_guard(char* p = nullptr, const tree_store* tree = nullptr) noexcept
      : p_(p), chunked_(tree && tree->arena) {}
  ~block_guard() {
    // A handed-over block leaves nothing to release.
    if (p_ && !chunked_) ppfree(p_);
  }
  block_guard(const block_guard&) = delete;
  block_guard& operator=(const block_guard&) = delete;
  char* get() const noexcept { return p_; }
  char* release() noexcept {
    char* p = p_;
    p_ = nullptr;
    return p;
  }

private:
  char* p_;
  bool chunked_;
};

// What a new tree is to be.
struct tree_plan {
  tree_mode mode = tree_mode::automatic;
  bool limited = false;  // under a memory limit: chunked whatever the hooks
  size_t budget = 0;     // under a limit, the bytes the tree may take
  bool editable = false; // a per-block tree keeps its text too
  const tree_settings* sizes = nullptr;
};

// A new tree, its root empty, for the len bytes at text, stored as plan
// says: in chunks exactly under the standard hooks or a memory limit (or
// as a test forces), else one block per node. *owned, when not null, is a
// block of owned_bytes from the hooks holding text and its NUL at *owned +
// text_room: a tree that keeps its text takes it over (*owned then null).
// A chunked tree keeps its own copy of the text in its chunks, set in
// *kept (else null), which the parse then reads. Null when memory runs
// out, after report(arg, site) was called with the site of the allocation
// ("toml.c:NNNN") and the tree's arena still there (so
// that a refusal of the limit can be told), then everything made released;
// *owned is the caller's to release after.
toml_table* make_tree(tree_store* tree, const char* text, size_t len,
                      const tree_plan& plan, char** owned, size_t owned_bytes,
                      char** kept, void (*report)(void*, const char*), void* arg);

// ---- Changes of a finished tree (tree_change.cpp) ------------------------
// A change (build.cpp) makes and removes records through these, which know
// how the tree is stored; the change itself never asks.

// Whether root is the root of a tree: a chunked one's says so; a per-block
// one is the only table of its tree with neither a key nor a line.
inline bool tree_is_root(const toml_table* root) {
  if (!root) return false;
  if (root->storage == chunk_root) return true;
  return root->storage == per_block && !root->key && root->line == 0;
}

// The arena of the tree whose root is root: null for a per-block tree (or
// a null root).
inline tree_arena* arena_of_tree(const toml_table* root) {
  return root && root->storage == chunk_root ? arena_of_root(root) : nullptr;
}

// t, a table record copied into the segments of an array of tables
// (hold_record), is held there: toml_free leaves it to its array.
inline void mark_held(toml_table* t) {
  t->storage = in_vector;
}

// The storage of the finished tree whose root is root, for a change; a
// refusal of its memory limit by an earlier change is forgotten.
tree_store tree_for_change(toml_table* root);

// The set of root's tables and arrays (change_set), where the tree keeps
// it: empty until the first change fills it. A per-block root's body moves
// to a block with the set's room the first time (root_body). Null when
// memory runs out for that move.
change_set* tree_node_set(tree_store* tree, toml_table* root);

// Release what an entry that a failed change counted, then took back, holds
// (a record of group 'v', 'a' or 't'), in a per-block tree; a chunked
// tree's stays in its chunks.
void tree_take_back_entry(tree_store* tree, int group, void* node);
// Release a key index that a failed change began, in a per-block tree.
void tree_drop_index(tree_store* tree, key_index* ix);

// Give kv, an existing pair, the value text [text, text + n): in the old
// text's memory when it holds the new one, else in a new block, the old one
// given back (a chunked tree gives back only a block of a change's own: a
// parsed text lies among others, or in the kept text). The pair then has
// no place (line 0). False when memory runs out, kv as it was.
bool tree_replace_text(tree_store* tree, toml_keyval* kv, const char* text, size_t n);

// Room in arr's element vector for one more element. A parsed array's
// vector may have been trimmed to its count once it closed, so in a
// chunked tree it moves to a block of the usual capacity the first time it
// takes a new element (the array then loses its place: line 0); after that
// it grows as the parser grows it. False when memory runs out.
bool tree_room_for_element(tree_store* tree, toml_array* arr);
// Give back the vector of an array that a failed change made for its first
// element.
void tree_give_first_vector(tree_store* tree, toml_array* arr);

// Take node out of the list of `count` pointers at *list (the least capacity
// of its kind least; shrunk: a shrunk list of pairs). A chunked list's block
// holds the capacity its count gives, which the arena sizes it by when it
// grows or is given up: a removal that lowers that capacity moves the list
// to a block of the lower one. False when memory runs out, the list as it
// was; true also when node is not in it.
bool tree_remove_from_list(tree_store* tree, void*** list, int32_t* count, int32_t least,
                           bool shrunk, const void* node);

// Release the node tagged `entry` (address | array_tag) that a change
// removed from the tree, and every node under it that `gone` lists, with
// what they own: released through the hooks in a per-block tree, the blocks
// that the arena sizes by their counts given back in a chunked one.
// group is the removed entry's ('v', 'a' or 't'), node its record.
void tree_release_removed(tree_store* tree, int group, void* node, const uintptr_t* gone,
                          size_t ngone);

// The tags of the set of a tree's tables and arrays.
constexpr uintptr_t array_tag = 1;  // the node is an array
constexpr uintptr_t inline_tag = 2; // what it takes is written inline
constexpr uintptr_t tag_bits = 3;

} // namespace toml::internal

#endif // TOML_TREE_H
