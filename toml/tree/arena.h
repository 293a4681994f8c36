// arena.h - the allocator of a chunked tree.
//
// While the hooks are the standard pair, a parse carves its tree from a few
// large chunks instead of one block per node: records, key and value texts,
// lists and element vectors, and the key index. The chunks belong to the
// root; toml_free releases them and nothing else.
//
// Where a block lives, and the rules that keep it there:
//
// - Ordinary chunks are linked newest first from `chunks`; the first one
//   (the oldest) holds the arena itself and the root record. Only the newest
//   has free room, [next, end): aligned blocks are carved from its bottom,
//   texts from its top, so that no text leaves a gap before a record.
// - A request of own_chunk_from bytes or more is an own block: a block of
//   its own from the allocation hook, entered in the own-block table with
//   its size when it is placed. Whether a block is an own block is read from
//   that table, never guessed from a size.
// - Only an own block is ever released before the tree is (given up, or
//   moved by realloc while the hooks are malloc and free). A carved block
//   that is given up goes to a spare list when its size is 8 << k for a
//   spare class k, is reclaimed when it is the newest bottom block, and
//   otherwise stays unused until the tree is released.
// - A carved block grows in place only while it is the newest bottom block
//   of the newest chunk, that chunk's room holds the growth, and the grown
//   block stays below own_chunk_from; a bigger list moves to an own block.
// - Spare lists hold carved blocks only, each exactly 8 << k bytes.
// - A list that will never grow again may be trimmed to its entries when
//   it is the newest bottom block: the room past them goes back to the free
//   room. It is then neither grown nor given up any more. (An own block is
//   not trimmed: its untouched pages cost nothing.)
// - A list that will most likely never grow again may be shrunk to its
//   entries: trimmed when it is the newest bottom block, else copied to a
//   block carved from the free room at hand (never a new chunk), the old
//   block given up. The shrunk block is neither grown nor given up; a list
//   that must grow after all is copied to a new block.
//
// Debug and sanitizer builds check these rules on every growth and give-up
// and abort with the site when one breaks.
#ifndef TOML_ARENA_H
#define TOML_ARENA_H

#include "key_hash.h"
#include "records.h"
#include "text.h"

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define TOML_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOML_ASAN 1
#endif
#endif

namespace toml::internal {

// The sizes that choose the arena's paths. The defaults are the shipped
// ones; tests and fuzzers set them small so that a few hundred bytes of
// input reach every path.
struct arena_sizes {
  // The first chunk: about three times the document, within these bounds.
  size_t first_chunk_min = 1024;
  size_t first_chunk_max = 64 * 1024;
  // Ordinary chunks double from twice the first up to this size.
  size_t max_chunk = size_t{1} << 20;
  // A request of this many bytes or more is an own block.
  size_t own_chunk_from = (size_t{1} << 20) / 4;
  // Given-up blocks of 8 << k bytes, k below this, are kept for reuse.
  int32_t spare_classes = 15;
  // Documents of this many bytes or more share equal keys through a cache
  // of at least key_cache_min_slots slots (a power of two).
  size_t share_keys_from = 64 * 1024;
  uint32_t key_cache_min_slots = 256;
};

constexpr int max_spare_classes = 15;

// The hash of the arena's cache of shared keys: the key index's under a
// fixed key. The cache keeps one key per slot, so keys that share a slot
// only cost a copy each, whatever the document chose.
inline uint32_t key_cache_hash(const char* s, size_t n) {
  constexpr hash_key cache_key{0x243f6a8885a308d3ull, 0x13198a2e03707344ull};
  return static_cast<uint32_t>(key_hash_inline::hash_bytes(cache_key, s, n));
}

// A key that the arena has copied, with its hash and length, so that a
// probe reads the key itself only when it is most likely the one sought.
struct key_slot {
  const char* key;
  uint32_t hash;
  uint32_t len;
};

// One own block: where it is and how many bytes it holds.
struct own_block {
  void* block;
  size_t bytes;
};

// The allocator of one chunked tree. It lives at the start of the first
// chunk, right before the root record.
struct tree_arena {
  char* next;             // free room of the newest chunk: [next, end)
  char* end;              //
  void* chunks;           // newest ordinary chunk; each links to the one before
  size_t next_size;       // size of the next ordinary chunk
  void* (*alloc)(size_t); // the hooks the tree is built under
  void (*release)(void*); //
  own_block* own;         // the own-block table: open addressing, or null
  size_t own_slots;       // a power of two, or 0
  size_t own_count;
  size_t least_own = SIZE_MAX;    // bytes of the smallest own block ever entered
  size_t expected;                // bytes the tree is expected to take: twice its text
  size_t chunk_bytes;             // bytes of the ordinary chunks made so far
  void* spare[max_spare_classes]; // given-up blocks of 8 << k bytes
  key_slot* key_cache;            // recent keys by hash, or null; shared copies
  uint32_t key_cache_slots;       // a power of two; 0 for a document too small to share
  arena_sizes sizes;
  size_t held;      // bytes taken from the hook: chunks, own blocks and their table
  size_t budget;    // the most that held may reach; 0 for no limit
  bool over_budget; // a request was refused because of the budget
  kept_text text;   // the document the tree keeps (text.h)
  change_set nodes; // its tables and arrays once it is changed (records.h)
};

// Have the pages of [p, p + n), memory about to be written whole, made in
// one call rather than one fault each (Linux; elsewhere nothing).
void make_pages(void* p, size_t n);

// A new chunked tree: the first chunk, sized from the document's length
// (with extra bytes more for a small document, such as its text's copy),
// holding the arena and a zeroed root record. Null when the chunk cannot be
// allocated. The root's storage field is left to the caller.
void* new_arena_root(size_t doc_len, const arena_sizes& sizes, size_t root_size,
                     tree_arena** arena, size_t extra = 0);

// The arena of the tree whose root new_arena_root returned.
tree_arena* arena_of_root(const void* root);

// Release every block of the tree that arena belongs to, arena included,
// through the release hook the tree was built under.
void release_chunks(tree_arena* arena);

// n bytes aligned to align (a power of two at most 16); null when the hook
// refuses a new chunk or an own block.
void* arena_alloc_slow(tree_arena* a, size_t n, size_t align);
inline void* arena_alloc(tree_arena* a, size_t n, size_t align) {
#ifndef TOML_ASAN
  // Most blocks are carved from the newest chunk's free room: texts from
  // its top, the rest from its bottom (the sanitizer build puts a poisoned
  // gap after each, so it always takes the full path).
  if (n < a->sizes.own_chunk_from) {
    if (align == 1) {
      if (static_cast<size_t>(a->end - a->next) >= n) return a->end -= n;
    } else {
      uintptr_t u = reinterpret_cast<uintptr_t>(a->next);
      char* p = a->next + ((align - (u & (align - 1))) & (align - 1));
      if (p <= a->end && static_cast<size_t>(a->end - p) >= n) {
        a->next = p + n;
        return p;
      }
    }
  }
#endif
  return arena_alloc_slow(a, n, align);
}

// n bytes aligned for pointers, reusing a given-up block of that size when
// there is one: for lists and the key index. Null as arena_alloc.
void* arena_take(tree_arena* a, size_t n);

// An own block of n bytes, whatever n: for a block that goes before the
// tree is done, given up as soon as it is of no more use. Null as
// arena_alloc.
void* arena_own(tree_arena* a, size_t n);

// Give up p, n bytes from arena_take or arena_grow (null does nothing): an
// own block is released at once, whole (n may be less than its size, for a
// list whose count fell back after a failure), a carved one's n bytes are
// kept for reuse or reclaimed as the rules above say.
void arena_give_up(tree_arena* a, void* p, size_t n);

// Room for entry n of a list of n entries of elem bytes, with the growth of
// the per-block lists (capacity the next power of two of the count): old
// itself while it has room or can grow, else a new block with the entries
// copied and old given up. Null when the allocation fails; the old list is
// then untouched.
void* arena_grow(tree_arena* a, void* old, int32_t n, size_t elem, int32_t least = 1);

// Trim p, a list of old_bytes from arena_grow that will never grow again, to
// its first n bytes when it is the newest bottom block (see the rules above).
void arena_trim(tree_arena* a, void* p, size_t old_bytes, size_t n);

// Shrink p, a list of old_bytes from arena_grow or arena_take, to its first n
// bytes as the rules above say: the block that holds them now (p itself or
// a copy), or null when p stays as it is (an own block, or no room at hand
// for the copy).
void* arena_shrink(tree_arena* a, void* p, size_t old_bytes, size_t n);

// arena_key of a key that the cache does not hold, h its hash there: a new
// copy, which takes its slot.
char* arena_key_miss(tree_arena* a, const char* s, size_t n, uint32_t h);
// arena_key before the cache is made (it is made here) or when the arena
// shares no keys (a plain copy).
char* arena_key_first(tree_arena* a, const char* s, size_t n);

// A key of n bytes (no NUL among them): the copy that an earlier key with
// the same bytes got, when the arena still knows it, else a new copy. Keys
// of a chunked tree are never released one by one, so they may be shared.
// Null when the allocation fails. Inline, as every key of a document comes
// here: a key that the cache holds costs its hash and one slot's compare.
inline char* arena_key(tree_arena* a, const char* s, size_t n) {
  if (a->key_cache && n <= UINT32_MAX) {
    uint32_t h = key_cache_hash(s, n);
    const key_slot& slot = a->key_cache[h & (a->key_cache_slots - 1)];
    if (slot.key && slot.hash == h && slot.len == n &&
        key_hash_inline::bytes_equal(slot.key, s, n))
      return const_cast<char*>(slot.key);
    return arena_key_miss(a, s, n, h);
  }
  return arena_key_first(a, s, n);
}

// A copy of the n bytes at s plus a NUL; null when the allocation fails.
char* arena_text(tree_arena* a, const char* s, size_t n);

// Hold the tree to at most budget bytes taken from the hook (0: no limit),
// counting what it holds already; false, with over_budget set, when it
// holds more.
bool arena_set_budget(tree_arena* a, size_t budget);

// Make p, a block of n bytes from the hooks the tree is built under, an own
// block of a, released with the tree; false when the own-block table cannot
// grow. Its bytes are not counted against the budget: the caller has
// counted them.
bool arena_adopt(tree_arena* a, void* p, size_t n);

// Whether p is an own block of a (for tests).
bool arena_owns_block(const tree_arena* a, const void* p);

} // namespace toml::internal

#endif // TOML_ARENA_H
