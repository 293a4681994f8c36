// keys.cpp - key normalisation, duplicate checks and insertion of new
// entries into tables and arrays.
//
// Every insertion refuses a key that the table already uses in any of its
// three lists. Small tables are scanned; once a table holds index_threshold
// entries, its entries move into the parse's key index, a hash table keyed
// by (table, key bytes), so that duplicate checks and lookups on big tables
// cost constant expected time. A per-block tree drops the index with the
// parse; a chunked tree keeps it in its chunks, for the lookups of callers. A table is
// indexed exactly when it holds that many entries: every insertion goes
// through index_new_entry, and counts only grow.
//
// Site tags of this file besides the fixed ones of the insertion routines:
//   toml.c:1501  no memory for the key index record
//   toml.c:1502  no memory for the key index slot array (first or grown)
//   toml.c:1504  no memory for the key index entry array (first or grown)
//   toml.c:1503  no memory while decoding a double-quoted key
#include "internal.h"

#include <cstddef>
#include <cstring>

#if defined(__linux__)
#include <sys/auxv.h>
#endif

namespace toml::internal {

namespace {

// Tables with fewer entries than this are scanned; from this count on their
// entries live in the key index. Scanning a few dozen keys costs less than
// hashing, and most tables of real documents stay below it.
constexpr int32_t index_threshold = 64;

// First slot count of the index; a power of two. The slot array doubles
// whenever it would become more than half full.
constexpr size_t index_first_slots = 256;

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

uint64_t mix64(uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

// A hash key that a document cannot predict: the process's random bytes from
// the kernel where there are some, and the addresses of this parse (which
// address-space randomisation varies), through a mixer.
void seed_index(key_index* ix) {
  uint64_t r0 = 0, r1 = 0;
#if defined(__linux__)
  if (const void* r = reinterpret_cast<const void*>(getauxval(AT_RANDOM))) {
    std::memcpy(&r0, r, 8);
    std::memcpy(&r1, static_cast<const char*>(r) + 8, 8);
  }
#endif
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
    size_t cap = ix->entry_cap ? ix->entry_cap : index_first_slots / 2;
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
  size_t n = ix->nslot ? ix->nslot : index_first_slots;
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

int find_in_index(const toml_table* tab, const char* key, void** node) {
  const key_index* ix = tab->index;
  size_t i = probe(ix, tab, key, key_hash(ix, tab, key));
  if (!ix->control[i]) return 0;
  uintptr_t found = ix->entry[ix->slot[i].entry - 1].node;
  *node = node_of(found);
  return what_of(found);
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
  if (n < index_threshold) return 0;
  key_index* ix = ctx->index;
  if (n > index_threshold) {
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
  }
  if (reserve_slots(ctx, ix, static_cast<size_t>(n))) return -1;
  if (ctx->arena) tab->index = ix; // kept with the tree, for lookups
  for (int32_t i = 0; i < tab->nkval; i++)
    put_slot(ix, tab, 'v', tab->kval[i]);
  for (int32_t i = 0; i < tab->narr; i++)
    put_slot(ix, tab, 'a', tab->arr[i]);
  for (int32_t i = 0; i < tab->ntab; i++)
    put_slot(ix, tab, 't', tab->tab[i]);
  return 0;
}

namespace {

// The bytes of a bare key: A-Z a-z 0-9 _ -
struct bare_key_table {
  bool is[256];
  constexpr bare_key_table() : is() {
    for (int c = 0; c < 256; c++)
      is[c] = ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z') ||
              ('0' <= c && c <= '9') || c == '_' || c == '-';
  }
};
constexpr bare_key_table bare_key_chars;

bool is_bare_key_char(unsigned char c) {
  return bare_key_chars.is[c];
}

} // namespace

// key -> bare-key | basic-string | literal-string | ml-basic | ml-literal
char* normalize_key(parse_context* ctx, int lineno, const char* p, int32_t n,
                    bool into_tree) {
  // A key that goes into a chunked tree is carved from its chunks.
  tree_arena* arena = into_tree ? ctx->arena : nullptr;
  char q = n > 0 ? p[0] : 0;
  if (q == '\'' || q == '"') {
    bool triple = n >= 6 && p[1] == q && p[2] == q;
    int32_t skip = triple ? 3 : 1;
    if (n < 2 * skip) {
      fail_bad_key(ctx, lineno, p, {p, static_cast<size_t>(n)});
      return nullptr;
    }
    const char* content = p + skip;
    int32_t len = n - 2 * skip;
    char* key;
    // An escaped U+0000 would end the stored key early, so that
    // "admin\u0000.evil" would pose as "admin": refused like a line break.
    bool holds_nul = false;
    if (q == '\'') {
      key = arena ? arena_key(arena, content, strnlen(content, static_cast<size_t>(len)))
                  : STRNDUP(content, static_cast<size_t>(len));
      if (!key) {
        fail_out_of_memory(ctx, "toml.c:642");
        return nullptr;
      }
    } else {
      char msg[80];
      msg[0] = 0;
      decoded d = norm_basic_str(content, len, triple ? 1 : 0, msg, sizeof msg);
      if (!d.text) {
        if (d.error == decode_error::out_of_memory)
          fail_out_of_memory(ctx, "toml.c:1503");
        else
          fail_at(ctx, TOML_ERR_BAD_KEY, lineno, p, {p, static_cast<size_t>(n)}, msg);
        return nullptr;
      }
      key = d.text;
      holds_nul = std::strlen(key) != static_cast<size_t>(d.len);
    }
    if (holds_nul || std::strchr(key, '\n')) {
      if (q == '"' || !arena) ppfree(key);
      fail_bad_key(ctx, lineno, p, {p, static_cast<size_t>(n)});
      return nullptr;
    }
    if (q == '"' && arena) {
      // The decoder's block moves into the chunks.
      char* kept = arena_key(arena, key, std::strlen(key));
      ppfree(key);
      if (!kept) fail_out_of_memory(ctx, "toml.c:1503");
      return kept;
    }
    return key;
  }
  for (int32_t i = 0; i < n; i++) {
    if (!is_bare_key_char(static_cast<unsigned char>(p[i]))) {
      fail_bad_key(ctx, lineno, p + i, {p, static_cast<size_t>(n)});
      return nullptr;
    }
  }
  char* key = arena ? arena_key(arena, p, static_cast<size_t>(n))
                    : STRNDUP(p, static_cast<size_t>(n));
  if (!key) fail_out_of_memory(ctx, "toml.c:675");
  return key;
}

int check_key(parse_context* ctx, const toml_table* tab, const char* key,
              toml_keyval** ret_val, toml_array** ret_arr, toml_table** ret_tab,
              known_hash* hash) {
  if (ret_val) *ret_val = nullptr;
  if (ret_arr) *ret_arr = nullptr;
  if (ret_tab) *ret_tab = nullptr;

  int what = 0;
  void* node = nullptr;
  const key_index* ix = ctx ? ctx->index : nullptr;
  if (entry_count(tab) >= index_threshold) {
    uint32_t h = key_hash(ix, tab, key);
    if (hash) *hash = known_hash{true, h};
    size_t i = probe(ix, tab, key, h);
    if (ix->control[i]) {
      uintptr_t found = ix->entry[ix->slot[i].entry - 1].node;
      what = what_of(found);
      node = node_of(found);
    }
  } else {
    for (int32_t i = 0; i < tab->nkval && !what; i++)
      if (same_key(key, tab->kval[i]->key)) {
        what = 'v';
        node = tab->kval[i];
      }
    for (int32_t i = 0; i < tab->narr && !what; i++)
      if (same_key(key, tab->arr[i]->key)) {
        what = 'a';
        node = tab->arr[i];
      }
    for (int32_t i = 0; i < tab->ntab && !what; i++)
      if (same_key(key, tab->tab[i]->key)) {
        what = 't';
        node = tab->tab[i];
      }
  }
  if (what == 'v' && ret_val) *ret_val = static_cast<toml_keyval*>(node);
  if (what == 'a' && ret_arr) *ret_arr = static_cast<toml_array*>(node);
  if (what == 't' && ret_tab) *ret_tab = static_cast<toml_table*>(node);
  return what;
}

namespace {

// Append a new zeroed record that takes over key to one of a table's lists,
// counted at once. Null after an out-of-memory message with the site of the
// list or of the record; the key then stays with its guard.
template <class T>
T* append_entry(parse_context* ctx, T*** list, int32_t* count, block_guard& key,
                int lineno, const char* list_site, const char* record_site) {
  T** grown = expand_list(ctx, *list, *count);
  if (!grown) {
    fail_out_of_memory(ctx, list_site);
    return nullptr;
  }
  *list = grown;
  T* rec = new_node<T>(ctx);
  if (!rec) {
    fail_out_of_memory(ctx, record_site);
    return nullptr;
  }
  rec->key = key.release();
  rec->line = lineno;
  (*list)[(*count)++] = rec;
  return rec;
}

} // namespace

toml_table* create_keytable_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                     const char* p, int32_t n) {
  block_guard key(normalize_key(ctx, lineno, p, n, true), ctx->arena);
  if (!key.get()) return nullptr;
  toml_table* found;
  known_hash hash;
  if (int what = check_key(ctx, tab, key.get(), nullptr, nullptr, &found, &hash)) {
    if (what == 't' && found->implicit) {
      found->implicit = 0;
      return found;
    }
    fail_key_exists(ctx, lineno, p, {p, static_cast<size_t>(n)});
    return nullptr;
  }
  toml_table* t =
      append_entry(ctx, &tab->tab, &tab->ntab, key, lineno, "toml.c:798", "toml.c:805");
  if (!t || index_new_entry(ctx, tab, 't', t, &hash)) return nullptr;
  return t;
}

toml_array* create_keyarray_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                     const char* p, int32_t n, int kind) {
  block_guard key(normalize_key(ctx, lineno, p, n, true), ctx->arena);
  if (!key.get()) return nullptr;
  known_hash hash;
  if (check_key(ctx, tab, key.get(), nullptr, nullptr, nullptr, &hash)) {
    fail_key_exists(ctx, lineno, p, {p, static_cast<size_t>(n)});
    return nullptr;
  }
  toml_array* a =
      append_entry(ctx, &tab->arr, &tab->narr, key, lineno, "toml.c:841", "toml.c:848");
  if (!a) return nullptr;
  a->kind = kind;
  if (index_new_entry(ctx, tab, 'a', a, &hash)) return nullptr;
  return a;
}

toml_keyval* create_keyval_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                    const char* p, int32_t n) {
  block_guard key(normalize_key(ctx, lineno, p, n, true), ctx->arena);
  if (!key.get()) return nullptr;
  known_hash hash;
  if (check_key(ctx, tab, key.get(), nullptr, nullptr, nullptr, &hash)) {
    fail_key_exists(ctx, lineno, p, {p, static_cast<size_t>(n)});
    return nullptr;
  }
  toml_keyval* kv =
      append_entry(ctx, &tab->kval, &tab->nkval, key, lineno, "toml.c:750", "toml.c:757");
  if (!kv) return nullptr;
  // The pair is counted before its value is copied; a failed copy leaves it
  // with a null value, which the release of the failing parse handles.
  kv->val = tree_strndup(ctx, ctx->tok.ptr, static_cast<size_t>(ctx->tok.len));
  if (!kv->val) {
    fail_out_of_memory(ctx, "toml.c:1144");
    return nullptr;
  }
  if (index_new_entry(ctx, tab, 'v', kv, &hash)) return nullptr;
  return kv;
}

toml_table* create_table_in_array(parse_context* ctx, toml_array* arr, int lineno) {
  toml_arritem* item = expand_arritem(ctx, arr->item, arr->nelem);
  if (!item) {
    fail_out_of_memory(ctx, "toml.c:904");
    return nullptr;
  }
  arr->item = item;
  toml_table* t = new_node<toml_table>(ctx);
  if (!t) {
    fail_out_of_memory(ctx, "toml.c:909");
    return nullptr;
  }
  t->line = lineno;
  arr->item[arr->nelem].set_tab(t);
  arr->item[arr->nelem].line = lineno;
  arr->nelem++;
  return t;
}

} // namespace toml::internal
