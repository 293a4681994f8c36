// edit_comments.cpp - the comments of entries: read from the document text
// where the tree places the entry, and replaced there as one splice.
//
// An entry's line comment is the '#' after the last byte of its value (or
// the closing bracket of its header) on that line; the block above it is
// the run of whole comment lines right before its first line, up to a
// blank line, any other line, the start of the document, or the last line
// of a value before it (a multi-line string may end on a line that starts
// with '#').
#include "edit_comments.h"

namespace toml::internal {

namespace {

// Where an entry stands in the original text.
struct spot {
  size_t first; // the start of the entry's first line
  size_t end;   // one past its value, or past its header's closing bracket
};

// One past the closing bracket of the header whose '[' is at at: quoted
// keys may hold brackets.
size_t header_end(std::string_view doc, size_t at) {
  bool array = at + 1 < doc.size() && doc[at + 1] == '[';
  size_t i = at + (array ? 2 : 1);
  while (i < doc.size() && doc[i] != ']') {
    char q = doc[i];
    if (q == '"' || q == '\'') {
      for (i++; i < doc.size() && doc[i] != q; i++)
        if (q == '"' && doc[i] == '\\') i++;
    }
    i++;
  }
  return std::min(doc.size(), i + (array ? 2 : 1));
}

bool header_spot(const editor& ed, int at, spot* s) {
  auto h = static_cast<size_t>(at);
  s->first = ed.line_start(h);
  s->end = header_end(ed.orig(), h);
  return true;
}

// The offset of the own header of sub, a table under the editor's table,
// or -1 when it has none (made by dotted keys or only by a header path).
int header_of(const toml_table* sub, const own_headers& own) {
  if (sub->implicit || written_dotted(sub)) return -1;
  int at = own.find(sub);
  return at >= 0 ? at : toml_table_position(sub).offset;
}

bool find_spot(editor& ed, const char* key, spot* s) {
  const chain& c = ed.links();
  own_headers own;
  if (!key) {
    if (c.n == 1) return ed.fail("the root has no header");
    if (!own.build(ed)) return ed.out_of_memory();
    int at = own_header(ed, own);
    if (at < 0) return ed.fail_key("'", c.links[c.n - 1].key, "' has no line of its own");
    return header_spot(ed, at, s);
  }
  const toml_table* tab = ed.tab();
  if (!toml_key_exists(tab, key)) return ed.fail_key("no key '", key, "'");
  if (is_inline(ed.host()))
    return ed.fail("a comment cannot stand inside an inline table");
  toml_entry e = toml_entry_in(tab, key);
  toml_position p = toml_entry_position(&e);
  if (p.value_offset >= 0) {
    s->first = ed.line_start(static_cast<size_t>(p.key_offset));
    s->end = static_cast<size_t>(p.value_offset + p.value_length);
    return true;
  }
  if (e.arr)
    return ed.fail_key("'", key,
                       "' is an array of tables: each element has its own header");
  if (!own.build(ed)) return ed.out_of_memory();
  int at = header_of(e.tab, own);
  if (at < 0) return ed.fail_key("'", key, "' has no line of its own");
  return header_spot(ed, at, s);
}

// The largest end of a value of tab (and of the tables in it) at or
// before limit, in *best.
void value_end_before(const toml_table* tab, int limit, int* best) {
  auto take = [&](int e) {
    if (e <= limit && e > *best) *best = e;
  };
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    if (w.raw) {
      take(end_of(toml_table_kval_position(tab, w.index)));
    } else if (w.arr) {
      toml_position p = toml_array_position(w.arr);
      if (p.value_offset >= 0)
        take(end_of(p));
      else
        for (int i = 0; i < toml_array_nelem(w.arr); i++)
          value_end_before(toml_table_at(w.arr, i), limit, best);
    } else if (is_inline(w.tab)) {
      take(end_of(toml_table_position(w.tab)));
    } else {
      value_end_before(w.tab, limit, best);
    }
  }
}

// The start of the block of comment lines right above the line at first
// (first itself when there is none).
size_t block_start(const editor& ed, size_t first) {
  int bound = -1;
  value_end_before(ed.root(), static_cast<int>(first), &bound);
  std::string_view doc = ed.orig();
  size_t at = first;
  while (at > ed.body()) {
    size_t prev = ed.line_start(at - 1);
    if (bound >= 0 && prev < static_cast<size_t>(bound)) break;
    size_t i = skip_blanks(doc, prev);
    if (i >= at || doc[i] != '#') break;
    at = prev;
  }
  return at;
}

// The end of the comment whose '#' is at at: its line break, without the
// CR of a CR LF.
size_t comment_end(std::string_view doc, size_t at) {
  size_t lf = doc.find('\n', at);
  if (lf == std::string_view::npos) return doc.size();
  return lf > at && doc[lf - 1] == '\r' ? lf - 1 : lf;
}

// The text of the comment whose '#' is at at.
std::string_view comment_text(std::string_view doc, size_t at) {
  size_t end = comment_end(doc, at);
  size_t from = at + 1;
  if (from < end && doc[from] == ' ') from++;
  return doc.substr(from, end - from);
}

// Whether text can be written as a comment: UTF-8 with no control byte
// but tab (and, for lines, the line feeds between them).
bool check_text(editor& ed, const char* text, bool lines) {
  if (!text) return ed.fail("no comment");
  std::string_view t(text);
  for (char ch : t) {
    auto u = static_cast<unsigned char>(ch);
    if ((u < 0x20 && u != '\t' && !(lines && u == '\n')) || u == 0x7F)
      return ed.fail("bad comment");
  }
  return is_utf8(t) || ed.fail("bad comment");
}

bool set_line(editor& ed, const spot& s, std::string_view text) {
  std::string_view doc = ed.orig();
  size_t at = skip_blanks(doc, s.end);
  bool has = at < doc.size() && doc[at] == '#';
  text_buffer& ins = ed.insert();
  if (text.empty()) {
    // The comment goes with the blanks before it.
    ed.replace(s.end, has ? comment_end(doc, at) : s.end);
    return true;
  }
  if (has) {
    ed.replace(at, comment_end(doc, at));
    return (ins.put("# ") && ins.put(text)) || ed.out_of_memory();
  }
  if (!line_ends_at(doc, s.end))
    return ed.fail("a comment cannot stand inside an inline table");
  ed.replace(s.end, at);
  return (ins.put(" # ") && ins.put(text)) || ed.out_of_memory();
}

bool set_above(editor& ed, const spot& s, std::string_view text) {
  ed.replace(block_start(ed, s.first), s.first);
  if (text.empty()) return true;
  std::string_view indent = indent_at(ed, s.first);
  text_buffer& ins = ed.insert();
  for (size_t from = 0;;) {
    size_t lf = text.find('\n', from);
    std::string_view line = text.substr(
        from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
    if (!ins.put(indent) || !ins.put('#') || (!line.empty() && !ins.put(' ')) ||
        !ins.put(line) || !ins.put(ed.newline()))
      return ed.out_of_memory();
    if (lf == std::string_view::npos) return true;
    from = lf + 1;
  }
}

} // namespace

bool read_comment(editor& ed, const char* key, comment_place where, text_buffer& out) {
  spot s;
  if (!find_spot(ed, key, &s)) return false;
  std::string_view doc = ed.orig();
  if (where == comment_place::line) {
    size_t at = skip_blanks(doc, s.end);
    if (at < doc.size() && doc[at] == '#' && !out.put(comment_text(doc, at)))
      return ed.out_of_memory();
    return true;
  }
  bool first = true;
  for (size_t at = block_start(ed, s.first); at < s.first; at = ed.next_line(at)) {
    if ((!first && !out.put('\n')) || !out.put(comment_text(doc, skip_blanks(doc, at))))
      return ed.out_of_memory();
    first = false;
  }
  return true;
}

bool set_comment(editor& ed, const char* key, comment_place where, const char* text) {
  spot s;
  if (!check_text(ed, text, where == comment_place::above) || !find_spot(ed, key, &s))
    return false;
  return where == comment_place::line ? set_line(ed, s, text) : set_above(ed, s, text);
}

} // namespace toml::internal
