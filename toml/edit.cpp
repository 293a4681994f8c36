// edit.cpp - edits of a parsed document's text that keep every byte they do
// not touch.
//
// An edit reads the tree for where things were written (the positions of
// its keys and values) and splices the document text the tree keeps: one
// range of the original text is replaced by new text, everything before and
// after it is copied as it stands. The tree itself is not changed.
//
// Where an entry lives decides how it is edited:
//   - a line: a key/value pair (also an array or inline table under a key)
//     of a section ([header], [[header]] or the root), or of a table made by
//     dotted keys within one, which is written with its dotted prefix;
//   - an inline entry: a pair inside { ... }, also one under a dotted key of
//     an inline table.
#include "internal.h"
#include "text_out.h"

#include <cstring>
#include <string_view>

namespace toml::internal {
namespace {

constexpr int max_chain = 2 * TOML_MAX_TABLE_PATH + 8;

// The tables from the root down to a table of the tree, each with the key
// it has in the one above (for an element of an array of tables, the
// array's key), and whether it is such an element.
struct chain {
  const toml_table* tab[max_chain];
  const char* key[max_chain];
  bool element[max_chain];
  int n = 0;
};

bool find_chain(const toml_table* at, const toml_table* target, chain* c) {
  if (c->n == max_chain) return false;
  c->tab[c->n++] = at;
  if (at == target) return true;
  toml_walk w = toml_table_walk(at);
  while (toml_walk_next(&w)) {
    if (w.tab) {
      c->key[c->n] = w.key;
      c->element[c->n] = false;
      if (find_chain(w.tab, target, c)) return true;
    } else if (w.arr) {
      for (int i = 0; i < toml_array_nelem(w.arr); i++) {
        const toml_table* t = toml_table_at(w.arr, i);
        if (!t) continue;
        c->key[c->n] = w.key;
        c->element[c->n] = true;
        if (find_chain(t, target, c)) return true;
      }
    }
  }
  c->n--;
  return false;
}

// Whether tab is an inline table: one with a value text from '{' to '}'.
bool is_inline(const toml_table* tab) {
  return toml_table_position(tab).value_offset >= 0;
}

// One past the last byte written for the entry of w, or for a table or
// array and everything in it: -1 when nothing of it is written.
int end_of(const toml_position& p) {
  if (p.value_offset >= 0) return p.value_offset + p.value_length;
  if (p.key_offset >= 0) return p.key_offset + p.key_length;
  return p.offset;
}

int table_end(const toml_table* tab, bool lines_only);

int array_end(const toml_array* arr, bool lines_only) {
  toml_position p = toml_array_position(arr);
  if (p.value_offset >= 0) return end_of(p);
  if (lines_only) return -1; // an array of tables is written in sections
  int end = end_of(p);
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    int e = table_end(toml_table_at(arr, i), false);
    if (e > end) end = e;
  }
  return end;
}

// The end of tab's text: of its key/value lines only (those of tables made
// by dotted keys in it included), or with the sections of the tables under
// it too.
int table_end(const toml_table* tab, bool lines_only) {
  int end = -1;
  if (!lines_only) end = end_of(toml_table_position(tab));
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    int e = -1;
    if (w.raw) {
      e = end_of(toml_table_kval_position(tab, w.index));
    } else if (w.arr) {
      e = array_end(w.arr, lines_only);
    } else if (w.tab) {
      if (is_inline(w.tab))
        e = end_of(toml_table_position(w.tab));
      else if (w.tab->dotted || !lines_only)
        e = table_end(w.tab, lines_only);
    }
    if (e > end) end = e;
  }
  return end;
}

class editor {
public:
  editor(const toml_table* root, toml_error* err) : root_(root), err_(err) {
    if (err) std::memset(err, 0, sizeof *err);
  }

  // The tree's text and tab's place in it; false after a message.
  bool start(const toml_table* tab) {
    text_ = kept_text_of(root_);
    if (!text_) return fail("the tree keeps no text: parse it with the editable option");
    if (text_->changed)
      return fail("the tree was changed after its parse: write it instead");
    if (!tab || !find_chain(root_, tab, &chain_)) return fail("not a table of this tree");
    if (!doc_.put(nullptr, 0)) return out_of_memory();
    // The original bytes, without the NULs that end the raw texts in it.
    size_t n = text_->len;
    char* p = static_cast<char*>(ppmalloc(n + 1));
    if (!p) return out_of_memory();
    restore_text(*text_, p);
    orig_ = {p, n};
    owned_ = p;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
    newline_ = lf && lf > p && lf[-1] == '\r' ? "\r\n" : "\n";
    return true;
  }
  ~editor() { ppfree(owned_); }
  editor(const editor&) = delete;
  editor& operator=(const editor&) = delete;

  const toml_table* tab() const { return chain_.tab[chain_.n - 1]; }
  std::string_view newline() const { return newline_; }
  std::string_view orig() const { return orig_; }

  // Replace [from, to) of the document with what put() adds, then hand the
  // whole text out.
  void replace(size_t from, size_t to) {
    from_ = from;
    to_ = to;
  }
  text_buffer& insert() { return ins_; }

  char* finish(size_t* len) {
    size_t n = 0;
    char* out = nullptr;
    if (!failed_ && doc_.put(orig_.substr(0, from_)) && doc_.put(ins_.view()) &&
        doc_.put(orig_.substr(to_)))
      out = doc_.release(&n);
    if (!out && !failed_) out_of_memory();
    if (len) *len = out ? n : 0;
    return out;
  }

  bool fail(const char* message) { return fail_code(TOML_ERR_ARGUMENT, message); }
  // "before" key "after", with err->key set.
  bool fail_key(const char* before, const char* key, const char* after) {
    char msg[2 * sizeof err_->message];
    std::snprintf(msg, sizeof msg, "%s%.200s%s", before, key, after);
    if (err_) set_fault_key(err_, key);
    return fail_code(TOML_ERR_ARGUMENT, msg);
  }
  bool out_of_memory() { return fail_code(TOML_ERR_OUT_OF_MEMORY, "out of memory"); }

  // The header path of tab: its keys from the root, each bare or quoted;
  // false when tab lies in an inline or dotted table, which no header can
  // name.
  bool put_path(text_buffer& out) {
    for (int i = 1; i < chain_.n; i++) {
      const toml_table* t = chain_.tab[i];
      if (t->dotted || is_inline(t)) return false;
      if ((i > 1 && !out.put('.')) || !put_key(out, chain_.key[i]))
        return out_of_memory();
    }
    return true;
  }
  bool in_headers_only() const {
    for (int i = 1; i < chain_.n; i++)
      if (chain_.tab[i]->dotted || is_inline(chain_.tab[i])) return false;
    return true;
  }
  // The nearest table above the dotted tables that tab is in (tab itself
  // when it is not one).
  const toml_table* host() const {
    int i = chain_.n - 1;
    while (i > 0 && chain_.tab[i]->dotted)
      i--;
    return chain_.tab[i];
  }

  // The start of the line that holds byte at.
  size_t line_start(size_t at) const {
    while (at > 0 && orig_[at - 1] != '\n')
      at--;
    return at;
  }
  // The start of the line after the one that holds byte at (the end of the
  // text when there is none).
  size_t next_line(size_t at) const {
    size_t lf = orig_.find('\n', at);
    return lf == std::string_view::npos ? orig_.size() : lf + 1;
  }
  // A newline to put first when text goes at the end of a text that does
  // not end with one.
  bool put_break_before(size_t at) {
    if (at == orig_.size() && at > 0 && orig_[at - 1] != '\n')
      return ins_.put(newline_) || out_of_memory();
    return true;
  }

private:
  bool fail_code(toml_error_code code, const char* message) {
    failed_ = true;
    fill_error(err_, code, message);
    return false;
  }

  const toml_table* root_;
  toml_error* err_;
  const kept_text* text_ = nullptr;
  chain chain_;
  std::string_view orig_;
  char* owned_ = nullptr;
  std::string_view newline_ = "\n";
  text_buffer doc_;
  text_buffer ins_;
  size_t from_ = 0, to_ = 0;
  bool failed_ = false;
};

// Whether value is one TOML value as strict mode reads it; false after a
// message.
bool check_value(editor& ed, const char* value) {
  if (!value) return ed.fail("no value");
  char why[200];
  const char* refusal = why;
  switch (value_form_of(value, why)) {
  case value_form::scalar:
  case value_form::compound: return true;
  case value_form::no_memory: return ed.out_of_memory();
  case value_form::several: refusal = "more than one value"; break;
  case value_form::invalid: break;
  }
  char msg[sizeof why + 40];
  std::snprintf(msg, sizeof msg, "not a TOML value: %s", refusal);
  return ed.fail(msg);
}

// The leading blanks of the line that holds byte at.
std::string_view indent_at(const editor& ed, size_t at) {
  size_t s = ed.line_start(at);
  size_t e = s;
  while (e < ed.orig().size() && (ed.orig()[e] == ' ' || ed.orig()[e] == '\t'))
    e++;
  return ed.orig().substr(s, e - s);
}

// Where a new first line of the root goes: before its first header and
// the comment lines right above it, or at the end.
size_t root_lines_start(const editor& ed, const toml_table* root) {
  int first = -1;
  toml_walk w = toml_table_walk(root);
  while (toml_walk_next(&w)) {
    int at = -1;
    if (w.tab && !is_inline(w.tab) && !w.tab->dotted)
      at = toml_table_position(w.tab).offset;
    if (w.arr && toml_array_position(w.arr).value_offset < 0)
      at = toml_array_position(w.arr).offset;
    if (at >= 0 && (first < 0 || at < first)) first = at;
  }
  if (first < 0) return ed.orig().size();
  size_t at = ed.line_start(static_cast<size_t>(first));
  while (at > 0) {
    size_t prev = ed.line_start(at - 1);
    std::string_view line = ed.orig().substr(prev, at - prev);
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos || line[i] != '#') break;
    at = prev;
  }
  return at;
}

// The offset of the last key of tab's key/value lines (those of its dotted
// tables included), or -1.
int last_key(const toml_table* tab) {
  int last = -1;
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    int k = -1;
    if (w.raw) {
      k = toml_table_kval_position(tab, w.index).key_offset;
    } else if (w.arr) {
      toml_position p = toml_array_position(w.arr);
      if (p.value_offset >= 0) k = p.key_offset;
    } else if (is_inline(w.tab)) {
      k = toml_table_position(w.tab).key_offset;
    } else if (w.tab->dotted) {
      k = last_key(w.tab);
    }
    if (k > last) last = k;
  }
  return last;
}

// Put "key = value" (with the prefix of a dotted table before the key) as a
// new entry of tab.
bool add_entry(editor& ed, const char* key, const char* value) {
  const toml_table* tab = ed.tab();
  const toml_table* host = ed.host();
  text_buffer& ins = ed.insert();
  auto put_pair = [&](std::string_view prefix) {
    return (prefix.empty() || (ins.put(prefix) && ins.put('.'))) && put_key(ins, key) &&
           ins.put(" = ") && ins.put(value, std::strlen(value));
  };
  std::string_view prefix;
  if (tab != host) {
    toml_position p = toml_table_position(tab);
    prefix = ed.orig().substr(static_cast<size_t>(p.key_offset),
                              static_cast<size_t>(p.key_length));
  }
  if (is_inline(host)) {
    toml_position hp = toml_table_position(host);
    int last = table_end(host, true);
    size_t at;
    bool first = last < 0;
    if (first) {
      at = static_cast<size_t>(hp.value_offset) + 1; // after '{'
    } else {
      at = static_cast<size_t>(last);
    }
    ed.replace(at, at);
    return ((first || ins.put(", ")) && put_pair(prefix)) || ed.out_of_memory();
  }
  if (tab->implicit && tab == host) {
    // No line of its own yet: a new section for it, at the end of its part.
    size_t at = ed.next_line(static_cast<size_t>(table_end(tab, false)));
    ed.replace(at, at);
    if (!ed.put_break_before(at)) return false;
    return (ins.put(ed.newline()) && ins.put('[') && ed.put_path(ins) && ins.put(']') &&
            ins.put(ed.newline()) && put_pair({}) && ins.put(ed.newline())) ||
           ed.out_of_memory();
  }
  int last = table_end(tab, true);
  size_t at;
  std::string_view indent;
  if (last >= 0) {
    // After the line of the last entry, indented as the line of the last key.
    at = ed.next_line(static_cast<size_t>(last));
    int key_at = last_key(tab);
    if (key_at >= 0) indent = indent_at(ed, static_cast<size_t>(key_at));
  } else if (toml_table_position(tab).offset >= 0) {
    // Right after its header, indented as the header.
    int header = toml_table_position(tab).offset;
    at = ed.next_line(static_cast<size_t>(header));
    indent = indent_at(ed, static_cast<size_t>(header));
  } else {
    at = root_lines_start(ed, tab);
  }
  ed.replace(at, at);
  if (!ed.put_break_before(at)) return false;
  return (ins.put(indent) && put_pair(prefix) && ins.put(ed.newline())) ||
         ed.out_of_memory();
}

// The entry key of tab that is written as a value: its position, or a
// message.
bool value_entry(editor& ed, const char* key, toml_position* out) {
  const toml_table* tab = ed.tab();
  if (!toml_key_exists(tab, key)) return ed.fail_key("no key '", key, "'");
  toml_position p = toml_position_in(tab, key);
  if (p.value_offset < 0) return ed.fail_key("'", key, "' is not a key/value entry");
  *out = p;
  return true;
}

} // namespace

value_form value_form_of(const char* text, char (&why)[200]) {
  why[0] = 0;
  text_buffer line;
  if (!line.put("k = ") || !line.put(text, std::strlen(text)) || !line.put('\n'))
    return value_form::no_memory;
  toml_options opts{};
  opts.strict = 1;
  toml_error e;
  toml_table* t = toml_parse_ex(line.view().data(), line.size(), &opts, &e);
  if (!t) {
    if (e.code == TOML_ERR_OUT_OF_MEMORY) return value_form::no_memory;
    const char* msg =
        std::strncmp(e.message, "line 1: ", 8) == 0 ? e.message + 8 : e.message;
    size_t n = strnlen(msg, sizeof why - 1);
    std::memcpy(why, msg, n);
    why[n] = 0;
    return value_form::invalid;
  }
  int pairs = toml_table_nkval(t), others = toml_table_narr(t) + toml_table_ntab(t);
  toml_free(t);
  if (pairs + others != 1) return value_form::several;
  return pairs == 1 ? value_form::scalar : value_form::compound;
}

} // namespace toml::internal

using namespace toml::internal;

extern "C" {

char* toml_edit_set(const toml_table* root, const toml_table* tab, const char* key,
                    const char* value, size_t* len, toml_error* err) {
  if (len) *len = 0;
  editor ed(root, err);
  if (!ed.start(tab)) return nullptr;
  if (!key) return ed.fail("no key"), nullptr;
  if (!check_value(ed, value)) return nullptr;
  if (toml_key_exists(tab, key)) {
    toml_position p;
    if (!value_entry(ed, key, &p)) return nullptr;
    ed.replace(static_cast<size_t>(p.value_offset),
               static_cast<size_t>(p.value_offset + p.value_length));
    if (!ed.insert().put(value, std::strlen(value))) return ed.out_of_memory(), nullptr;
  } else if (!add_entry(ed, key, value)) {
    return nullptr;
  }
  return ed.finish(len);
}

char* toml_edit_remove(const toml_table* root, const toml_table* tab, const char* key,
                       size_t* len, toml_error* err) {
  if (len) *len = 0;
  editor ed(root, err);
  if (!ed.start(tab)) return nullptr;
  if (!key) return ed.fail("no key"), nullptr;
  toml_position p;
  if (!value_entry(ed, key, &p)) return nullptr;
  std::string_view doc = ed.orig();
  auto from = static_cast<size_t>(p.key_offset);
  auto to = static_cast<size_t>(p.value_offset + p.value_length);
  if (is_inline(ed.host())) {
    // With the comma after it, or, for the last entry, the one before it.
    size_t after = doc.find_first_not_of(" \t", to);
    if (after != std::string_view::npos && doc[after] == ',') {
      to = doc.find_first_not_of(" \t", after + 1);
      if (to == std::string_view::npos) to = doc.size();
    } else {
      size_t before = from;
      while (before > 0 && (doc[before - 1] == ' ' || doc[before - 1] == '\t'))
        before--;
      if (before > 0 && doc[before - 1] == ',') from = before - 1;
    }
  } else {
    // The whole line, its comment and line break included.
    from = ed.line_start(from);
    to = ed.next_line(to);
  }
  ed.replace(from, to);
  return ed.finish(len);
}

char* toml_edit_add_table(const toml_table* root, const toml_table* tab, const char* key,
                          size_t* len, toml_error* err) {
  if (len) *len = 0;
  editor ed(root, err);
  if (!ed.start(tab)) return nullptr;
  if (!key) return ed.fail("no key"), nullptr;
  if (toml_key_exists(tab, key)) return ed.fail_key("key '", key, "' exists"), nullptr;
  if (!ed.in_headers_only())
    return ed.fail("a header cannot name a table in an inline or dotted table"), nullptr;
  int end = table_end(tab, false);
  size_t at =
      tab == root || end < 0 ? ed.orig().size() : ed.next_line(static_cast<size_t>(end));
  text_buffer& ins = ed.insert();
  ed.replace(at, at);
  if (!ed.put_break_before(at)) return nullptr;
  bool nested = tab != root;
  if (!(ins.put(ed.newline()) && ins.put('[') && ed.put_path(ins) &&
        (!nested || ins.put('.')) && put_key(ins, key) && ins.put(']') &&
        ins.put(ed.newline())))
    return ed.out_of_memory(), nullptr;
  return ed.finish(len);
}

char* toml_edit_add_array_table(const toml_table* root, const toml_table* tab,
                                const char* key, size_t* len, toml_error* err) {
  if (len) *len = 0;
  editor ed(root, err);
  if (!ed.start(tab)) return nullptr;
  if (!key) return ed.fail("no key"), nullptr;
  if (!ed.in_headers_only())
    return ed.fail("a header cannot name a table in an inline or dotted table"), nullptr;
  int end;
  if (toml_key_exists(tab, key)) {
    const toml_array* arr = toml_array_in(tab, key);
    if (!arr || toml_array_position(arr).value_offset >= 0 || toml_array_kind(arr) != 't')
      return ed.fail_key("'", key, "' is not an array of tables"), nullptr;
    end = array_end(arr, false);
  } else {
    end = tab == root ? -1 : table_end(tab, false);
  }
  size_t at = end < 0 ? ed.orig().size() : ed.next_line(static_cast<size_t>(end));
  text_buffer& ins = ed.insert();
  ed.replace(at, at);
  if (!ed.put_break_before(at)) return nullptr;
  bool nested = tab != root;
  if (!(ins.put(ed.newline()) && ins.put("[[") && ed.put_path(ins) &&
        (!nested || ins.put('.')) && put_key(ins, key) && ins.put("]]") &&
        ins.put(ed.newline())))
    return ed.out_of_memory(), nullptr;
  return ed.finish(len);
}

char* toml_edit_text(const toml_table* root, size_t* len, toml_error* err) {
  if (len) *len = 0;
  editor ed(root, err);
  if (!ed.start(root)) return nullptr;
  size_t n = ed.orig().size();
  ed.replace(n, n);
  return ed.finish(len);
}

} // extern "C"
