// edit_entries.cpp - edits of whole entries and of array elements.
//
// A removal gathers every range of the document the entry was written in
// (a table's sections need not stand together) and hands them to the
// editor as one range replaced by nothing and the others cut. A table's
// section runs from its header, with the comment lines right above it, to
// the comment lines right above the next header of the document (or the
// end). An element of an inline array goes with one comma next to it, so
// that the commas left match the elements left.
#include "edit_entries.h"

#include <algorithm>
#include <cstdio>

namespace toml::internal {

namespace {

struct span {
  size_t from, to;
};

// A growing list of plain values, in one block from the hooks.
template <class T> class pod_list {
public:
  pod_list() = default;
  pod_list(const pod_list&) = delete;
  pod_list& operator=(const pod_list&) = delete;
  ~pod_list() { ppfree(items_); }

  [[nodiscard]] bool push(const T& v) {
    if (n_ == room_) {
      size_t room = room_ ? 2 * room_ : 16;
      auto* p = static_cast<T*>(ppmalloc(room * sizeof(T)));
      if (!p) return false;
      if (n_) std::memcpy(p, items_, n_ * sizeof(T));
      ppfree(items_);
      items_ = p;
      room_ = room;
    }
    items_[n_++] = v;
    return true;
  }
  T* begin() { return items_; }
  T* end() { return items_ + n_; }
  size_t size() const { return n_; }
  T& operator[](size_t i) { return items_[i]; }

private:
  T* items_ = nullptr;
  size_t n_ = 0, room_ = 0;
};

// The start of the comment lines right above the line that starts at at
// (at itself when there are none). A line that holds a multi-line string's
// delimiter ends the block: it may close a string whose lines only look
// like comments.
size_t comments_above(const editor& ed, size_t at) {
  std::string_view doc = ed.orig();
  while (at > ed.body()) {
    size_t prev = ed.line_start(at - 1);
    std::string_view line = doc.substr(prev, at - prev);
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos || line[i] != '#') break;
    if (line.find("\"\"\"") != std::string_view::npos ||
        line.find("'''") != std::string_view::npos)
      break;
    at = prev;
  }
  return at;
}

// Whether only blanks stand before at on its line.
bool alone_on_line(const editor& ed, size_t at) {
  return skip_blanks(ed.orig(), ed.line_start(at)) == at;
}

// The first byte after the last one before at on its line that is not a
// blank.
size_t trim_back(const editor& ed, size_t at) {
  size_t start = ed.line_start(at);
  while (at > start && (ed.orig()[at - 1] == ' ' || ed.orig()[at - 1] == '\t'))
    at--;
  return at;
}

size_t value_end(const toml_position& p) {
  return static_cast<size_t>(p.value_offset + p.value_length);
}

bool fail_element(editor& ed, int index) {
  char msg[48];
  std::snprintf(msg, sizeof msg, "no element %d", index);
  return ed.fail(msg);
}

// The entries of an inline table, those of its tables made by dotted keys
// included: from each key to the end of its value.
bool inline_spans(const toml_table* tab, pod_list<span>& out) {
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    toml_position p;
    if (w.raw)
      p = toml_table_kval_position(tab, w.index);
    else if (w.arr)
      p = toml_array_position(w.arr);
    else if (is_inline(w.tab))
      p = toml_table_position(w.tab);
    else if (!inline_spans(w.tab, out))
      return false;
    else
      continue;
    if (!out.push({static_cast<size_t>(p.key_offset), static_cast<size_t>(end_of(p))}))
      return false;
  }
  return true;
}

// The ranges of the document one removal takes, gathered, then handed to
// the editor.
class removal {
public:
  explicit removal(editor& ed) : ed_(ed) {}

  // A key/value line (also of an array or inline table under a key, over
  // several lines): from the comment lines above it to its line break.
  bool line(const toml_position& p) {
    size_t from = comments_above(ed_, ed_.line_start(static_cast<size_t>(p.key_offset)));
    return add(from, ed_.next_line(value_end(p)));
  }

  // tab, written with a header, as dotted keys or only by header paths,
  // and everything under it; covered: its lines lie in a section removed
  // already.
  bool table(const toml_table* tab, bool covered) {
    int header = -1;
    if (!tab->dotted && !tab->implicit) {
      if (!prepare()) return false;
      header = own_.find(tab);
      if (header < 0) header = toml_table_position(tab).offset;
    }
    if (header >= 0) {
      if (!section(static_cast<size_t>(header))) return false;
      covered = true;
    }
    toml_walk w = toml_table_walk(tab);
    while (toml_walk_next(&w)) {
      bool ok = true;
      if (w.raw)
        ok = covered || line(toml_table_kval_position(tab, w.index));
      else if (w.arr)
        ok = array(w.arr, covered);
      else if (is_inline(w.tab))
        ok = covered || line(toml_table_position(w.tab));
      else
        ok = table(w.tab, covered);
      if (!ok) return false;
    }
    return true;
  }

  // arr: its line when it is written inline, and the sections of the
  // elements written with [[headers]].
  bool array(const toml_array* arr, bool covered) {
    toml_position p = toml_array_position(arr);
    if (p.value_offset >= 0 && !covered && !line(p)) return false;
    for (int i = 0; i < toml_array_nelem(arr); i++)
      if (!element(arr, i)) return false;
    return true;
  }

  // Element i of arr when a [[header]] wrote it; nothing for one written
  // inline.
  bool element(const toml_array* arr, int i) {
    const toml_table* t = toml_table_at(arr, i);
    return !t || toml_position_at(arr, i).value_offset >= 0 || table(t, false);
  }

  // The entry e of host, an inline table: its inline entries (those of a
  // table made by dotted keys in it all), each run of them that stands
  // together removed as one entry.
  bool inline_entry(const toml_table* host, const toml_entry& e) {
    pod_list<span> all, gone;
    if (!inline_spans(host, all)) return ed_.out_of_memory();
    if (e.tab && !is_inline(e.tab)) {
      if (!inline_spans(e.tab, gone)) return ed_.out_of_memory();
    } else {
      toml_position p = toml_entry_position(&e);
      if (!gone.push({static_cast<size_t>(p.key_offset), static_cast<size_t>(end_of(p))}))
        return ed_.out_of_memory();
    }
    auto by_start = [](const span& a, const span& b) { return a.from < b.from; };
    std::sort(all.begin(), all.end(), by_start);
    std::sort(gone.begin(), gone.end(), by_start);
    auto removed = [&](const span& s) {
      return std::binary_search(gone.begin(), gone.end(), s, by_start);
    };
    for (size_t i = 0; i < all.size();) {
      if (!removed(all[i])) {
        i++;
        continue;
      }
      size_t j = i;
      while (j + 1 < all.size() && removed(all[j + 1]))
        j++;
      size_t from = all[i].from, to = all[j].to;
      inline_removal(ed_, host, &from, &to);
      if (!add(from, to)) return false;
      i = j + 1;
    }
    return true;
  }

  bool add(size_t from, size_t to) {
    return from >= to || ranges_.push({from, to}) || ed_.out_of_memory();
  }

  // The ranges merged where they meet, the first replaced by nothing and
  // the others cut.
  bool apply() {
    std::sort(ranges_.begin(), ranges_.end(),
              [](const span& a, const span& b) { return a.from < b.from; });
    size_t n = 0;
    for (size_t i = 0; i < ranges_.size(); i++) {
      if (n > 0 && ranges_[i].from <= ranges_[n - 1].to)
        ranges_[n - 1].to = std::max(ranges_[n - 1].to, ranges_[i].to);
      else
        ranges_[n++] = ranges_[i];
    }
    if (n == 0) {
      ed_.replace(0, 0);
      return true;
    }
    ed_.replace(ranges_[0].from, ranges_[0].to);
    for (size_t i = 1; i < n; i++)
      if (!ed_.cut(ranges_[i].from, ranges_[i].to)) return false;
    return true;
  }

private:
  // The own headers and the offsets of every header of the document,
  // sorted, made once for the sections.
  bool prepare() {
    if (prepared_) return true;
    if (!own_.build(ed_) || !collect(ed_.root())) return ed_.out_of_memory();
    std::sort(headers_.begin(), headers_.end());
    prepared_ = true;
    return true;
  }
  bool collect(const toml_table* tab) {
    toml_walk w = toml_table_walk(tab);
    while (toml_walk_next(&w)) {
      if (w.tab && !is_inline(w.tab)) {
        if (!w.tab->dotted && !w.tab->implicit) {
          int at = own_.find(w.tab);
          if (!headers_.push(at >= 0 ? at : toml_table_position(w.tab).offset))
            return false;
        }
        if (!collect(w.tab)) return false;
      } else if (w.arr) {
        for (int i = 0; i < toml_array_nelem(w.arr); i++) {
          toml_position p = toml_position_at(w.arr, i);
          const toml_table* t = toml_table_at(w.arr, i);
          if (t && p.value_offset < 0 && (!headers_.push(p.offset) || !collect(t)))
            return false;
        }
      }
    }
    return true;
  }
  // The section of the header at header.
  bool section(size_t header) {
    size_t from = comments_above(ed_, ed_.line_start(header));
    const int* next =
        std::upper_bound(headers_.begin(), headers_.end(), static_cast<int>(header));
    size_t to = next == headers_.end()
                    ? ed_.orig().size()
                    : comments_above(ed_, ed_.line_start(static_cast<size_t>(*next)));
    return add(from, to);
  }

  editor& ed_;
  own_headers own_;
  pod_list<int> headers_;
  pod_list<span> ranges_;
  bool prepared_ = false;
};

// Whether arr is outer or an array nested in outer's arrays.
bool holds(const toml_array* outer, const toml_array* arr) {
  if (outer == arr) return true;
  for (int i = 0; i < toml_array_nelem(outer); i++)
    if (const toml_array* sub = toml_array_at(outer, i))
      if (holds(sub, arr)) return true;
  return false;
}

// The position of the entry of the editor's table that holds arr, or a
// message.
bool array_entry(editor& ed, const toml_array* arr, toml_position* out) {
  toml_walk w = toml_table_walk(ed.tab());
  while (arr && toml_walk_next(&w)) {
    if (w.arr && holds(w.arr, arr)) {
      *out = toml_array_position(w.arr);
      return true;
    }
  }
  return ed.fail("not an array of this table");
}

// The element index of arr written inline: its position, or a message.
bool inline_element(editor& ed, const toml_array* arr, int index, toml_position* out) {
  if (index < 0 || index >= toml_array_nelem(arr)) return fail_element(ed, index);
  *out = toml_position_at(arr, index);
  return out->value_offset >= 0 || ed.fail("not an array of values");
}

// Whether element i of arr is written inline.
bool written_inline(const toml_array* arr, int i) {
  return i >= 0 && i < toml_array_nelem(arr) &&
         toml_position_at(arr, i).value_offset >= 0;
}

// The ranges that remove element i of arr, written inline: the element
// with the comma after it, or, for the last one, with the comma before it
// (a trailing comma stays trailing); the whole line of an element that
// stands alone on it, with the comment lines right above it; the inside
// of the brackets for the only element of an array on one line.
void element_removal(const editor& ed, const toml_array* arr, int i, span* first,
                     span* second) {
  std::string_view doc = ed.orig();
  toml_position ap = toml_array_position(arr);
  toml_position p = toml_position_at(arr, i);
  auto open = static_cast<size_t>(ap.value_offset);
  size_t close = value_end(ap) - 1; // the ']'
  auto s = static_cast<size_t>(p.value_offset);
  size_t t = value_end(p);
  bool alone = alone_on_line(ed, s);
  bool last = !written_inline(arr, i + 1);
  *second = {0, 0};
  if (i == 0 && last &&
      doc.substr(open, close - open).find('\n') == std::string_view::npos) {
    *first = {open + 1, close};
    return;
  }
  size_t after = skip_gap(doc, t);
  if (after < close && doc[after] == ',') {
    size_t rest = after + 1;
    if (line_ends_at(doc, rest))
      *first = alone ? span{comments_above(ed, ed.line_start(s)), ed.next_line(rest)}
                     : span{trim_back(ed, s), rest};
    else
      *first = last ? span{trim_back(ed, s), rest} : span{s, skip_blanks(doc, rest)};
    return;
  }
  if (i > 0) {
    // The comma after the element before: taken with the element when on
    // its line, else on its own, the element's line going whole.
    size_t comma = skip_gap(doc, value_end(toml_position_at(arr, i - 1)));
    if (doc.substr(comma, s - comma).find('\n') == std::string_view::npos) {
      *first = {comma, t};
      return;
    }
    *second = {comma, comma + 1};
  }
  if (alone)
    *first = {comments_above(ed, ed.line_start(s)),
              line_ends_at(doc, t) ? ed.next_line(t) : t};
  else
    *first = {s, t};
}

} // namespace

bool remove_entry(editor& ed, const char* key) {
  if (!key) return ed.fail("no key");
  toml_entry e = toml_entry_in(ed.tab(), key);
  if (!e.group) return ed.fail_key("no key '", key, "'");
  removal r(ed);
  bool ok;
  if (is_inline(ed.host()))
    ok = r.inline_entry(ed.host(), e);
  else if (e.arr)
    ok = r.array(e.arr, false);
  else if (e.tab && !is_inline(e.tab))
    ok = r.table(e.tab, false);
  else
    ok = r.line(toml_entry_position(&e));
  return ok && r.apply();
}

bool remove_element(editor& ed, const toml_array* arr, int index) {
  toml_position top;
  if (!array_entry(ed, arr, &top)) return false;
  if (index < 0 || index >= toml_array_nelem(arr)) return fail_element(ed, index);
  removal r(ed);
  if (written_inline(arr, index)) {
    span first, second;
    element_removal(ed, arr, index, &first, &second);
    if (!r.add(first.from, first.to) || !r.add(second.from, second.to)) return false;
  } else if (!r.element(arr, index)) {
    return false;
  }
  return r.apply();
}

bool insert_element(editor& ed, const toml_array* arr, int index,
                    std::string_view value) {
  toml_position top;
  if (!array_entry(ed, arr, &top)) return false;
  toml_position ap = toml_array_position(arr);
  if (ap.value_offset < 0) return ed.fail("not an array of values");
  int n = toml_array_nelem(arr);
  if (index < 0 || index > n) return fail_element(ed, index);
  std::string_view doc = ed.orig();
  text_buffer& ins = ed.insert();
  std::string_view nl = ed.newline();
  bool ok;
  if (n == 0) {
    // Inside the brackets on one line; else on a line of its own before
    // the ']' line, indented one step more.
    auto open = static_cast<size_t>(ap.value_offset);
    size_t close = value_end(ap) - 1;
    if (doc.substr(open, close - open).find('\n') == std::string_view::npos) {
      ed.replace(open + 1, close);
      ok = ins.put(value);
    } else if (alone_on_line(ed, close)) {
      size_t at = ed.line_start(close);
      ed.replace(at, at);
      ok =
          ins.put(indent_at(ed, close)) && ins.put("  ") && ins.put(value) && ins.put(nl);
    } else {
      ed.replace(close, close);
      ok = ins.put(value);
    }
  } else {
    toml_position p;
    if (!inline_element(ed, arr, index < n ? index : n - 1, &p)) return false;
    auto s = static_cast<size_t>(p.value_offset);
    size_t t = value_end(p);
    bool alone = alone_on_line(ed, s);
    if (index < n) {
      // Before the element: a line of its own, above the comment lines
      // about the element, when the element has one.
      if (alone) {
        size_t at = comments_above(ed, ed.line_start(s));
        ed.replace(at, at);
        ok = ins.put(indent_at(ed, s)) && ins.put(value) && ins.put(',') && ins.put(nl);
      } else {
        ed.replace(s, s);
        ok = ins.put(value) && ins.put(", ");
      }
    } else {
      // After the last element: its comma, when it has one, stays the
      // last element's.
      size_t after = skip_gap(doc, t);
      bool trailing = after < value_end(ap) - 1 && doc[after] == ',';
      if (trailing && alone && line_ends_at(doc, after + 1)) {
        size_t at = ed.next_line(after + 1);
        ed.replace(at, at);
        ok = ins.put(indent_at(ed, s)) && ins.put(value) && ins.put(',') && ins.put(nl);
      } else if (trailing) {
        ed.replace(after + 1, after + 1);
        ok = ins.put(' ') && ins.put(value) && ins.put(',');
      } else if (alone && line_ends_at(doc, t)) {
        // A comma after the last element, the rest of its line as it
        // stands, then the new line.
        size_t end = ed.next_line(t);
        ed.replace(t, end);
        ok = ins.put(',') && ins.put(doc.substr(t, end - t)) &&
             ins.put(indent_at(ed, s)) && ins.put(value) && ins.put(nl);
      } else if (alone) {
        ed.replace(t, t);
        ok = ins.put(',') && ins.put(nl) && ins.put(indent_at(ed, s)) && ins.put(value);
      } else {
        ed.replace(t, t);
        ok = ins.put(", ") && ins.put(value);
      }
    }
  }
  if (!ok) return ed.out_of_memory();
  size_t from, to;
  entry_span(ed, top, &from, &to);
  return ed.nesting_fits(from, to);
}

bool set_element(editor& ed, const toml_array* arr, int index, std::string_view value) {
  toml_position top, p;
  if (!array_entry(ed, arr, &top) || !inline_element(ed, arr, index, &p)) return false;
  ed.replace(static_cast<size_t>(p.value_offset), value_end(p));
  if (!ed.insert().put(value)) return ed.out_of_memory();
  size_t from, to;
  entry_span(ed, top, &from, &to);
  return ed.nesting_fits(from, to);
}

} // namespace toml::internal
