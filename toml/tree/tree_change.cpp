// tree_change.cpp - the records that the changes of a finished tree make
// and remove (build.cpp), in either storage: a per-block tree releases what
// goes through the hooks; a chunked tree gives back the blocks its arena
// sizes by their counts, and keeps records, keys (which may be shared) and
// parsed texts until the tree is released.
#include "internal.h"

#include <cstring>

namespace toml::internal {

namespace {

// The bytes of a value text block that a change makes in a chunked tree for
// n bytes with the NUL: a power of two from 8, so that one given up goes to
// the spare lists, for the next text of its size.
size_t own_text_size(size_t n) {
  size_t size = 8;
  while (size < n)
    size *= 2;
  return size;
}

// Whether kv's value text is a block of a change's own (records.h).
bool own_text(const tree_store* tree, const toml_keyval* kv) {
  return tree->arena && kv->line == 0 && kv->column_in_text;
}

// Give back to the chunks what a node that a change removed from a chunked
// tree holds in blocks that the arena sizes by their counts: a table's key
// index, its lists (a shrunk list of pairs is the chunk's for good) and the
// value texts a change made; the element vector of an array that a change
// made or moved (a parsed one may have been trimmed).
void give_back(tree_arena* a, uintptr_t entry) {
  auto block = [a](void* p, int32_t count, int32_t least, size_t elem) {
    if (p && count > 0)
      arena_give_up(a, p, static_cast<size_t>(list_capacity(count, least)) * elem);
  };
  if (entry & array_tag) {
    auto* arr = reinterpret_cast<toml_array*>(entry & ~tag_bits);
    if (arr->line == 0 && arr->kind != 't' && arr->kind != 'a')
      block(arr->item, arr->nelem, short_list, sizeof(toml_arritem));
    return;
  }
  auto* tab = reinterpret_cast<toml_table*>(entry & ~tag_bits);
  if (!tab->has_body()) return;
  table_body* b = tab->body;
  for (int32_t i = 0; i < b->nkval; i++) {
    toml_keyval* kv = b->kval[i];
    if (kv->val && kv->line == 0 && kv->column_in_text)
      arena_give_up(a, kv->val, own_text_size(std::strlen(kv->val) + 1));
  }
  if (!tab->pairs_shrunk) block(b->kval, b->nkval, short_list, sizeof(toml_keyval*));
  block(b->arr, b->narr, 1, sizeof(toml_array*));
  block(b->tab, b->ntab, 1, sizeof(toml_table*));
  give_up_key_index(a, b->index);
  *b = table_body{};
}

// Release a pair of a per-block tree with its key and text.
void free_pair(toml_keyval* kv) {
  if (!kv->key_inline()) ppfree(kv->key);
  if (kv->val && !kv->val_inline()) ppfree(kv->val);
  ppfree(kv);
}

} // namespace

tree_store tree_for_change(toml_table* root) {
  tree_store tree{};
  tree.arena = arena_of_tree(root);
  if (tree.arena) tree.arena->over_budget = false;
  return tree;
}

change_set* tree_node_set(tree_store* tree, toml_table* root) {
  if (tree->arena) return &tree->arena->nodes;
  if (change_set* s = block_root_nodes(root)) return s;
  auto* body = static_cast<root_body*>(ppmalloc(sizeof(root_body)));
  if (!body) return nullptr;
  *static_cast<table_body*>(body) = *root->body;
  body->nodes = change_set{};
  root->body = body;
  root->root_body = 1;
  return &body->nodes;
}

void tree_take_back_entry(tree_store* tree, int group, void* node) {
  if (tree->arena) return;
  if (group == 'v')
    free_pair(static_cast<toml_keyval*>(node));
  else if (group == 'a')
    xfree_arr(static_cast<toml_array*>(node));
  else
    xfree_tab(static_cast<toml_table*>(node));
}

void tree_drop_index(tree_store* tree, key_index* ix) {
  if (!tree->arena) free_key_index(ix);
}

bool tree_replace_text(tree_store* tree, toml_keyval* kv, const char* text, size_t n) {
  char* old = kv->val;
  char* copy;
  size_t give_up = 0; // of a chunked tree's old block, after the copy
  bool release = false;
  if (!tree->arena) {
    if (n <= std::strlen(old)) {
      copy = old;
    } else {
      copy = static_cast<char*>(ppmalloc(n + 1));
      if (!copy) return false;
      release = !kv->val_inline();
    }
  } else {
    size_t want = own_text_size(n + 1);
    size_t have = own_text(tree, kv) ? own_text_size(std::strlen(old) + 1) : 0;
    copy = have == want ? old : static_cast<char*>(arena_take(tree->arena, want));
    if (!copy) return false;
    if (copy != old) give_up = have;
  }
  std::memmove(copy, text, n);
  copy[n] = 0;
  if (release) ppfree(old);
  if (give_up) arena_give_up(tree->arena, old, give_up);
  kv->val = copy;
  kv->where = static_cast<uint32_t>(kv->offset()); // its order, without a tail
  kv->line = 0;
  // Not in the kept text; in a chunked tree, a block of the change's own.
  kv->column_in_text = tree->arena ? 1 : 0;
  return true;
}

bool tree_room_for_element(tree_store* tree, toml_array* arr) {
  if (tree->arena && arr->line > 0 && arr->item && arr->nelem > 0) {
    size_t bytes = static_cast<size_t>(list_capacity(arr->nelem + 1, short_list)) *
                   sizeof(toml_arritem);
    auto* fresh = static_cast<toml_arritem*>(arena_take(tree->arena, bytes));
    if (!fresh) return false;
    std::memcpy(fresh, arr->item, static_cast<size_t>(arr->nelem) * sizeof(toml_arritem));
    fresh[arr->nelem] = toml_arritem{};
    arr->item = fresh; // the old vector stays in the chunks
    return true;
  }
  toml_arritem* item = next_arritem(tree, arr->item, arr->nelem);
  if (!item) return false;
  arr->item = item;
  return true;
}

void tree_give_first_vector(tree_store* tree, toml_array* arr) {
  tree_give(tree, arr->item,
            static_cast<size_t>(list_capacity(1, tree->arena ? short_list : 1)) *
                sizeof(toml_arritem));
  arr->item = nullptr;
}

bool tree_remove_from_list(tree_store* tree, void*** list, int32_t* count, int32_t least,
                           bool shrunk, const void* node) {
  int32_t i = 0;
  while (i < *count && (*list)[i] != node)
    i++;
  if (i == *count) return true;
  int32_t cap = list_capacity(*count, least);
  int32_t fit = list_capacity(*count - 1, least);
  // A shrunk list of pairs is left as it is: its next entry moves it
  // anyway. A per-block list only ever grows by a new block.
  if (tree->arena && !shrunk && fit < cap) {
    void** fresh = nullptr;
    if (fit > 0) {
      fresh = static_cast<void**>(
          arena_take(tree->arena, static_cast<size_t>(fit) * sizeof(void*)));
      if (!fresh) return false;
      std::memcpy(fresh, *list, static_cast<size_t>(i) * sizeof(void*));
      std::memcpy(fresh + i, *list + i + 1,
                  static_cast<size_t>(*count - i - 1) * sizeof(void*));
    }
    arena_give_up(tree->arena, *list, static_cast<size_t>(cap) * sizeof(void*));
    *list = fresh;
  } else {
    std::memmove(*list + i, *list + i + 1,
                 static_cast<size_t>(*count - i - 1) * sizeof(void*));
  }
  (*count)--;
  return true;
}

void tree_release_removed(tree_store* tree, int group, void* node, const uintptr_t* gone,
                          size_t ngone) {
  if (tree->arena) {
    for (size_t i = 0; i < ngone; i++)
      give_back(tree->arena, gone[i]);
    auto* kv = static_cast<toml_keyval*>(node);
    if (group == 'v' && own_text(tree, kv))
      arena_give_up(tree->arena, kv->val, own_text_size(std::strlen(kv->val) + 1));
    return;
  }
  tree_take_back_entry(tree, group, node);
}

} // namespace toml::internal
