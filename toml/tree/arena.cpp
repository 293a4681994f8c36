// arena.cpp - chunks, carving, own blocks, growth, give-up and spare lists
// of a chunked tree, with the checks of the rules in arena.h.
#include "arena.h"
#include "key_hash.h"

#include "tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

#ifdef TOML_ASAN
#include <sanitizer/asan_interface.h>
#endif

// The rules of arena.h are checked in debug and sanitizer builds.
#if !defined(NDEBUG) || defined(TOML_ASAN)
#define TOML_ARENA_CHECKS 1
#endif

namespace toml::internal {

namespace {

#ifdef TOML_ARENA_CHECKS
[[noreturn]] void broken(const char* rule, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: chunked tree: broken rule: %s\n", file, line, rule);
  std::abort();
}
#define ARENA_CHECK(rule)                                                                \
  do {                                                                                   \
    if (!(rule)) broken(#rule, __FILE__, __LINE__);                                      \
  } while (0)
#else
#define ARENA_CHECK(rule)                                                                \
  do {                                                                                   \
  } while (0)
#endif

// Under AddressSanitizer the room of a chunk that is not handed out stays
// poisoned, and every carved block is followed by a poisoned gap, so that
// reading or writing past a block of a chunked tree is caught as it would
// be past a block of its own.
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

// Every ordinary chunk starts with its link to the chunk before it, in two
// words (16 bytes on a 64-bit target, where the room after it is 16-aligned;
// 8 on a 32-bit one). Each block carved from the room is aligned as it asks.
struct chunk_header {
  chunk_header* older;
  size_t size; // bytes of the whole chunk
};
static_assert(sizeof(chunk_header) == 2 * sizeof(void*));

// Room of the arena at the start of the first chunk; the root follows.
constexpr size_t arena_room = (sizeof(tree_arena) + 15) & ~size_t{15};

// The first chunk always holds the arena, the root and some room for the
// first blocks, whatever the sizes ask for.
constexpr size_t least_first_chunk = sizeof(chunk_header) + arena_room + 256;

// The first chunk's room past three bytes a byte of the document: the arena,
// the root and the first lists, made of pointers and counts, so counted in
// words (832 bytes on a 64-bit target); in bytes, a 32-bit target's tree
// would leave half of it unused.
constexpr size_t first_chunk_words = 104;

size_t first_chunk_size(size_t doc_len, size_t extra, const arena_sizes& s) {
  size_t want = doc_len < s.first_chunk_max / 3
                    ? 3 * doc_len + first_chunk_words * sizeof(void*) + extra
                    : s.first_chunk_max;
  if (want < s.first_chunk_min) want = s.first_chunk_min;
  if (want > s.first_chunk_max) want = s.first_chunk_max;
  return want < least_first_chunk ? least_first_chunk : want;
}

char* align_up(char* p, size_t align) {
  uintptr_t u = reinterpret_cast<uintptr_t>(p);
  return p + ((align - (u & (align - 1))) & (align - 1));
}

// Whether the hook may be asked for n more bytes under the budget; counts
// them when it may, else notes that the budget refused them.
bool take_budget(tree_arena* a, size_t n) {
  if (a->budget && (n > a->budget || a->held > a->budget - n)) {
    a->over_budget = true;
    return false;
  }
  a->held += n;
  return true;
}

// ---- The own-block table -------------------------------------------------
// Open addressing by block address with linear probing; deletion shifts the
// following entries back, so there are no tombstones. At most half full.

size_t own_home(const tree_arena* a, const void* p) {
  uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p) >> 4);
  h *= 0x9e3779b97f4a7c15ULL;
  return static_cast<size_t>(h >> 32) & (a->own_slots - 1);
}

// The entry of p, or null when p is not an own block.
own_block* find_own(const tree_arena* a, const void* p) {
  if (a->own_count == 0) return nullptr;
  size_t mask = a->own_slots - 1;
  for (size_t i = own_home(a, p);; i = (i + 1) & mask) {
    own_block* e = &a->own[i];
    if (e->block == p) return e;
    if (!e->block) return nullptr;
  }
}

// The entry of p, a block of n bytes, if it is an own block. Only a block
// of at least the smallest own block's size can be one, so the table is
// looked up for those only; the checking build looks up every block, so
// that a wrong size given for an own block is caught.
own_block* own_of(const tree_arena* a, const void* p, size_t n) {
#ifdef TOML_ARENA_CHECKS
  (void)n;
  return find_own(a, p);
#else
  return n >= a->least_own ? find_own(a, p) : nullptr;
#endif
}

void put_own(tree_arena* a, void* p, size_t bytes) {
  size_t mask = a->own_slots - 1;
  size_t i = own_home(a, p);
  while (a->own[i].block)
    i = (i + 1) & mask;
  a->own[i] = own_block{p, bytes};
  a->own_count++;
  if (bytes < a->least_own) a->least_own = bytes;
}

// Room in the table for one more entry; false when the hook refuses it.
bool reserve_own(tree_arena* a) {
  if (2 * (a->own_count + 1) <= a->own_slots) return true;
  size_t slots = a->own_slots ? 2 * a->own_slots : 16;
  if (slots > SIZE_MAX / sizeof(own_block)) return false;
  size_t bytes = slots * sizeof(own_block);
  if (!take_budget(a, bytes)) return false;
  auto* fresh = static_cast<own_block*>(a->alloc(bytes));
  if (!fresh) {
    a->held -= bytes;
    return false;
  }
  std::memset(fresh, 0, slots * sizeof(own_block));
  own_block* old = a->own;
  size_t old_slots = a->own_slots;
  a->own = fresh;
  a->own_slots = slots;
  a->own_count = 0;
  for (size_t i = 0; i < old_slots; i++)
    if (old[i].block) put_own(a, old[i].block, old[i].bytes);
  if (old) {
    a->release(old);
    a->held -= old_slots * sizeof(own_block);
  }
  return true;
}

void drop_own(tree_arena* a, own_block* e) {
  size_t mask = a->own_slots - 1;
  size_t hole = static_cast<size_t>(e - a->own);
  a->own[hole] = own_block{};
  a->own_count--;
  // Move back every entry of the probe run after the hole that may fill it.
  for (size_t i = (hole + 1) & mask; a->own[i].block; i = (i + 1) & mask) {
    size_t home = own_home(a, a->own[i].block);
    // The entry at i may move to the hole when its home is not in (hole, i].
    bool stays = hole < i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    a->own[hole] = a->own[i];
    a->own[i] = own_block{};
    hole = i;
  }
}

// An own block of n bytes, entered in the table; null when the hook refuses
// the block or the table's growth.
void* alloc_own(tree_arena* a, size_t n) {
  if (!reserve_own(a) || !take_budget(a, n)) return nullptr;
  void* p = a->alloc(n ? n : 1);
  if (!p) {
    a->held -= n;
    return nullptr;
  }
  put_own(a, p, n);
  return p;
}

// ---- Ordinary chunks ------------------------------------------------------

// n bytes from the free room [next, end) of the newest chunk, or null when
// it is too small. Texts (align 1) come from its top and everything else
// from its bottom.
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

// A new ordinary chunk with room for n bytes, carved at once.
void* carve_from_new_chunk(tree_arena* a, size_t n, size_t align) {
  if (n > SIZE_MAX / 4) return nullptr;
  size_t size = a->next_size;
  while (size - sizeof(chunk_header) < n + align + redzone)
    size *= 2;
  if (!take_budget(a, size)) return nullptr;
  auto* c = static_cast<chunk_header*>(a->alloc(size));
  if (!c) {
    a->held -= size;
    return nullptr;
  }
  // A big chunk is filled from its start, as far as the tree is expected to
  // need (twice its text, the tree of a typical document): its pages up to
  // there are made at once.
  size_t before = a->chunk_bytes;
  a->chunk_bytes += size;
  if (size >= (size_t{256} << 10) && before < a->expected)
    make_pages(c, a->expected - before < size ? a->expected - before : size);
  c->older = static_cast<chunk_header*>(a->chunks);
  c->size = size;
  a->chunks = c;
  if (a->next_size < a->sizes.max_chunk) a->next_size *= 2;
  a->next = reinterpret_cast<char*>(c + 1);
  a->end = reinterpret_cast<char*>(c) + size;
  poison(a->next, static_cast<size_t>(a->end - a->next));
  return carve(a, n, align);
}

#ifdef TOML_ARENA_CHECKS
// Whether [p, p + n) lies in the room of an ordinary chunk after its header.
bool in_some_chunk(const tree_arena* a, const void* p, size_t n) {
  const char* q = static_cast<const char*>(p);
  for (auto* c = static_cast<const chunk_header*>(a->chunks); c; c = c->older) {
    const char* room = reinterpret_cast<const char*>(c + 1);
    const char* end = reinterpret_cast<const char*>(c) + c->size;
    if (room <= q && q < end) return n <= static_cast<size_t>(end - q);
  }
  return false;
}
#endif

// Spare-list class of a carved block of n bytes, or -1 when n is not 8 << k
// for one of the classes in use.
int spare_class(const tree_arena* a, size_t n) {
  if (n < 8 || (n & (n - 1))) return -1;
  int k = __builtin_ctzll(static_cast<unsigned long long>(n)) - 3;
  return k < a->sizes.spare_classes ? k : -1;
}

} // namespace

void make_pages(void* p, size_t n) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  uintptr_t from = (reinterpret_cast<uintptr_t>(p) + 4095) & ~uintptr_t{4095};
  uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~uintptr_t{4095};
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

void* new_arena_root(size_t doc_len, const arena_sizes& sizes, size_t root_size,
                     tree_arena** arena, size_t extra) {
  size_t size = first_chunk_size(doc_len, extra, sizes);
  auto* c = static_cast<chunk_header*>(ppmalloc(size));
  if (!c) return nullptr;
  *c = chunk_header{nullptr, size};
  // The arena, then the root, so that the arena is found at a fixed
  // distance before the root.
  char* base = reinterpret_cast<char*>(c + 1);
  auto* a = reinterpret_cast<tree_arena*>(base);
  *a = tree_arena{};
  a->chunks = c;
  a->alloc = ppmalloc;
  a->release = ppfree;
  a->sizes = sizes;
  a->held = size;
  a->chunk_bytes = size;
  a->expected = doc_len <= SIZE_MAX / 2 ? 2 * doc_len : SIZE_MAX;
  if (a->sizes.spare_classes > max_spare_classes)
    a->sizes.spare_classes = max_spare_classes;
  a->next_size = 2 * size < sizes.max_chunk ? 2 * size : sizes.max_chunk;
  if (a->next_size < size) a->next_size = size;
  if (doc_len >= sizes.share_keys_from) {
    constexpr uint32_t max_key_cache = 4096;
    uint32_t slots = sizes.key_cache_min_slots ? sizes.key_cache_min_slots : 1;
    while (slots < max_key_cache && slots * size_t{256} < doc_len)
      slots *= 2;
    a->key_cache_slots = slots;
  }
  char* root = base + arena_room;
  std::memset(root, 0, root_size);
  a->next = align_up(root + root_size, 16);
  a->end = reinterpret_cast<char*>(c) + size;
  poison(a->next, static_cast<size_t>(a->end - a->next));
  *arena = a;
  return root;
}

tree_arena* arena_of_root(const void* root) {
  const char* base = static_cast<const char*>(root) - arena_room;
  return reinterpret_cast<tree_arena*>(const_cast<char*>(base));
}

void release_chunks(tree_arena* a) {
  if (!a) return;
  void (*release)(void*) = a->release;
  for (size_t i = 0; i < a->own_slots; i++)
    if (a->own[i].block) release(a->own[i].block);
  if (a->own) release(a->own);
  // The first chunk holds the arena itself: it is the oldest, so it goes last.
  auto* c = static_cast<chunk_header*>(a->chunks);
  while (c) {
    chunk_header* older = c->older;
    release(c);
    c = older;
  }
}

void* arena_alloc_slow(tree_arena* a, size_t n, size_t align) {
  if (n >= a->sizes.own_chunk_from) return alloc_own(a, n);
  if (void* p = carve(a, n, align)) return p;
  return carve_from_new_chunk(a, n, align);
}

void* arena_own(tree_arena* a, size_t n) {
  return alloc_own(a, n);
}

void* arena_take(tree_arena* a, size_t n) {
  if (n < a->sizes.own_chunk_from) {
    int k = spare_class(a, n);
    if (k >= 0 && a->spare[k]) {
      void* p = a->spare[k];
      std::memcpy(&a->spare[k], p, sizeof(void*));
      unpoison(p, n);
      return p;
    }
  }
  return arena_alloc(a, n, alignof(void*));
}

void arena_give_up(tree_arena* a, void* p, size_t n) {
  if (!p) return;
  if (own_block* e = own_of(a, p, n)) {
    // Released whole, at the true size the table holds (see arena_grow).
    ARENA_CHECK(e->bytes >= n);
    size_t bytes = e->bytes;
    drop_own(a, e);
    a->release(p);
    a->held -= bytes;
    return;
  }
  ARENA_CHECK(in_some_chunk(a, p, n));
  if (int k = spare_class(a, n); k >= 0) {
    std::memcpy(p, &a->spare[k], sizeof(void*));
    a->spare[k] = p;
    poison(static_cast<char*>(p) + sizeof(void*), n - sizeof(void*));
  } else if (static_cast<char*>(p) + n + redzone == a->next) {
    // The newest bottom block: its room goes back to the free room.
    a->next = static_cast<char*>(p);
    poison(p, n);
  }
}

void* arena_grow(tree_arena* a, void* old, int32_t n, size_t elem, int32_t least) {
  if (n < 0 || n == INT32_MAX) return nullptr;
  if (old && has_room(n, least)) return old;
  size_t cap = static_cast<size_t>(list_capacity(n + 1, least));
  if (cap > SIZE_MAX / elem) return nullptr;
  size_t bytes = cap * elem;
  size_t old_bytes = old ? static_cast<size_t>(list_capacity(n, least)) * elem : 0;
  if (own_block* e = old ? own_of(a, old, old_bytes) : nullptr) {
    // The table holds the block's true size: more than its count's capacity
    // once an entry was taken back after a failure.
    ARENA_CHECK(e->bytes >= old_bytes);
    size_t was = e->bytes;
    // An own block grows by realloc while the hooks are malloc and free,
    // which moves a big list without copying it.
    if (a->alloc == std::malloc && a->release == std::free) {
      if (bytes > was && !take_budget(a, bytes - was)) return nullptr;
      void* moved = std::realloc(old, bytes);
      if (!moved) {
        if (bytes > was) a->held -= bytes - was;
        return nullptr;
      }
      if (bytes < was) a->held -= was - bytes;
      drop_own(a, e); // the table has room: the entry is put right back
      put_own(a, moved, bytes);
      return moved;
    }
  } else if (old && bytes < a->sizes.own_chunk_from &&
             static_cast<char*>(old) + old_bytes + redzone == a->next &&
             static_cast<size_t>(a->end - a->next) >= bytes - old_bytes) {
    // The newest bottom block grows in place while its chunk has room, up
    // to the size from which a list moves to an own block, where it can
    // grow by realloc.
    ARENA_CHECK(reinterpret_cast<char*>(static_cast<chunk_header*>(a->chunks) + 1) <=
                    static_cast<char*>(old) &&
                static_cast<char*>(old) + bytes + redzone <= a->end);
    a->next += bytes - old_bytes;
    unpoison(static_cast<char*>(old) + old_bytes, bytes - old_bytes);
    return old;
  }
  void* p = arena_take(a, bytes);
  if (!p) return nullptr;
  if (n > 0) std::memcpy(p, old, static_cast<size_t>(n) * elem);
  arena_give_up(a, old, old_bytes);
  return p;
}

void arena_trim(tree_arena* a, void* p, size_t old_bytes, size_t n) {
  if (!p || n >= old_bytes || find_own(a, p)) return;
  char* end = static_cast<char*>(p) + old_bytes + redzone;
  if (end == a->next) {
    ARENA_CHECK(in_some_chunk(a, p, old_bytes));
    a->next = static_cast<char*>(p) + n + redzone;
    poison(static_cast<char*>(p) + n, old_bytes - n);
  }
}

void* arena_shrink(tree_arena* a, void* p, size_t old_bytes, size_t n) {
  if (!p || n == 0 || n >= old_bytes || find_own(a, p)) return nullptr;
  ARENA_CHECK(in_some_chunk(a, p, old_bytes));
  if (static_cast<char*>(p) + old_bytes + redzone == a->next) {
    a->next = static_cast<char*>(p) + n + redzone;
    poison(static_cast<char*>(p) + n, old_bytes - n);
    return p;
  }
  void* q = carve(a, n, alignof(void*));
  if (!q) return nullptr;
  std::memcpy(q, p, n);
  arena_give_up(a, p, old_bytes);
  return q;
}

char* arena_text(tree_arena* a, const char* s, size_t n) {
  if (n == SIZE_MAX) return nullptr;
  char* p = static_cast<char*>(arena_alloc(a, n + 1, 1));
  if (p) {
    std::memcpy(p, s, n);
    p[n] = 0;
  }
  return p;
}

char* arena_key_miss(tree_arena* a, const char* s, size_t n, uint32_t h) {
  char* p = arena_text(a, s, n);
  if (p)
    a->key_cache[h & (a->key_cache_slots - 1)] = key_slot{p, h, static_cast<uint32_t>(n)};
  return p;
}

char* arena_key_first(tree_arena* a, const char* s, size_t n) {
  if (!a->key_cache_slots || n > UINT32_MAX) return arena_text(a, s, n);
  size_t bytes = a->key_cache_slots * sizeof(key_slot);
  a->key_cache = static_cast<key_slot*>(arena_alloc(a, bytes, alignof(key_slot)));
  if (!a->key_cache) return nullptr;
  std::memset(a->key_cache, 0, bytes);
  return arena_key_miss(a, s, n, key_cache_hash(s, n));
}

bool arena_set_budget(tree_arena* a, size_t budget) {
  a->budget = budget;
  if (budget && a->held > budget) a->over_budget = true;
  return !a->over_budget;
}

bool arena_adopt(tree_arena* a, void* p, size_t n) {
  if (!reserve_own(a)) return false;
  put_own(a, p, n);
  return true;
}

bool arena_owns_block(const tree_arena* a, const void* p) {
  return find_own(a, p) != nullptr;
}

} // namespace toml::internal
