// model.cpp - the document tree: allocation hooks, text copies, list growth,
// the tree storage of a parse and the release of a whole tree. The chunks
// of a chunked tree are arena.cpp's, the lookups lookup.cpp's.
#include "internal.h"

#include <cstdlib>
#include <cstring>

namespace toml::internal {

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

int32_t list_capacity(int32_t n) {
  if (n <= 0) return 0;
  if (n > (1 << 30)) return INT32_MAX;
  return n == 1 ? 1 : int32_t{1} << (32 - __builtin_clz(static_cast<uint32_t>(n - 1)));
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

// ---- Tree storage of a parse ----------------------------------------------

bool standard_hooks() {
  return ppmalloc == std::malloc && ppfree == std::free;
}

char* tree_key(parse_context* ctx, const char* s) {
  return ctx->arena ? arena_key(ctx->arena, s, std::strlen(s)) : STRDUP(s);
}

char* tree_strndup(parse_context* ctx, const char* s, size_t n) {
  // The parser copies slices of the document, which end before its NUL.
  return ctx->arena ? arena_text(ctx->arena, s, n) : STRNDUP(s, n);
}

toml_arritem* expand_arritem(parse_context* ctx, toml_arritem* p, int32_t n) {
  if (!ctx->arena) return expand_arritem(p, n);
  auto* q =
      static_cast<toml_arritem*>(arena_grow(ctx->arena, p, n, sizeof(toml_arritem)));
  if (q) q[n] = toml_arritem{};
  return q;
}

void trim_elements(parse_context* ctx, toml_array* arr) {
  if (!ctx->arena || !arr->item || arr->kind == 't') return;
  size_t elem = sizeof(toml_arritem);
  arena_trim(ctx->arena, arr->item, static_cast<size_t>(list_capacity(arr->nelem)) * elem,
             static_cast<size_t>(arr->nelem) * elem);
}

void xfree_arr(toml_array* p) {
  if (!p) return;
  if (p->key) ppfree(p->key);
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
  ppfree(p);
}

void xfree_tab(toml_table* p) {
  if (!p) return;
  if (p->key) ppfree(p->key);
  for (int32_t i = 0; i < p->nkval; i++) {
    toml_keyval* kv = p->kval[i];
    if (!kv) continue;
    if (kv->key) ppfree(kv->key);
    if (kv->val) ppfree(kv->val);
    ppfree(kv);
  }
  if (p->kval) ppfree(p->kval);
  for (int32_t i = 0; i < p->narr; i++)
    xfree_arr(p->arr[i]);
  if (p->arr) ppfree(p->arr);
  for (int32_t i = 0; i < p->ntab; i++)
    xfree_tab(p->tab[i]);
  if (p->tab) ppfree(p->tab);
  // The table's own blocks first, then those of its index.
  key_index* index = p->index;
  ppfree(p);
  free_key_index(index);
}

} // namespace toml::internal

using namespace toml::internal;

extern "C" {

void toml_free(toml_table* tab) {
  if (!tab) return;
  switch (tab->storage) {
  case chunk_root: release_chunks(arena_of_root(tab)); break;
  case in_chunk: break; // a part of a chunked tree, released with its root
  case per_block_text: {
    char* text = reinterpret_cast<kept_text*>(tab + 1)->bytes;
    xfree_tab(tab);
    ppfree(text);
    break;
  }
  default: xfree_tab(tab); break;
  }
}

void toml_set_memutil(void* (*xxmalloc)(size_t), void (*xxfree)(void*)) {
  if (xxmalloc) ppmalloc = xxmalloc;
  if (xxfree) ppfree = xxfree;
}

} // extern "C"
