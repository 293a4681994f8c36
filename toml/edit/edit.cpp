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
//     of a section ([header], [[header]] or the root), or of a table whose
//     lines are dotted keys within one (made by dotted keys, or made by a
//     header path and then given pairs by dotted keys), which is written
//     with its dotted prefix;
//   - an inline entry: a pair inside { ... }, also one under a dotted key of
//     an inline table.
#include "editor.h"

namespace toml::internal {

namespace {
bool search_array(const toml_array* arr, const char* key, const toml_table* target,
                  int depth, chain* c) {
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    if (const toml_table* t = toml_table_at(arr, i)) {
      if (search_table(t, key, true, target, depth, c)) return true;
    } else if (const toml_array* sub = toml_array_at(arr, i)) {
      if (search_array(sub, key, target, depth, c)) return true;
    }
  }
  return false;
}

} // namespace

// Whether target lies under at (at depth depth of the chain): the chain is
// made when target is found, and filled as the search returns.
bool search_table(const toml_table* at, const char* key, bool element,
                  const toml_table* target, int depth, chain* c) {
  bool found = at == target;
  if (found) {
    c->links =
        static_cast<link*>(ppmalloc(sizeof(link) * static_cast<size_t>(depth + 1)));
    if (!c->links) {
      c->no_memory = true;
      return true;
    }
    c->n = depth + 1;
  } else {
    toml_walk w = toml_table_walk(at);
    while (!found && toml_walk_next(&w)) {
      if (w.tab)
        found = search_table(w.tab, w.key, false, target, depth + 1, c);
      else if (w.arr)
        found = search_array(w.arr, w.key, target, depth + 1, c);
    }
  }
  if (found && c->links) c->links[depth] = {at, key, element};
  return found;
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

int array_end(const toml_array* arr, bool lines_only, const own_headers* own) {
  toml_position p = toml_array_position(arr);
  if (p.value_offset >= 0) return end_of(p);
  if (lines_only) return -1; // an array of tables is written in sections
  int end = end_of(p);
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    int e = table_end(toml_table_at(arr, i), false, own);
    if (e > end) end = e;
  }
  return end;
}

// The end of tab's text: of its key/value lines only (those of the tables
// whose lines are dotted keys in it included), or with the sections of the
// tables under it too (own: the own headers of tables that a header path
// named first, which the tree does not place).
int table_end(const toml_table* tab, bool lines_only, const own_headers* own) {
  int end = -1;
  if (!lines_only) {
    end = end_of(toml_table_position(tab));
    int h = own_header_at(own, tab);
    if (h > end) end = h;
  }
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    int e = -1;
    if (w.raw) {
      e = end_of(toml_table_kval_position(tab, w.index));
    } else if (w.arr) {
      e = array_end(w.arr, lines_only, own);
    } else if (w.tab) {
      // A table with a header of its own has no lines here; one made by a
      // header path has only those its dotted keys wrote here, if any.
      if (is_inline(w.tab))
        e = end_of(toml_table_position(w.tab));
      else if (w.tab->dotted || w.tab->implicit || !lines_only)
        e = table_end(w.tab, lines_only, own);
    }
    if (e > end) end = e;
  }
  return end;
}

// Whether tab's lines are dotted keys in the section of a table above it:
// made by dotted keys, or made by a header path and then given pairs by
// dotted keys.
bool written_dotted(const toml_table* tab) {
  return tab->dotted || (tab->implicit && !is_inline(tab) && table_end(tab, true) >= 0);
}

// The end of the last entry of tab (an inline table) that ends at or
// before limit, its dotted tables' entries included; -1 for none.
int last_end_before(const toml_table* tab, int limit) {
  int best = -1;
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    int e = -1;
    if (w.raw)
      e = end_of(toml_table_kval_position(tab, w.index));
    else if (w.arr)
      e = end_of(toml_array_position(w.arr));
    else if (is_inline(w.tab))
      e = end_of(toml_table_position(w.tab));
    else
      e = last_end_before(w.tab, limit);
    if (e <= limit && e > best) best = e;
  }
  return best;
}

// The value text, one TOML value as strict mode reads it with the blanks
// around it dropped, in *out; false after a message.
bool check_value(editor& ed, const char* value, std::string_view* out) {
  if (!value) return ed.fail("no value");
  char why[200];
  const char* refusal = why;
  switch (value_form_of(value, why, out)) {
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

// Whether key can be written as a key of the document; false after a
// message.
bool check_key(editor& ed, const char* key) {
  if (!key) return ed.fail("no key");
  if (judge_key(key) != key_verdict::ok) return ed.fail_key("bad key '", key, "'");
  return true;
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
namespace {
size_t root_lines_start(const editor& ed, const toml_table* root) {
  int first = -1;
  toml_walk w = toml_table_walk(root);
  while (toml_walk_next(&w)) {
    int at = -1;
    if (w.tab && !is_inline(w.tab) && !written_dotted(w.tab))
      at = toml_table_position(w.tab).offset;
    if (w.arr && toml_array_position(w.arr).value_offset < 0)
      at = toml_array_position(w.arr).offset;
    if (at >= 0 && (first < 0 || at < first)) first = at;
  }
  if (first < 0) return ed.orig().size();
  size_t at = ed.line_start(static_cast<size_t>(first));
  while (at > ed.body()) {
    size_t prev = ed.line_start(at - 1);
    std::string_view line = ed.orig().substr(prev, at - prev);
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos || line[i] != '#') break;
    at = prev;
  }
  return at;
}

} // namespace

// The offset of the last key of tab's key/value lines (those of the tables
// whose lines are dotted keys in it included), or -1.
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
    } else if (w.tab->dotted || w.tab->implicit) {
      k = last_key(w.tab);
    }
    if (k > last) last = k;
  }
  return last;
}

int own_header_at(const own_headers* own, const toml_table* tab) {
  return own ? own->find(tab) : -1;
}

// The offset of tab's own header line, or -1 when it has none (the root, an
// inline table, a table whose lines are dotted keys or that only a header
// path made).
int own_header(const editor& ed, const own_headers& own) {
  const chain& c = ed.links();
  const toml_table* tab = ed.tab();
  if (c.n == 1 || is_inline(tab) || written_dotted(tab) || tab->implicit) return -1;
  int at = own.find(tab);
  return at >= 0 ? at : toml_table_position(tab).offset;
}

// Put "key = value" (with the dotted prefix of a table whose lines are
// dotted keys before the key) as a new entry of tab.
namespace {

// The chain index of the table whose section holds the key at key_at, of
// the editor's table or of one above it: its own, unless (in a lenient
// document) a dotted key under the header of a table above gave it that
// pair, whose line then needs the dotted prefix from there.
int section_of(const editor& ed, const own_headers& own, int key_at) {
  const chain& c = ed.links();
  int owner = 0;
  int best = -1;
  for (int i = 1; i < c.n; i++) {
    const toml_table* t = c.links[i].tab;
    if (is_inline(t) || written_dotted(t) || t->implicit) continue;
    int h = own.find(t);
    if (h < 0) h = toml_table_position(t).offset;
    if (h > best && h < key_at) {
      best = h;
      owner = i;
    }
  }
  return owner;
}

} // namespace

bool add_entry(editor& ed, const char* key, std::string_view value,
               const char* const* more, int nmore) {
  const toml_table* tab = ed.tab();
  const toml_table* host = ed.host();
  text_buffer& ins = ed.insert();
  // The keys from host down to tab, each bare or quoted, then those of the
  // tables to make, before key.
  int prefix_from = ed.host_index();
  auto put_pair = [&](bool prefix) {
    for (int i = prefix_from + 1; prefix && i < ed.links().n; i++)
      if (!put_key(ins, ed.links().links[i].key) || !ins.put('.')) return false;
    for (int i = 0; prefix && i < nmore; i++)
      if (!put_key(ins, more[i]) || !ins.put('.')) return false;
    return put_key(ins, key) && ins.put(" = ") && ins.put(value);
  };
  if (nmore > 0 && !is_inline(host) && !written_dotted(tab) &&
      ed.links().n - 1 + nmore <= TOML_MAX_TABLE_PATH) {
    // Tables to make under a table written with headers: a header of the
    // whole path after the last section of tab (the end, for the root);
    // past the keys a header may have, dotted keys in tab's lines.
    own_headers own;
    if (!own.build(ed)) return ed.out_of_memory();
    int end = tab == ed.root() ? -1 : table_end(tab, false, &own);
    size_t at = end < 0 ? ed.orig().size() : ed.next_line(static_cast<size_t>(end));
    ed.replace(at, at);
    if (!ed.put_break_before(at)) return false;
    // A blank line before the header, but for one that starts the text.
    if ((at > ed.body() && !ins.put(ed.newline())) || !ins.put('['))
      return ed.out_of_memory();
    if (!ed.put_path(ins, nmore)) return false;
    for (int i = 0; i < nmore; i++)
      if ((ed.links().n > 1 || i > 0 ? !ins.put('.') : false) || !put_key(ins, more[i]))
        return ed.out_of_memory();
    return (ins.put(']') && ins.put(ed.newline()) && put_pair(false) &&
            ins.put(ed.newline())) ||
           ed.out_of_memory();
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
    return ((first || ins.put(", ")) && put_pair(true)) || ed.out_of_memory();
  }
  int last = table_end(tab, true);
  size_t at;
  std::string_view indent;
  own_headers own;
  if (last < 0 && !own.build(ed)) return ed.out_of_memory();
  int header = last < 0 ? own_header(ed, own) : -1;
  if (last >= 0) {
    // After the line of the last entry, indented as the line of the last key.
    at = ed.next_line(static_cast<size_t>(last));
    int key_at = last_key(tab);
    if (key_at >= 0) indent = indent_at(ed, static_cast<size_t>(key_at));
    if (key_at >= 0 && host == tab && tab != ed.root() && !tab->implicit) {
      if (!own.build(ed)) return ed.out_of_memory();
      prefix_from = section_of(ed, own, key_at);
    }
  } else if (header >= 0) {
    // Right after its own header, indented as the header.
    at = ed.next_line(static_cast<size_t>(header));
    indent = indent_at(ed, static_cast<size_t>(header));
  } else if (tab == ed.root()) {
    at = root_lines_start(ed, tab);
  } else {
    // No line of its own yet: a new section for it, at the end of its part.
    at = ed.next_line(static_cast<size_t>(table_end(tab, false, &own)));
    ed.replace(at, at);
    if (!ed.put_break_before(at)) return false;
    if (!ins.put(ed.newline()) || !ins.put('[')) return ed.out_of_memory();
    if (!ed.put_path(ins, 0)) return false;
    return (ins.put(']') && ins.put(ed.newline()) && put_pair(true) &&
            ins.put(ed.newline())) ||
           ed.out_of_memory();
  }
  ed.replace(at, at);
  if (!ed.put_break_before(at)) return false;
  return (ins.put(indent) && put_pair(true) && ins.put(ed.newline())) ||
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

// The first byte at or after at that is not a blank, a line break or part
// of a comment: between the entries of an inline table only these and the
// commas stand.
size_t skip_gap(std::string_view doc, size_t at) {
  while (at < doc.size()) {
    char c = doc[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      at++;
    } else if (c == '#') {
      size_t lf = doc.find('\n', at);
      at = lf == std::string_view::npos ? doc.size() : lf;
    } else {
      break;
    }
  }
  return at;
}

size_t skip_blanks(std::string_view doc, size_t at) {
  while (at < doc.size() && (doc[at] == ' ' || doc[at] == '\t'))
    at++;
  return at;
}

// Whether only a comment and the line break (or the end) follow at on its
// line.
bool line_ends_at(std::string_view doc, size_t at) {
  at = skip_blanks(doc, at);
  return at == doc.size() || doc[at] == '#' || doc[at] == '\n' ||
         (doc[at] == '\r' && at + 1 < doc.size() && doc[at + 1] == '\n');
}

// The span [*from, *to) to remove for the entry there of the inline table
// host: with the comma after it, or, for the last entry, the one before it
// when no line break stands between (else the comma stays, a trailing one,
// which a table over several lines may have); the whole lines of an entry
// that stands alone on them.
void inline_removal(const editor& ed, const toml_table* host, size_t* from, size_t* to) {
  std::string_view doc = ed.orig();
  auto alone_before = [&](size_t at) {
    return skip_blanks(doc, ed.line_start(at)) == at;
  };
  size_t after = skip_gap(doc, *to);
  if (after < doc.size() && doc[after] == ',') {
    size_t rest = after + 1;
    if (line_ends_at(doc, rest)) {
      if (alone_before(*from)) {
        *from = ed.line_start(*from);
        *to = ed.next_line(rest);
      } else {
        *to = skip_blanks(doc, ed.next_line(rest));
      }
    } else {
      *to = skip_blanks(doc, rest);
    }
    return;
  }
  bool alone = alone_before(*from) && line_ends_at(doc, *to);
  int prev = last_end_before(host, static_cast<int>(*from));
  if (prev >= 0) {
    size_t comma = skip_gap(doc, static_cast<size_t>(prev));
    if (comma < *from && doc[comma] == ',' &&
        doc.substr(comma, *from - comma).find('\n') == std::string_view::npos) {
      *from = comma;
      return;
    }
  }
  if (alone) {
    *from = ed.line_start(*from);
    *to = ed.next_line(*to);
  }
}

namespace {

// A value text for a message: line breaks and tabs as escapes, cut after
// 80 bytes.
void put_shown(char (&out)[120], std::string_view v) {
  size_t n = 0;
  for (size_t i = 0; i < v.size() && n + 8 < sizeof out; i++) {
    if (i == 80) {
      std::memcpy(out + n, "...", 3);
      n += 3;
      break;
    }
    const char* esc = v[i] == '\n'   ? "\\n"
                      : v[i] == '\r' ? "\\r"
                      : v[i] == '\t' ? "\\t"
                                     : nullptr;
    if (esc) {
      out[n++] = esc[0];
      out[n++] = esc[1];
    } else {
      out[n++] = v[i];
    }
  }
  out[n] = 0;
}

// The form of "k = " text as strict mode reads it, and where the value's
// own text ends in it (-1 for no single pair k).
value_form parse_wrapped(std::string_view text, toml_error* e, int* value_end) {
  *value_end = -1;
  text_buffer line;
  if (!line.put("k = ") || !line.put(text) || !line.put('\n'))
    return value_form::no_memory;
  toml_options opts{};
  opts.strict = 1;
  toml_table* t = toml_parse_ex(line.view().data(), line.size(), &opts, e);
  if (!t)
    return e->code == TOML_ERR_OUT_OF_MEMORY ? value_form::no_memory
                                             : value_form::invalid;
  int pairs = toml_table_nkval(t), others = toml_table_narr(t) + toml_table_ntab(t);
  value_form form = pairs + others != 1 ? value_form::several
                    : pairs == 1        ? value_form::scalar
                                        : value_form::compound;
  toml_position p = toml_position_in(t, "k");
  if (form != value_form::several && p.value_offset >= 0)
    *value_end = p.value_offset + p.value_length;
  toml_free(t);
  return form;
}

} // namespace

value_form value_form_of(const char* text, char (&why)[200], std::string_view* value) {
  why[0] = 0;
  std::string_view v(text);
  size_t b = v.find_first_not_of(" \t");
  v = b == std::string_view::npos ? std::string_view() : v.substr(b);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
    v.remove_suffix(1);
  if (value) *value = v;
  constexpr int wrapper = 4; // "k = "
  toml_error e;
  int end;
  value_form form = parse_wrapped(v, &e, &end);
  if (form == value_form::invalid) {
    // A value on the first line with more on the next: refused for what
    // follows it, not with the message of a line of "k = VALUE".
    size_t lf = v.find('\n');
    toml_error first;
    int first_end;
    value_form head = lf == std::string_view::npos
                          ? value_form::invalid
                          : parse_wrapped(v.substr(0, lf), &first, &first_end);
    if (head == value_form::no_memory) return head;
    if (head == value_form::invalid || head == value_form::several) {
      const char* msg = e.message;
      if (std::strncmp(msg, "line ", 5) == 0) {
        const char* p = msg + 5;
        while (*p >= '0' && *p <= '9')
          p++;
        if (p > msg + 5 && std::strncmp(p, ": ", 2) == 0) msg = p + 2;
      }
      size_t n = strnlen(msg, sizeof why - 1);
      std::memcpy(why, msg, n);
      why[n] = 0;
      return value_form::invalid;
    }
    end = -1;
  } else if (form != value_form::scalar && form != value_form::compound) {
    return form;
  }
  if (end != wrapper + static_cast<int>(v.size())) {
    char shown[120];
    put_shown(shown, v);
    std::snprintf(why, sizeof why, "'%s' has a comment or a line break after its value",
                  shown);
    return value_form::invalid;
  }
  return form;
}

} // namespace toml::internal

namespace toml::internal {

// The section-level entry that holds a set of a key of the editor's table:
// the pair of the outermost table or array written inline on the table's
// chain, else the pair set (at p, when it has a key_offset), else the new
// line alone.
void entry_span(const editor& ed, const toml_position& p, size_t* from, size_t* to) {
  const chain& c = ed.links();
  for (int i = 1; i < c.n; i++) {
    toml_position outer = toml_position_in(c.links[i - 1].tab, c.links[i].key);
    if (outer.value_offset < 0) continue;
    *from = ed.line_start(static_cast<size_t>(
        outer.key_offset >= 0 ? outer.key_offset : outer.value_offset));
    *to = static_cast<size_t>(outer.value_offset + outer.value_length);
    return;
  }
  if (p.key_offset >= 0) {
    *from = ed.line_start(static_cast<size_t>(p.key_offset));
    *to = static_cast<size_t>(p.value_offset + p.value_length);
    return;
  }
  *from = *to = ed.edit_from();
}

bool set_entry(editor& ed, const char* key, std::string_view text,
               const char* const* more, int nmore) {
  const toml_table* tab = ed.tab();
  toml_position p{};
  p.key_offset = -1;
  if (nmore == 0 && toml_key_exists(tab, key)) {
    if (!value_entry(ed, key, &p)) return false;
    ed.replace(static_cast<size_t>(p.value_offset),
               static_cast<size_t>(p.value_offset + p.value_length));
    if (!ed.insert().put(text)) return ed.out_of_memory();
  } else if (!add_entry(ed, key, text, more, nmore)) {
    return false;
  }
  size_t from, to;
  entry_span(ed, p, &from, &to);
  return ed.nesting_fits(from, to);
}

} // namespace toml::internal

using namespace toml::internal;

extern "C" {

char* toml_edit_set(const toml_table* root, const toml_table* tab, const char* key,
                    const char* value, size_t* len, toml_error* err) {
  if (len) *len = 0;
  editor ed(root, err);
  if (!ed.start(tab)) return nullptr;
  std::string_view text;
  if (!check_key(ed, key) || !check_value(ed, value, &text)) return nullptr;
  return set_entry(ed, key, text) ? ed.finish(len) : nullptr;
}

char* toml_edit_remove(const toml_table* root, const toml_table* tab, const char* key,
                       size_t* len, toml_error* err) {
  if (len) *len = 0;
  editor ed(root, err);
  if (!ed.start(tab)) return nullptr;
  if (!key) return ed.fail("no key"), nullptr;
  toml_position p;
  if (!value_entry(ed, key, &p)) return nullptr;
  auto from = static_cast<size_t>(p.key_offset);
  auto to = static_cast<size_t>(p.value_offset + p.value_length);
  if (is_inline(ed.host())) {
    inline_removal(ed, ed.host(), &from, &to);
  } else {
    // The whole line, its comment and line break included.
    from = ed.line_start(from);
    to = ed.next_line(to);
  }
  ed.replace(from, to);
  return ed.finish(len);
}

} // extern "C"

namespace toml::internal {

// Where a new [header] or [[header]] under tab goes: after end, the last
// byte of what it follows (-1: at the end of the document), and after the
// last key/value line of the section that holds tab's lines when they are
// dotted keys in it.
bool put_header(editor& ed, const char* key, int end, bool array, const char* const* more,
                int nmore) {
  const toml_table* tab = ed.tab();
  if (end >= 0 && ed.host() != tab) {
    int host_end = table_end(ed.host(), true);
    if (host_end > end) end = host_end;
  }
  size_t at = end < 0 ? ed.orig().size() : ed.next_line(static_cast<size_t>(end));
  text_buffer& ins = ed.insert();
  ed.replace(at, at);
  if (!ed.put_break_before(at)) return false;
  bool dot = tab != ed.root();
  // A blank line before the header, but for one that starts the text.
  if ((at > ed.body() && !ins.put(ed.newline())) || !ins.put(array ? "[[" : "["))
    return ed.out_of_memory();
  if (!ed.put_path(ins, 1 + nmore)) return false;
  for (int i = 0; i < nmore; i++, dot = true)
    if ((dot && !ins.put('.')) || !put_key(ins, more[i])) return ed.out_of_memory();
  return ((!dot || ins.put('.')) && put_key(ins, key) && ins.put(array ? "]]" : "]") &&
          ins.put(ed.newline())) ||
         ed.out_of_memory();
}

} // namespace toml::internal

extern "C" {

char* toml_edit_add_table(const toml_table* root, const toml_table* tab, const char* key,
                          size_t* len, toml_error* err) {
  if (len) *len = 0;
  editor ed(root, err);
  if (!ed.start(tab)) return nullptr;
  if (!check_key(ed, key)) return nullptr;
  if (toml_key_exists(tab, key)) return ed.fail_key("key '", key, "' exists"), nullptr;
  own_headers own;
  if (!own.build(ed)) return ed.out_of_memory(), nullptr;
  int end = tab == root ? -1 : table_end(tab, false, &own);
  return put_header(ed, key, end, false) ? ed.finish(len) : nullptr;
}

char* toml_edit_add_array_table(const toml_table* root, const toml_table* tab,
                                const char* key, size_t* len, toml_error* err) {
  if (len) *len = 0;
  editor ed(root, err);
  if (!ed.start(tab)) return nullptr;
  if (!check_key(ed, key)) return nullptr;
  own_headers own;
  if (!own.build(ed)) return ed.out_of_memory(), nullptr;
  int end;
  if (toml_key_exists(tab, key)) {
    const toml_array* arr = toml_array_in(tab, key);
    if (!arr || toml_array_position(arr).value_offset >= 0 || toml_array_kind(arr) != 't')
      return ed.fail_key("'", key, "' is not an array of tables"), nullptr;
    end = array_end(arr, false, &own);
  } else {
    end = tab == root ? -1 : table_end(tab, false, &own);
  }
  return put_header(ed, key, end, true) ? ed.finish(len) : nullptr;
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
