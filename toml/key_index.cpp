// key_index.cpp - the duplicate-key index of big tables, and the search of
// a table by key that every lookup and duplicate check goes through.
//
// Small tables are scanned; once a table holds the threshold's count of
// entries, its entries move into the parse's key index, a hash table keyed
// by (table, key bytes), so that duplicate checks and lookups on big tables
// cost constant expected time. The tree keeps the index for the lookups of
// callers: a chunked tree in its chunks, a per-block tree in blocks of its
// own that its root owns.
// A table is indexed exactly when it holds that many entries: every
// insertion goes through index_new_entry, and counts only grow.
//
// Site tags of this file:
//   toml.c:1501  no memory for the key index record
//   toml.c:1502  no memory for the key index slot array (first or grown)
//   toml.c:1504  no memory for the key index entry array (first or grown)
#include "key_index.h"

#include "parser.h"
#include "seed.h"

#include <cstddef>
#include <cstring>

namespace toml::internal {

namespace {

// One indexed entry: its table, and its record with the entry's sort ('v',
// 'a', 't') in the two low bits of the address, which records' alignment
// leaves free. The key is the first field of each of the three records, so
// the entry need not hold it.
struct index_entry {
  const toml_table* owner;
  uintptr_t node; // record address | sort tag
};

// One slot of the open-addressing table: the low half of the entry's hash
// and the entry's position in the entry array plus one. Beside the slots
// runs one control byte per slot: 0 when the slot is empty, else 0x80 and
// seven more bits of the hash. A probe reads only control bytes until one
// matches, so inserting a new key into a big table touches one byte array
// that is an eighth of the slots' size.
struct index_slot {
  uint32_t hash;
  uint32_t entry;
};

constexpr uint8_t control_of(uint32_t h) {
  return static_cast<uint8_t>(0x80 | (h >> 25));
}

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

struct key_index {
  index_slot* slot; // nslot slots, then nslot control bytes, in one block
  uint8_t* control;
  size_t nslot; // power of two, or 0 before the first slot array
  index_entry* entry;
  size_t nentry, entry_cap;
  uint64_t k0, k1; // hash key of this parse
};

namespace {

uint64_t rotl(uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

// A hash key that a document cannot predict: the process's random seed,
// and the addresses of this parse (which address-space randomisation
// varies), through a mixer.
void seed_index(key_index* ix) {
  const process_seed& seed = the_process_seed();
  uint64_t r0 = seed.k0, r1 = seed.k1;
  uintptr_t heap = reinterpret_cast<uintptr_t>(ix);
  uintptr_t stack = reinterpret_cast<uintptr_t>(&r0);
  ix->k0 = mix64(r0 ^ mix64(heap ^ 0x243f6a8885a308d3ULL));
  ix->k1 = mix64(r1 ^ mix64(stack ^ 0x13198a2e03707344ULL));
}

// SipHash-1-3 of the key bytes under the index's key, with the owner folded
// into the key so that equal keys of different tables spread too. Keyed, so
// that a document cannot choose keys that all fall on one probe chain.
uint64_t sip_hash(const key_index* ix, const toml_table* owner, const char* key) {
  uint64_t k0 = ix->k0 ^ mix64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner)));
  uint64_t k1 = ix->k1;
  uint64_t v0 = k0 ^ 0x736f6d6570736575ULL;
  uint64_t v1 = k1 ^ 0x646f72616e646f6dULL;
  uint64_t v2 = k0 ^ 0x6c7967656e657261ULL;
  uint64_t v3 = k1 ^ 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  };
  size_t len = std::strlen(key);
  const char* p = key;
  size_t whole = len & ~size_t{7};
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m;
    std::memcpy(&m, p + i, 8);
    v3 ^= m;
    round();
    v0 ^= m;
  }
  uint64_t last = static_cast<uint64_t>(len) << 56;
  for (size_t i = whole; i < len; i++)
    last |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * (i - whole));
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xff;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

// The index uses the low half of the hash: enough to place a slot in any
// array it can grow to, and to skip nearly every slot that does not match.
uint32_t key_hash(const key_index* ix, const toml_table* owner, const char* key) {
  return static_cast<uint32_t>(sip_hash(ix, owner, key));
}

// Slot of (owner, key), or the empty slot where it would go. The slot count
// never exceeds 2^32 (entries are fewer than 2^31), so the stored half of
// the hash also places a slot when the array grows.
size_t probe(const key_index* ix, const toml_table* owner, const char* key, uint32_t h) {
  size_t mask = ix->nslot - 1;
  uint8_t want = control_of(h);
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    uint8_t c = ix->control[i];
    if (c == 0) return i;
    if (c != want || ix->slot[i].hash != h) continue;
    const index_entry& e = ix->entry[ix->slot[i].entry - 1];
    if (e.owner == owner && std::strcmp(key_of(e.node), key) == 0) return i;
  }
}

// A block of the index: from the chunks of a chunked tree, which keeps its
// index for lookups, else from the hooks.
void* index_alloc(parse_context* ctx, size_t n) {
  return ctx->arena ? arena_take(ctx->arena, n) : ppmalloc(n);
}

// Give up a block of index_alloc (null does nothing).
void index_release(parse_context* ctx, void* p, size_t n) {
  if (!p) return;
  if (ctx->arena)
    arena_give_up(ctx->arena, p, n);
  else
    ppfree(p);
}

// Room for `more` further entries, with the slot array at a load of at most
// one half.
int reserve_slots(parse_context* ctx, key_index* ix, size_t more) {
  size_t need = ix->nentry + more;
  if (need >= UINT32_MAX / 2) return fail_out_of_memory(ctx, "toml.c:1504");
  if (need > ix->entry_cap) {
    size_t first = settings_of(ctx).index.first_slots / 2;
    size_t cap = ix->entry_cap ? ix->entry_cap : first ? first : 1;
    while (cap < need)
      cap *= 2;
    if (cap > SIZE_MAX / sizeof(index_entry))
      return fail_out_of_memory(ctx, "toml.c:1504");
    auto* grown = static_cast<index_entry*>(index_alloc(ctx, cap * sizeof(index_entry)));
    if (!grown) return fail_out_of_memory(ctx, "toml.c:1504");
    if (ix->nentry) std::memcpy(grown, ix->entry, ix->nentry * sizeof(index_entry));
    index_release(ctx, ix->entry, ix->entry_cap * sizeof(index_entry));
    ix->entry = grown;
    ix->entry_cap = cap;
  }
  if (need <= ix->nslot / 2) return 0;
  size_t n = ix->nslot ? ix->nslot : settings_of(ctx).index.first_slots;
  if (n < 2) n = 2;
  while (n / 2 < need) {
    if (n > SIZE_MAX / 2 / (sizeof(index_slot) + 1))
      return fail_out_of_memory(ctx, "toml.c:1502");
    n *= 2;
  }
  auto* fresh = static_cast<index_slot*>(index_alloc(ctx, n * (sizeof(index_slot) + 1)));
  if (!fresh) return fail_out_of_memory(ctx, "toml.c:1502");
  auto* control = reinterpret_cast<uint8_t*>(fresh + n);
  std::memset(control, 0, n);
  size_t mask = n - 1;
  for (size_t i = 0; i < ix->nslot; i++) {
    if (!ix->control[i]) continue;
    const index_slot& s = ix->slot[i];
    size_t j = s.hash & mask;
    while (control[j])
      j = (j + 1) & mask;
    fresh[j] = s;
    control[j] = ix->control[i];
  }
  index_release(ctx, ix->slot, ix->nslot * (sizeof(index_slot) + 1));
  ix->slot = fresh;
  ix->control = control;
  ix->nslot = n;
  return 0;
}

// Store an entry known to be absent; room has been reserved.
void put_slot(key_index* ix, const toml_table* owner, int what, void* node,
              const known_hash* hash = nullptr) {
  const char* key = *static_cast<char**>(node);
  uint32_t h = hash && hash->set ? hash->value : key_hash(ix, owner, key);
  size_t i = probe(ix, owner, key, h);
  ix->entry[ix->nentry++] =
      index_entry{owner, reinterpret_cast<uintptr_t>(node) | tag_of(what)};
  ix->slot[i] = index_slot{h, static_cast<uint32_t>(ix->nentry)};
  ix->control[i] = control_of(h);
}

// Keys of one table mostly differ in their first byte; testing it first
// spares the scan of a small table most calls of strcmp.
bool same_key(const char* a, const char* b) {
  return a[0] == b[0] && std::strcmp(a, b) == 0;
}

int64_t entry_count(const toml_table* t) {
  return int64_t{t->nkval} + t->narr + t->ntab;
}

} // namespace

found_entry find_entry(const key_index* ix, const toml_table* tab, const char* key,
                       known_hash* hash) {
  if (ix) {
    uint32_t h = key_hash(ix, tab, key);
    if (hash) *hash = known_hash{true, h};
    size_t i = probe(ix, tab, key, h);
    if (!ix->control[i]) return {0, nullptr};
    uintptr_t found = ix->entry[ix->slot[i].entry - 1].node;
    return {what_of(found), node_of(found)};
  }
  for (int32_t i = 0; i < tab->nkval; i++)
    if (same_key(key, tab->kval[i]->key)) return {'v', tab->kval[i]};
  for (int32_t i = 0; i < tab->narr; i++)
    if (same_key(key, tab->arr[i]->key)) return {'a', tab->arr[i]};
  for (int32_t i = 0; i < tab->ntab; i++)
    if (same_key(key, tab->tab[i]->key)) return {'t', tab->tab[i]};
  return {0, nullptr};
}

bool is_indexed(const parse_context* ctx, const toml_table* tab) {
  return entry_count(tab) >= settings_of(ctx).index.threshold;
}

void free_key_index(key_index* index) {
  if (!index) return;
  if (index->slot) ppfree(index->slot);
  if (index->entry) ppfree(index->entry);
  ppfree(index);
}

int index_new_entry(parse_context* ctx, toml_table* tab, int what, void* node,
                    const known_hash* hash) {
  int64_t n = entry_count(tab);
  int32_t threshold = settings_of(ctx).index.threshold;
  if (n < threshold) return 0;
  key_index* ix = ctx->index;
  if (n > threshold) {
    if (reserve_slots(ctx, ix, 1)) return -1;
    put_slot(ix, tab, what, node, hash);
    return 0;
  }
  // The table has just grown big: move all its entries in.
  if (!ix) {
    ix = static_cast<key_index*>(index_alloc(ctx, sizeof(key_index)));
    if (!ix) return fail_out_of_memory(ctx, "toml.c:1501");
    *ix = key_index{};
    seed_index(ix);
    ctx->index = ix;
    // The root of a per-block tree owns the index from here on, so that
    // toml_free releases it, for a finished tree and a failed parse alike;
    // a chunked tree holds it in its chunks.
    if (!ctx->arena) {
      ctx->root->index = ix;
      ctx->root->owns_index = 1;
    }
  }
  if (reserve_slots(ctx, ix, static_cast<size_t>(n))) return -1;
  tab->index = ix; // kept with the tree, for lookups
  tab->indexed = 1;
  for (int32_t i = 0; i < tab->nkval; i++)
    put_slot(ix, tab, 'v', tab->kval[i]);
  for (int32_t i = 0; i < tab->narr; i++)
    put_slot(ix, tab, 'a', tab->arr[i]);
  for (int32_t i = 0; i < tab->ntab; i++)
    put_slot(ix, tab, 't', tab->tab[i]);
  return 0;
}

} // namespace toml::internal
