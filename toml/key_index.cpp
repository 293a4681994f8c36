// key_index.cpp - the key index of big tables, and the search of a table
// by key that every lookup and duplicate check goes through.
//
// Small tables are scanned; once a table holds the threshold's count of
// entries, it gets an index of its own: an open-addressing array of slots,
// each holding an entry's hash, its key's length and its record, with one
// control byte per slot beside them (0 for an empty slot, else 0x80 and
// seven more bits of the hash). A probe reads control bytes until one
// matches, then that slot, and the key only when hash and length match, so
// the insertion of a new key into a big table touches mostly the control
// bytes, a sixteenth of the slots' size. The
// tree keeps the indexes for the lookups of callers: a chunked tree in its
// chunks, a per-block tree in blocks that each table owns. A table is
// indexed exactly when it holds that many entries: every insertion goes
// through index_new_entry, and counts only grow.
//
// Site tags of this file:
//   toml.c:1501  no memory for a table's index record
//   toml.c:1502  no memory for its slot array (first or grown)
#include "key_index.h"

#include "parser.h"
#include "seed.h"

#include <cstddef>
#include <cstring>

namespace toml::internal {

namespace {

// One slot: the low half of the entry's hash, its key's length, and its
// record with the entry's sort ('v', 'a', 't') in the two low bits of the
// address, which records' alignment leaves free. The key is the first
// field of each of the three records.
struct index_slot {
  uint32_t hash;
  uint32_t len;
  uintptr_t node; // record address | sort tag
};
static_assert(sizeof(index_slot) == 16);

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

// The index of one table.
struct key_index {
  index_slot* slot; // nslot slots, then nslot control bytes, in one block
  uint8_t* control;
  size_t nslot;    // a power of two, or 0 before the first slot array
  size_t count;    // entries held; at most nslot / 2
  uint64_t k0, k1; // hash key of this index
};

namespace {

uint64_t rotl(uint64_t x, int b) {
  return (x << b) | (x >> (64 - b));
}

// A hash key that a document cannot predict: the process's random seed and
// the addresses of this index and of the stack (which address-space
// randomisation varies), through a mixer.
void seed_index(key_index* ix) {
  const process_seed& seed = the_process_seed();
  uint64_t r0 = seed.k0, r1 = seed.k1;
  uintptr_t heap = reinterpret_cast<uintptr_t>(ix);
  uintptr_t stack = reinterpret_cast<uintptr_t>(&r0);
  ix->k0 = mix64(r0 ^ mix64(heap ^ 0x243f6a8885a308d3ULL));
  ix->k1 = mix64(r1 ^ mix64(stack ^ 0x13198a2e03707344ULL));
}

// SipHash-1-3 of the len bytes of key under the index's key. Keyed, so
// that a document cannot choose keys that all fall on one probe chain.
uint64_t sip_hash(const key_index* ix, const char* key, size_t len) {
  uint64_t k0 = ix->k0;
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
uint32_t key_hash(const key_index* ix, const char* key, size_t len) {
  return static_cast<uint32_t>(sip_hash(ix, key, len));
}

// Slot of the key of len bytes, or the empty slot where it would go. The
// slot count never exceeds 2^32 (entries are fewer than 2^31), so the
// stored half of the hash also places a slot when the array grows.
size_t probe(const key_index* ix, const char* key, size_t len, uint32_t h) {
  size_t mask = ix->nslot - 1;
  uint8_t want = control_of(h);
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    uint8_t c = ix->control[i];
    if (c == 0) return i;
    if (c != want) continue;
    const index_slot& s = ix->slot[i];
    if (s.hash == h && s.len == len && std::memcmp(key_of(s.node), key, len) == 0)
      return i;
  }
}

// A block of an index: from the chunks of a chunked tree, else from the
// hooks.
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
  size_t need = ix->count + more;
  if (need >= UINT32_MAX / 2) return fail_out_of_memory(ctx, "toml.c:1502");
  if (need <= ix->nslot / 2) return 0;
  size_t n = ix->nslot ? ix->nslot : settings_of(ctx).index.first_slots;
  if (n < 2) n = 2;
  constexpr size_t per_slot = sizeof(index_slot) + 1;
  while (n / 2 < need) {
    if (n > SIZE_MAX / 2 / per_slot) return fail_out_of_memory(ctx, "toml.c:1502");
    n *= 2;
  }
  auto* fresh = static_cast<index_slot*>(index_alloc(ctx, n * per_slot));
  if (!fresh) return fail_out_of_memory(ctx, "toml.c:1502");
  auto* control = reinterpret_cast<uint8_t*>(fresh + n);
  std::memset(control, 0, n);
  size_t mask = n - 1;
  for (size_t k = 0; k < ix->nslot; k++) {
    if (!ix->control[k]) continue;
    const index_slot& s = ix->slot[k];
    size_t at = s.hash & mask;
    while (control[at])
      at = (at + 1) & mask;
    fresh[at] = s;
    control[at] = ix->control[k];
  }
  index_release(ctx, ix->slot, ix->nslot * per_slot);
  ix->slot = fresh;
  ix->control = control;
  ix->nslot = n;
  return 0;
}

// Store an entry known to be absent; room has been reserved.
void put_slot(key_index* ix, int what, void* node, const known_hash* hash = nullptr) {
  const char* key = *static_cast<char**>(node);
  size_t len = std::strlen(key);
  uint32_t h = hash && hash->set ? hash->value : key_hash(ix, key, len);
  size_t i = probe(ix, key, len, h);
  ix->slot[i] = index_slot{h, static_cast<uint32_t>(len),
                           reinterpret_cast<uintptr_t>(node) | tag_of(what)};
  ix->control[i] = control_of(h);
  ix->count++;
}

// Keys of one table mostly differ in their first byte; testing it first
// spares the scan of a small table most calls of strcmp.
bool same_key(const char* a, const char* b) {
  return a[0] == b[0] && std::strcmp(a, b) == 0;
}

int64_t entry_count(const toml_table* t) {
  return int64_t{t->nkval()} + t->narr() + t->ntab();
}

} // namespace

found_entry find_entry(const key_index* ix, const toml_table* tab, const char* key,
                       known_hash* hash) {
  if (ix) {
    size_t len = std::strlen(key);
    if (len > UINT32_MAX) return {0, nullptr};
    uint32_t h = key_hash(ix, key, len);
    if (hash) *hash = known_hash{true, h};
    size_t i = probe(ix, key, len, h);
    if (!ix->control[i]) return {0, nullptr};
    uintptr_t node = ix->slot[i].node;
    return {what_of(node), node_of(node)};
  }
  const table_body& b = *tab->body;
  for (int32_t i = 0; i < b.nkval; i++)
    if (same_key(key, b.kval[i]->key)) return {'v', b.kval[i]};
  for (int32_t i = 0; i < b.narr; i++)
    if (same_key(key, b.arr[i]->key)) return {'a', b.arr[i]};
  for (int32_t i = 0; i < b.ntab; i++)
    if (same_key(key, b.tab[i]->key)) return {'t', b.tab[i]};
  return {0, nullptr};
}

void free_key_index(key_index* index) {
  if (!index) return;
  if (index->slot) ppfree(index->slot);
  ppfree(index);
}

int index_new_entry(parse_context* ctx, toml_table* tab, int what, void* node,
                    const known_hash* hash) {
  int64_t n = entry_count(tab);
  int32_t threshold = settings_of(ctx).index.threshold;
  if (n < threshold) return 0;
  if (n > threshold) {
    if (reserve_slots(ctx, tab->index(), 1)) return -1;
    put_slot(tab->index(), what, node, hash);
    return 0;
  }
  // The table has just grown big: an index of its own, with all its
  // entries. The table holds it at once, so that its release (of a
  // finished tree or a failed parse) releases the index too.
  auto* ix = static_cast<key_index*>(index_alloc(ctx, sizeof(key_index)));
  if (!ix) return fail_out_of_memory(ctx, "toml.c:1501");
  *ix = key_index{};
  seed_index(ix);
  // A table with entries has a body of its own.
  table_body& b = *tab->body;
  b.index = ix;
  if (reserve_slots(ctx, ix, static_cast<size_t>(n))) return -1;
  for (int32_t i = 0; i < b.nkval; i++)
    put_slot(ix, 'v', b.kval[i]);
  for (int32_t i = 0; i < b.narr; i++)
    put_slot(ix, 'a', b.arr[i]);
  for (int32_t i = 0; i < b.ntab; i++)
    put_slot(ix, 't', b.tab[i]);
  return 0;
}

} // namespace toml::internal
