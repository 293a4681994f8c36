// key_index.cpp - the key index of big tables, and the search of a table
// by key that every lookup and duplicate check goes through.
//
// Small tables are scanned; once a table holds the threshold's count of
// entries, it gets an index of its own: an open-addressing array of slots,
// each holding an entry's hash, its key's length and its record (an empty
// slot has none). A probe reads slots until one is empty or matches hash
// and length, and reads the key only then, so the insertion of a new key
// into a big table touches one slot's cache line, read by the duplicate
// check and written by the insertion; the parse of a big table fetches
// that line two pairs ahead (prefetch_key_ahead). Slots are placed by a
// hash keyed per table from the process's random seed, so that a document
// cannot aim its keys at one probe chain. The tree keeps the indexes for
// the lookups of callers: a chunked tree in its chunks, a per-block tree in
// blocks that each table owns. A table is indexed exactly when it holds
// that many entries (or once held them: a removal takes its entry out of
// the index, which the table keeps): every insertion goes through
// index_new_entry, every removal through index_drop_entry.
//
// Site tags of this file:
//   toml.c:1501  no memory for a table's index record
//   toml.c:1502  no memory for its slot array (first or grown)
#include "key_index.h"

#include "key_hash.h"
#include "scan.h"

#include "tree.h"
#include "seed.h"

#include <cstddef>
#include <cstring>

namespace toml::internal {

namespace {

// One slot: the low half of the entry's hash, its key's length, and its
// record with the entry's sort ('v', 'a', 't') in the two low bits of the
// address, which records' alignment leaves free; node is 0 in an empty
// slot. The key is the first field of each of the three records. Four
// slots share a cache line (on a 64-bit target).
struct index_slot {
  uint32_t hash;
  uint32_t len;
  uintptr_t node; // record address | sort tag
};
static_assert(sizeof(index_slot) == 8 + sizeof(uintptr_t));

static_assert(alignof(toml_keyval) >= 4 && alignof(toml_array) >= 4 &&
              alignof(toml_table) >= 4);
static_assert(offsetof(toml_keyval, key) == 0 && offsetof(toml_array, key) == 0 &&
              offsetof(toml_table, key) == 0);

constexpr uintptr_t tag_of(int what) {
  return what == 'v' ? 1 : what == 'a' ? 2 : 3;
}
constexpr int what_of(uintptr_t node) {
  return (node & 3) == 1 ? 'v' : (node & 3) == 2 ? 'a' : 't';
}
void* node_of(uintptr_t node) {
  return reinterpret_cast<void*>(node & ~uintptr_t{3});
}
const char* key_of(uintptr_t node) {
  return *static_cast<char**>(node_of(node));
}

} // namespace

uint64_t keyed_hash(const hash_key& k, const char* key, size_t len) {
  return key_hash_inline::hash_bytes(k, key, len);
}

bool same_bytes(const char* a, const char* b, size_t len) {
  return key_hash_inline::bytes_equal(a, b, len);
}

// The index of one table.
struct key_index {
  index_slot* slot; // nslot slots
  size_t nslot;     // a power of two, or 0 before the first slot array
  size_t count;     // entries held; at most nslot / 2
  hash_key key;     // of this index's hash
  bool fetch_ahead; // nslot has reached index_sizes::fetch_ahead_from
};

uint64_t index_hash(const key_index* ix, const char* key, size_t len) {
  return keyed_hash(ix->key, key, len);
}

namespace {

// A hash key that a document cannot predict: the process's random seed and
// the addresses of this index and of the stack (which address-space
// randomisation varies), through a mixer.
void seed_index(key_index* ix) {
  const process_seed& seed = the_process_seed();
  uint64_t r0 = seed.k0, r1 = seed.k1;
  uintptr_t heap = reinterpret_cast<uintptr_t>(ix);
  uintptr_t stack = reinterpret_cast<uintptr_t>(&r0);
  ix->key.k0 = mix64(r0 ^ mix64(heap ^ 0x243f6a8885a308d3ULL));
  ix->key.k1 = mix64(r1 ^ mix64(stack ^ 0x13198a2e03707344ULL));
}

// The index uses the low half of the hash: enough to place a slot in any
// array it can grow to, and to skip nearly every slot that does not match.
uint32_t key_hash(const key_index* ix, const char* key, size_t len) {
  return static_cast<uint32_t>(key_hash_inline::hash_bytes(ix->key, key, len));
}

// Slot of the key of len bytes, or the empty slot where it would go. The
// slot count never exceeds 2^32 (entries are fewer than 2^31), so the
// stored half of the hash also places a slot when the array grows.
inline size_t probe(const key_index* ix, const char* key, size_t len, uint32_t h) {
  size_t mask = ix->nslot - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    const index_slot& s = ix->slot[i];
    if (!s.node) return i;
    if (s.hash == h && s.len == len &&
        key_hash_inline::bytes_equal(key_of(s.node), key, len))
      return i;
  }
}

// Room for `more` further entries, with the slot array at a load of at most
// one half: true, or false when there is no memory for it.
bool reserve_slots(tree_store* tree, key_index* ix, size_t more) {
  size_t need = ix->count + more;
  if (need >= UINT32_MAX / 2) return false;
  if (need <= ix->nslot / 2) return true;
  size_t n = ix->nslot ? ix->nslot : settings_of(tree).index.first_slots;
  if (n < 2) n = 2;
  constexpr size_t per_slot = sizeof(index_slot);
  while (n / 2 < need) {
    if (n > SIZE_MAX / 2 / per_slot) return false;
    n *= 2;
  }
  auto* fresh = static_cast<index_slot*>(tree_take(tree, n * per_slot));
  if (!fresh) return false;
  std::memset(static_cast<void*>(fresh), 0, n * per_slot);
  // The slots move by their kept hash, keys unread.
  size_t mask = n - 1;
  for (size_t k = 0; k < ix->nslot; k++) {
    const index_slot& s = ix->slot[k];
    if (!s.node) continue;
    size_t at = s.hash & mask;
    while (fresh[at].node)
      at = (at + 1) & mask;
    fresh[at] = s;
  }
  tree_give(tree, ix->slot, ix->nslot * per_slot);
  ix->slot = fresh;
  ix->nslot = n;
  ix->fetch_ahead = n >= settings_of(tree).index.fetch_ahead_from;
  return true;
}

// Store an entry known to be absent; room has been reserved.
void put_slot(key_index* ix, int what, void* node, const known_hash* hash = nullptr) {
  const char* key = *static_cast<char**>(node);
  bool known = hash && hash->set;
  size_t len = known || (hash && hash->len_known) ? hash->len : std::strlen(key);
  uint32_t h = known ? hash->value : key_hash(ix, key, len);
  size_t i = probe(ix, key, len, h);
  ix->slot[i] = index_slot{h, static_cast<uint32_t>(len),
                           reinterpret_cast<uintptr_t>(node) | tag_of(what)};
  ix->count++;
}

// The bytes of a bare key, by table (a test by ranges branches on letter
// against digit, which keys mix at random).
bool is_bare_byte(unsigned char c) {
  return scan::in_class(static_cast<char>(c), scan::KEY_BYTE);
}

} // namespace

found_entry find_indexed(const key_index* ix, const char* key, known_hash* hash) {
  size_t len = hash && hash->len_known ? hash->len : std::strlen(key);
  if (len > UINT32_MAX) return {0, nullptr};
  uint32_t h = key_hash(ix, key, len);
  if (hash) *hash = known_hash{true, h, true, len};
  size_t i = probe(ix, key, len, h);
  uintptr_t node = ix->slot[i].node;
  if (!node) return {0, nullptr};
  return {what_of(node), node_of(node)};
}

void prefetch_key_ahead(const key_index* ix, const char* from, const char* start,
                        const char* stop) {
#if defined(__GNUC__) || defined(__clang__)
  if (!ix->fetch_ahead) return;
  // Compared as addresses: from need not point into the text at all.
  auto at = reinterpret_cast<uintptr_t>(from);
  if (at < reinterpret_cast<uintptr_t>(start) || at >= reinterpret_cast<uintptr_t>(stop))
    return;
  // Two lines ahead, the slot's line arrives in time; one line ahead it is
  // still on its way. Lines of a big table are mostly short: a long one
  // gives up the hint rather than scan on. The key is read as far as it is
  // bare; a quoted one or a header gets no hint.
  constexpr ptrdiff_t line_limit = 256, key_limit = 64;
  constexpr int lines_ahead = 2;
  const char* p = from;
  for (int line = 0; line < lines_ahead; line++) {
    ptrdiff_t room = stop - p < line_limit ? stop - p : line_limit;
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(room));
    if (!nl) return;
    p = static_cast<const char*>(nl) + 1;
  }
  while (p < stop && (*p == ' ' || *p == '\t'))
    p++;
  const char* key = p;
  const char* end = stop - key < key_limit ? stop : key + key_limit;
  while (p < end && is_bare_byte(static_cast<unsigned char>(*p)))
    p++;
  if (p == key) return;
  uint32_t h = key_hash(ix, key, static_cast<size_t>(p - key));
  __builtin_prefetch(&ix->slot[h & (ix->nslot - 1)], 1, 3);
#else
  (void)ix;
  (void)from;
  (void)start;
  (void)stop;
#endif
}

void index_drop_entry(key_index* ix, const void* node) {
  const char* key = *static_cast<char* const*>(node);
  size_t len = std::strlen(key);
  size_t hole = probe(ix, key, len, key_hash(ix, key, len));
  if (node_of(ix->slot[hole].node) != node) return; // not held
  size_t mask = ix->nslot - 1;
  ix->slot[hole] = index_slot{};
  ix->count--;
  // Each slot of the run after the hole whose home is not in (hole, i]
  // moves into the hole, which moves to where it was.
  for (size_t i = (hole + 1) & mask; ix->slot[i].node; i = (i + 1) & mask) {
    size_t home = ix->slot[i].hash & mask;
    bool stays = hole < i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    ix->slot[hole] = ix->slot[i];
    ix->slot[i] = index_slot{};
    hole = i;
  }
}

void give_up_key_index(tree_arena* a, key_index* ix) {
  if (!ix) return;
  // As index_alloc took them.
  if (ix->slot) arena_give_up(a, ix->slot, ix->nslot * sizeof(index_slot));
  arena_give_up(a, ix, sizeof(key_index));
}

void free_key_index(key_index* index) {
  if (!index) return;
  if (index->slot) ppfree(index->slot);
  ppfree(index);
}

const char* index_big_entry(tree_store* tree, toml_table* tab, int what, void* node,
                            const known_hash* hash) {
  int64_t n = entry_count(tab);
  if (key_index* ix = tab->index()) {
    if (!reserve_slots(tree, ix, 1)) return "toml.c:1502";
    put_slot(ix, what, node, hash);
    return nullptr;
  }
  // The table has grown big: an index of its own, with all its entries. The table holds
  // it at once, so that its release (of a finished tree or a failed parse) releases the
  // index too.
  auto* ix = static_cast<key_index*>(tree_take(tree, sizeof(key_index)));
  if (!ix) return "toml.c:1501";
  *ix = key_index{};
  seed_index(ix);
  // A table with entries has a body of its own.
  table_body& b = *tab->body;
  b.index = ix;
  if (!reserve_slots(tree, ix, static_cast<size_t>(n))) return "toml.c:1506";
  for (int32_t i = 0; i < b.nkval; i++)
    put_slot(ix, 'v', b.kval[i]);
  for (int32_t i = 0; i < b.narr; i++)
    put_slot(ix, 'a', b.arr[i]);
  for (int32_t i = 0; i < b.ntab; i++)
    put_slot(ix, 't', b.tab[i]);
  return nullptr;
}

} // namespace toml::internal
