// keys.cpp - key normalisation, duplicate checks and insertion of new
// entries into tables and arrays.
//
// Every insertion refuses a key that the table already uses in any of its
// three lists, through find_entry (key_index.cpp), which answers from the
// table's own key index once it is big.
//
// Site tags of this file besides the fixed ones of the insertion routines:
//   toml.c:1503  no memory while decoding a double-quoted key
#include "internal.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace toml::internal {

namespace {

// The bytes of a bare key, by table (a test by ranges branches on letter
// against digit, which keys mix at random).
bool is_bare_key_char(unsigned char c) {
  return scan::in_class(static_cast<char>(c), scan::KEY_BYTE);
}

} // namespace

namespace {

// normalize_key of a quoted key, out of line: its decoding needs a frame
// that the bare keys, most of a document's, need not set up.
[[gnu::noinline]] char* normalize_quoted_key(parse_context* ctx, int lineno,
                                             const char* p, int32_t n, tree_store* tree) {
  char q = p[0];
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
    key = tree ? tree_key(tree, content, strnlen(content, static_cast<size_t>(len)))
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
  if (holds_nul || judge_key(key) == key_verdict::unholdable) {
    if (q == '"' || !tree)
      ppfree(key);
    else
      tree_drop(tree, key);
    fail_bad_key(ctx, lineno, p, {p, static_cast<size_t>(n)});
    return nullptr;
  }
  if (q == '"' && tree) {
    // The decoder's block becomes the tree's.
    char* kept = tree_adopt_key(tree, key);
    if (!kept) fail_out_of_memory(ctx, "toml.c:1503");
    return kept;
  }
  return key;
}

// The refusal of a bare key with a byte that no bare key has.
[[gnu::noinline]] char* refuse_bare_key(parse_context* ctx, int lineno, const char* p,
                                        int32_t n) {
  int32_t i = 0;
  while (is_bare_key_char(static_cast<unsigned char>(p[i])))
    i++;
  fail_bad_key(ctx, lineno, p + i, {p, static_cast<size_t>(n)});
  return nullptr;
}

} // namespace

key_verdict judge_key(std::string_view key) {
  // One pass over the bytes: a line feed or a NUL, and whether any is past
  // ASCII.
  bool ascii = true;
  bool unholdable = false;
  for (char c : key) {
    ascii &= static_cast<unsigned char>(c) < 0x80;
    unholdable |= c == '\n' || c == 0;
  }
  if (unholdable) return key_verdict::unholdable;
  strict_fault f;
  if (!ascii && strict_check_utf8(key, &f) != 0) return key_verdict::not_utf8;
  return key_verdict::ok;
}

// key -> bare-key | basic-string | literal-string | ml-basic | ml-literal
char* normalize_key(parse_context* ctx, int lineno, const char* p, int32_t n,
                    bool into_tree, char* small, size_t small_size) {
  // A key that goes into the tree is made by it.
  tree_store* tree = into_tree ? &ctx->tree : nullptr;
  if (n > 0 && (p[0] == '\'' || p[0] == '"'))
    return normalize_quoted_key(ctx, lineno, p, n, tree);
  // Every byte is looked at without a branch on each, the faulty one
  // searched for only when there is one.
  bool bare = true;
  for (int32_t i = 0; i < n; i++)
    bare &= is_bare_key_char(static_cast<unsigned char>(p[i]));
  if (!bare) return refuse_bare_key(ctx, lineno, p, n);
  if (!tree && static_cast<size_t>(n) < small_size) {
    std::memcpy(small, p, static_cast<size_t>(n));
    small[n] = 0;
    return small;
  }
  char* key = tree ? tree_key(tree, p, static_cast<size_t>(n))
                   : STRNDUP(p, static_cast<size_t>(n));
  if (!key) fail_out_of_memory(ctx, "toml.c:675");
  return key;
}

int check_key(parse_context* ctx, const toml_table* tab, const char* key,
              toml_keyval** ret_val, toml_array** ret_arr, toml_table** ret_tab,
              known_hash* hash) {
  const key_index* ix = tab->index();
  // The keys of the next lines, most likely more pairs of this big table,
  // are checked soon: their slots are fetched ahead while this pair is made.
  if (ix && hash && hash->ahead)
    prefetch_key_ahead(ix, hash->ahead, ctx->start, ctx->stop);
  found_entry e = find_entry(ix, tab, key, hash);
  if (ret_val) *ret_val = e.group == 'v' ? static_cast<toml_keyval*>(e.node) : nullptr;
  if (ret_arr) *ret_arr = e.group == 'a' ? static_cast<toml_array*>(e.node) : nullptr;
  if (ret_tab) *ret_tab = e.group == 't' ? static_cast<toml_table*>(e.node) : nullptr;
  return e.group;
}

namespace {

// A new record of an entry written on line lineno: an array or a table
// placed at ctx->place; a pair gets its place with its value text.
template <class T> T* new_entry_node(parse_context* ctx, int lineno) {
  if constexpr (std::is_same_v<T, toml_keyval>)
    return new_node<T>(&ctx->tree);
  else
    return new_placed_node<T>(ctx, lineno);
}

// Append a new zeroed record that takes over key to one of the lists of
// tab's body (made at its first entry), counted at once. Null after an
// out-of-memory message with the site of the list (or body) or of the
// record; the key then stays with its guard.
template <class T>
T* append_entry(parse_context* ctx, toml_table* tab, T** table_body::*list_of,
                int32_t table_body::*count_of, block_guard& key, int lineno,
                const char* list_site, const char* record_site) {
  table_body* body = tree_body(&ctx->tree, tab);
  if (!body) {
    fail_out_of_memory(ctx, list_site);
    return nullptr;
  }
  if constexpr (std::is_same_v<T, toml_keyval>) {
    // A table whose pairs seemed done takes one more after all (a dotted
    // key into a table that a header made, which lenient mode allows).
    if (tab->pairs_shrunk && !unshrink_pairs(&ctx->tree, tab)) {
      fail_out_of_memory(ctx, list_site);
      return nullptr;
    }
  }
  T*** list = &(body->*list_of);
  int32_t* count = &(body->*count_of);
  T** grown = expand_list(&ctx->tree, *list, *count);
  if (!grown) {
    fail_out_of_memory(ctx, list_site);
    return nullptr;
  }
  *list = grown;
  T* rec = new_entry_node<T>(ctx, lineno);
  if (rec) rec->key = key.release();
  if (!rec) {
    fail_out_of_memory(ctx, record_site);
    return nullptr;
  }
  rec->line = lineno;
  (*list)[(*count)++] = rec;
  return rec;
}

} // namespace

toml_table* create_keytable_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                     const char* p, int32_t n) {
  block_guard key(normalize_key(ctx, lineno, p, n, true), &ctx->tree);
  if (!key.get()) return nullptr;
  toml_keyval* kv;
  toml_array* arr;
  toml_table* found;
  known_hash hash;
  if (int what = check_key(ctx, tab, key.get(), &kv, &arr, &found, &hash)) {
    if (what == 't' && found->implicit) {
      found->implicit = 0;
      return found;
    }
    fail_defined_twice(ctx, lineno, p, {p, static_cast<size_t>(n)},
                       defined_offset(ctx, kv, arr, found));
    return nullptr;
  }
  if (ctx->place.key) ctx->place.key_end = p + n;
  toml_table* t = append_entry(ctx, tab, &table_body::tab, &table_body::ntab, key, lineno,
                               "toml.c:798", "toml.c:805");
  if (!t || index_entry(ctx, tab, 't', t, &hash)) return nullptr;
  return t;
}

toml_array* create_keyarray_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                     const char* p, int32_t n, int kind) {
  block_guard key(normalize_key(ctx, lineno, p, n, true), &ctx->tree);
  if (!key.get()) return nullptr;
  known_hash hash;
  toml_keyval* kv;
  toml_array* arr;
  toml_table* sub;
  if (check_key(ctx, tab, key.get(), &kv, &arr, &sub, &hash)) {
    fail_defined_twice(ctx, lineno, p, {p, static_cast<size_t>(n)},
                       defined_offset(ctx, kv, arr, sub));
    return nullptr;
  }
  if (ctx->place.key) ctx->place.key_end = p + n;
  toml_array* a = append_entry(ctx, tab, &table_body::arr, &table_body::narr, key, lineno,
                               "toml.c:841", "toml.c:848");
  if (!a) return nullptr;
  a->set_sort(static_cast<char>(kind));
  if (index_entry(ctx, tab, 'a', a, &hash)) return nullptr;
  return a;
}

namespace {

// What check_key is told of a pair's key written as the n bytes at p: its
// length when it is bare (and so its own text), and where its text ends.
known_hash pair_key_known(const char* p, int32_t n) {
  known_hash h;
  h.len_known = n > 0 && p[0] != '"' && p[0] != '\'';
  h.len = static_cast<size_t>(n);
  h.ahead = p + n;
  return h;
}

// A pair's key, the n bytes at p on line lineno, checked absent from tab:
// false, or true after the failure, which notes where the key was first
// defined.
bool fail_if_defined(parse_context* ctx, const toml_table* tab, const char* key,
                     known_hash* hash, int lineno, const char* p, int32_t n) {
  if (!check_key(ctx, tab, key, nullptr, nullptr, nullptr, hash)) return false;
  // The first definition is looked up again only now: the common path
  // stores nothing for it.
  toml_keyval* kv;
  toml_array* arr;
  toml_table* sub;
  check_key(ctx, tab, key, &kv, &arr, &sub);
  fail_defined_twice(ctx, lineno, p, {p, static_cast<size_t>(n)},
                     defined_offset(ctx, kv, arr, sub));
  return true;
}

// Clears ctx->tree.pair when the making of a pair ends, made or not.
struct pair_scope {
  parse_context* ctx;
  ~pair_scope() { ctx->tree.pair = {}; }
};

// create_keyval_in_table in a per-block tree: the record, its key and its
// value text in one block, the key read without a block of its own when it
// is short and bare.
toml_keyval* create_block_pair(parse_context* ctx, toml_table* tab, int lineno,
                               const char* p, int32_t n) {
  lookup_key key(ctx, lineno, p, n);
  char* k = key.get();
  if (!k) return nullptr;
  known_hash hash = pair_key_known(p, n);
  if (fail_if_defined(ctx, tab, k, &hash, lineno, p, n)) return nullptr;
  table_body* body = tree_body(&ctx->tree, tab);
  toml_keyval** list = body ? expand_list(&ctx->tree, body->kval, body->nkval) : nullptr;
  if (!list) {
    fail_out_of_memory(ctx, "toml.c:750");
    return nullptr;
  }
  body->kval = list;
  toml_keyval head{};
  head.line = lineno;
  pair_scope scope{ctx};
  ctx->tree.pair = {k, std::strlen(k) + 1, nullptr};
  char* val = place_pair_text(ctx, &head, p, n);
  toml_keyval* kv = ctx->tree.pair.made;
  if (!val) {
    if (kv) ppfree(kv); // made, but its text failed after all
    fail_out_of_memory(ctx, "toml.c:757");
    return nullptr;
  }
  kv->val = val;
  kv->line = lineno;
  kv->where = head.where;
  list[body->nkval++] = kv;
  if (index_entry(ctx, tab, 'v', kv, &hash)) return nullptr;
  return kv;
}

} // namespace

toml_keyval* create_keyval_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                    const char* p, int32_t n) {
  if (!ctx->tree.arena) return create_block_pair(ctx, tab, lineno, p, n);
  block_guard key(normalize_key(ctx, lineno, p, n, true), &ctx->tree);
  if (!key.get()) return nullptr;
  known_hash hash = pair_key_known(p, n);
  if (fail_if_defined(ctx, tab, key.get(), &hash, lineno, p, n)) return nullptr;
  toml_keyval* kv = append_entry(ctx, tab, &table_body::kval, &table_body::nkval, key,
                                 lineno, "toml.c:750", "toml.c:757");
  if (!kv) return nullptr;
  // The pair is counted before its value is copied; a failed copy leaves it
  // with a null value, which the release of the failing parse handles.
  kv->val = place_pair_text(ctx, kv, p, n);
  if (!kv->val) {
    fail_out_of_memory(ctx, "toml.c:1144");
    return nullptr;
  }
  if (index_entry(ctx, tab, 'v', kv, &hash)) return nullptr;
  return kv;
}

toml_table* create_table_in_array(parse_context* ctx, toml_array* arr, int lineno) {
  if (arr->sort() == 't') {
    // Held by the array, until an element of another sort joins its tables.
    // Placed first, so that the record is counted once it is held.
    toml_table placed{};
    if (place_table(ctx, &placed, lineno) != 0) {
      fail_out_of_memory(ctx, "toml.c:909");
      return nullptr;
    }
    toml_table* t = hold_record<toml_table>(&ctx->tree, arr);
    if (!t) {
      if (placed.has_body()) tree_drop(&ctx->tree, placed.body);
      fail_out_of_memory(ctx, "toml.c:904");
      return nullptr;
    }
    *t = placed;
    mark_held(t);
    t->line = lineno;
    return t;
  }
  toml_arritem* item = expand_arritem(&ctx->tree, arr->item, arr->count());
  if (!item) {
    fail_out_of_memory(ctx, "toml.c:904");
    return nullptr;
  }
  arr->item = item;
  toml_table* t = new_placed_node<toml_table>(ctx, lineno);
  if (!t) {
    fail_out_of_memory(ctx, "toml.c:909");
    return nullptr;
  }
  t->line = lineno;
  arr->push_item().set_tab(t, lineno, static_cast<int32_t>(t->offset));
  return t;
}

} // namespace toml::internal
