// key_index.h - the duplicate-key index of big tables, and the one search of
// a table by key (key_index.cpp).
#ifndef TOML_KEY_INDEX_H
#define TOML_KEY_INDEX_H

#include "records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace toml::internal {

struct tree_store;
struct tree_arena;

// Sizes of the key index. Tables with fewer entries than threshold are
// scanned; from that count on their entries live in the index, whose slot
// array starts with first_slots slots (a power of two) and doubles whenever
// it would be more than half full. From fetch_ahead_from slots on (an
// array past the caches nearest the core), the parse fetches slots ahead.
struct index_sizes {
  int32_t threshold = 64;
  size_t first_slots = 256;
  size_t fetch_ahead_from = size_t{1} << 16;
};

// The key of one index's hash, drawn from the process's seed per table.
struct hash_key {
  uint64_t k0, k1;
};

// A keyed hash of the len bytes at key under k: products of 64-bit words,
// folded, with the key in every factor, so that a document that cannot
// read k cannot choose keys that share a hash. Costs two 128-bit products
// for up to 16 bytes, one more for each further 16.
uint64_t keyed_hash(const hash_key& k, const char* key, size_t len);

// Whether the len bytes at a and at b are the same, as the index compares
// keys: those of up to 16 bytes by the two reads of their hash.
bool same_bytes(const char* a, const char* b, size_t len);

// The hash of key (len bytes) in ix, of which the index keeps the low half.
uint64_t index_hash(const key_index* ix, const char* key, size_t len);

// A key's hash in a table's index and its length, carried from check_key to
// the insertion of the same key into the same table, so that each is
// computed once. A caller that knows the key's length may give it before
// check_key (len_known), sparing the count of its bytes; the parse of a pair
// gives where the key's text ends (ahead), so that check_key fetches ahead
// for the lines after it (prefetch_key_ahead).
struct known_hash {
  bool set = false;
  uint32_t value = 0;
  bool len_known = false;
  size_t len = 0;
  const char* ahead = nullptr;
};

// The entries of t in its three lists.
inline int64_t entry_count(const toml_table* t) {
  return int64_t{t->nkval()} + t->narr() + t->ntab();
}

// index_new_entry (tree.h) of a table that has an index or has just reached
// the threshold of one.
[[nodiscard]] const char* index_big_entry(tree_store* tree, toml_table* tab, int what,
                                          void* node, const known_hash* hash);

// The first entry of tab named key, in the order of toml_key_exists (pairs,
// then arrays, then subtables): its group ('v', 'a', 't', or 0 when there is
// none) and its record.
struct found_entry {
  int group;
  void* node;
};

// find_entry of a table whose index is ix.
found_entry find_indexed(const key_index* ix, const char* key, known_hash* hash);

// The one search of a table by key: in ix when it is given (the table's
// entries are in it), else by a scan of the three lists, inline, as every
// insertion into a small table makes one. With an index and a hash place,
// the key's hash goes there for the insertion that follows.
inline found_entry find_entry(const key_index* ix, const toml_table* tab, const char* key,
                              known_hash* hash = nullptr) {
  if (ix) return find_indexed(ix, key, hash);
  // Keys of one table mostly differ in their first byte; testing it first
  // spares most calls of strcmp.
  auto same = [key](const char* k) { return k[0] == key[0] && std::strcmp(k, key) == 0; };
  const table_body& b = *tab->body;
  for (int32_t i = 0; i < b.nkval; i++)
    if (same(b.kval[i]->key)) return {'v', b.kval[i]};
  for (int32_t i = 0; i < b.narr; i++)
    if (same(b.arr[i]->key)) return {'a', b.arr[i]};
  for (int32_t i = 0; i < b.ntab; i++)
    if (same(b.tab[i]->key)) return {'t', b.tab[i]};
  return {0, nullptr};
}

// find_entry with the index the table keeps, if any; nothing for a null
// table or key. Keys are unique over a table's three lists, so the first
// match in any order is the only one.
inline found_entry find_entry(const toml_table* tab, const char* key) {
  if (!tab || !key) return {0, nullptr};
  return find_entry(tab->index(), tab, key);
}

// A hint for the parse of a big table: fetch ahead the slot of ix that the
// bare key opening the second line after from will be probed at, so that
// its duplicate check two pairs later finds it in cache. Nothing unless from
// lies in the document text [start, stop) (a key of a change made after
// the parse lies elsewhere). Changes nothing that anything reads.
void prefetch_key_ahead(const key_index* ix, const char* from, const char* start,
                        const char* stop);

// Take the entry whose record is node, which ix holds, out of ix (a change
// removed it from its table); the entry's key is read, so node must still
// be whole. The slots after it move back where their probe allows, so no
// slot is ever left as a mark.
void index_drop_entry(key_index* ix, const void* node);

// Give the blocks of ix, the index of a table of a chunked tree that a
// change removed, back to its chunks (null does nothing).
void give_up_key_index(tree_arena* a, key_index* ix);

// Release a table's index of a per-block tree (null does nothing).
void free_key_index(key_index* index);

} // namespace toml::internal

#endif // TOML_KEY_INDEX_H
