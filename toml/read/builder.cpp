// builder.cpp - the tree a parse builds: the grammar (values.cpp,
// document.cpp) calls these for each entry, element and table it reads, and
// they make the records through the tree module. The changes of a finished
// tree (build.cpp) insert through the same calls.
//
// Every insertion refuses a key that the table already uses in any of its
// three lists, through find_entry (key_index.cpp), which answers from the
// table's own key index once it is big.
#include "builder.h"
#include "internal.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace toml::internal {

namespace {

// check_key, inline in each insertion, which makes one.
[[gnu::always_inline]] inline int find_key(parse_context* ctx, const toml_table* tab,
                                           const char* key, toml_keyval** ret_val,
                                           toml_array** ret_arr, toml_table** ret_tab,
                                           known_hash* hash = nullptr) {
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

int check_key(parse_context* ctx, const toml_table* tab, const char* key,
              toml_keyval** ret_val, toml_array** ret_arr, toml_table** ret_tab,
              known_hash* hash) {
  return find_key(ctx, tab, key, ret_val, ret_arr, ret_tab, hash);
}

toml_table* create_keytable_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                     const char* p, int32_t n) {
  block_guard key(normalize_key(ctx, lineno, p, n, true), &ctx->tree);
  if (!key.get()) return nullptr;
  toml_keyval* kv;
  toml_array* arr;
  toml_table* found;
  known_hash hash;
  if (int what = find_key(ctx, tab, key.get(), &kv, &arr, &found, &hash)) {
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
  if (find_key(ctx, tab, key.get(), &kv, &arr, &sub, &hash)) {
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

// The failure of a pair's key, the n bytes at p on line lineno, that tab
// holds already, noting where it was first defined: true. That place is
// looked up again only now, so that the common path stores nothing for it.
[[gnu::noinline]] bool fail_defined(parse_context* ctx, const toml_table* tab,
                                    const char* key, int lineno, const char* p,
                                    int32_t n) {
  toml_keyval* kv;
  toml_array* arr;
  toml_table* sub;
  find_key(ctx, tab, key, &kv, &arr, &sub);
  fail_defined_twice(ctx, lineno, p, {p, static_cast<size_t>(n)},
                     defined_offset(ctx, kv, arr, sub));
  return true;
}

// A pair's key, the n bytes at p on line lineno, checked absent from tab:
// false, or true after the failure, which notes where the key was first
// defined.
[[gnu::always_inline]] inline bool fail_if_defined(parse_context* ctx,
                                                   const toml_table* tab, const char* key,
                                                   known_hash* hash, int lineno,
                                                   const char* p, int32_t n) {
  if (!find_key(ctx, tab, key, nullptr, nullptr, nullptr, hash)) return false;
  return fail_defined(ctx, tab, key, lineno, p, n);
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
                               const char* p, int32_t n, const token& value) {
  lookup_key key(ctx, lineno, p, n);
  char* k = key.get();
  if (!k) return nullptr;
  known_hash hash = pair_key_known(p, n);
  if (fail_if_defined(ctx, tab, k, &hash, lineno, p, n)) return nullptr;
  table_body* body = tree_body(&ctx->tree, tab);
  toml_keyval** list = body ? expand_list(&ctx->tree, body->kval, body->nkval) : nullptr;
  if (!list) {
    fail_out_of_memory(ctx, "toml.c:751");
    return nullptr;
  }
  body->kval = list;
  toml_keyval head{};
  head.line = lineno;
  pair_scope scope{ctx};
  ctx->tree.pair = {k, std::strlen(k) + 1, nullptr};
  char* val = place_pair_text(ctx, &head, p, n, value);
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
                                    const char* p, int32_t n, const token& value) {
  if (!ctx->tree.arena) return create_block_pair(ctx, tab, lineno, p, n, value);
  block_guard key(normalize_key(ctx, lineno, p, n, true), &ctx->tree);
  if (!key.get()) return nullptr;
  known_hash hash = pair_key_known(p, n);
  if (fail_if_defined(ctx, tab, key.get(), &hash, lineno, p, n)) return nullptr;
  toml_keyval* kv = append_entry(ctx, tab, &table_body::kval, &table_body::nkval, key,
                                 lineno, "toml.c:750", "toml.c:757");
  if (!kv) return nullptr;
  // The pair is counted before its value is copied; a failed copy leaves it
  // with a null value, which the release of the failing parse handles.
  kv->val = place_pair_text(ctx, kv, p, n, value);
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
    fail_out_of_memory(ctx, "toml.c:905");
    return nullptr;
  }
  arr->item = item;
  toml_table* t = new_placed_node<toml_table>(ctx, lineno);
  if (!t) {
    fail_out_of_memory(ctx, "toml.c:910");
    return nullptr;
  }
  t->line = lineno;
  arr->push_item().set_tab(t, lineno, static_cast<int32_t>(t->offset));
  return t;
}

toml_array* add_array_element(parse_context* ctx, toml_array* arr) {
  if (arr->sort() == 't' && !held_to_items(&ctx->tree, arr)) {
    fail_out_of_memory(ctx, "toml.c:882");
    return nullptr;
  }
  note_element_sort(arr, 'a');
  ctx->place = node_place{ctx->tok.ptr, ctx->tok.lineno, nullptr, nullptr, ctx->tok.ptr};
  toml_array* sub;
  if (arr->sort() == 'a') {
    // Held by the array, until an element of another sort joins them.
    // An element has no key, so its place never needs a tail.
    sub = hold_record<toml_array>(&ctx->tree, arr);
    if (!sub) {
      fail_out_of_memory(ctx, "toml.c:883");
      return nullptr;
    }
    measured_place m = measure_place(ctx, ctx->tok.lineno);
    sub->offset = m.offset;
    sub->column = m.column;
  } else {
    toml_arritem* item = next_arritem(&ctx->tree, arr->item, arr->count());
    if (!item) {
      fail_out_of_memory(ctx, "toml.c:884");
      return nullptr;
    }
    arr->item = item;
    sub = new_placed_node<toml_array>(ctx, ctx->tok.lineno);
    if (!sub) {
      fail_out_of_memory(ctx, "toml.c:887");
      return nullptr;
    }
    arr->push_item().set_arr(sub, ctx->tok.lineno, static_cast<int32_t>(sub->offset));
  }
  sub->line = ctx->tok.lineno;
  return sub;
}

toml_table* add_table_element(parse_context* ctx, toml_array* arr) {
  if (arr->sort() == 'a' && !held_to_items(&ctx->tree, arr)) {
    fail_out_of_memory(ctx, "toml.c:906");
    return nullptr;
  }
  note_element_sort(arr, 't');
  ctx->place = node_place{ctx->tok.ptr, ctx->tok.lineno, nullptr, nullptr, ctx->tok.ptr};
  return create_table_in_array(ctx, arr, ctx->tok.lineno);
}

void close_array(parse_context* ctx, toml_array* arr, const char* open, const char* end) {
  note_value_end(arr, open, end);
  trim_elements(&ctx->tree, arr);
}

int fail_closed_table(parse_context* ctx, const toml_table* tab, const token& key) {
  fail(ctx, parse_message::cannot_insert, key.lineno, key.ptr, key.text());
  explain_failure(ctx,
                  "cannot insert '%.*s' into an inline table, which is whole "
                  "where it is written",
                  static_cast<int>(key.len), key.ptr);
  note_second_place(ctx, first_offset(nullptr, nullptr, tab), "defined here");
  return -1;
}

toml_table* enter_dotted_table(parse_context* ctx, toml_table* tab, const token& key) {
  toml_table* sub;
  {
    lookup_key name(ctx, key.lineno, key.ptr, key.len);
    if (!name.get()) return nullptr;
    check_key(ctx, tab, name.get(), nullptr, nullptr, &sub);
  }
  if (!sub) {
    ctx->place.value = nullptr;
    sub = create_keytable_in_table(ctx, tab, key.lineno, key.ptr, key.len);
    if (sub) sub->dotted = 1;
    return sub;
  }
  if (sub->implicit) {
    // A table that only longer header paths named is not defined yet:
    // dotted keys define it, in both modes. It stays implicit (no header
    // of its own), and strict mode refuses one after them (document.cpp).
    sub->dotted = 1;
  } else if (ctx->mode.strict && !sub->dotted && !sub->readonly) {
    // Dotted keys define their tables; one that a header made is closed
    // to them. (An inline table is refused with its own message.)
    fail(ctx, parse_message::dotted_extends_header_table, key.lineno, key.ptr,
         key.text());
    note_second_place(ctx, first_offset(nullptr, nullptr, sub), "created here");
    return nullptr;
  }
  return sub;
}

toml_table* open_inline_table(parse_context* ctx, toml_table* tab, const token& key) {
  toml_table* sub = create_keytable_in_table(ctx, tab, key.lineno, key.ptr, key.len);
  if (!sub) return nullptr;
  // What comes back with entries is an implicit table that headers made:
  // an inline table may not define it.
  if (ctx->mode.strict && sub->nkval() + sub->narr() + sub->ntab() > 0) {
    fail(ctx, parse_message::inline_defines_header_table, key.lineno, key.ptr,
         key.text());
    note_second_place(ctx, first_offset(nullptr, nullptr, sub), "created here");
    return nullptr;
  }
  return sub;
}

namespace {

// A new implicit subtable of t under key, for a header path segment that
// names nothing yet.
toml_table* create_implicit_table(parse_context* ctx, toml_table* t, const char* key,
                                  int lineno) {
  table_body* body = tree_body(&ctx->tree, t);
  toml_table** list = body ? expand_list(&ctx->tree, body->tab, body->ntab) : nullptr;
  if (!list) {
    fail_out_of_memory(ctx, "toml.c:1265");
    return nullptr;
  }
  body->tab = list;
  toml_table* sub = new_placed_node<toml_table>(ctx, lineno);
  if (!sub) {
    fail_out_of_memory(ctx, "toml.c:1270");
    return nullptr;
  }
  sub->line = lineno;
  body->tab[body->ntab++] = sub;
  sub->key = tree_key(&ctx->tree, key);
  if (!sub->key) {
    fail_out_of_memory(ctx, "toml.c:1273");
    return nullptr;
  }
  sub->implicit = 1;
  if (index_entry(ctx, t, 't', sub)) return nullptr;
  return sub;
}

// What an array that cannot hold a header's table is, for the message.
const char* array_sort_name(const toml_array* arr) {
  if (arr->count() == 0) return "an empty array";
  switch (arr->sort()) {
  case 'v': return "an array of values";
  case 'a': return "an array of arrays";
  default: return "an array of mixed elements";
  }
}

// Whether an array of tables was written as a value ([{...}]) rather than
// made by [[...]] headers, whose tables carry a key.
bool is_static_table_array(const toml_array* arr) {
  return arr->count() > 0 && !element_at(arr, arr->count() - 1).tab()->key;
}

// Refuse, at the header segment seg, what strict mode does not let a header
// extend: a table written inline, an array of tables written as a value.
// first is the offset of what the header would extend, for the note.
int fail_sealed(parse_context* ctx, const token& seg, parse_message what,
                uint32_t first) {
  fail(ctx, what, seg.lineno, seg.ptr, seg.text());
  note_second_place(ctx, first, "defined here");
  return -1;
}

} // namespace

// Walk the parent segments of the header path from the root, creating the
// missing ones as implicit tables. The table the walk ends at, or null.
toml_table* walk_header_path(parse_context* ctx) {
  table_path* path = &ctx->tpath;
  toml_table* t = ctx->root;
  for (int32_t i = 0; i < path->top; i++) {
    toml_keyval* kv;
    toml_array* arr;
    toml_table* sub;
    const token& seg = path->tok[i];
    switch (check_key(ctx, t, path->key[i], &kv, &arr, &sub)) {
    case 't':
      if (ctx->mode.strict && sub->readonly) {
        fail_sealed(ctx, seg, parse_message::header_extends_inline_table,
                    first_offset(nullptr, nullptr, sub));
        return nullptr;
      }
      t = sub;
      break;
    case 'a':
      if (arr->sort() != 't' || arr->count() == 0) {
        char msg[120];
        const char* sort = array_sort_name(arr);
        snprintf(msg, sizeof msg,
                 "expected a table or an array of tables in the header path, found %s",
                 sort);
        fail_at(ctx, TOML_ERR_DUPLICATE_KEY, seg.lineno, seg.ptr, seg.text(), msg);
        explain_failure(ctx, "'%.*s' is %s, not a table or an array of tables",
                        static_cast<int>(seg.len), seg.ptr, sort);
        note_second_place(ctx, first_offset(nullptr, arr, nullptr), "first defined here");
        return nullptr;
      }
      if (ctx->mode.strict && is_static_table_array(arr)) {
        fail_sealed(ctx, seg, parse_message::header_extends_static_array,
                    first_offset(nullptr, arr, nullptr));
        return nullptr;
      }
      t = element_at(arr, arr->count() - 1).tab();
      break;
    case 'v':
      fail_defined_twice(ctx, seg.lineno, seg.ptr, seg.text(),
                         first_offset(kv, nullptr, nullptr));
      return nullptr;
    default:
      // Placed at the header, with the path up to this segment as its key.
      ctx->place.key_end = path->tok[i].ptr + path->tok[i].len;
      t = create_implicit_table(ctx, t, path->key[i], path->tok[i].lineno);
      if (!t) return nullptr;
      break;
    }
  }
  return t;
}

namespace {

// The array of tables under the header's target in t, created when absent.
toml_array* find_table_array(parse_context* ctx, toml_table* t, const token& target) {
  toml_array* arr;
  {
    lookup_key key(ctx, target.lineno, target.ptr, target.len);
    if (!key.get()) return nullptr;
    check_key(ctx, t, key.get(), nullptr, &arr, nullptr);
  }
  if (!arr) {
    arr = create_keyarray_in_table(ctx, t, target.lineno, target.ptr, target.len, 't');
    if (!arr) return nullptr;
  }
  if (arr->sort() != 't') {
    fail(ctx, parse_message::array_mismatch, target.lineno, target.ptr, target.text());
    explain_failure(ctx, "array mismatch: '%.*s' is %s", static_cast<int>(target.len),
                    target.ptr, array_sort_name(arr));
    note_second_place(ctx, first_offset(nullptr, arr, nullptr), "first defined here");
    return nullptr;
  }
  if (ctx->mode.strict && is_static_table_array(arr)) {
    fail_sealed(ctx, target, parse_message::header_extends_static_array,
                first_offset(nullptr, arr, nullptr));
    return nullptr;
  }
  return arr;
}

} // namespace

toml_table* open_header_table(parse_context* ctx, toml_table* t, const token& target,
                              const char* open) {
  toml_table* sub =
      create_keytable_in_table(ctx, t, target.lineno, target.ptr, target.len);
  if (!sub) return nullptr;
  // A table that dotted keys made is refused a header by the insertion;
  // one that header paths only named and dotted keys then defined comes
  // back from it dotted, and strict mode refuses its header the same way.
  if (ctx->mode.strict && sub->dotted) {
    fail_defined_twice(ctx, target.lineno, target.ptr, target.text(),
                       first_offset(nullptr, nullptr, sub));
    return nullptr;
  }
  // A table that a header path named before its own header stays placed
  // there; the editor finds its own header in the kept text's notes.
  uint32_t at = offset_of(ctx, open);
  if (sub->offset != at)
    if (const kept_text* kept = kept_text_of(ctx->root))
      if (!note_late_header(ctx->tree.arena, const_cast<kept_text*>(kept), sub, at)) {
        fail_out_of_memory(ctx, "toml.c:1350");
        return nullptr;
      }
  return sub;
}

toml_table* open_header_element(parse_context* ctx, toml_table* t, const token& target) {
  toml_array* arr = find_table_array(ctx, t, target);
  if (!arr) return nullptr;
  ctx->place.key_end = target.ptr + target.len;
  toml_table* elem = create_table_in_array(ctx, arr, target.lineno);
  if (!elem) return nullptr;
  elem->key = tree_anon_key(&ctx->tree);
  if (!elem->key) {
    fail_out_of_memory(ctx, "toml.c:1351");
    return nullptr;
  }
  return elem;
}

// ---- The strict stage -------------------------------------------------------

int check_key_token(parse_context* ctx, const token& key) {
  if (!is_quoted(key)) return 0;
  char q = key.ptr[0];
  if (key.len >= 6 && key.ptr[1] == q && key.ptr[2] == q)
    return fail(ctx, parse_message::multiline_key, key.lineno, key.ptr, key.text());
  strict_fault fault;
  if (strict_check_scalar(key.text(), ctx->mode.version, &fault) == 0) return 0;
  return fail_strict(ctx, TOML_ERR_BAD_KEY, key.lineno, key.ptr, fault, key.text());
}

} // namespace toml::internal
