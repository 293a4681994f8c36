// doc.cpp - a document edited in place: its text and its tree agree after
// every edit.
//
// The document holds the tree of its text, which keeps that text. An edit
// that only replaces a scalar by a scalar leaves the tree's shape and every
// position as they were, so it is kept as a splice of the tree's text (the
// value's range and its new text) and the tree is not read again: many
// value edits cost a lookup each. Any other edit is made on a tree that
// shows every edit before it: the splices are applied, the text read
// again, and the edit's whole new text is held until a later call needs
// its tree.
#include "doc.h"
#include "edit_comments.h"
#include "edit_entries.h"
#include "editor.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

using namespace toml::internal;

namespace {

// A range [from, to) of the tree's text replaced by text (n bytes,
// from the hooks).
struct splice {
  size_t from, to;
  char* text;
  size_t n;
  const toml_table* owner; // of an insertion: the table it was made for
  bool header;             // an insertion that holds a header line
};

// An entry that an edit not shown yet touched: whole (it was made, changed
// or removed, or given a first line), or only grown (an entry was added
// below it, which the tree does not show: an edit of the whole of it must
// wait, one below it need not).
struct touch {
  const toml_table* tab;
  char* key; // from the hooks
  bool whole;
};

} // namespace

struct toml_doc {
  toml_options opts;
  tree_mode mode = tree_mode::automatic;
  // The text after an edit that rewrote it, until its tree is read (the
  // tree keeps a copy of its text); NUL-terminated, from the hooks, or null.
  char* base = nullptr;
  size_t len = 0;
  toml_table* tree = nullptr; // the tree of the text, or null when not read yet
  // Edits of the tree's text that the tree does not show yet, sorted by
  // from, in the order made at one place; their ranges apart.
  splice* log = nullptr;
  size_t nlog = 0, log_room = 0;
  // The entries (a table of the tree and a key in it) that those edits
  // made, changed or removed, or whose tables they gave a first line: an
  // edit that reaches one waits for the tree to be read again.
  touch* touched = nullptr;
  size_t ntouched = 0, touch_room = 0;
  // The tree's text restored, for the editor, once an edit needs it; null
  // when not made.
  char* orig = nullptr;
  int reads = 0; // the texts parsed into trees so far
  // The base with the splices applied, made when the text is asked for and
  // kept until the next edit; null when not made.
  char* shown = nullptr;
  size_t shown_len = 0;
};

namespace toml::internal {
namespace {

bool fail(toml_error* err, const char* message) {
  fill_error(err, TOML_ERR_ARGUMENT, message);
  return false;
}
bool fail_at(toml_error* err, const char* before, std::string_view path) {
  char msg[sizeof err->message];
  std::snprintf(msg, sizeof msg, "%s%.*s", before, static_cast<int>(path.size()),
                path.data());
  if (err) set_fault_key(err, path);
  return fail(err, msg);
}
bool no_memory(toml_error* err) {
  fill_error(err, TOML_ERR_OUT_OF_MEMORY, "out of memory");
  return false;
}

// ---- Paths ----------------------------------------------------------------

// One segment of a path: a decoded key, then the indexes after it.
struct segment {
  char* key = nullptr; // from the hooks
  int* indexes = nullptr;
  int nindexes = 0;
  size_t end = 0; // where the segment ends in the path's text
};

// A path read into segments, as keys are written: bare or quoted, blanks
// around the dots, indexes after a key.
class path {
public:
  path() = default;
  path(const path&) = delete;
  path& operator=(const path&) = delete;
  ~path() {
    for (int i = 0; i < n_; i++) {
      ppfree(segs_[i].key);
      ppfree(segs_[i].indexes);
    }
    ppfree(segs_);
  }

  // false after a message.
  bool read(const char* text, toml_error* err) {
    if (!text) return fail(err, "no path");
    text_ = text;
    // At most one segment per byte; the indexes of a segment at most its
    // bytes.
    size_t room = std::strlen(text) + 1;
    segs_ = static_cast<segment*>(ppmalloc(room * sizeof(segment)));
    if (!segs_) return no_memory(err);
    for (size_t i = 0; i < room; i++)
      new (segs_ + i) segment();
    const char* why = nullptr;
    if (!read_all(&why, err)) {
      if (!why) return false;
      char msg[120];
      std::snprintf(msg, sizeof msg, "malformed path: %s", why);
      return fail(err, msg);
    }
    return true;
  }

  int size() const { return n_; }
  const segment& operator[](int i) const { return segs_[i]; }
  // The path's text up to the end of segment i.
  std::string_view upto(int i) const {
    std::string_view s(text_, segs_[i].end);
    size_t b = s.find_first_not_of(" \t");
    return b == std::string_view::npos ? s : s.substr(b);
  }

private:
  static bool is_blank(char c) { return c == ' ' || c == '\t'; }
  bool at_end() const { return text_[pos_] == 0; }
  void skip_blanks() {
    while (is_blank(text_[pos_]))
      pos_++;
  }

  // false with *why set for a malformed path, or with err filled.
  bool read_all(const char** why, toml_error* err) {
    skip_blanks();
    for (;;) {
      // Counted before it is read, so that a key decoded and then refused
      // is released with the others.
      segment& s = segs_[n_++];
      if (!read_key(&s.key, why, err)) return false;
      bool bare = text_[pos_ - 1] != '"' && text_[pos_ - 1] != '\'';
      while (text_[pos_] == '[') {
        if (!s.indexes) {
          s.indexes =
              static_cast<int*>(ppmalloc(sizeof(int) * std::strlen(text_ + pos_)));
          if (!s.indexes) return no_memory(err);
        }
        if (!read_index(&s.indexes[s.nindexes], why)) return false;
        s.nindexes++;
        bare = false;
      }
      s.end = pos_;
      size_t before = pos_;
      skip_blanks();
      if (at_end()) return true;
      if (text_[pos_] == '.') {
        pos_++;
        skip_blanks();
        continue;
      }
      char c = text_[pos_];
      *why = bare && pos_ == before && c != '"' && c != '\''
                 ? "a bare key holds only letters, digits, '_' and '-'"
                 : "after a key only '.', '[' or the end may come";
      return false;
    }
  }

  bool read_key(char** key, const char** why, toml_error* err) {
    char c = text_[pos_];
    if (c == 0) return *why = "no key after the last '.'", false;
    if (c == '.') return *why = "'.' with no key before it", false;
    if (c == '[') return *why = "'[' with no key before it", false;
    size_t start = pos_;
    if (c == '"' || c == '\'') {
      pos_++;
      while (text_[pos_] && text_[pos_] != c)
        pos_ += c == '"' && text_[pos_] == '\\' && text_[pos_ + 1] ? 2 : 1;
      if (!text_[pos_])
        return *why = c == '"' ? "a quoted key without its closing \""
                               : "a quoted key without its closing '",
               false;
      pos_++;
      text_buffer raw;
      if (!raw.put(std::string_view(text_ + start, pos_ - start))) return no_memory(err);
      size_t n;
      char* r = raw.release(&n);
      if (!r) return no_memory(err);
      int len = 0;
      int rc = toml_rtos_len(r, key, &len);
      ppfree(r);
      if (rc != 0) return *why = "a quoted key that is not a TOML string", false;
      // A document's key holds neither; such a key would name nothing.
      if (std::memchr(*key, '\n', static_cast<size_t>(len)) ||
          std::strlen(*key) != static_cast<size_t>(len))
        return *why = "a key holding a line break or U+0000", false;
      return true;
    }
    while (is_bare_key_char(static_cast<unsigned char>(text_[pos_])))
      pos_++;
    if (pos_ == start)
      return *why = "a bare key holds only letters, digits, '_' and '-'", false;
    *key = static_cast<char*>(ppmalloc(pos_ - start + 1));
    if (!*key) return no_memory(err);
    std::memcpy(*key, text_ + start, pos_ - start);
    (*key)[pos_ - start] = 0;
    return true;
  }

  // index = "[" 1*DIGIT "]", at most INT_MAX.
  bool read_index(int* idx, const char** why) {
    pos_++; // '['
    size_t start = pos_;
    long long n = 0;
    for (; '0' <= text_[pos_] && text_[pos_] <= '9'; pos_++) {
      n = n * 10 + (text_[pos_] - '0');
      if (n > INT_MAX) return *why = "an index past 2147483647", false;
    }
    if (pos_ == start) return *why = "'[' without an index", false;
    if (at_end()) return *why = "'[' is not closed", false;
    if (text_[pos_] != ']') return *why = "an index holds only digits", false;
    pos_++;
    *idx = static_cast<int>(n);
    return true;
  }

  const char* text_ = nullptr;
  size_t pos_ = 0;
  segment* segs_ = nullptr;
  int n_ = 0;
};

// What a path names in a tree: the chain of tables down to the table that
// holds its last key, and the last key (or, for a path ending in an index,
// the array and the index), with the keys of the tables still to make
// between them when make is asked.
struct target {
  link* links = nullptr; // from the hooks
  int n = 0;
  const char* key = nullptr;        // the last segment's key
  const toml_table* elem = nullptr; // the table element there, in links[n]
  const toml_array* arr = nullptr;  // for a path ending in an index
  int index = -1;                   //
  const char** missing = nullptr;   // tables to make, from the hooks
  int nmissing = 0;                 //
  target() = default;
  target(const target&) = delete;
  target& operator=(const target&) = delete;
  ~target() {
    ppfree(links);
    ppfree(missing);
  }
  const toml_table* tab() const { return links[n - 1].tab; }
};

// Find p in the tree of root; false after a message. make: tables that do
// not exist may be named (they are made by the edit).
bool resolve(const toml_table* root, const path& p, bool make, target* t,
             toml_error* err) {
  int segs = p.size();
  t->links = static_cast<link*>(ppmalloc(sizeof(link) * static_cast<size_t>(segs + 1)));
  t->missing =
      static_cast<const char**>(ppmalloc(sizeof(char*) * static_cast<size_t>(segs)));
  if (!t->links || !t->missing) return no_memory(err);
  t->links[0] = {root, nullptr, false};
  t->n = 1;
  const toml_table* tab = root;
  for (int i = 0; i < segs; i++) {
    const segment& s = p[i];
    bool last = i == segs - 1;
    if (s.nindexes == 0) {
      if (last) {
        t->key = s.key;
        return true;
      }
      if (const toml_table* sub = toml_table_in(tab, s.key)) {
        t->links[t->n++] = {sub, s.key, false};
        tab = sub;
        continue;
      }
      if (!make || toml_key_exists(tab, s.key))
        return fail_at(err, "no table at ", p.upto(i));
      // The rest are tables to make: keys only.
      for (int j = i; j < segs - 1; j++) {
        if (p[j].nindexes) return fail_at(err, "no array at ", p.upto(j));
        t->missing[t->nmissing++] = p[j].key;
      }
      if (p[segs - 1].nindexes) return fail_at(err, "no array at ", p.upto(segs - 1));
      t->key = p[segs - 1].key;
      return true;
    }
    const toml_array* arr = toml_array_in(tab, s.key);
    if (!arr) return fail_at(err, "no array at ", p.upto(i));
    for (int k = 0; k + 1 < s.nindexes; k++) {
      const toml_array* sub = toml_array_at(arr, s.indexes[k]);
      if (!sub) return fail_at(err, "no array at ", p.upto(i));
      arr = sub;
    }
    int idx = s.indexes[s.nindexes - 1];
    if (last) {
      t->key = s.key;
      t->arr = arr;
      t->index = idx;
      t->elem = toml_table_at(arr, idx);
      if (t->elem) t->links[t->n] = {t->elem, s.key, true};
      return true;
    }
    const toml_table* elem = toml_table_at(arr, idx);
    if (!elem) return fail_at(err, "no table at ", p.upto(i));
    t->links[t->n++] = {elem, s.key, true};
    tab = elem;
  }
  return true;
}

// ---- The document ---------------------------------------------------------

void free_log(toml_doc* d) {
  for (size_t i = 0; i < d->nlog; i++)
    ppfree(d->log[i].text);
  d->nlog = 0;
  for (size_t i = 0; i < d->ntouched; i++)
    ppfree(d->touched[i].key);
  d->ntouched = 0;
}

// The tree is released, and what belongs to it.
void drop_tree(toml_doc* d) {
  free_log(d);
  ppfree(d->orig);
  d->orig = nullptr;
  toml_free(d->tree);
  d->tree = nullptr;
}

// The text of the tree, with the splices applied, in d->shown; false when
// memory runs out. The tree's kept text is restored into the block and the
// splices made in place: the stretches between them that move left are
// moved first, from the left, then those that move right, from the right,
// so that none is written over before it moves; the splices' texts then
// fill the gaps.
bool show(toml_doc* d, toml_error* err) {
  if (d->shown || !d->tree) return true;
  const kept_text* kept = kept_text_of(d->tree);
  size_t n = kept->len, final = n;
  for (size_t i = 0; i < d->nlog; i++)
    final = final - (d->log[i].to - d->log[i].from) + d->log[i].n;
  char* text = static_cast<char*>(ppmalloc(std::max(n, final) + 1));
  if (!text) return no_memory(err);
  restore_text(*kept, text);
  size_t m = d->nlog;
  auto from = [&](size_t i) { return i == 0 ? size_t{0} : d->log[i - 1].to; };
  auto to = [&](size_t i) { return i == m ? n : d->log[i].from; };
  auto grow = [&](size_t i) {
    return static_cast<ptrdiff_t>(d->log[i].n) -
           static_cast<ptrdiff_t>(d->log[i].to - d->log[i].from);
  };
  ptrdiff_t shift = 0;
  for (size_t i = 0; i <= m; i++) {
    if (shift < 0)
      std::memmove(text + static_cast<ptrdiff_t>(from(i)) + shift, text + from(i),
                   to(i) - from(i));
    if (i < m) shift += grow(i);
  }
  for (size_t i = m + 1; i-- > 0;) {
    if (i < m) shift -= grow(i);
    if (shift > 0)
      std::memmove(text + static_cast<ptrdiff_t>(from(i)) + shift, text + from(i),
                   to(i) - from(i));
  }
  for (size_t i = 0; i < m; i++) {
    std::memcpy(text + static_cast<ptrdiff_t>(to(i)) + shift, d->log[i].text,
                d->log[i].n);
    shift += grow(i);
  }
  text[final] = 0;
  d->shown = text;
  d->shown_len = final;
  return true;
}

// The text shown, if made, is of the document before an edit.
void drop_shown(toml_doc* d) {
  ppfree(d->shown);
  d->shown = nullptr;
  d->shown_len = 0;
}

// The tree's text with the splices applied becomes the base; the tree is
// released. false when memory runs out.
bool fold_log(toml_doc* d, toml_error* err) {
  if (d->nlog == 0) return true;
  if (!show(d, err)) return false;
  ppfree(d->base);
  d->base = d->shown;
  d->len = d->shown_len;
  d->shown = nullptr;
  d->shown_len = 0;
  drop_tree(d);
  return true;
}

// The document's tree, showing every edit: read again when it must be,
// the base then released (the tree keeps the text); null after a message.
const toml_table* fresh_tree(toml_doc* d, toml_error* err) {
  if (!fold_log(d, err)) return nullptr;
  if (!d->tree) {
    toml_error e;
    d->tree = parse_buffer(d->base, d->len, &d->opts, &e, max_document_size, d->mode);
    if (!d->tree) {
      if (err) *err = e;
      return nullptr;
    }
    d->reads++;
    drop_shown(d);
    ppfree(d->base);
    d->base = nullptr;
  }
  if (err) std::memset(err, 0, sizeof *err);
  return d->tree;
}

// text (n bytes) as the whole new base, its tree read at the next call that
// needs it.
void take_text(toml_doc* d, char* text, size_t n) {
  drop_shown(d);
  ppfree(d->base);
  d->base = text;
  d->len = n;
  drop_tree(d);
}

// Whether [from, to) can join the splices: it overlaps none of them, and
// no insertion stands inside it, nor it inside one of them; splices at one
// place are made in the order of the edits.
bool fits_log(const toml_doc* d, size_t from, size_t to, bool edges = false) {
  // A scalar set again replaces its own splice; the editor's edits judge
  // the text around them, and wait for the tree where one stands already.
  for (size_t i = 0; i < d->nlog; i++) {
    const splice& s = d->log[i];
    // A range that the editor judged by what stands around it (a removal
    // ends where the next header's lines start) has no insertion at its
    // ends that the tree does not show.
    if (edges && from < to && s.from == s.to && (s.from == from || s.from == to))
      return false;
    if (!edges && s.from == from && s.to == to && from < to) continue;
    if (std::max(s.from, from) < std::min(s.to, to)) return false;
    if (s.from == s.to && from < s.from && s.from < to) return false;
    if (from == to && s.from < from && from < s.to) return false;
  }
  return true;
}

// Keep [from, to) of the tree's text replaced by text: in place of a splice
// of the same range, else after the splices at that place; false when
// memory runs out.
bool log_splice(toml_doc* d, size_t from, size_t to, std::string_view text,
                const toml_table* owner = nullptr, bool header = false) {
  char* copy = static_cast<char*>(ppmalloc(text.size() + 1));
  if (!copy) return false;
  std::memcpy(copy, text.data(), text.size());
  if (from < to)
    for (size_t i = 0; i < d->nlog; i++)
      if (d->log[i].from == from && d->log[i].to == to) {
        ppfree(d->log[i].text);
        d->log[i] = {from, to, copy, text.size(), owner, header};
        return true;
      }
  // At one place the insertions come first, in the order made, then the
  // range replaced there.
  bool insertion = from == to;
  splice* at = std::find_if(d->log, d->log + d->nlog, [&](const splice& s) {
    return s.from > from || (insertion && s.from == from && s.to > s.from);
  });
  if (d->nlog == d->log_room) {
    size_t room = d->log_room ? 2 * d->log_room : 16;
    auto* grown = static_cast<splice*>(ppmalloc(room * sizeof(splice)));
    if (!grown) {
      ppfree(copy);
      return false;
    }
    size_t i = static_cast<size_t>(at - d->log);
    if (d->nlog) std::memcpy(grown, d->log, d->nlog * sizeof(splice));
    ppfree(d->log);
    d->log = grown;
    d->log_room = room;
    at = d->log + i;
  }
  std::memmove(at + 1, at, static_cast<size_t>(d->log + d->nlog - at) * sizeof(splice));
  *at = {from, to, copy, text.size(), owner, header};
  d->nlog++;
  return true;
}

// The touch of key of tab, or null.
touch* touch_of(const toml_doc* d, const toml_table* tab, const char* key) {
  for (size_t i = 0; i < d->ntouched; i++)
    if (d->touched[i].tab == tab && std::strcmp(d->touched[i].key, key) == 0)
      return d->touched + i;
  return nullptr;
}

// Note that an edit touched key of tab (whole, or grown below it); false
// when memory runs out.
bool note_touch(toml_doc* d, const toml_table* tab, const char* key, bool whole) {
  if (touch* t = touch_of(d, tab, key)) {
    t->whole = t->whole || whole;
    return true;
  }
  if (d->ntouched == d->touch_room) {
    size_t room = d->touch_room ? 2 * d->touch_room : 8;
    auto* grown = static_cast<touch*>(ppmalloc(room * sizeof(touch)));
    if (!grown) return false;
    if (d->ntouched) std::memcpy(grown, d->touched, d->ntouched * sizeof(touch));
    ppfree(d->touched);
    d->touched = grown;
    d->touch_room = room;
  }
  size_t n = std::strlen(key);
  char* copy = static_cast<char*>(ppmalloc(n + 1));
  if (!copy) return false;
  std::memcpy(copy, key, n + 1);
  d->touched[d->ntouched++] = {tab, copy, whole};
  return true;
}

// Whether t reaches an entry that an edit not shown yet touched: one
// touched whole on its way down, or where it ends (its key, or the first
// table to make), touched in any way.
bool reaches_touched(const toml_doc* d, const target& t) {
  if (d->ntouched == 0) return false;
  for (int i = 1; i < t.n; i++)
    if (const touch* on = touch_of(d, t.links[i - 1].tab, t.links[i].key))
      if (on->whole) return true;
  const char* last = t.nmissing ? t.missing[0] : t.key;
  return last && touch_of(d, t.tab(), last);
}

// Whether an insertion at from must wait for the tree to be read again:
// an insertion not shown yet stands there that was made for another table
// (whose lines or sections the tree does not know to end there), or that
// holds a header while this one holds lines (which would fall under it);
// or the insertion was written for what stands before it in the tree's
// text (a header that starts the text gets no blank line, an entry after
// a last line without a line break gets one), which is another now.
bool waits_at(const toml_doc* d, const editor& ed, size_t from, size_t to, bool header) {
  if (from != to) return false;
  bool looked = from <= ed.body() || ed.orig()[from - 1] != '\n';
  for (size_t i = 0; i < d->nlog; i++) {
    const splice& s = d->log[i];
    if (s.to != from) continue;
    if (looked || s.owner != ed.tab() || (s.header && !header)) return true;
  }
  return false;
}

// Whether text holds a line that starts with '[' (blanks before it aside):
// a header, or perhaps a line of a value over several lines.
bool holds_header(std::string_view text) {
  bool line_start = true;
  for (char c : text) {
    if (line_start && c == '[') return true;
    if (c == '\n')
      line_start = true;
    else if (c != ' ' && c != '\t' && c != '\r')
      line_start = false;
  }
  return false;
}

// An edit made by the editor: make(ed, t) records it. It is made on the
// tree as it is, when the edits not shown yet leave what it reaches as
// the tree shows it; an edit of one range that fits among them joins them,
// with the entries it touches (touch(t, note)); any other edit is made on
// the tree read again, and its whole new text becomes the document's.
// fresh: the edit reads the document (a comment), which only the tree read
// again shows.
// binds: the edit's text belongs to the line after it (a comment above an
// entry), so nothing else may be put between them.
template <class Make, class Touch>
int edit_with(toml_doc* d, const char* path_text, bool make_tables, toml_error* err,
              Make make, Touch touch, bool into_element = false, bool fresh = false,
              bool binds = false) {
  if (err) std::memset(err, 0, sizeof *err);
  if (!d) return fail(err, "no document"), -1;
  path p;
  if (!p.read(path_text, err)) return -1;
  for (;;) {
    bool pending = d->nlog > 0;
    if (pending && fresh) {
      if (!fold_log(d, err)) return -1;
      continue;
    }
    // A refusal, or what does not fit, is judged again on the tree read
    // again, which shows the edits before.
    auto again = [&]() {
      if (err && err->code == TOML_ERR_OUT_OF_MEMORY) return false;
      if (!fold_log(d, err)) return false;
      if (err) std::memset(err, 0, sizeof *err);
      return true;
    };
    const toml_table* root = d->tree ? d->tree : fresh_tree(d, err);
    if (!root) return -1;
    target t;
    if (!resolve(root, p, make_tables, &t, err)) {
      if (pending && again()) continue;
      return -1;
    }
    if (reaches_touched(d, t)) {
      if (!fold_log(d, err)) return -1;
      continue;
    }
    // The original text for the editor, restored from the tree's once.
    const kept_text* kept = kept_text_of(root);
    if (!d->orig) {
      d->orig = static_cast<char*>(ppmalloc(kept->len + 1));
      if (!d->orig) return no_memory(err), -1;
      restore_text(*kept, d->orig);
    }
    editor ed(root, err);
    // An edit of a table element itself (its header's comment) starts there.
    int n = into_element && t.elem ? t.n + 1 : t.n;
    if (!ed.start(std::string_view(d->orig, kept->len), t.links, n)) return -1;
    int made = make(ed, t);
    if (made < 0 && pending && again()) continue;
    if (made <= 0) return made; // refused, or nothing to change
    size_t from, to;
    std::string_view text;
    bool ranged = ed.splice(&from, &to, &text);
    bool header = ranged && holds_header(text);
    if (ranged && fits_log(d, from, to, true) && !waits_at(d, ed, from, to, header)) {
      // A new section under the table changes where its next lines go.
      if (header && t.n > 1 &&
          !note_touch(d, t.links[t.n - 2].tab, t.links[t.n - 1].key, true))
        return no_memory(err), -1;
      // The touches first: noted for an edit that then fails, they only
      // make a later edit wait; the text stays as it was.
      const toml_table* owner = from == to && !binds ? ed.tab() : nullptr;
      if (!touch(t, [&](const toml_table* tab, const char* key,
                        bool whole) { return note_touch(d, tab, key, whole); }) ||
          !log_splice(d, from, to, text, owner, header))
        return no_memory(err), -1;
      drop_shown(d);
      return 0;
    }
    if (pending) {
      if (!fold_log(d, err)) return -1;
      continue;
    }
    size_t len = 0;
    char* whole = ed.finish(&len);
    if (!whole) return -1;
    take_text(d, whole, len);
    return 0;
  }
}

// The touches of an edit that adds or changes the entry t ends at (or the
// first table it makes): that entry whole, and t's table itself when it
// has no line or entry yet, for the first one that an edit gives it
// decides how the next are written; every table above grown.
template <class Note> bool touch_entry(const target& t, Note note) {
  if (t.key && !note(t.tab(), t.nmissing ? t.missing[0] : t.key, true)) return false;
  if (t.n > 1 && table_end(t.tab(), true) < 0 &&
      !note(t.links[t.n - 2].tab, t.links[t.n - 1].key, true))
    return false;
  for (int i = 1; i < t.n; i++)
    if (!note(t.links[i - 1].tab, t.links[i].key, false)) return false;
  return true;
}
constexpr auto entry_touches = [](const target& t, auto note) {
  return touch_entry(t, note);
};

// The touches of a removal: the entry and every table above it whole, as
// a table that the removal leaves empty may be gone.
constexpr auto removal_touches = [](const target& t, auto note) {
  if (t.key && !note(t.tab(), t.key, true)) return false;
  for (int i = 1; i < t.n; i++)
    if (!note(t.links[i - 1].tab, t.links[i].key, true)) return false;
  return true;
};

// The value text of a scalar at t, when it has one that a scalar may
// replace without changing the tree's shape: its range in the tree's text.
bool scalar_range(const target& t, size_t* from, size_t* to) {
  toml_position p;
  if (t.arr) {
    if (!toml_raw_at(t.arr, t.index)) return false;
    p = toml_position_at(t.arr, t.index);
  } else {
    if (t.nmissing || !toml_raw_in(t.tab(), t.key)) return false;
    p = toml_position_in(t.tab(), t.key);
  }
  if (p.value_offset < 0) return false;
  *from = static_cast<size_t>(p.value_offset);
  *to = *from + static_cast<size_t>(p.value_length);
  return true;
}

// Set the value at path to value, a value text (NUL-terminated).
int set_value(toml_doc* d, const char* path_text, const char* value, toml_error* err) {
  if (err) std::memset(err, 0, sizeof *err);
  if (!d) return fail(err, "no document"), -1;
  char why[200];
  std::string_view text;
  value_form form = value ? value_form_of(value, why, &text) : value_form::invalid;
  if (!value) return fail(err, "no value"), -1;
  if (form == value_form::no_memory) return no_memory(err), -1;
  if (form == value_form::several || form == value_form::invalid) {
    char msg[sizeof why + 40];
    std::snprintf(msg, sizeof msg, "not a TOML value: %s",
                  form == value_form::several ? "more than one value" : why);
    return fail(err, msg), -1;
  }
  // A scalar for a scalar: a splice of the tree's text, the tree left as it is
  // but for that value, which only a read of the text shows.
  if (form == value_form::scalar) {
    if (!d->tree && !fresh_tree(d, err)) return -1;
    path p;
    if (!p.read(path_text, err)) return -1;
    target t;
    size_t from, to;
    if (resolve(d->tree, p, true, &t, err) && !reaches_touched(d, t) &&
        scalar_range(t, &from, &to) && fits_log(d, from, to)) {
      if (!log_splice(d, from, to, text)) return no_memory(err), -1;
      drop_shown(d);
      return 0;
    }
    if (err && err->code == TOML_ERR_OUT_OF_MEMORY) return -1;
    if (err) std::memset(err, 0, sizeof *err);
  }
  return edit_with(
      d, path_text, true, err,
      [&](editor& ed, const target& t) {
        if (t.arr) return set_element(ed, t.arr, t.index, text) ? 1 : -1;
        if (!check_key(ed, t.key)) return -1;
        for (int i = 0; i < t.nmissing; i++)
          if (!check_key(ed, t.missing[i])) return -1;
        return set_entry(ed, t.key, text, t.missing, t.nmissing) ? 1 : -1;
      },
      entry_touches);
}

// Set the value at path to the text that typed puts into a buffer.
template <class Typed>
int set_typed(toml_doc* d, const char* path_text, toml_error* err, Typed typed) {
  text_buffer text;
  if (const char* refusal = typed(&text)) {
    if (err) std::memset(err, 0, sizeof *err);
    if (refusal == value_texts::no_memory) return no_memory(err), -1;
    return fail(err, refusal), -1;
  }
  size_t n;
  char* value = text.release(&n);
  if (!value) return no_memory(err), -1;
  int rc = set_value(d, path_text, value, err);
  ppfree(value);
  return rc;
}

} // namespace

namespace {

// A new document under opts, its tree read by parse(options); null with
// err filled when it cannot be.
template <class Parse>
toml_doc* new_doc(const toml_options* opts, toml_error* err, tree_mode mode,
                  Parse parse) {
  if (err) std::memset(err, 0, sizeof *err);
  void* block = ppmalloc(sizeof(toml_doc));
  if (!block) return no_memory(err), nullptr;
  auto* d = new (block) toml_doc();
  if (opts) d->opts = *opts;
  d->mode = mode;
  d->opts.editable = 1;
  d->tree = parse(&d->opts);
  d->opts.detail.record = nullptr; // the caller's, for this parse only
  d->reads = 1;
  if (d->tree) return d;
  toml_doc_free(d);
  return nullptr;
}

} // namespace

toml_doc* doc_parse(const char* text, size_t len, const toml_options* opts,
                    toml_error* err, tree_mode mode) {
  return new_doc(opts, err, mode, [&](const toml_options* o) {
    return parse_buffer(text, len, o, err, max_document_size, mode);
  });
}

toml_doc* doc_parse_file(FILE* fp, const toml_options* opts, toml_error* err,
                         tree_mode mode) {
  // The buffer read into becomes the tree's own text: no copy.
  return new_doc(opts, err, mode, [&](const toml_options* o) {
    return parse_file_with(fp, o, err, max_document_size, mode);
  });
}

int doc_reads(const toml_doc* d) {
  return d->reads;
}

} // namespace toml::internal

extern "C" {

toml_doc* toml_doc_parse(const char* text, size_t len, const toml_options* opts,
                         toml_error* err) {
  return doc_parse(text, len, opts, err, tree_mode::automatic);
}

toml_doc* toml_doc_parse_file(FILE* fp, const toml_options* opts, toml_error* err) {
  return doc_parse_file(fp, opts, err, tree_mode::automatic);
}

void toml_doc_free(toml_doc* doc) {
  if (!doc) return;
  drop_tree(doc);
  ppfree(doc->log);
  ppfree(doc->touched);
  drop_shown(doc);
  ppfree(doc->base);
  ppfree(doc);
}

const toml_table* toml_doc_root(toml_doc* doc, toml_error* err) {
  if (!doc) return fail(err, "no document"), nullptr;
  return fresh_tree(doc, err);
}

const char* toml_doc_text(toml_doc* doc, size_t* len, toml_error* err) {
  if (len) *len = 0;
  if (err) std::memset(err, 0, sizeof *err);
  if (!doc) return fail(err, "no document"), nullptr;
  // The tree's text, or the text whose tree is not read yet.
  if (!show(doc, err)) return nullptr;
  if (len) *len = doc->shown ? doc->shown_len : doc->len;
  return doc->shown ? doc->shown : doc->base;
}

int toml_doc_set_raw(toml_doc* doc, const char* path, const char* value,
                     toml_error* err) {
  return set_value(doc, path, value, err);
}

int toml_doc_set_string(toml_doc* doc, const char* path, const char* s, size_t len,
                        toml_error* err) {
  return set_typed(doc, path, err,
                   [&](text_buffer* out) { return value_texts::string(s, len, out); });
}

int toml_doc_set_int(toml_doc* doc, const char* path, int64_t v, toml_error* err) {
  return set_typed(doc, path, err,
                   [&](text_buffer* out) { return value_texts::integer(v, out); });
}

int toml_doc_set_double(toml_doc* doc, const char* path, double v, toml_error* err) {
  return set_typed(doc, path, err,
                   [&](text_buffer* out) { return value_texts::floating(v, out); });
}

int toml_doc_set_bool(toml_doc* doc, const char* path, int v, toml_error* err) {
  return set_typed(doc, path, err,
                   [&](text_buffer* out) { return value_texts::boolean(v, out); });
}

int toml_doc_set_timestamp(toml_doc* doc, const char* path, const toml_timestamp* ts,
                           toml_error* err) {
  return set_typed(doc, path, err,
                   [&](text_buffer* out) { return value_texts::timestamp(ts, out); });
}

int toml_doc_remove(toml_doc* doc, const char* path, toml_error* err) {
  return edit_with(
      doc, path, false, err,
      [](editor& ed, const target& t) {
        if (t.arr) return remove_element(ed, t.arr, t.index) ? 1 : -1;
        return remove_entry(ed, t.key) ? 1 : -1;
      },
      removal_touches);
}

int toml_doc_insert_raw(toml_doc* doc, const char* path, int index, const char* value,
                        toml_error* err) {
  if (!value) {
    if (err) std::memset(err, 0, sizeof *err);
    return fail(err, "no value"), -1;
  }
  return edit_with(
      doc, path, true, err,
      [&](editor& ed, const target& t) {
        std::string_view text;
        if (!check_value(ed, value, &text)) return -1;
        const toml_array* arr = t.arr        ? toml_array_at(t.arr, t.index)
                                : t.nmissing ? nullptr
                                             : toml_array_in(t.tab(), t.key);
        if (!arr) {
          if (t.arr || (t.nmissing == 0 && toml_key_exists(t.tab(), t.key)) || index > 0)
            return ed.fail("not an array of values"), -1;
          // A new array of the one value.
          text_buffer one;
          if (!one.put('[') || !one.put(text) || !one.put(']'))
            return ed.out_of_memory(), -1;
          return check_key(ed, t.key) &&
                         set_entry(ed, t.key, one.view(), t.missing, t.nmissing)
                     ? 1
                     : -1;
        }
        int at = index < 0 ? toml_array_nelem(arr) : index;
        return insert_element(ed, arr, at, text) ? 1 : -1;
      },
      entry_touches);
}

int toml_doc_add_table(toml_doc* doc, const char* path, toml_error* err) {
  return edit_with(
      doc, path, true, err,
      [](editor& ed, const target& t) {
        if (t.arr) return ed.fail("the path must end in a key"), -1;
        if (t.nmissing == 0 && toml_table_in(t.tab(), t.key)) return 0; // there already
        if (!check_key(ed, t.key)) return -1;
        if (t.nmissing == 0 && toml_key_exists(t.tab(), t.key))
          return ed.fail_key("key '", t.key, "' exists"), -1;
        // Where no header can name it: {} under its key, dotted keys before.
        if (is_inline(ed.host()) || written_dotted(ed.tab()) ||
            ed.links().n + t.nmissing > TOML_MAX_TABLE_PATH)
          return set_entry(ed, t.key, "{}", t.missing, t.nmissing) ? 1 : -1;
        own_headers own;
        if (!own.build(ed)) return ed.out_of_memory(), -1;
        int end = ed.links().n == 1 ? -1 : table_end(ed.tab(), false, &own);
        return put_header(ed, t.key, end, false, t.missing, t.nmissing) ? 1 : -1;
      },
      entry_touches);
}

int toml_doc_append_table(toml_doc* doc, const char* path, toml_error* err) {
  return edit_with(
      doc, path, true, err,
      [](editor& ed, const target& t) {
        if (t.arr) return ed.fail("the path must end in a key"), -1;
        if (!check_key(ed, t.key)) return -1;
        own_headers own;
        if (!own.build(ed)) return ed.out_of_memory(), -1;
        int end;
        if (t.nmissing == 0 && toml_key_exists(t.tab(), t.key)) {
          const toml_array* arr = toml_array_in(t.tab(), t.key);
          if (!arr || toml_array_position(arr).value_offset >= 0 ||
              toml_array_kind(arr) != 't')
            return ed.fail_key("'", t.key, "' is not an array of tables"), -1;
          end = array_end(arr, false, &own);
        } else {
          end = ed.links().n == 1 ? -1 : table_end(ed.tab(), false, &own);
        }
        return put_header(ed, t.key, end, true, t.missing, t.nmissing) ? 1 : -1;
      },
      entry_touches);
}

char* toml_doc_comment(toml_doc* doc, const char* path, toml_comment_place where,
                       size_t* len, toml_error* err) {
  if (len) *len = 0;
  char* out = nullptr;
  size_t n = 0;
  int rc = edit_with(
      doc, path, false, err,
      [&](editor& ed, const target& t) {
        text_buffer text;
        comment_place place =
            where == TOML_COMMENT_ABOVE ? comment_place::above : comment_place::line;
        if (t.arr && !t.elem)
          return ed.fail("an array element has no comment of its own"), -1;
        if (!read_comment(ed, t.elem ? nullptr : t.key, place, text)) return -1;
        out = text.release(&n);
        if (!out) return ed.out_of_memory(), -1;
        return 0; // read only: the document stays
      },
      entry_touches, true, true);
  if (rc != 0) {
    ppfree(out);
    return nullptr;
  }
  if (len) *len = n;
  return out;
}

int toml_doc_set_comment(toml_doc* doc, const char* path, toml_comment_place where,
                         const char* text, toml_error* err) {
  return edit_with(
      doc, path, false, err,
      [&](editor& ed, const target& t) {
        if (t.arr && !t.elem)
          return ed.fail("an array element has no comment of its own"), -1;
        comment_place place =
            where == TOML_COMMENT_ABOVE ? comment_place::above : comment_place::line;
        return set_comment(ed, t.elem ? nullptr : t.key, place, text ? text : "") ? 1
                                                                                  : -1;
      },
      entry_touches, true, false, true);
}

char* toml_format_string(const char* s, size_t len, size_t* outlen, toml_error* err) {
  if (outlen) *outlen = 0;
  if (err) std::memset(err, 0, sizeof *err);
  text_buffer text;
  if (const char* refusal = value_texts::string(s, len, &text)) {
    if (refusal == value_texts::no_memory) return no_memory(err), nullptr;
    return fail(err, refusal), nullptr;
  }
  size_t n;
  char* out = text.release(&n);
  if (!out) return no_memory(err), nullptr;
  if (outlen) *outlen = n;
  return out;
}

char* toml_format_key(const char* key, size_t* outlen, toml_error* err) {
  if (outlen) *outlen = 0;
  if (err) std::memset(err, 0, sizeof *err);
  if (!key) return fail(err, "no key"), nullptr;
  if (judge_key(key) != key_verdict::ok) {
    char msg[2 * sizeof err->message];
    std::snprintf(msg, sizeof msg, "bad key '%.200s'", key);
    if (err) set_fault_key(err, key);
    return fail(err, msg), nullptr;
  }
  text_buffer text;
  size_t n;
  char* out = put_key(text, key) ? text.release(&n) : nullptr;
  if (!out) return no_memory(err), nullptr;
  if (outlen) *outlen = n;
  return out;
}

int toml_format_double(double v, char buf[40]) {
  char text[40];
  float_text(v, text);
  std::memcpy(buf, text, sizeof text);
  return 0;
}

int toml_format_timestamp(const toml_timestamp* ts, char buf[80]) {
  char text[80];
  int rc = value_texts::timestamp(ts, text) ? -1 : 0;
  std::memcpy(buf, text, sizeof text);
  return rc;
}

} // extern "C"
