// model.cpp - the document tree: allocation hooks, text copies, list growth,
// chunked storage and the release of a whole tree.
#include "internal.h"

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TOML_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOML_ASAN 1
#endif
#endif
#ifdef TOML_ASAN
#include <sanitizer/asan_interface.h>
#endif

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

// ---- Chunked trees --------------------------------------------------------

bool standard_hooks() {
  return ppmalloc == std::malloc && ppfree == std::free;
}

namespace {

// Under AddressSanitizer the room of a chunk that is not handed out stays
// poisoned, and every block is followed by a poisoned gap, so that reading
// or writing past a block of a chunked tree is caught as it would be past a
// block of its own.
#ifdef TOML_ASAN
constexpr size_t redzone = 16;
void poison(const void* p, size_t n) {
  ASAN_POISON_MEMORY_REGION(p, n);
}
void unpoison(const void* p, size_t n) {
  ASAN_UNPOISON_MEMORY_REGION(p, n);
}
#else
constexpr size_t redzone = 0;
void poison(const void*, size_t) {}
void unpoison(const void*, size_t) {}
#endif

// Every chunk starts with its links; the room after them is 16-aligned.
struct chunk_header {
  chunk_header* older;
  chunk_header* newer;
};
static_assert(sizeof(chunk_header) == 16);

// Ordinary chunks double from the first up to this size. A request of a
// quarter of it or more gets a chunk of its own, which is released as soon
// as the request is given up (a list that grows into a bigger block).
constexpr size_t max_chunk = size_t{1} << 20;
constexpr size_t own_chunk_from = max_chunk / 4;

// The first chunk: the arena and the root, then about as much room as the
// tree of a small document takes (some three times its text), so that a
// short configuration costs no more than its nodes would as single blocks.
constexpr size_t min_first_chunk = 1024;
constexpr size_t max_first_chunk = 64 * 1024;

size_t first_chunk_size(size_t doc_len) {
  size_t want = doc_len < max_first_chunk ? 3 * doc_len + 512 : max_first_chunk;
  if (want < min_first_chunk) want = min_first_chunk;
  return want > max_first_chunk ? max_first_chunk : want;
}

// Room of the arena at the start of the first chunk; the root follows.
constexpr size_t arena_room = (sizeof(tree_arena) + 15) & ~size_t{15};

char* align_up(char* p, size_t align) {
  uintptr_t u = reinterpret_cast<uintptr_t>(p);
  return p + ((align - (u & (align - 1))) & (align - 1));
}

// Link c as the newest chunk, or right behind the newest when it holds a
// request of its own and the newest still has room to carve.
void link_chunk(tree_arena* a, chunk_header* c, bool behind) {
  auto* head = static_cast<chunk_header*>(a->chunks);
  if (behind && head) {
    c->newer = head;
    c->older = head->older;
    if (head->older) head->older->newer = c;
    head->older = c;
    return;
  }
  c->older = head;
  c->newer = nullptr;
  if (head) head->newer = c;
  a->chunks = c;
}

// Spare-list class of a block of n bytes, or -1 when n is not 8 << k for
// one of the classes (which stop below own_chunk_from).
int spare_class(size_t n) {
  if (n < 8 || n >= own_chunk_from || (n & (n - 1))) return -1;
  int k = 0;
  while ((size_t{8} << k) != n)
    k++;
  return k;
}
static_assert((size_t{8} << (spare_classes - 1)) < own_chunk_from);

// n bytes from the free room [next, end) of the newest chunk, or null when
// it is too small. Texts (align 1) come from its top and everything else
// from its bottom, so that no text leaves a gap before an aligned record.
void* carve(tree_arena* a, size_t n, size_t align) {
  size_t room = static_cast<size_t>(a->end - a->next);
  if (align == 1) {
    if (room < n + redzone) return nullptr;
    a->end -= n + redzone;
    unpoison(a->end, n);
    return a->end;
  }
  char* p = align_up(a->next, align);
  if (p > a->end || static_cast<size_t>(a->end - p) < n + redzone) return nullptr;
  a->next = p + n + redzone;
  unpoison(p, n);
  return p;
}

void* alloc_slow(tree_arena* a, size_t n, size_t align) {
  if (n > SIZE_MAX - sizeof(chunk_header) - 16 - redzone) return nullptr;
  if (n >= own_chunk_from) {
    auto* c = static_cast<chunk_header*>(ppmalloc(sizeof(chunk_header) + n));
    if (!c) return nullptr;
    link_chunk(a, c, true);
    return c + 1;
  }
  size_t size = a->next_size;
  while (size - sizeof(chunk_header) < n + align + redzone)
    size *= 2;
  auto* c = static_cast<chunk_header*>(ppmalloc(size));
  if (!c) return nullptr;
  link_chunk(a, c, false);
  if (a->next_size < max_chunk) a->next_size *= 2;
  a->next = reinterpret_cast<char*>(c + 1);
  a->end = reinterpret_cast<char*>(c) + size;
  poison(a->next, static_cast<size_t>(a->end - a->next));
  return carve(a, n, align);
}

// Release the chunk that holds only the block p (from alloc_slow's first
// branch).
void release_own_chunk(tree_arena* a, void* p) {
  chunk_header* c = static_cast<chunk_header*>(p) - 1;
  if (c->older) c->older->newer = c->newer;
  if (c->newer)
    c->newer->older = c->older;
  else
    a->chunks = c->older;
  a->release(c);
}

} // namespace

// Documents from this size on share equal keys; a smaller one has too few
// keys for the cache to pay for itself.
constexpr size_t share_keys_from = 64 * 1024;
constexpr uint32_t max_key_cache = 4096;

toml_table* new_chunked_root(size_t doc_len, tree_arena** arena) {
  size_t size = first_chunk_size(doc_len);
  auto* c = static_cast<chunk_header*>(ppmalloc(size));
  if (!c) return nullptr;
  *c = chunk_header{};
  // The arena, then the root, so that toml_free finds the arena at a fixed
  // distance before the root.
  char* base = reinterpret_cast<char*>(c + 1);
  auto* a = reinterpret_cast<tree_arena*>(base);
  *a = tree_arena{};
  a->chunks = c;
  a->release = ppfree;
  a->next_size = 2 * size < max_chunk ? 2 * size : max_chunk;
  if (doc_len >= share_keys_from) {
    uint32_t slots = 256;
    while (slots < max_key_cache && slots * size_t{256} < doc_len)
      slots *= 2;
    a->key_cache_slots = slots;
  }
  auto* root = reinterpret_cast<toml_table*>(base + arena_room);
  *root = toml_table{};
  root->storage = chunk_root;
  a->next = reinterpret_cast<char*>(root + 1);
  a->end = reinterpret_cast<char*>(c) + size;
  poison(a->next, static_cast<size_t>(a->end - a->next));
  *arena = a;
  return root;
}

namespace {

tree_arena* arena_of_root(const toml_table* root) {
  const char* base = reinterpret_cast<const char*>(root) - arena_room;
  return reinterpret_cast<tree_arena*>(const_cast<char*>(base));
}

} // namespace

void release_chunks(tree_arena* a) {
  if (!a) return;
  void (*release)(void*) = a->release;
  auto* c = static_cast<chunk_header*>(a->chunks);
  // The first chunk holds the arena itself: it is the oldest, so it goes last.
  while (c) {
    chunk_header* older = c->older;
    release(c);
    c = older;
  }
}

void* arena_alloc(tree_arena* a, size_t n, size_t align) {
  if (n < own_chunk_from)
    if (void* p = carve(a, n, align)) return p;
  return alloc_slow(a, n, align);
}

void arena_give_up(tree_arena* a, void* p, size_t n) {
  if (!p) return;
  if (n >= own_chunk_from) {
    release_own_chunk(a, p);
  } else if (int k = spare_class(n); k >= 0) {
    std::memcpy(p, &a->spare[k], sizeof(void*));
    a->spare[k] = p;
    poison(static_cast<char*>(p) + sizeof(void*), n - sizeof(void*));
  } else {
    arena_unalloc(a, p, n);
  }
}

void arena_unalloc(tree_arena* a, void* p, size_t n) {
  if (static_cast<char*>(p) + n + redzone == a->next) {
    a->next = static_cast<char*>(p);
    poison(p, n);
  }
}

void* arena_grow(tree_arena* a, void* old, int32_t n, size_t elem) {
  if (n < 0 || n == INT32_MAX) return nullptr;
  if (old && has_room(n)) return old;
  size_t cap = static_cast<size_t>(list_capacity(n + 1));
  if (cap > SIZE_MAX / elem) return nullptr;
  size_t bytes = cap * elem;
  size_t old_bytes = old ? static_cast<size_t>(list_capacity(n)) * elem : 0;
  // The newest allocation grows in place while its chunk has room.
  if (old && old_bytes < own_chunk_from &&
      static_cast<char*>(old) + old_bytes + redzone == a->next &&
      static_cast<size_t>(a->end - a->next) >= bytes - old_bytes) {
    a->next += bytes - old_bytes;
    unpoison(static_cast<char*>(old) + old_bytes, bytes - old_bytes);
    return old;
  }
  // A block with a chunk of its own grows by realloc while the hooks are
  // malloc and free, which moves big lists without copying them.
  if (old && old_bytes >= own_chunk_from && a->release == std::free && standard_hooks()) {
    if (bytes > SIZE_MAX - sizeof(chunk_header)) return nullptr;
    chunk_header* c = static_cast<chunk_header*>(old) - 1;
    auto* moved =
        static_cast<chunk_header*>(std::realloc(c, sizeof(chunk_header) + bytes));
    if (!moved) return nullptr;
    if (moved->older) moved->older->newer = moved;
    if (moved->newer)
      moved->newer->older = moved;
    else
      a->chunks = moved;
    return moved + 1;
  }
  void* p = arena_take(a, bytes);
  if (!p) return nullptr;
  if (n > 0) std::memcpy(p, old, static_cast<size_t>(n) * elem);
  arena_give_up(a, old, old_bytes);
  return p;
}

void* arena_take(tree_arena* a, size_t n) {
  int k = spare_class(n);
  if (k >= 0 && a->spare[k]) {
    void* p = a->spare[k];
    std::memcpy(&a->spare[k], p, sizeof(void*));
    unpoison(p, n);
    return p;
  }
  return arena_alloc(a, n, alignof(void*));
}

char* arena_key(tree_arena* a, const char* s, size_t n) {
  key_slot* slot = nullptr;
  uint32_t h = 2166136261u;
  if (a->key_cache_slots && n <= UINT32_MAX) {
    if (!a->key_cache) {
      size_t bytes = a->key_cache_slots * sizeof(key_slot);
      a->key_cache = static_cast<key_slot*>(arena_alloc(a, bytes, alignof(key_slot)));
      if (!a->key_cache) return nullptr;
      std::memset(a->key_cache, 0, bytes);
    }
    // FNV-1a: the cache keeps one key per slot, so keys that share a slot
    // only cost a copy each, whatever the document chose.
    for (size_t i = 0; i < n; i++)
      h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
    slot = &a->key_cache[h & (a->key_cache_slots - 1)];
    if (slot->key && slot->hash == h && slot->len == n &&
        std::memcmp(slot->key, s, n) == 0)
      return const_cast<char*>(slot->key);
  }
  char* p = static_cast<char*>(arena_alloc(a, n + 1, 1));
  if (!p) return nullptr;
  std::memcpy(p, s, n);
  p[n] = 0;
  if (slot) *slot = key_slot{p, h, static_cast<uint32_t>(n)};
  return p;
}

char* tree_key(parse_context* ctx, const char* s) {
  return ctx->arena ? arena_key(ctx->arena, s, std::strlen(s)) : STRDUP(s);
}

char* tree_strndup(parse_context* ctx, const char* s, size_t n) {
  if (!ctx->arena) return STRNDUP(s, n);
  // The parser copies slices of the document, which end before its NUL.
  char* p = static_cast<char*>(arena_alloc(ctx->arena, n + 1, 1));
  if (p) {
    std::memcpy(p, s, n);
    p[n] = 0;
  }
  return p;
}

toml_arritem* expand_arritem(parse_context* ctx, toml_arritem* p, int32_t n) {
  if (!ctx->arena) return expand_arritem(p, n);
  auto* q =
      static_cast<toml_arritem*>(arena_grow(ctx->arena, p, n, sizeof(toml_arritem)));
  if (q) q[n] = toml_arritem{};
  return q;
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
  ppfree(p);
}

} // namespace toml::internal

using namespace toml::internal;

extern "C" {

void toml_free(toml_table* tab) {
  if (!tab) return;
  switch (tab->storage) {
  case chunk_root: release_chunks(arena_of_root(tab)); break;
  case in_chunk: break; // a part of a chunked tree, released with its root
  default: xfree_tab(tab); break;
  }
}

void toml_set_memutil(void* (*xxmalloc)(size_t), void (*xxfree)(void*)) {
  if (xxmalloc) ppmalloc = xxmalloc;
  if (xxfree) ppfree = xxfree;
}

} // extern "C"
