// build.cpp - building a tree and changing it: new documents, values set by
// key, new tables, entries removed.
//
// A change goes through the parser's own insertion (keys.cpp), with a parse
// context that has no text: the new node has no place (line 0), and the key
// index of a big table takes the new key as it takes a parsed one. A change
// that fails leaves the table as it was: an entry counted before a later
// allocation failed is taken back, and an index that could not be made is
// dropped (a table without one is scanned).
//
// A change names its table or array by address. The tree's set of its
// tables and arrays (change_set, records.h) tells in one probe whether it
// is one of the tree's, and whether what it takes is written inline: the
// set is made by one walk of the tree at its first change (a parse that is
// never changed pays nothing), and every change after keeps it, entering
// the nodes it makes and taking out those it removes. A change thus costs
// its key's lookup, whatever the depth or the size of the tree.
#include "internal.h"
#include "text_out.h"

#include <cstring>
#include <string_view>
#include <type_traits>

namespace toml::internal {
namespace {

// The offset of a new pair: after every parsed one, so that a walk in
// document order meets new entries after the parsed ones, in the order of
// their groups and lists. New tables and arrays count on from there in the
// order they were made (change_set::made), so that the writer puts their
// sections in the order of the calls.
constexpr uint32_t after_every_place = 0x7FFFFFFF;

// The refusal of a value whose TOML text a tree cannot hold: every raw text
// is shorter than the largest document.
constexpr const char* too_large = "value too large";

// ---- The set of a tree's tables and arrays ---------------------------------

uintptr_t address(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

// A table's entry, under a node whose entries are written inline or not.
uintptr_t table_entry(const toml_table* t, uintptr_t in_line) {
  return address(t) | (t->readonly ? inline_tag : in_line);
}

size_t home_of(const change_set& s, uintptr_t p) {
  uint64_t h = static_cast<uint64_t>(p >> 3) * 0x9e3779b97f4a7c15ULL;
  return static_cast<size_t>(h >> 32 ^ h) & (s.nslot - 1);
}

// The slot of the node at p, or the empty slot where it would go.
size_t slot_of(const change_set& s, uintptr_t p) {
  size_t mask = s.nslot - 1;
  for (size_t i = home_of(s, p);; i = (i + 1) & mask)
    if (!s.slot[i] || (s.slot[i] & ~tag_bits) == p) return i;
}

// The tags of the node at p, or -1 when it is none of the set's.
int tags_of(const change_set& s, const void* p) {
  if (!p || !s.nslot) return -1;
  uintptr_t e = s.slot[slot_of(s, address(p))];
  return e ? static_cast<int>(e & tag_bits) : -1;
}

// Room for more entries at a load of at most one half; false when memory
// runs out, the set as it was.
bool reserve_nodes(tree_store* tree, change_set& s, size_t more) {
  if (s.count + more <= s.nslot / 2) return true;
  size_t n = s.nslot ? s.nslot : 16;
  while (n / 2 < s.count + more) {
    if (n > SIZE_MAX / 4 / sizeof(uintptr_t)) return false;
    n *= 2;
  }
  auto* fresh = static_cast<uintptr_t*>(tree_take(tree, n * sizeof(uintptr_t)));
  if (!fresh) return false;
  std::memset(fresh, 0, n * sizeof(uintptr_t));
  change_set grown{fresh, n, s.count, s.made};
  for (size_t i = 0; i < s.nslot; i++)
    if (uintptr_t e = s.slot[i]) grown.slot[slot_of(grown, e & ~tag_bits)] = e;
  tree_give(tree, s.slot, s.nslot * sizeof(uintptr_t));
  s = grown;
  return true;
}

// Enter a tagged node; room has been reserved.
void enter_node(change_set& s, uintptr_t entry) {
  size_t i = slot_of(s, entry & ~tag_bits);
  if (!s.slot[i]) s.count++;
  s.slot[i] = entry;
}

// Take the node at p out; the entries of the probe run after it move back
// where their home allows.
void drop_node(change_set& s, uintptr_t p) {
  size_t hole = slot_of(s, p);
  if (!s.slot[hole]) return;
  size_t mask = s.nslot - 1;
  s.slot[hole] = 0;
  s.count--;
  for (size_t i = (hole + 1) & mask; s.slot[i]; i = (i + 1) & mask) {
    size_t home = home_of(s, s.slot[i] & ~tag_bits);
    bool stays = hole < i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    s.slot[hole] = s.slot[i];
    s.slot[i] = 0;
    hole = i;
  }
}

// Tagged nodes in one block of the tree's memory, growing by doubling; for
// the walk of a subtree, which keeps no stack: each node's children are
// appended after it, and the list is read in order.
class node_list {
public:
  explicit node_list(tree_store* tree) : tree_(tree) {}
  ~node_list() { tree_give(tree_, p_, cap_ * sizeof(uintptr_t)); }
  node_list(const node_list&) = delete;
  node_list& operator=(const node_list&) = delete;

  bool push(uintptr_t e) {
    if (n_ == cap_ && !grow()) return false;
    p_[n_++] = e;
    return true;
  }
  size_t size() const { return n_; }
  uintptr_t operator[](size_t i) const { return p_[i]; }
  const uintptr_t* data() const { return p_; }

  // The node tagged first and every table and array under it, each tagged;
  // false when memory runs out.
  bool collect(uintptr_t first) {
    if (!push(first)) return false;
    for (size_t i = n_ - 1; i < n_; i++) {
      uintptr_t e = p_[i];
      uintptr_t in_line = e & inline_tag;
      if (e & array_tag) {
        // Elements of an array in an array are inline, as are its tables.
        const auto* arr = reinterpret_cast<const toml_array*>(e & ~tag_bits);
        for (int32_t k = 0; k < arr->count(); k++) {
          toml_arritem item = element_at(arr, k);
          if (const toml_table* t = item.tab()) {
            if (!push(table_entry(t, in_line))) return false;
          } else if (const toml_array* sub = item.arr()) {
            if (!push(address(sub) | array_tag | inline_tag)) return false;
          }
        }
      } else {
        const table_body& b = *reinterpret_cast<const toml_table*>(e & ~tag_bits)->body;
        for (int32_t k = 0; k < b.narr; k++)
          if (!push(address(b.arr[k]) | array_tag | in_line)) return false;
        for (int32_t k = 0; k < b.ntab; k++)
          if (!push(table_entry(b.tab[k], in_line))) return false;
      }
    }
    return true;
  }

private:
  bool grow() {
    size_t cap = cap_ ? 2 * cap_ : 16;
    if (cap > SIZE_MAX / 2 / sizeof(uintptr_t)) return false;
    auto* q = static_cast<uintptr_t*>(tree_take(tree_, cap * sizeof(uintptr_t)));
    if (!q) return false;
    if (n_) std::memcpy(q, p_, n_ * sizeof(uintptr_t));
    tree_give(tree_, p_, cap_ * sizeof(uintptr_t));
    p_ = q;
    cap_ = cap;
    return true;
  }

  tree_store* tree_;
  uintptr_t* p_ = nullptr;
  size_t n_ = 0;
  size_t cap_ = 0;
};

class builder {
public:
  builder(toml_table* root, toml_error* err) : err_(err) {
    if (err) std::memset(err, 0, sizeof *err);
    ctx_.root = root;
    // A refusal of the budget is this change's own, not an earlier one's.
    ctx_.tree = tree_for_change(root);
    ctx_.errbuf = message_;
    ctx_.errbufsz = sizeof message_;
    ctx_.curtab = root;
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
    if (tree_over_budget(&ctx_.tree))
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

  // The tags of tab, a table of this tree, or -1 after a message.
  int table_tags(const toml_table* tab) {
    change_set* s = nodes();
    if (!s) return -1;
    int tags = tags_of(*s, tab);
    if (tags < 0 || (tags & array_tag)) {
      fail(TOML_ERR_ARGUMENT, "not a table of this tree");
      return -1;
    }
    return tags;
  }
  // The tags of arr, an array of this tree, or -1 after a message.
  int array_tags(const toml_array* arr) {
    change_set* s = nodes();
    if (!s) return -1;
    int tags = tags_of(*s, arr);
    if (tags < 0 || !(tags & array_tag)) {
      fail(TOML_ERR_ARGUMENT, "not an array of this tree");
      return -1;
    }
    return tags;
  }

  // Room in the set for the node that a change is about to make; false
  // after a message. Made before the node, so that entering it cannot fail.
  bool room_for_node() {
    return reserve_nodes(&ctx_.tree, *nodes_, 1) || out_of_memory();
  }
  void enter(const void* node, uintptr_t tags) {
    enter_node(*nodes_, address(node) | tags);
  }
  change_set& set() { return *nodes_; }
  // The place of a table or array being made: after every parsed one and
  // every one made before it.
  uint32_t next_place() {
    uint32_t made = nodes_->made;
    if (made < UINT32_MAX - 1 - after_every_place) nodes_->made++;
    return after_every_place + 1 + made;
  }

private:
  // The set of the tree's tables and arrays, made by one walk at its first
  // change; null after a message (a root that is none refuses every table).
  change_set* nodes() {
    if (nodes_) return nodes_;
    toml_table* root = ctx_.root;
    if (!tree_is_root(root)) {
      fail(TOML_ERR_ARGUMENT, "not a table of this tree");
      return nullptr;
    }
    change_set* s = tree_node_set(&ctx_.tree, root);
    if (!s) return out_of_memory(), nullptr;
    if (s->nslot) return nodes_ = s;
    node_list all(&ctx_.tree);
    if (!all.collect(address(root))) return out_of_memory(), nullptr;
    if (!reserve_nodes(&ctx_.tree, *s, all.size())) return out_of_memory(), nullptr;
    for (size_t i = 0; i < all.size(); i++)
      enter_node(*s, all[i]);
    return nodes_ = s;
  }

  change_set* nodes_ = nullptr;
  parse_context ctx_{};
  char message_[200] = {};
  toml_error* err_;
};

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
    int group = std::is_same_v<T, toml_keyval>  ? 'v'
                : std::is_same_v<T, toml_array> ? 'a'
                                                : 't';
    tree_take_back_entry(&ctx->tree, group, rec);
  }
  if (body->index && body->index != index_before) {
    tree_drop_index(&ctx->tree, body->index);
    body->index = nullptr;
  }
}

// The tags of tab, a table of the tree, with key a key that a document can
// hold, its token then in *token; -1 after a message.
int start_change(builder& b, const toml_table* tab, const char* key, text_buffer* token) {
  int tags = b.table_tags(tab);
  return tags >= 0 && b.key_token(key, token) ? tags : -1;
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

// Whether key of tab may be set: tab is a table of the tree, key a key that
// a document can hold (its token then in *token) and no table or array of
// tab; false after a message. *e receives the pair it names, if any.
bool start_set(builder& b, const toml_table* tab, const char* key, text_buffer* token,
               found_entry* e) {
  if (start_change(b, tab, key, token) < 0) return false;
  *e = find_entry(tab, key);
  if (e->group && e->group != 'v')
    return b.fail_key("'", key, "' is not a key/value pair");
  return true;
}

// Set key of tab, which start_set let through with its token and its
// entry e, to the TOML value text [text, text + n).
bool set_text(builder& b, toml_table* tab, const text_buffer& token, found_entry e,
              const char* text, size_t n) {
  parse_context* ctx = b.ctx();
  if (n >= max_document_size) return b.fail(TOML_ERR_ARGUMENT, too_large);
  if (e.group) {
    auto* kv = static_cast<toml_keyval*>(e.node);
    if (!tree_replace_text(&ctx->tree, kv, text, n)) return b.out_of_memory();
    b.note_change();
    return true;
  }
  // The value's text, as the parser would hand over its token.
  const toml::internal::token value{token_kind::STRING, 0, text, static_cast<int32_t>(n),
                                    0};
  toml_keyval* kv = add_entry<toml_keyval>(
      b, tab, token, &table_body::kval, &table_body::nkval,
      [&value](parse_context* c, toml_table* t, const char* p, int32_t len) {
        return create_keyval_in_table(c, t, 0, p, len, value);
      });
  if (!kv) return false;
  kv->where = after_every_place;
  return true;
}

// Whether raw is one scalar's TOML text as strict mode reads it; false
// after a message.
bool check_raw(builder& b, const char* raw, std::string_view* value) {
  if (!raw) return b.fail(TOML_ERR_ARGUMENT, "no value");
  char why[200];
  const char* refusal = why;
  switch (value_form_of(raw, why, value)) {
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

// Whether arr is an array of values of the tree, or an empty one; false
// after a message.
bool start_append(builder& b, const toml_array* arr) {
  if (b.array_tags(arr) < 0) return false;
  if (arr->sort() == 't' || arr->sort() == 'a')
    return b.fail(TOML_ERR_ARGUMENT, "not an array of values");
  return true;
}

// Append the TOML value text [text, text + n) to arr, which start_append
// let through.
bool append_text(builder& b, toml_array* arr, const char* text, size_t n) {
  parse_context* ctx = b.ctx();
  if (n >= max_document_size) return b.fail(TOML_ERR_ARGUMENT, too_large);
  const toml_arritem* vector = arr->item;
  if (!tree_room_for_element(&ctx->tree, arr)) return b.out_of_memory();
  // The element's column, as a parsed element keeps it after its NUL: none.
  const unsigned char column = 0;
  char* copy = text_with_tail(ctx, text, n, &column, 1);
  if (!copy) {
    // A vector made for a first element goes back: an array with no
    // element has none, and its first table would take its place.
    if (arr->count() == 0 && !vector) tree_give_first_vector(&ctx->tree, arr);
    return b.out_of_memory();
  }
  arr->push_item().set_val(copy);
  auto type = static_cast<uint8_t>(classify_scalar(copy));
  if (arr->count() == 1)
    arr->type = type;
  else if (arr->type != type)
    arr->type = 'm';
  if (arr->sort() == 0) arr->set_sort('v');
  arr->line = 0;
  b.note_change();
  return true;
}

// The TOML texts of the values that the setters and appenders take, into
// out; false after a message.
bool raw_text(builder& b, const char* raw, text_buffer* out) {
  if (raw && std::strlen(raw) >= max_document_size)
    return b.fail(TOML_ERR_ARGUMENT, too_large);
  // The value without the blanks around it, as the editor writes it.
  std::string_view value;
  return check_raw(b, raw, &value) && (out->put(value) || b.out_of_memory());
}

// A refusal of a typed value's text (value_texts) reported, or true.
bool typed(builder& b, const char* refusal) {
  if (!refusal) return true;
  if (refusal == value_texts::no_memory) return b.out_of_memory();
  return b.fail(TOML_ERR_ARGUMENT, refusal);
}

bool string_text(builder& b, const char* s, size_t len, text_buffer* out) {
  return typed(b, value_texts::string(s, len, out));
}
bool int_text(builder& b, int64_t v, text_buffer* out) {
  return typed(b, value_texts::integer(v, out));
}
bool double_text(builder& b, double v, text_buffer* out) {
  return typed(b, value_texts::floating(v, out));
}
bool bool_text(builder& b, int v, text_buffer* out) {
  return typed(b, value_texts::boolean(v, out));
}
bool time_text(builder& b, const toml_timestamp* ts, text_buffer* out) {
  return typed(b, value_texts::timestamp(ts, out));
}

// Set key of tab, or append to arr, the value text that make writes. Where
// the value goes is judged before the value: a refusal names the first
// argument at fault.
template <class Make>
int set_made(toml_table* root, toml_table* tab, const char* key, toml_error* err,
             Make make) {
  builder b(root, err);
  text_buffer token, text;
  found_entry e{};
  if (!start_set(b, tab, key, &token, &e) || !make(b, &text)) return -1;
  return set_text(b, tab, token, e, text.view().data(), text.size()) ? 0 : -1;
}

template <class Make>
int append_made(toml_table* root, toml_array* arr, toml_error* err, Make make) {
  builder b(root, err);
  text_buffer text;
  if (!start_append(b, arr) || !make(b, &text)) return -1;
  return append_text(b, arr, text.view().data(), text.size()) ? 0 : -1;
}

} // namespace

namespace value_texts {

const char* string(const char* s, size_t len, text_buffer* out) {
  if (!s && len) return "no value";
  // Its text has the quotes besides: refused before a byte is read.
  if (len >= max_document_size - 2) return too_large;
  std::string_view v(s ? s : "", len);
  if (!is_utf8(v)) return "not UTF-8";
  return put_string(*out, v) ? nullptr : no_memory;
}

const char* integer(int64_t v, text_buffer* out) {
  char text[24];
  int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
  return out->put(text, static_cast<size_t>(n)) ? nullptr : no_memory;
}

const char* floating(double v, text_buffer* out) {
  char text[40];
  float_text(v, text);
  return out->put(std::string_view(text)) ? nullptr : no_memory;
}

const char* boolean(int v, text_buffer* out) {
  return out->put(v ? "true" : "false") ? nullptr : no_memory;
}

const char* timestamp(const toml_timestamp* ts, char (&text)[80]) {
  text[0] = 0;
  if (!ts) return "no value";
  timestamp_text(*ts, text);
  strict_fault f;
  if (strict_check_scalar(text, toml_version::v1_1, &f) == 0) return nullptr;
  text[0] = 0;
  return "not a TOML date or time";
}

const char* timestamp(const toml_timestamp* ts, text_buffer* out) {
  char text[80];
  if (const char* refusal = timestamp(ts, text)) return refusal;
  return out->put(std::string_view(text)) ? nullptr : no_memory;
}

} // namespace value_texts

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
  int tags = start_change(b, tab, key, &token);
  if (tags < 0) return nullptr;
  if (find_entry(tab, key).group) return b.fail_key("key '", key, "' exists"), nullptr;
  if (!b.room_for_node()) return nullptr;
  toml_table* t = add_entry<toml_table>(
      b, tab, token, &table_body::tab, &table_body::ntab,
      [](parse_context* c, toml_table* in, const char* p, int32_t len) {
        return create_keytable_in_table(c, in, 0, p, len);
      });
  if (!t) return nullptr;
  // Inline when what tab takes is written inline, else a section of its own.
  t->readonly = (tags & inline_tag) != 0;
  t->offset = b.next_place();
  b.enter(t, tags & inline_tag);
  return t;
}

toml_array* toml_add_array(toml_table* root, toml_table* tab, const char* key,
                           toml_error* err) {
  builder b(root, err);
  text_buffer token;
  int tags = start_change(b, tab, key, &token);
  if (tags < 0) return nullptr;
  if (find_entry(tab, key).group) return b.fail_key("key '", key, "' exists"), nullptr;
  if (!b.room_for_node()) return nullptr;
  toml_array* a = add_entry<toml_array>(
      b, tab, token, &table_body::arr, &table_body::narr,
      [](parse_context* c, toml_table* in, const char* p, int32_t len) {
        return create_keyarray_in_table(c, in, 0, p, len, 0);
      });
  if (!a) return nullptr;
  a->offset = b.next_place();
  // Its tables are inline exactly when tab's entries are.
  b.enter(a, array_tag | (tags & inline_tag));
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
  int tags = b.array_tags(arr);
  if (tags < 0) return nullptr;
  if (arr->sort() != 0 && arr->sort() != 't')
    return b.fail(TOML_ERR_ARGUMENT, "not an array of tables"), nullptr;
  // A table of [[headers]], as the last one is (or as a new array's are),
  // or one written inline: always in an array whose tables are inline. (The
  // lenient parse lets [[headers]] follow inline elements, never the other
  // way round, so following the last keeps an order that a text can hold.)
  const toml_table* last = arr->count() ? toml_table_at(arr, arr->count() - 1) : nullptr;
  bool section = !(tags & inline_tag) &&
                 (!last || (last->key && std::strcmp(last->key, "__anon__") == 0));
  if (!b.room_for_node()) return nullptr;
  block_guard key(section ? tree_anon_key(&ctx->tree) : nullptr, &ctx->tree);
  if (section && !key.get()) return b.out_of_memory(), nullptr;
  char kind = arr->sort();
  if (kind == 0 && arr->item) {
    // An array with no element holds its tables where a vector would be.
    tree_drop(&ctx->tree, arr->item);
    arr->item = nullptr;
  }
  arr->set_sort('t');
  toml_table* t = create_table_in_array(ctx, arr, 0);
  if (!t) {
    arr->set_sort(kind);
    return b.out_of_memory(), nullptr;
  }
  t->key = key.release();
  t->readonly = !section;
  t->offset = b.next_place();
  b.enter(t, section ? 0 : inline_tag);
  b.note_change();
  return t;
}

} // extern "C"

extern "C" {

int toml_remove(toml_table* root, toml_table* tab, const char* key, toml_error* err) {
  builder b(root, err);
  parse_context* ctx = b.ctx();
  if (b.table_tags(tab) < 0) return -1;
  if (!key) return b.fail(TOML_ERR_ARGUMENT, "no key"), -1;
  found_entry e = find_entry(tab, key);
  if (!e.group) return b.fail_key("no key '", key, "'"), -1;
  // The tables and arrays that go, found before anything changes.
  node_list gone(&ctx->tree);
  if (e.group != 'v' && !gone.collect(address(e.node) | (e.group == 'a' ? array_tag : 0)))
    return b.out_of_memory(), -1;
  table_body* body = tab->body;
  auto drop = [&](auto** list, int32_t* count, int32_t least, bool shrunk) {
    return tree_remove_from_list(&ctx->tree, reinterpret_cast<void***>(list), count,
                                 least, shrunk, e.node);
  };
  bool dropped;
  if (e.group == 'v')
    dropped = drop(&body->kval, &body->nkval, short_list, tab->pairs_shrunk);
  else if (e.group == 'a')
    dropped = drop(&body->arr, &body->narr, 1, false);
  else
    dropped = drop(&body->tab, &body->ntab, 1, false);
  if (!dropped) return b.out_of_memory(), -1;
  // A big table keeps its index, without the entry.
  if (body->index) index_drop_entry(body->index, e.node);
  for (size_t i = 0; i < gone.size(); i++)
    drop_node(b.set(), gone[i] & ~tag_bits);
  tree_release_removed(&ctx->tree, e.group, e.node, gone.data(), gone.size());
  b.note_change();
  return 0;
}

} // extern "C"
