// build.cpp - building a tree and changing it: new documents, values set by
// key, new tables, entries removed.
//
// A change goes through the parser's own insertion (keys.cpp), with a parse
// context that has no text: the new node has no place (line 0), and the key
// index of a big table takes the new key as it takes a parsed one. A change
// that fails leaves the table as it was: an entry counted before a later
// allocation failed is taken back, and an index that could not be made is
// dropped (a table without one is scanned).
#include "internal.h"
#include "text_out.h"

#include <cstring>
#include <string_view>
#include <type_traits>

namespace toml::internal {
namespace {

// The offset of a new node: after every parsed one, so that a walk in
// document order meets new entries after the parsed ones, in the order of
// their groups and lists.
constexpr uint32_t after_every_place = 0x7FFFFFFF;

class builder {
public:
  builder(toml_table* root, toml_error* err) : err_(err) {
    if (err) std::memset(err, 0, sizeof *err);
    ctx_.root = root;
    ctx_.arena = root && root->storage == chunk_root ? arena_of_root(root) : nullptr;
    // A refusal of the budget is this change's own, not an earlier one's.
    if (ctx_.arena) ctx_.arena->over_budget = false;
    ctx_.errbuf = message_;
    ctx_.errbufsz = sizeof message_;
    ctx_.curtab = root;
    ctx_.tok.kind = token_kind::STRING;
  }

  parse_context* ctx() { return &ctx_; }

  bool fail(toml_error_code code, const char* message) {
    fill_error(err_, code, message);
    return false;
  }
  bool fail_key(const char* before, const char* key, const char* after) {
    char msg[2 * sizeof err_->message];
    std::snprintf(msg, sizeof msg, "%s%.200s%s", before, key, after);
    if (err_) set_fault_key(err_, key);
    return fail(TOML_ERR_ARGUMENT, msg);
  }
  bool out_of_memory() {
    // The tree's memory limit refused it, or the hook did.
    if (ctx_.arena && ctx_.arena->over_budget)
      return fail(TOML_ERR_MEMORY_LIMIT, "the tree needs more than its memory limit");
    return fail(TOML_ERR_OUT_OF_MEMORY, "out of memory");
  }

  // A key as the parser reads its token: bare or a basic string; false
  // after a message for a key that no document can hold.
  bool key_token(const char* key, text_buffer* out) {
    if (!key) return fail(TOML_ERR_ARGUMENT, "no key");
    std::string_view k(key);
    if (judge_key(k) != key_verdict::ok) return fail_key("bad key '", key, "'");
    return put_key(*out, k) || out_of_memory();
  }

  // The tree's text no longer shows the tree: edits of it are refused.
  void note_change() {
    if (const kept_text* t = kept_text_of(ctx_.root))
      const_cast<kept_text*>(t)->changed = true;
  }

private:
  parse_context ctx_{};
  char message_[200] = {};
  toml_error* err_;
};

// Whether tab is a table of the tree whose root is root.
bool in_tree(const toml_table* at, const toml_table* target, int depth) {
  if (at == target) return true;
  if (depth > 2 * TOML_MAX_TABLE_PATH + 8) return false;
  toml_walk w = toml_table_walk(at);
  while (toml_walk_next(&w)) {
    if (w.tab && in_tree(w.tab, target, depth + 1)) return true;
    for (int i = 0; w.arr && i < toml_array_nelem(w.arr); i++)
      if (const toml_table* t = toml_table_at(w.arr, i))
        if (in_tree(t, target, depth + 1)) return true;
  }
  return false;
}

// Take back the last entry of the list that a failed insertion counted,
// and an index that it began but could not fill.
template <class T>
void take_back(parse_context* ctx, toml_table* tab, T** table_body::*list_of,
               int32_t table_body::*count_of, int32_t count_before,
               key_index* index_before) {
  if (!tab->has_body()) return;
  table_body* body = tab->body;
  if (body->*count_of > count_before) {
    T* rec = (body->*list_of)[--(body->*count_of)];
    if (!ctx->arena) {
      if constexpr (std::is_same_v<T, toml_keyval>) {
        if (!rec->key_inline()) ppfree(rec->key);
        if (rec->val && !rec->val_inline()) ppfree(rec->val);
        ppfree(rec);
      } else if constexpr (std::is_same_v<T, toml_array>) {
        xfree_arr(rec);
      } else {
        xfree_tab(rec);
      }
    }
  }
  if (body->index && body->index != index_before) {
    if (!ctx->arena) free_key_index(body->index);
    body->index = nullptr;
  }
}

// Whether tab is a table of the tree and key a key that a document can
// hold, its token then in *token; false after a message.
bool start_change(builder& b, const toml_table* tab, const char* key,
                  text_buffer* token) {
  if (!tab || !in_tree(b.ctx()->root, tab, 0))
    return b.fail(TOML_ERR_ARGUMENT, "not a table of this tree");
  return b.key_token(key, token);
}

// A new entry of one of tab's lists, made by create from the key's token
// (tab has no entry key); null after a message, the table as it was.
template <class T, class Create>
T* add_entry(builder& b, toml_table* tab, const text_buffer& token,
             T** table_body::*list_of, int32_t table_body::*count_of, Create create) {
  parse_context* ctx = b.ctx();
  int32_t before = tab->body->*count_of;
  key_index* index = tab->index();
  std::string_view k = token.view();
  T* node = create(ctx, tab, k.data(), static_cast<int32_t>(k.size()));
  if (!node) {
    take_back(ctx, tab, list_of, count_of, before, index);
    b.out_of_memory();
    return nullptr;
  }
  b.note_change();
  return node;
}

// Set key of tab to the TOML value text [text, text + n).
bool set_text(builder& b, toml_table* tab, const char* key, const char* text, size_t n) {
  parse_context* ctx = b.ctx();
  text_buffer token;
  if (!start_change(b, tab, key, &token)) return false;
  found_entry e = find_entry(tab, key);
  if (e.group) {
    if (e.group != 'v') return b.fail_key("'", key, "' is not a key/value pair");
    auto* kv = static_cast<toml_keyval*>(e.node);
    char* copy = tree_strndup(ctx, text, n);
    if (!copy) return b.out_of_memory();
    if (!ctx->arena && !kv->val_inline()) ppfree(kv->val);
    kv->val = copy;
    kv->where = static_cast<uint32_t>(kv->offset()); // its order, without a tail
    kv->line = 0;
    kv->column_in_text = 0; // the copy is not in the kept text
    b.note_change();
    return true;
  }
  ctx->tok.ptr = text;
  ctx->tok.len = static_cast<int32_t>(n);
  toml_keyval* kv = add_entry<toml_keyval>(
      b, tab, token, &table_body::kval, &table_body::nkval,
      [](parse_context* c, toml_table* t, const char* p, int32_t len) {
        return create_keyval_in_table(c, t, 0, p, len);
      });
  if (!kv) return false;
  kv->where = after_every_place;
  return true;
}

// Whether raw is one scalar's TOML text as strict mode reads it; false
// after a message.
bool check_raw(builder& b, const char* raw) {
  if (!raw) return b.fail(TOML_ERR_ARGUMENT, "no value");
  char why[200];
  const char* refusal = why;
  switch (value_form_of(raw, why)) {
  case value_form::scalar: return true;
  case value_form::no_memory: return b.out_of_memory();
  case value_form::compound: refusal = "not a scalar"; break;
  case value_form::several: refusal = "more than one value"; break;
  case value_form::invalid: break;
  }
  char msg[sizeof why + 40];
  std::snprintf(msg, sizeof msg, "not a TOML value: %s", refusal);
  return b.fail(TOML_ERR_ARGUMENT, msg);
}

// Whether arr is an array of the tree under at.
bool array_in_tree(const toml_table* at, const toml_array* target, int depth);

bool array_in(const toml_array* arr, const toml_array* target, int depth) {
  if (arr == target) return true;
  if (depth > 2 * TOML_MAX_TABLE_PATH + 8) return false;
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    if (const toml_array* sub = toml_array_at(arr, i))
      if (array_in(sub, target, depth + 1)) return true;
    if (const toml_table* t = toml_table_at(arr, i))
      if (array_in_tree(t, target, depth + 1)) return true;
  }
  return false;
}

bool array_in_tree(const toml_table* at, const toml_array* target, int depth) {
  if (depth > 2 * TOML_MAX_TABLE_PATH + 8) return false;
  toml_walk w = toml_table_walk(at);
  while (toml_walk_next(&w)) {
    if (w.arr && array_in(w.arr, target, depth + 1)) return true;
    if (w.tab && array_in_tree(w.tab, target, depth + 1)) return true;
  }
  return false;
}

// Room in arr's element vector for one more element. A parsed array's
// vector may have been trimmed to its count once it closed, so in a
// chunked tree it moves to a block of the usual capacity the first time it
// takes a new element (the array then loses its place: line 0); after that
// it grows as the parser grows it.
bool room_for_element(parse_context* ctx, toml_array* arr) {
  if (ctx->arena && arr->line > 0 && arr->item && arr->nelem > 0) {
    size_t bytes = static_cast<size_t>(list_capacity(arr->nelem + 1, short_list)) *
                   sizeof(toml_arritem);
    auto* fresh = static_cast<toml_arritem*>(arena_take(ctx->arena, bytes));
    if (!fresh) return false;
    std::memcpy(fresh, arr->item, static_cast<size_t>(arr->nelem) * sizeof(toml_arritem));
    fresh[arr->nelem] = toml_arritem{};
    arr->item = fresh; // the old vector stays in the chunks
    return true;
  }
  toml_arritem* item = next_arritem(ctx, arr->item, arr->nelem);
  if (!item) return false;
  arr->item = item;
  return true;
}

// Append the TOML value text [text, text + n) to arr, an array of values.
bool append_text(builder& b, toml_array* arr, const char* text, size_t n) {
  parse_context* ctx = b.ctx();
  if (!arr || !array_in_tree(ctx->root, arr, 0))
    return b.fail(TOML_ERR_ARGUMENT, "not an array of this tree");
  if (arr->kind == 't' || arr->kind == 'a')
    return b.fail(TOML_ERR_ARGUMENT, "not an array of values");
  if (!room_for_element(ctx, arr)) return b.out_of_memory();
  // The element's column, as a parsed element keeps it after its NUL: none.
  const unsigned char column = 0;
  char* copy = text_with_tail(ctx, text, n, &column, 1);
  if (!copy) return b.out_of_memory();
  arr->item[arr->nelem++].set_val(copy);
  auto type = static_cast<uint8_t>(classify_scalar(copy));
  if (arr->nelem == 1)
    arr->type = type;
  else if (arr->type != type)
    arr->type = 'm';
  if (arr->kind == 0) arr->kind = 'v';
  arr->line = 0;
  b.note_change();
  return true;
}

// The TOML texts of the values that the setters and appenders take, into
// out; false after a message.
bool raw_text(builder& b, const char* raw, text_buffer* out) {
  return check_raw(b, raw) && (out->put(raw, std::strlen(raw)) || b.out_of_memory());
}

bool string_text(builder& b, const char* s, size_t len, text_buffer* out) {
  if (!s && len) return b.fail(TOML_ERR_ARGUMENT, "no value");
  std::string_view v(s ? s : "", len);
  if (!is_utf8(v)) return b.fail(TOML_ERR_ARGUMENT, "not UTF-8");
  return put_string(*out, v) || b.out_of_memory();
}

bool int_text(builder& b, int64_t v, text_buffer* out) {
  char text[24];
  int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
  return out->put(text, static_cast<size_t>(n)) || b.out_of_memory();
}

bool double_text(builder& b, double v, text_buffer* out) {
  char text[40];
  float_text(v, text);
  return out->put(std::string_view(text)) || b.out_of_memory();
}

bool bool_text(builder& b, int v, text_buffer* out) {
  return out->put(v ? "true" : "false") || b.out_of_memory();
}

bool time_text(builder& b, const toml_timestamp* ts, text_buffer* out) {
  if (!ts) return b.fail(TOML_ERR_ARGUMENT, "no value");
  char text[80];
  timestamp_text(*ts, text);
  strict_fault f;
  if (strict_check_scalar(text, toml_version::v1_1, &f) != 0)
    return b.fail(TOML_ERR_ARGUMENT, "not a TOML date or time");
  return out->put(std::string_view(text)) || b.out_of_memory();
}

// Set key of tab, or append to arr, the value text that make writes.
template <class Make>
int set_made(toml_table* root, toml_table* tab, const char* key, toml_error* err,
             Make make) {
  builder b(root, err);
  text_buffer text;
  if (!make(b, &text)) return -1;
  return set_text(b, tab, key, text.view().data(), text.size()) ? 0 : -1;
}

template <class Make>
int append_made(toml_table* root, toml_array* arr, toml_error* err, Make make) {
  builder b(root, err);
  text_buffer text;
  if (!make(b, &text)) return -1;
  return append_text(b, arr, text.view().data(), text.size()) ? 0 : -1;
}

} // namespace
} // namespace toml::internal

using namespace toml::internal;

extern "C" {

toml_table* toml_new(void) {
  return parse_document("", nullptr, 0, max_document_size);
}

int toml_set_raw(toml_table* root, toml_table* tab, const char* key, const char* raw,
                 toml_error* err) {
  return set_made(root, tab, key, err,
                  [raw](builder& b, text_buffer* t) { return raw_text(b, raw, t); });
}

int toml_set_string(toml_table* root, toml_table* tab, const char* key, const char* s,
                    size_t len, toml_error* err) {
  return set_made(root, tab, key, err, [s, len](builder& b, text_buffer* t) {
    return string_text(b, s, len, t);
  });
}

int toml_set_int(toml_table* root, toml_table* tab, const char* key, int64_t v,
                 toml_error* err) {
  return set_made(root, tab, key, err,
                  [v](builder& b, text_buffer* t) { return int_text(b, v, t); });
}

int toml_set_double(toml_table* root, toml_table* tab, const char* key, double v,
                    toml_error* err) {
  return set_made(root, tab, key, err,
                  [v](builder& b, text_buffer* t) { return double_text(b, v, t); });
}

int toml_set_bool(toml_table* root, toml_table* tab, const char* key, int v,
                  toml_error* err) {
  return set_made(root, tab, key, err,
                  [v](builder& b, text_buffer* t) { return bool_text(b, v, t); });
}

int toml_set_timestamp(toml_table* root, toml_table* tab, const char* key,
                       const toml_timestamp* ts, toml_error* err) {
  return set_made(root, tab, key, err,
                  [ts](builder& b, text_buffer* t) { return time_text(b, ts, t); });
}

toml_table* toml_add_table(toml_table* root, toml_table* tab, const char* key,
                           toml_error* err) {
  builder b(root, err);
  text_buffer token;
  if (!start_change(b, tab, key, &token)) return nullptr;
  if (find_entry(tab, key).group) return b.fail_key("key '", key, "' exists"), nullptr;
  toml_table* t = add_entry<toml_table>(
      b, tab, token, &table_body::tab, &table_body::ntab,
      [](parse_context* c, toml_table* in, const char* p, int32_t len) {
        return create_keytable_in_table(c, in, 0, p, len);
      });
  if (!t) return nullptr;
  // Inline when it lies in an inline table, else a section of its own.
  t->readonly = tab->readonly;
  t->offset = after_every_place;
  return t;
}

toml_array* toml_add_array(toml_table* root, toml_table* tab, const char* key,
                           toml_error* err) {
  builder b(root, err);
  text_buffer token;
  if (!start_change(b, tab, key, &token)) return nullptr;
  if (find_entry(tab, key).group) return b.fail_key("key '", key, "' exists"), nullptr;
  toml_array* a = add_entry<toml_array>(
      b, tab, token, &table_body::arr, &table_body::narr,
      [](parse_context* c, toml_table* in, const char* p, int32_t len) {
        return create_keyarray_in_table(c, in, 0, p, len, 0);
      });
  if (a) a->offset = after_every_place;
  return a;
}

int toml_append_raw(toml_table* root, toml_array* arr, const char* raw, toml_error* err) {
  return append_made(root, arr, err,
                     [raw](builder& b, text_buffer* t) { return raw_text(b, raw, t); });
}

int toml_append_string(toml_table* root, toml_array* arr, const char* s, size_t len,
                       toml_error* err) {
  return append_made(root, arr, err, [s, len](builder& b, text_buffer* t) {
    return string_text(b, s, len, t);
  });
}

int toml_append_int(toml_table* root, toml_array* arr, int64_t v, toml_error* err) {
  return append_made(root, arr, err,
                     [v](builder& b, text_buffer* t) { return int_text(b, v, t); });
}

int toml_append_double(toml_table* root, toml_array* arr, double v, toml_error* err) {
  return append_made(root, arr, err,
                     [v](builder& b, text_buffer* t) { return double_text(b, v, t); });
}

int toml_append_bool(toml_table* root, toml_array* arr, int v, toml_error* err) {
  return append_made(root, arr, err,
                     [v](builder& b, text_buffer* t) { return bool_text(b, v, t); });
}

int toml_append_timestamp(toml_table* root, toml_array* arr, const toml_timestamp* ts,
                          toml_error* err) {
  return append_made(root, arr, err,
                     [ts](builder& b, text_buffer* t) { return time_text(b, ts, t); });
}

toml_table* toml_append_table(toml_table* root, toml_array* arr, toml_error* err) {
  builder b(root, err);
  parse_context* ctx = b.ctx();
  if (!arr || !array_in_tree(root, arr, 0))
    return b.fail(TOML_ERR_ARGUMENT, "not an array of this tree"), nullptr;
  if (arr->kind != 0 && arr->kind != 't')
    return b.fail(TOML_ERR_ARGUMENT, "not an array of tables"), nullptr;
  // A table of [[headers]], as the first one is (or as a new array's are),
  // or one written inline.
  const toml_table* first = arr->nelem ? toml_table_at(arr, 0) : nullptr;
  bool section = !first || (first->key && std::strcmp(first->key, "__anon__") == 0);
  block_guard key(section ? tree_key(ctx, "__anon__") : nullptr, ctx->arena);
  if (section && !key.get()) return b.out_of_memory(), nullptr;
  uint8_t kind = arr->kind;
  arr->kind = 't';
  toml_table* t = create_table_in_array(ctx, arr, 0);
  if (!t) {
    arr->kind = kind;
    return b.out_of_memory(), nullptr;
  }
  t->key = key.release();
  t->readonly = !section;
  b.note_change();
  return t;
}

int toml_remove(toml_table* root, toml_table* tab, const char* key, toml_error* err) {
  builder b(root, err);
  parse_context* ctx = b.ctx();
  if (!tab || !in_tree(root, tab, 0))
    return b.fail(TOML_ERR_ARGUMENT, "not a table of this tree"), -1;
  if (!key) return b.fail(TOML_ERR_ARGUMENT, "no key"), -1;
  found_entry e = find_entry(tab, key);
  if (!e.group) return b.fail_key("no key '", key, "'"), -1;
  table_body* body = tab->body;
  // A chunked list's block holds the capacity its count gives, which the
  // arena sizes it by when it grows or is given up; a removal that lowers
  // that capacity moves the list to a block of the lower one, made before
  // anything changes. (A shrunk list of pairs is left as it is: its next
  // entry moves it anyway. A per-block list only ever grows by a new block.)
  auto drop = [&](auto*** list, int32_t* count, int32_t least, bool shrunk) {
    using T = std::remove_pointer_t<std::remove_reference_t<decltype(**list)>>;
    int32_t i = 0;
    while (i < *count && (*list)[i] != e.node)
      i++;
    if (i == *count) return true;
    int32_t cap = list_capacity(*count, least);
    int32_t fit = list_capacity(*count - 1, least);
    if (ctx->arena && !shrunk && fit < cap) {
      T** fresh = nullptr;
      if (fit > 0) {
        fresh = static_cast<T**>(
            arena_take(ctx->arena, static_cast<size_t>(fit) * sizeof(T*)));
        if (!fresh) return false;
        std::memcpy(fresh, *list, static_cast<size_t>(i) * sizeof(T*));
        std::memcpy(fresh + i, *list + i + 1,
                    static_cast<size_t>(*count - i - 1) * sizeof(T*));
      }
      arena_give_up(ctx->arena, *list, static_cast<size_t>(cap) * sizeof(T*));
      *list = fresh;
    } else {
      std::memmove(*list + i, *list + i + 1,
                   static_cast<size_t>(*count - i - 1) * sizeof(T*));
    }
    (*count)--;
    return true;
  };
  bool dropped;
  if (e.group == 'v')
    dropped = drop(&body->kval, &body->nkval, short_list, tab->pairs_shrunk);
  else if (e.group == 'a')
    dropped = drop(&body->arr, &body->narr, 1, false);
  else
    dropped = drop(&body->tab, &body->ntab, 1, false);
  if (!dropped) return b.out_of_memory(), -1;
  // The index would still name the entry: the table is scanned until its
  // next new key makes it a new one.
  if (body->index) {
    if (!ctx->arena) free_key_index(body->index);
    body->index = nullptr;
  }
  if (e.group == 'v') {
    auto* kv = static_cast<toml_keyval*>(e.node);
    if (!ctx->arena) {
      if (!kv->key_inline()) ppfree(kv->key);
      if (!kv->val_inline()) ppfree(kv->val);
      ppfree(kv);
    }
  } else if (e.group == 'a') {
    if (!ctx->arena) xfree_arr(static_cast<toml_array*>(e.node));
  } else {
    if (!ctx->arena) xfree_tab(static_cast<toml_table*>(e.node));
  }
  b.note_change();
  return 0;
}

} // extern "C"
