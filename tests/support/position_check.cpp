/*
 * Holds a parsed tree against the text it came from and keeps the first disagreement as one line.
 * check_positions tests the root, then table and array recurse into each other over the nodes
 * below it. Each keyed entry and array element goes through place first, because the later tests
 * cut and index the text by offsets that place has bounded. fail ignores later messages, and a
 * non-empty error_ also stops the loops, so a test may run on after a failed one.
 */
#include "position_check.h"

#include <cstring>
#include <string_view>

namespace test_support {

line_column line_column_of(const char* text, size_t size, size_t offset) {
  size_t start = size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  int line = 1;
  for (size_t i = 0; i < offset && i < size; i++) {
    if (text[i] == '\n') {
      line++;
      start = i + 1;
    }
  }
  int column = 1;
  for (size_t i = start; i < offset && i < size; i++)
    column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return {line, column};
}

namespace {

bool same(const toml_position& a, const toml_position& b) {
  return a.line == b.line && a.column == b.column && a.offset == b.offset &&
         a.key_offset == b.key_offset && a.key_length == b.key_length &&
         a.value_offset == b.value_offset && a.value_length == b.value_length;
}

std::string show(const toml_position& p) {
  return std::to_string(p.line) + ":" + std::to_string(p.column) + "@" +
         std::to_string(p.offset) + " key " + std::to_string(p.key_offset) + "+" +
         std::to_string(p.key_length) + " value " + std::to_string(p.value_offset) + "+" +
         std::to_string(p.value_length);
}

// What the parser skips between tokens on a line.
bool blank(char c) {
  // A line feed is not among them, so a key and its value on different lines fail in assignment.
  return c == ' ' || c == '\t' || c == '\r';
}

// The text is only viewed, not copied, so the caller's buffer has to outlive the checker.
class checker {
public:
  checker(const char* text, size_t size) : text_(text, size) {}

  const std::string& error() const { return error_; }

  // Checks the entries of t in walk order: the query by index must give the walk's own pointers,
  // the position must fit the text for the entry's kind, and the queries by key must lead back to
  // the same entry. Arrays and subtables are gone through in full before the walk moves on.
  void table(const toml_table* t, const std::string& path) {
    int total = toml_table_nkval(t) + toml_table_narr(t) + toml_table_ntab(t);
    toml_walk w = toml_table_walk(t);
    int seen = 0;
    int last = -1;
    while (toml_walk_next(&w)) {
      if (!error_.empty()) return;
      std::string where = path + (path.empty() ? "" : ".") + (w.key ? w.key : "<null>");
      const char* key = nullptr;
      toml_position p;
      switch (w.group) {
      case 'v':
        // Keys and raw texts are compared as pointers, not by their characters: both queries must
        // hand out the same stored strings.
        if (toml_table_kval_at(t, w.index, &key) != w.raw || key != w.key)
          return fail(where, "walk and toml_table_kval_at disagree");
        p = toml_table_kval_position(t, w.index);
        pair(p, w.key, w.raw, toml_table_kval_line(t, w.index), where);
        break;
      case 'a':
        if (toml_table_arr_at(t, w.index, &key) != w.arr || key != w.key)
          return fail(where, "walk and toml_table_arr_at disagree");
        p = toml_array_position(w.arr);
        keyed_array(p, w.arr, where);
        array(w.arr, where);
        break;
      case 't':
        if (toml_table_tab_at(t, w.index, &key) != w.tab || key != w.key)
          return fail(where, "walk and toml_table_tab_at disagree");
        p = toml_table_position(w.tab);
        keyed_table(p, w.tab, where);
        table(w.tab, where);
        break;
      default: return fail(where, "walk gives no group");
      }
      if (!same(p, toml_position_in(t, w.key)))
        return fail(where, "toml_position_in gives " + show(toml_position_in(t, w.key)));
      const toml_entry e = toml_entry_in(t, w.key);
      if (e.group != w.group || e.key != w.key || e.raw != w.raw || e.arr != w.arr ||
          e.tab != w.tab || e.line != toml_line_in(t, w.key))
        return fail(where, "toml_entry_in and the walk disagree");
      if (!same(p, toml_entry_position(&e)))
        return fail(where, "toml_entry_position gives " + show(toml_entry_position(&e)));
      // Equal offsets pass here, while array wants each element further on than the last.
      if (p.offset < last) return fail(where, "walk goes back to offset " + show(p));
      last = p.offset;
      seen++;
    }
    if (error_.empty() && seen != total)
      fail(path, "walk visits " + std::to_string(seen) + " of " + std::to_string(total));
  }

private:
  void fail(const std::string& where, const std::string& what) {
    if (error_.empty()) error_ = (where.empty() ? "root" : where) + ": " + what;
  }

  // substr throws when at lies past the end, so at has to come from a position that place
  // accepted.
  std::string_view cut(int at, int n) const { return text_.substr(at, n); }

  // The place itself and the bounds of its texts.
  bool place(const toml_position& p, const std::string& where) {
    if (p.line <= 0) return fail(where, "no position"), false;
    if (p.offset < 0 || static_cast<size_t>(p.offset) >= text_.size())
      return fail(where, "offset outside the text: " + show(p)), false;
    line_column lc =
        line_column_of(text_.data(), text_.size(), static_cast<size_t>(p.offset));
    if (lc.line != p.line || lc.column != p.column)
      return fail(where, "the text puts offset " + std::to_string(p.offset) + " at " +
                             std::to_string(lc.line) + ":" + std::to_string(lc.column) +
                             ", not " + show(p)),
             false;
    for (auto [at, n] : {std::pair<int, int>{p.key_offset, p.key_length},
                         std::pair<int, int>{p.value_offset, p.value_length}}) {
      // A negative offset means there is no such text, and its length must then be 0. Otherwise
      // the text holds at least one byte and may end exactly with the document: with size 5, 4+1
      // passes and 4+2 fails. Adding as size_t keeps the sum from overflowing an int.
      if (at < 0
              ? n != 0
              : n <= 0 || static_cast<size_t>(at) + static_cast<size_t>(n) > text_.size())
        return fail(where, "a text outside the document: " + show(p)), false;
    }
    // The loop above made the key's length at least 1, so the index of its last byte is valid.
    if (p.key_offset >= 0 &&
        (blank(text_[p.key_offset]) || blank(text_[p.key_offset + p.key_length - 1])))
      return fail(where, "key text with blanks around it: " + show(p)), false;
    return true;
  }

  // A key text as written ends with the stored key when its last segment
  // is bare.
  void last_segment(const toml_position& p, const char* key, const std::string& where) {
    std::string_view k = cut(p.key_offset, p.key_length);
    // back needs a non-empty text: the callers have ruled out a missing key, and place an empty
    // one.
    char end = k.back();
    // A quoted segment may be written with escapes and so differ from the stored key; only a bare
    // one can be compared byte for byte.
    if (end == '"' || end == '\'') return;
    size_t n = std::strlen(key);
    if (k.size() < n || k.substr(k.size() - n) != key)
      fail(where, "key text " + std::string(k) + " does not end with the key");
  }

  // Between a key and its value: blanks, '=', blanks.
  void assignment(const toml_position& p, const std::string& where) {
    if (p.key_offset != p.offset)
      return fail(where, "a keyed value not placed at its key: " + show(p));
    int from = p.key_offset + p.key_length;
    if (p.value_offset <= from)
      return fail(where, "value before the key's end: " + show(p));
    // For x = 1 at offset 0, from is 1 and the value starts at 4, so the gap is " = " with its '='
    // at index 1.
    std::string_view gap = cut(from, p.value_offset - from);
    size_t eq = gap.find('=');
    if (eq == std::string_view::npos || gap.find('=', eq + 1) != std::string_view::npos)
      return fail(where, "no single '=' between key and value: " + show(p));
    for (size_t i = 0; i < gap.size(); i++)
      if (i != eq && !blank(gap[i])) return fail(where, "more than blanks around '='");
  }

  // The record's line is its key's last segment's: the place's line unless
  // a segment is a multi-line string with a line break.
  void same_line(const toml_position& p, int line, const std::string& where) {
    // The span runs from the place to the key's end, header brackets included. A line feed inside
    // it means that the last segment may be on a later line than the place, so the lines are then
    // not compared.
    int to = p.key_offset >= 0 ? p.key_offset + p.key_length : p.offset + 1;
    if (cut(p.offset, to - p.offset).find('\n') == std::string_view::npos &&
        line != p.line)
      fail(where, "line " + std::to_string(line) + " of the line queries, not " +
                      std::to_string(p.line));
  }

  void bracketed(const toml_position& p, char open, char close,
                 const std::string& where) {
    if (text_[p.value_offset] != open ||
        text_[p.value_offset + p.value_length - 1] != close)
      fail(where, "value text " + std::string(cut(p.value_offset, p.value_length)) +
                      " not from " + open + " to " + close);
  }

  // A header's table or array of tables: '[' or '[[', blanks, the key.
  void header(const toml_position& p, bool twice, const std::string& where) {
    std::string_view head = cut(p.offset, p.key_offset - p.offset);
    size_t n = twice ? 2 : 1;
    bool ok = head.size() >= n && head.substr(0, n) == (twice ? "[[" : "[");
    // Only blanks may follow the first n brackets, so [[ fails where a single [ is expected.
    for (size_t i = n; ok && i < head.size(); i++)
      ok = blank(head[i]);
    if (!ok) fail(where, "not placed at its header: " + show(p));
  }

  void pair(const toml_position& p, const char* key, const char* raw, int line,
            const std::string& where) {
    if (!place(p, where)) return;
    if (p.key_offset < 0 || p.value_offset < 0)
      return fail(where, "a pair without its texts");
    if (cut(p.value_offset, p.value_length) != raw)
      return fail(where, "value text is not the raw text " + std::string(raw));
    assignment(p, where);
    last_segment(p, key, where);
    same_line(p, line, where);
  }

  void keyed_array(const toml_position& p, const toml_array* a,
                   const std::string& where) {
    if (!place(p, where)) return;
    if (p.key_offset < 0) return fail(where, "an array entry without its key text");
    if (p.value_offset >= 0) {
      bracketed(p, '[', ']', where);
      assignment(p, where);
    } else {
      header(p, true, where);
    }
    last_segment(p, toml_array_key(a), where);
    same_line(p, toml_array_line(a), where);
  }

  void keyed_table(const toml_position& p, const toml_table* t,
                   const std::string& where) {
    if (!place(p, where)) return;
    if (p.key_offset < 0) return fail(where, "a subtable without its key text");
    // Three forms are told apart: an inline table has a value text; one without it whose key lies
    // apart from its place sits at a header; one placed at its own key has no bracket to check.
    if (p.value_offset >= 0) {
      bracketed(p, '{', '}', where);
      assignment(p, where);
    } else if (p.key_offset != p.offset) {
      // A table that a [[header]]'s path names has that header's place.
      header(p, text_[p.offset + 1] == '[', where);
    }
    last_segment(p, toml_table_key(t), where);
    same_line(p, toml_table_line(t), where);
  }

  void array(const toml_array* a, const std::string& path) {
    int last = -1;
    for (int i = 0; i < toml_array_nelem(a) && error_.empty(); i++) {
      std::string where = path + "[" + std::to_string(i) + "]";
      toml_position p = toml_position_at(a, i);
      if (!place(p, where)) return;
      if (p.offset <= last) return fail(where, "elements out of order");
      last = p.offset;
      // The three queries are tried in turn, and the first that gives a non-null pointer decides
      // the element's sort.
      if (const char* raw = toml_raw_at(a, i)) {
        if (p.key_offset >= 0 || p.value_offset != p.offset ||
            cut(p.value_offset, p.value_length) != raw)
          return fail(where, "a scalar element not placed at its text: " + show(p));
        if (p.line != toml_line_at(a, i))
          return fail(where, "line differs from toml_line_at");
      } else if (const toml_array* sub = toml_array_at(a, i)) {
        if (!same(p, toml_array_position(sub)) || p.key_offset >= 0 ||
            p.value_offset != p.offset)
          return fail(where, "an array element not placed at its '[': " + show(p));
        bracketed(p, '[', ']', where);
        array(sub, where);
      } else if (const toml_table* t = toml_table_at(a, i)) {
        if (!same(p, toml_table_position(t)))
          return fail(where, "a table element placed apart from its table: " + show(p));
        if (p.value_offset >= 0) {
          if (p.key_offset >= 0 || p.value_offset != p.offset)
            return fail(where, "an inline table element not placed at its '{'");
          bracketed(p, '{', '}', where);
        } else {
          if (p.key_offset < 0) return fail(where, "a [[header]] table without its path");
          header(p, true, where);
        }
        table(t, where);
      } else {
        return fail(where, "an element of no sort");
      }
    }
  }

  std::string_view text_;
  std::string error_;
};

} // namespace

std::string check_positions(const toml_table* root, const char* text, size_t size) {
  toml_position p = toml_table_position(root);
  if (p.line != 0 || p.offset != -1) return "root: has a position";
  checker c(text, size);
  c.table(root, "");
  return c.error();
}

} // namespace test_support
