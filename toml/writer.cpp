// writer.cpp - a tree written back as TOML text.
//
// A table written as a section ([header], [[header]], or the root) gives
// its key/value lines first, in document order: its pairs, its arrays that
// are values, its inline tables ({ ... }) and its dotted-key tables (whose
// entries become lines of dotted keys). Its subtables made by headers and
// its arrays of tables follow as sections of their own, in document order.
// A table that is written inline or as dotted keys may still hold tables
// that a header added to it (the lenient default allows that); those are
// sections too, after the lines. So every table of the tree comes back as
// the parser made it: inline, dotted, by a header, or implicitly by a header
// path (which gets no header, so that it stays implicit).
//
// The text is made in one block from the allocation hook, and only handed
// out (or written to a stream) once it is whole.
#include "internal.h"
#include "strict.h"
#include "text_out.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace toml::internal {
// The shortest string form of decoded content s (UTF-8): a literal string
// when the basic one would need an escape and a literal one can hold s,
// else a basic string.
bool put_string(text_buffer& out, std::string_view s) {
  bool needs_escape = false, literal_ok = true;
  char hex[7];
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (escape_of(b, hex)) needs_escape = true;
    if (c == '\'' || (b < 0x20 && c != '\t') || b == 0x7F) literal_ok = false;
  }
  if (needs_escape && literal_ok) return out.put('\'') && out.put(s) && out.put('\'');
  return put_basic_string(out, s);
}

// The shortest text that toml_rtod reads back as d, in the float forms of
// TOML: digits with a point or an exponent, inf, nan. Formatted with %g,
// whose decimal point is the locale's: whatever stands between the digits
// becomes '.'.
void float_text(double d, char (&buf)[40]) {
  if (std::isnan(d)) {
    std::snprintf(buf, sizeof buf, "%s", std::signbit(d) ? "-nan" : "nan");
    return;
  }
  if (std::isinf(d)) {
    std::snprintf(buf, sizeof buf, "%s", d < 0 ? "-inf" : "inf");
    return;
  }
  for (int digits = 1; digits <= 17; digits++) {
    char raw[40];
    std::snprintf(raw, sizeof raw, "%.*g", digits, d);
    size_t n = 0;
    bool point = false, exponent = false;
    for (const char* p = raw; *p && n + 3 < sizeof buf;) {
      char c = *p;
      if (is_digit(c) || c == '-' || c == '+') {
        buf[n++] = *p++;
      } else if (c == 'e') {
        exponent = true;
        buf[n++] = *p++;
      } else {
        point = true;
        buf[n++] = '.';
        while (*p && !is_digit(*p) && *p != 'e')
          p++;
      }
    }
    // An exponent without its '+' and leading zeros: 1e+05 is 1e5.
    if (exponent) {
      char* e = std::strchr(buf, 'e');
      size_t from = static_cast<size_t>(e + 1 - buf), to = from;
      if (buf[from] == '-') from++, to++;
      if (buf[from] == '+') from++;
      while (buf[from] == '0' && from + 1 < n)
        from++;
      std::memmove(buf + to, buf + from, n - from);
      n -= from - to;
    }
    if (!point && !exponent) {
      buf[n++] = '.';
      buf[n++] = '0';
    }
    buf[n] = 0;
    double back;
    if (toml_rtod(buf, &back) == 0 && std::memcmp(&back, &d, sizeof d) == 0) return;
  }
}

// The TOML form of a date-time record: the date, 'T', the time with its
// fraction (without trailing zeros) and a zone as Z or +HH:MM.
void timestamp_text(const toml_timestamp& ts, char (&buf)[80]) {
  char date[24] = "", time[24] = "", fraction[8] = "", zone[16] = "";
  if (ts.year)
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", *ts.year, *ts.month, *ts.day);
  if (ts.hour)
    std::snprintf(time, sizeof time, "%s%02d:%02d:%02d", ts.year ? "T" : "", *ts.hour,
                  *ts.minute, *ts.second);
  if (ts.millisec && *ts.millisec > 0) {
    int ms = *ts.millisec, width = 3;
    while (ms % 10 == 0) {
      ms /= 10;
      width--;
    }
    std::snprintf(fraction, sizeof fraction, ".%0*d", width, ms);
  }
  if (ts.z)
    std::snprintf(zone, sizeof zone, "%s%s", ts.z,
                  ts.z[0] == 'Z' || std::strlen(ts.z) > 3 ? "" : ":00");
  std::snprintf(buf, sizeof buf, "%s%s%s%s", date, time, fraction, zone);
}

namespace {

enum class fault { none, memory, unwritable };

class writer {
public:
  explicit writer(toml_error* err) : err_(err) {}

  fault failure() const { return fault_; }

  // The whole document of root; the text on success.
  bool document(const toml_table* root) {
    bool first = true;
    return entries(root, false, first) && sections(root);
  }
  char* release(size_t* len) {
    char* p = out_.release(len);
    if (!p) fail_memory();
    return p;
  }

private:
  // The sizes of the three paths, to go back to.
  struct mark {
    size_t header, where, dotted;
  };
  mark here() const { return {header_.size(), where_.size(), dotted_.size()}; }
  void back_to(const mark& m) {
    header_.truncate(m.header);
    where_.truncate(m.where);
    dotted_.truncate(m.dotted);
  }

  bool fail_memory() {
    if (fault_ == fault::none) fault_ = fault::memory;
    return false;
  }

  // One step of the path of the entry being written: a key, or the index of
  // an element (key null). Kept as steps, so that the path's text is made
  // only for a message.
  struct step {
    const char* key;
    int idx;
  };
  bool push(const char* key, int idx) {
    step st{key, idx};
    return where_.put(reinterpret_cast<const char*>(&st), sizeof st) || fail_memory();
  }
  // The path of where_'s steps, as toml_tree's at_path reads it.
  bool path_text(text_buffer* out) const {
    std::string_view steps = where_.view();
    for (size_t at = 0; at + sizeof(step) <= steps.size(); at += sizeof(step)) {
      step st;
      std::memcpy(&st, steps.data() + at, sizeof st);
      if (st.key) {
        if ((out->size() && !out->put('.')) || !put_key(*out, st.key)) return false;
      } else {
        char buf[16];
        int n = std::snprintf(buf, sizeof buf, "[%d]", st.idx);
        if (!out->put(buf, static_cast<size_t>(n))) return false;
      }
    }
    return true;
  }

  // A key or value that no TOML text holds, at pos, whose path is where_.
  bool fail_unwritable(const toml_position& pos, bool key) {
    fault_ = fault::unwritable;
    if (!err_) return false;
    text_buffer where;
    if (!path_text(&where)) {
      fault_ = fault::memory;
      return false;
    }
    err_->code = TOML_ERR_UNWRITABLE;
    err_->line = pos.line;
    err_->column = pos.column;
    err_->offset = pos.offset > 0 ? static_cast<size_t>(pos.offset) : 0;
    // Bytes that are not UTF-8 show as '?', so that the record holds text.
    char shown[TOML_ERROR_KEY_SIZE];
    std::string_view path = where.view();
    size_t n = 0;
    for (size_t i = 0; i < path.size() && n + 4 < sizeof shown;) {
      int len = utf8_length(path.data() + i, path.data() + path.size());
      if (len == 0) {
        shown[n++] = '?';
        i++;
      } else {
        std::memcpy(shown + n, path.data() + i, static_cast<size_t>(len));
        n += static_cast<size_t>(len);
        i += static_cast<size_t>(len);
      }
    }
    shown[n] = 0;
    set_fault_key(err_, std::string_view(shown, n));
    std::snprintf(err_->message, sizeof err_->message,
                  key ? "line %d: key '%s' is not valid TOML"
                      : "line %d: value of key '%s' is not valid TOML",
                  pos.line, err_->key);
    return false;
  }

  // Add key to the paths of the headers, of messages and of dotted keys
  // (each when asked), and check that TOML can hold it.
  bool enter(const char* key, bool header, bool dotted, const toml_position& pos) {
    std::string_view k(key);
    if (!push(key, 0)) return false;
    if (header && ((header_.size() && !header_.put('.')) || !put_key(header_, k)))
      return fail_memory();
    if (dotted && (!put_key(dotted_, k) || !dotted_.put('.'))) return fail_memory();
    if (judge_key(k) != key_verdict::ok) return fail_unwritable(pos, true);
    return true;
  }
  bool enter_element(int idx) { return push(nullptr, idx); }

  // The text of one scalar: its raw text when TOML allows it, else the
  // shortest form of its value; unwritable when it has none.
  bool scalar(const char* raw, toml_kind kind, const toml_position& pos) {
    // Most raw texts are of a plain form that every TOML allows; a string
    // of them must still be UTF-8.
    std::string_view as_written(raw);
    strict_fault f;
    if ((is_plain_scalar(as_written) && is_utf8(as_written)) ||
        strict_check_scalar(raw, toml_version::v1_1, &f) == 0)
      return out_.put(as_written) || fail_memory();
    char buf[80];
    switch (kind) {
    case TOML_STRING: {
      decoded d = decode_raw_string(raw);
      if (d.error == decode_error::out_of_memory) return fail_memory();
      if (!d.text) return fail_unwritable(pos, false);
      std::string_view s(d.text, static_cast<size_t>(d.len));
      bool ok = is_utf8(s);
      bool put = ok && put_string(out_, s);
      ppfree(d.text);
      if (!ok) return fail_unwritable(pos, false);
      return put || fail_memory();
    }
    case TOML_INTEGER: {
      int64_t i = 0;
      if (toml_rtoi(raw, &i) != 0) return fail_unwritable(pos, false);
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(i));
      break;
    }
    case TOML_FLOAT: {
      double d = 0;
      if (toml_rtod(raw, &d) != 0) return fail_unwritable(pos, false);
      char text[40];
      float_text(d, text);
      std::snprintf(buf, sizeof buf, "%s", text);
      break;
    }
    case TOML_OFFSET_DATETIME:
    case TOML_LOCAL_DATETIME:
    case TOML_LOCAL_DATE:
    case TOML_LOCAL_TIME: {
      toml_timestamp ts;
      if (toml_rtots(raw, &ts) != 0) return fail_unwritable(pos, false);
      timestamp_text(ts, buf);
      break;
    }
    default: return fail_unwritable(pos, false);
    }
    // A form of the value that TOML still refuses (a month 13) has none.
    if (strict_check_scalar(buf, toml_version::v1_1, &f) != 0)
      return fail_unwritable(pos, false);
    return out_.put(std::string_view(buf)) || fail_memory();
  }

  // Elements of arr from the first up to the first of its trailing
  // elements made by [[headers]], which are written as sections.
  static int inline_count(const toml_array* arr) {
    int k = toml_array_nelem(arr);
    while (k > 0) {
      const char* key = toml_table_key(toml_table_at(arr, k - 1));
      if (!key || std::strcmp(key, "__anon__") != 0) break;
      k--;
    }
    return k;
  }

  // array -> '[' [ value { ', ' value } ] ']', its first n elements.
  bool array(const toml_array* arr, int n) {
    if (!out_.put('[')) return fail_memory();
    for (int i = 0; i < n; i++) {
      if (i && !out_.put(", ")) return fail_memory();
      mark m = here();
      if (!enter_element(i)) return false;
      bool ok;
      if (const toml_array* sub = toml_array_at(arr, i))
        ok = array(sub, toml_array_nelem(sub));
      else if (const toml_table* tab = toml_table_at(arr, i))
        ok = inline_table(tab);
      else
        ok = scalar(toml_raw_at(arr, i), toml_kind_at(arr, i), toml_position_at(arr, i));
      if (!ok) return false;
      back_to(m);
    }
    return out_.put(']') || fail_memory();
  }

  // inline-table -> '{' [ ' ' entry { ', ' entry } ' ' ] '}'; its dotted
  // keys start inside the braces.
  bool inline_table(const toml_table* tab) {
    size_t outer = dotted_from_;
    dotted_from_ = dotted_.size();
    bool first = true;
    bool ok = (out_.put('{') || fail_memory()) && entries(tab, true, first) &&
              (out_.put(first ? "}" : " }") || fail_memory());
    dotted_from_ = outer;
    return ok;
  }

  // The start of one entry: its separator, its dotted prefix and its key.
  bool entry_start(bool in_line, bool& first, const char* key) {
    if (in_line && !out_.put(first ? " " : ", ")) return fail_memory();
    first = false;
    if (!out_.put(dotted_.view().substr(dotted_from_)) || !put_key(out_, key) ||
        !out_.put(" = "))
      return fail_memory();
    return true;
  }
  bool entry_end(bool in_line) { return in_line || out_.put('\n') || fail_memory(); }

  // The entries of tab written as lines (key = value) or, in_line, as the
  // entries of an inline table; first tells whether one was written yet.
  bool entries(const toml_table* tab, bool in_line, bool& first) {
    toml_walk w = toml_table_walk(tab);
    while (toml_walk_next(&w)) {
      mark m = here();
      switch (w.group) {
      case 'v': {
        toml_position pos = toml_table_kval_position(tab, w.index);
        if (!enter(w.key, false, false, pos) || !entry_start(in_line, first, w.key) ||
            !scalar(w.raw, toml_raw_kind(w.raw), pos) || !entry_end(in_line))
          return false;
        break;
      }
      case 'a': {
        int n = inline_count(w.arr);
        if (n == 0 && toml_array_nelem(w.arr) > 0) continue;
        if (!enter(w.key, false, false, toml_array_position(w.arr)) ||
            !entry_start(in_line, first, w.key) || !array(w.arr, n) ||
            !entry_end(in_line))
          return false;
        break;
      }
      default: {
        const toml_table* sub = w.tab;
        if (sub->readonly) {
          if (!enter(w.key, false, false, toml_table_position(sub)) ||
              !entry_start(in_line, first, w.key) || !inline_table(sub) ||
              !entry_end(in_line))
            return false;
        } else if (sub->dotted) {
          if (!enter(w.key, false, true, toml_table_position(sub)) ||
              !entries(sub, in_line, first))
            return false;
        }
        break;
      }
      }
      back_to(m);
    }
    return true;
  }

  // Whether entries() writes anything of tab.
  static bool has_lines(const toml_table* tab) {
    if (toml_table_nkval(tab) > 0) return true;
    for (int i = 0; i < toml_table_narr(tab); i++) {
      const toml_array* arr = toml_table_arr_at(tab, i, nullptr);
      if (inline_count(arr) > 0 || toml_array_nelem(arr) == 0) return true;
    }
    for (int i = 0; i < toml_table_ntab(tab); i++) {
      const toml_table* sub = toml_table_tab_at(tab, i, nullptr);
      if (sub->readonly || sub->dotted) return true;
    }
    return false;
  }

  // A table as a section: its header (none for a table that a header path
  // made and that has no lines, which stays implicit), its lines, and the
  // sections below it.
  bool section(const toml_table* tab, bool table_array) {
    bool empty = toml_table_nkval(tab) + toml_table_narr(tab) + toml_table_ntab(tab) == 0;
    if (table_array || !tab->implicit || empty || has_lines(tab)) {
      if ((out_.size() && !out_.put('\n')) || !out_.put(table_array ? "[[" : "[") ||
          !out_.put(header_.view()) || !out_.put(table_array ? "]]\n" : "]\n"))
        return fail_memory();
    }
    bool first = true;
    return entries(tab, false, first) && sections(tab);
  }

  // The sections of tab's entries, in document order: subtables made by
  // headers, arrays of tables, and what headers added inside tables written
  // inline or as dotted keys.
  bool sections(const toml_table* tab) {
    toml_walk w = toml_table_walk(tab);
    while (toml_walk_next(&w)) {
      mark m = here();
      if (w.group == 'a') {
        toml_position pos = toml_array_position(w.arr);
        int n = inline_count(w.arr);
        for (int i = 0; i < toml_array_nelem(w.arr); i++) {
          const toml_table* elem = toml_table_at(w.arr, i);
          if (!elem) continue;
          if (!enter(w.key, true, false, pos) || !enter_element(i)) return false;
          if (!(i < n ? sections(elem) : section(elem, true))) return false;
          back_to(m);
        }
      } else if (w.group == 't') {
        const toml_table* sub = w.tab;
        if (!enter(w.key, true, false, toml_table_position(sub))) return false;
        if (!(sub->readonly || sub->dotted ? sections(sub) : section(sub, false)))
          return false;
      }
      back_to(m);
    }
    return true;
  }

  toml_error* err_;
  fault fault_ = fault::none;
  text_buffer out_;
  text_buffer header_;     // the header path of the section being written
  text_buffer where_;      // the steps of the path of the entry being written
  text_buffer dotted_;     // the dotted prefix of the lines being written
  size_t dotted_from_ = 0; // where the current inline table's prefix starts
};

void clear_record(toml_error* err) {
  if (err) std::memset(err, 0, sizeof *err);
}

void fail_plain(toml_error* err, toml_error_code code, const char* message) {
  if (!err) return;
  err->code = code;
  std::snprintf(err->message, sizeof err->message, "%s", message);
}

} // namespace
} // namespace toml::internal

using namespace toml::internal;

extern "C" {

char* toml_write(const toml_table* tab, size_t* len, toml_error* err) {
  clear_record(err);
  if (len) *len = 0;
  writer w(err);
  size_t n = 0;
  char* text = nullptr;
  if (!tab || w.document(tab)) text = w.release(&n);
  if (!text) {
    if (w.failure() == fault::memory)
      fail_plain(err, TOML_ERR_OUT_OF_MEMORY, "out of memory");
    return nullptr;
  }
  if (len) *len = n;
  return text;
}

int toml_write_file(const toml_table* tab, FILE* fp, toml_error* err) {
  clear_record(err);
  if (!fp) {
    fail_plain(err, TOML_ERR_ARGUMENT, "no stream");
    return -1;
  }
  size_t n = 0;
  char* text = toml_write(tab, &n, err);
  if (!text) return -1;
  errno = 0;
  size_t written = std::fwrite(text, 1, n, fp);
  int saved = errno;
  ppfree(text);
  if (written == n) return 0;
  fail_plain(err, TOML_ERR_WRITE, saved ? std::strerror(saved) : "Error writing file");
  return -1;
}

} // extern "C"
