// tree.cpp - the document tree: allocation hooks, text copies, list growth,
// the storage of a tree being made and the release of a whole tree. The
// chunks of a chunked tree are arena.cpp's, the lookups lookup.cpp's.
#include "internal.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace toml::internal {

table_body empty_table_body{};

void* (*ppmalloc)(size_t) = std::malloc;
void (*ppfree)(void*) = std::free;

char* STRDUP(const char* s) {
  size_t n = std::strlen(s);
  char* p = static_cast<char*>(ppmalloc(n + 1));
  if (p) std::memcpy(p, s, n + 1);
  return p;
}

char* STRNDUP(const char* s, size_t n) {
  size_t len = strnlen(s, n);
  char* p = static_cast<char*>(ppmalloc(len + 1));
  if (p) {
    std::memcpy(p, s, len);
    p[len] = 0;
  }
  return p;
}

namespace {

// Block of room for n + 1 entries of size elem, copied from old (n entries).
// Returns old itself when its derived capacity already has the room.
void* grow(void* old, int32_t n, size_t elem) {
  if (n < 0 || n == INT32_MAX) return nullptr;
  if (old && has_room(n)) return old;
  size_t cap = static_cast<size_t>(list_capacity(n + 1));
  if (cap > SIZE_MAX / elem) return nullptr;
  void* p = ppmalloc(cap * elem);
  if (!p) return nullptr;
  if (n > 0) std::memcpy(p, old, static_cast<size_t>(n) * elem);
  ppfree(old);
  return p;
}

} // namespace

void** expand_ptrarr(void** p, int32_t n) {
  void** q = static_cast<void**>(grow(p, n, sizeof(void*)));
  if (q) q[n] = nullptr;
  return q;
}

toml_arritem* expand_arritem(toml_arritem* p, int32_t n) {
  toml_arritem* q = static_cast<toml_arritem*>(grow(p, n, sizeof(toml_arritem)));
  if (q) q[n] = toml_arritem{};
  return q;
}

kept_text* kept_text_after(const toml_table* root) {
  const auto* body = reinterpret_cast<const table_body*>(root + 1);
  return const_cast<kept_text*>(reinterpret_cast<const kept_text*>(body + 1));
}

toml_table* new_table_with_body(size_t extra) {
  void* p = ppmalloc(sizeof(toml_table) + sizeof(table_body) + extra);
  if (!p) return nullptr;
  auto* t = static_cast<toml_table*>(p);
  *t = toml_table{};
  attach_body(t);
  return t;
}

table_body* own_body(toml_table* t) {
  if (t->has_body()) return t->body;
  auto* b = static_cast<table_body*>(ppmalloc(sizeof(table_body)));
  if (!b) return nullptr;
  *b = table_body{};
  t->body = b;
  return b;
}

// ---- Tree storage of a parse ----------------------------------------------

bool standard_hooks() {
  return ppmalloc == std::malloc && ppfree == std::free;
}

char* tree_key(tree_store* tree, const char* s) {
  return tree->arena ? arena_key(tree->arena, s, std::strlen(s)) : STRDUP(s);
}

char* tree_strndup(tree_store* tree, const char* s, size_t n) {
  // The parser copies slices of the document, which end before its NUL.
  if (tree->arena) return arena_text(tree->arena, s, n);
  size_t len = strnlen(s, n);
  char* p = text_memory(tree, len + 1);
  if (p) {
    std::memcpy(p, s, len);
    p[len] = 0;
  }
  return p;
}

char* block_text_memory(tree_store* tree, size_t bytes) {
  if (!tree->pair.key) return static_cast<char*>(ppmalloc(bytes));
  size_t k = tree->pair.key_bytes;
  auto* kv = static_cast<toml_keyval*>(ppmalloc(sizeof(toml_keyval) + k + bytes));
  if (!kv) return nullptr;
  *kv = toml_keyval{};
  kv->key = reinterpret_cast<char*>(kv + 1);
  std::memcpy(kv->key, tree->pair.key, k);
  tree->pair.made = kv;
  tree->pair.key = nullptr; // one text joins the pair
  return kv->key + k;
}

toml_arritem* expand_arritem(tree_store* tree, toml_arritem* p, int32_t n) {
  if (!tree->arena) return expand_arritem(p, n);
  auto* q = static_cast<toml_arritem*>(
      arena_grow(tree->arena, p, n, sizeof(toml_arritem), short_list));
  if (q) q[n] = toml_arritem{};
  return q;
}

table_body* make_tree_body(tree_store* tree, toml_table* t, size_t extra) {
  size_t bytes = sizeof(table_body) + extra;
  void* p = tree->arena ? arena_alloc(tree->arena, bytes, alignof(table_body))
                        : ppmalloc(bytes);
  if (!p) return nullptr;
  auto* b = static_cast<table_body*>(p);
  *b = table_body{};
  t->body = b;
  return b;
}

void* tree_take(tree_store* tree, size_t n) {
  return tree->arena ? arena_take(tree->arena, n) : ppmalloc(n);
}

void tree_drop(tree_store* tree, void* p) {
  if (p && !tree->arena) ppfree(p);
}

char* tree_adopt_key(tree_store* tree, char* key) {
  if (!tree->arena) return key;
  char* kept = arena_key(tree->arena, key, std::strlen(key));
  ppfree(key);
  return kept;
}

bool tree_seal(tree_store* tree) {
  return !tree->arena || seal_text(tree->arena);
}

bool tree_over_budget(const tree_store* tree) {
  return tree->arena && tree->arena->over_budget;
}

void tree_give(tree_store* tree, void* p, size_t n) {
  if (!p) return;
  if (tree->arena)
    arena_give_up(tree->arena, p, n);
  else
    ppfree(p);
}

template <class T> T* hold_record(tree_store* tree, toml_array* arr) {
  int32_t n = arr->nelem;
  if (n == INT32_MAX) return nullptr;
  T* rec;
  if (n == 0) {
    rec = static_cast<T*>(tree_take(tree, sizeof(T)));
    if (!rec) return nullptr;
    arr->held = rec;
  } else {
    int32_t k = segment_of(n);
    if (segment_start(k) == n) {
      // Record n opens segment k, entered as entry k of the list; the second
      // record makes the list, of the first record's block and its own.
      size_t seg_bytes = sizeof(T) * static_cast<size_t>(segment_size(k));
      auto* seg = static_cast<T*>(tree_take(tree, seg_bytes));
      if (!seg) return nullptr;
      T** list;
      if (n == 1) {
        list = static_cast<T**>(tree_take(tree, list_capacity(2) * sizeof(T*)));
        if (list) list[0] = static_cast<T*>(arr->held);
      } else {
        list = expand_list(tree, static_cast<T**>(arr->held), k);
      }
      if (!list) {
        tree_give(tree, seg, seg_bytes);
        return nullptr;
      }
      list[k] = seg;
      arr->held = list;
    }
    rec = static_cast<T**>(arr->held)[k] + (n - segment_start(k));
  }
  *rec = T{};
  arr->nelem++;
  return rec;
}

template toml_table* hold_record<toml_table>(tree_store*, toml_array*);
template toml_array* hold_record<toml_array>(tree_store*, toml_array*);

namespace {

// Give up the segments of arr's held records of type T and their list.
template <class T> void give_up_held(tree_store* tree, toml_array* arr) {
  if (arr->nelem == 0) return;
  if (arr->nelem == 1) return tree_give(tree, arr->held, sizeof(T));
  int32_t count = segment_count(arr->nelem);
  auto** list = static_cast<T**>(arr->held);
  for (int32_t k = count - 1; k >= 0; k--)
    tree_give(tree, list[k], sizeof(T) * static_cast<size_t>(segment_size(k)));
  tree_give(tree, list, sizeof(T*) * static_cast<size_t>(list_capacity(count)));
}

// held_to_items for records of type T.
template <class T> bool move_out(tree_store* tree, toml_array* arr) {
  int32_t n = arr->nelem;
  if (n == 0) return true; // nothing held: items from null on
  size_t bytes = static_cast<size_t>(list_capacity(n, tree->arena ? short_list : 1)) *
                 sizeof(toml_arritem);
  auto* items = static_cast<toml_arritem*>(tree_take(tree, bytes));
  if (!items) return false;
  for (int32_t i = 0; i < n; i++) {
    T* rec = new_node<T>(tree);
    if (!rec) {
      // Nothing has moved yet: give back what was made for the move.
      if (!tree->arena)
        for (int32_t k = 0; k < i; k++)
          ppfree(items[k].node);
      tree_give(tree, items, bytes);
      return false;
    }
    const T* held = held_record<T>(arr, i);
    if constexpr (std::is_same_v<T, toml_table>) {
      uint8_t storage = rec->storage;
      *rec = *held;
      rec->storage = storage;
      items[i].set_tab(rec, rec->line, static_cast<int32_t>(rec->offset));
    } else {
      *rec = *held;
      items[i].set_arr(rec, rec->line, static_cast<int32_t>(rec->offset));
    }
  }
  give_up_held<T>(tree, arr);
  arr->item = items;
  return true;
}

} // namespace

bool held_to_items(tree_store* tree, toml_array* arr) {
  if (arr->kind == 't') return move_out<toml_table>(tree, arr);
  if (arr->kind == 'a') return move_out<toml_array>(tree, arr);
  return true;
}

void shrink_pairs_now(tree_store* tree, toml_table* t) {
  table_body* b = t->body;
  int32_t n = b->nkval;
  size_t used = static_cast<size_t>(n) * sizeof(toml_keyval*);
  void* kept = arena_shrink(
      tree->arena, b->kval,
      static_cast<size_t>(list_capacity(n, short_list)) * sizeof(toml_keyval*), used);
  if (!kept) return;
  b->kval = static_cast<toml_keyval**>(kept);
  t->pairs_shrunk = 1;
}

bool unshrink_pairs(tree_store* tree, toml_table* t) {
  table_body* b = t->body;
  size_t bytes =
      static_cast<size_t>(list_capacity(b->nkval, short_list)) * sizeof(toml_keyval*);
  auto* list = static_cast<toml_keyval**>(arena_take(tree->arena, bytes));
  if (!list) return false;
  std::memcpy(list, b->kval, static_cast<size_t>(b->nkval) * sizeof(toml_keyval*));
  b->kval = list;
  t->pairs_shrunk = 0;
  return true;
}

void trim_elements(tree_store* tree, toml_array* arr) {
  if (!tree->arena || !arr->item || arr->kind == 't' || arr->kind == 'a') return;
  size_t elem = sizeof(toml_arritem);
  arena_trim(tree->arena, arr->item,
             static_cast<size_t>(list_capacity(arr->nelem, short_list)) * elem,
             static_cast<size_t>(arr->nelem) * elem);
}

namespace {

// Release the held records of type T of p (parts, then segments and list).
template <class T> void free_held(toml_array* p) {
  if (p->nelem == 0) return;
  for (int32_t i = 0; i < p->nelem; i++) {
    T* rec = held_record<T>(p, i);
    if constexpr (std::is_same_v<T, toml_table>)
      free_key_index(xfree_tab_parts(rec));
    else
      xfree_arr_parts(rec);
  }
  if (p->nelem == 1) return ppfree(p->held);
  auto** list = static_cast<T**>(p->held);
  for (int32_t k = 0; k < segment_count(p->nelem); k++)
    ppfree(list[k]);
  ppfree(list);
}

} // namespace

void xfree_arr_parts(toml_array* p) {
  if (p->key) ppfree(p->key);
  if (p->kind == 't') return free_held<toml_table>(p);
  if (p->kind == 'a') return free_held<toml_array>(p);
  for (int32_t i = 0; i < p->nelem; i++) {
    const toml_arritem* e = &p->item[i];
    if (char* val = e->val())
      ppfree(val);
    else if (toml_array* arr = e->arr())
      xfree_arr(arr);
    else if (toml_table* tab = e->tab())
      xfree_tab(tab);
  }
  if (p->item) ppfree(p->item);
}

void xfree_arr(toml_array* p) {
  if (!p) return;
  xfree_arr_parts(p);
  ppfree(p);
}

key_index* xfree_tab_parts(toml_table* p) {
  if (p->key) ppfree(p->key);
  if (!p->has_body()) return nullptr;
  table_body* b = p->body;
  for (int32_t i = 0; i < b->nkval; i++) {
    toml_keyval* kv = b->kval[i];
    if (!kv) continue;
    if (kv->key && !kv->key_inline()) ppfree(kv->key);
    if (kv->val && !kv->val_inline()) ppfree(kv->val);
    ppfree(kv);
  }
  if (b->kval) ppfree(b->kval);
  for (int32_t i = 0; i < b->narr; i++)
    xfree_arr(b->arr[i]);
  if (b->arr) ppfree(b->arr);
  for (int32_t i = 0; i < b->ntab; i++)
    xfree_tab(b->tab[i]);
  if (b->tab) ppfree(b->tab);
  key_index* index = b->index;
  if (!body_attached(p)) ppfree(b);
  return index;
}

void xfree_tab(toml_table* p) {
  if (!p) return;
  // The table's own blocks first, then those of its index.
  key_index* index = xfree_tab_parts(p);
  ppfree(p);
  free_key_index(index);
}

toml_table* make_tree(tree_store* tree, const char* text, size_t len,
                      const tree_plan& plan, char** owned, size_t owned_bytes,
                      char** kept, void (*report)(void*, const char*), void* arg) {
  *kept = nullptr;
  tree->settings = plan.sizes;
  // Under a memory limit the tree is held in chunks, whose bytes the arena
  // counts, whatever the hooks.
  bool chunked = plan.limited ||
                 (plan.mode == tree_mode::automatic ? standard_hooks()
                                                    : plan.mode == tree_mode::chunks);
  toml_table* root = nullptr;
  if (chunked) {
    // The first chunk is made before the budget can refuse it: under a
    // limit it is no larger than the budget (or than the least first chunk,
    // which the budget then refuses at once).
    arena_sizes first = settings_of(tree).arena;
    if (plan.budget && first.first_chunk_max > plan.budget)
      first.first_chunk_max = plan.budget;
    if (first.first_chunk_min > first.first_chunk_max)
      first.first_chunk_min = first.first_chunk_max;
    root = static_cast<toml_table*>(
        new_arena_root(len, first, sizeof(toml_table) + sizeof(table_body), &tree->arena,
                       *owned ? 0 : text_room + len + 1));
    if (root) {
      *root = toml_table{};
      attach_body(root);
      root->storage = chunk_root;
    }
  } else if (plan.editable) {
    // A per-block tree that keeps its text: the root, its body and the
    // text's record in one block, the text a block of its own.
    char* block = *owned;
    if (!block && (block = static_cast<char*>(ppmalloc(text_room + len + 1)))) {
      std::memcpy(block + text_room, text, len);
      block[text_room + len] = 0;
    }
    root = block ? new_table_with_body(sizeof(kept_text)) : nullptr;
    if (root) {
      root->keeps_text = 1;
      new (kept_text_after(root))
          kept_text{block + text_room, len, nullptr, 0, 0, nullptr};
      *owned = nullptr;
    } else if (block != *owned) {
      ppfree(block);
    }
  } else {
    root = new_table_with_body();
  }
  if (!root) {
    report(arg, "toml.c:1405");
    return nullptr;
  }
  if (tree->arena) {
    if (arena_set_budget(tree->arena, plan.budget))
      *kept = keep_text(tree->arena, text, len, *owned, owned_bytes);
    if (!*kept) {
      report(arg, "toml.c:1407");
      toml_free(root);
      tree->arena = nullptr;
      return nullptr;
    }
    *owned = nullptr;
  }
  return root;
}

} // namespace toml::internal

using namespace toml::internal;

extern "C" {

void toml_free(toml_table* tab) {
  if (!tab) return;
  switch (tab->storage) {
  case chunk_root: release_chunks(arena_of_root(tab)); break;
  case in_chunk:
  case in_vector: break; // a part of a tree, released with its root
  default: {
    // An editable per-block tree keeps its text beside the root's body.
    char* text = tab->keeps_text ? kept_text_after(tab)->bytes : nullptr;
    late_header* late = tab->keeps_text ? kept_text_after(tab)->late : nullptr;
    // A changed tree's set of its nodes lies in its root's body.
    const change_set* nodes = block_root_nodes(tab);
    uintptr_t* slots = nodes ? nodes->slot : nullptr;
    xfree_tab(tab);
    if (text) ppfree(text - text_room);
    if (late) ppfree(late);
    if (slots) ppfree(slots);
    break;
  }
  }
}

void toml_set_memutil(void* (*xxmalloc)(size_t), void (*xxfree)(void*)) {
  if (xxmalloc) ppmalloc = xxmalloc;
  if (xxfree) ppfree = xxfree;
}

void toml_release(void* block) {
  if (block) ppfree(block);
}

} // extern "C"
