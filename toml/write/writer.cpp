// writer.cpp - a tree written back as TOML text.
//
// A table written as a section ([header], [[header]], or the root) gives
// its key/value lines first, in document order: its pairs, its arrays that
// are values, its inline tables ({ ... }) and its dotted-key tables (whose
// entries become lines of dotted keys). Its subtables made by headers and
// its arrays of tables follow as sections of their own. A table that is
// written inline or as dotted keys may still hold tables that a header
// added to it (the lenient default allows that); those are sections too,
// after the lines. So every table of the tree comes back as the parser made
// it: inline, dotted, by a header, or implicitly by a header path (which
// gets no header, so that it stays implicit).
//
// The sections below a table come in the order in which their headers
// start in the document, each unit (a subtable with what lies below it, or
// an array of tables) whole before the next; the text read back has its
// units in that order, so a second write gives the same text. Below a
// header path of TOML_MAX_TABLE_PATH keys, which no header may exceed,
// tables are written as dotted keys and arrays of tables as arrays of
// inline tables.
//
// The text is made in one block from the allocation hook, and only handed
// out (or written to a stream) once it is whole.
#include "internal.h"
#include "strict.h"
#include "text.h"
#include "text_out.h"

#include <algorithm>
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
  // What the bytes rule out, a word at a time where both forms take all 8.
  uint8_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    if (stands_in_both(scan::word_at(s.data() + i))) continue;
    for (size_t k = i; k < i + 8; k++)
      seen |= string_bytes.bits[static_cast<unsigned char>(s[k])];
  }
  for (; i < s.size(); i++)
    seen |= string_bytes.bits[static_cast<unsigned char>(s[i])];
  // Nothing to escape: the basic form as it stands.
  if (!(seen & escaped_in_basic)) return out.put('"') && out.put(s) && out.put('"');
  if (!(seen & refused_in_literal)) return out.put('\'') && out.put(s) && out.put('\'');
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

// The TOML form of a date-time record: a local date (year, month, day), a
// local time (hour, minute, and second unless it is left out: HH:MM, which
// only TOML 1.1 reads), both as a local date-time, or both with a zone as an
// offset date-time. A fraction needs the second; it is written whenever
// millisec is set (.0 for 0), so that the text reads back to the same parts.
// The zone is Z, or +HH:MM (+HH is written +HH:00); an empty zone is none.
// Any other set of parts, a part out of its range or a zone of another form
// gives the empty text, which no check takes.
void timestamp_text(const toml_timestamp& ts, char (&buf)[80]) {
  buf[0] = 0;
  auto in = [](const int* v, int lo, int hi) { return lo <= *v && *v <= hi; };
  bool date = ts.year || ts.month || ts.day;
  bool time = ts.hour || ts.minute || ts.second || ts.millisec;
  const char* z = ts.z && ts.z[0] ? ts.z : nullptr;
  if (date && !(ts.year && ts.month && ts.day)) return;
  if (time && !(ts.hour && ts.minute)) return;
  if ((!date && !time) || (ts.millisec && !ts.second) || (z && !(date && time))) return;
  if (date && !(in(ts.year, 0, 9999) && in(ts.month, 1, 12) && in(ts.day, 1, 31))) return;
  if (time && !(in(ts.hour, 0, 23) && in(ts.minute, 0, 59) &&
                (!ts.second || in(ts.second, 0, 60)) &&
                (!ts.millisec || in(ts.millisec, 0, 999))))
    return;
  char zone[8] = "";
  if (z) {
    auto digits = [](const char* p) { return is_digit(p[0]) && is_digit(p[1]); };
    if ((z[0] == 'Z' || z[0] == 'z') && z[1] == 0) {
      zone[0] = 'Z';
      zone[1] = 0;
    } else if ((z[0] == '+' || z[0] == '-') && digits(z + 1) &&
               (z[3] == 0 || (z[3] == ':' && digits(z + 4) && z[6] == 0))) {
      std::snprintf(zone, sizeof zone, "%.3s:%.2s", z, z[3] ? z + 4 : "00");
    } else {
      return;
    }
  }
  // Each piece is in its range, so the whole takes at most 35 bytes.
  size_t n = 0;
  auto put = [&](int written) {
    if (written > 0) n += static_cast<size_t>(written);
  };
  if (date)
    put(std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%s", *ts.year, *ts.month, *ts.day,
                      time ? "T" : ""));
  if (time)
    put(std::snprintf(buf + n, sizeof buf - n, "%02d:%02d", *ts.hour, *ts.minute));
  if (ts.second) put(std::snprintf(buf + n, sizeof buf - n, ":%02d", *ts.second));
  if (ts.millisec) {
    int ms = *ts.millisec, width = 3;
    while (width > 1 && ms % 10 == 0) {
      ms /= 10;
      width--;
    }
    put(std::snprintf(buf + n, sizeof buf - n, ".%0*d", width, ms));
  }
  std::snprintf(buf + n, sizeof buf - n, "%s", zone);
}

namespace {

// The bytes of a one-line string's content that stand for themselves in
// either form: printable ASCII and the tab, but for the quotes and the
// backslash, which each form reads otherwise.
struct plain_content_table {
  bool in[256];
  constexpr plain_content_table() : in() {
    in[static_cast<unsigned char>('\t')] = true;
    for (int c = 0x20; c < 0x7F; c++)
      in[c] = c != '"' && c != '\'' && c != '\\';
  }
};
constexpr plain_content_table plain_content;

// The length of the well-formed UTF-8 sequence of two bytes or more at p,
// the lexer's rule, in a text that ends at its NUL; or 0.
size_t utf8_sequence(const unsigned char* p) {
  const auto* s = reinterpret_cast<const char*>(p);
  return static_cast<size_t>(utf8_length(s, s + strnlen(s, 4)));
}

// The length of the escape whose backslash is at p, when TOML 1.1 takes
// it: a letter's, or a code point's in hex (\xHH, \uHHHH, \UHHHHHHHH) that
// is no surrogate and at most U+10FFFF; else 0.
size_t quick_escape(const unsigned char* p) {
  if (is_simple_escape(static_cast<char>(p[1]))) return 2;
  size_t digits;
  switch (p[1]) {
  case 'x': digits = 2; break;
  case 'u': digits = 4; break;
  case 'U': digits = 8; break;
  default: return 0;
  }
  uint32_t code = 0;
  for (size_t k = 2; k < 2 + digits; k++) { // a NUL is no digit: it stops here
    int d = digit_value(static_cast<char>(p[k]), 16);
    if (d < 0) return 0;
    code = code * 16 + static_cast<uint32_t>(d);
  }
  if ((0xD800 <= code && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return 2 + digits;
}

// basic-string or literal-string, its quote q at raw[0]: the content up to
// the closing quote, which ends the text.
size_t quick_string(const char* raw, char q) {
  const auto* p = reinterpret_cast<const unsigned char*>(raw);
  size_t i = 1;
  for (;;) {
    unsigned char c = p[i];
    if (plain_content.in[c]) {
      i++;
    } else if (c == static_cast<unsigned char>(q)) {
      return p[i + 1] == 0 ? i + 1 : not_quick;
    } else if (c >= 0x80) {
      size_t n = utf8_sequence(p + i);
      if (n == 0) return not_quick;
      i += n;
    } else if (c == '\\' && q == '"') {
      size_t n = quick_escape(p + i);
      if (n == 0) return not_quick;
      i += n;
    } else if (c == '"' || c == '\'' || c == '\\') {
      i++; // the other form's quote, or a backslash in a literal string
    } else {
      return not_quick; // a control character, or the end
    }
  }
}

// ml-basic-string or ml-literal-string, its three quotes q at raw[0]: up to
// the run of three to five quotes that closes it, and ends the text. Line
// feeds stand as they are, a carriage return before one; a backslash in the
// basic form opens a letter's escape or ends a line, blanks after it.
size_t quick_multi_line_string(const char* raw, char q) {
  const auto* p = reinterpret_cast<const unsigned char*>(raw);
  const auto quote = static_cast<unsigned char>(q);
  size_t i = 3;
  for (;;) {
    unsigned char c = p[i];
    if (plain_content.in[c] || c == '\n') {
      i++;
    } else if (c == quote) {
      size_t run = 1;
      while (p[i + run] == quote)
        run++;
      if (run >= 3) {
        size_t end = i + (run < 5 ? run : 5);
        return p[end] == 0 ? end : not_quick;
      }
      i += run;
    } else if (c >= 0x80) {
      size_t n = utf8_sequence(p + i);
      if (n == 0) return not_quick;
      i += n;
    } else if (c == '\\' && q == '"') {
      unsigned char next = p[i + 1];
      if (next == ' ' || next == '\t' || next == '\n' || next == '\r') {
        size_t w = i + 1;
        while (p[w] == ' ' || p[w] == '\t')
          w++;
        if (p[w] != '\n' && !(p[w] == '\r' && p[w + 1] == '\n')) return not_quick;
        i = w; // the line break is content
      } else {
        size_t n = quick_escape(p + i);
        if (n == 0) return not_quick;
        i += n;
      }
    } else if (c == '"' || c == '\'' || c == '\\') {
      i++; // the other form's quote, or a backslash in a literal string
    } else if (c == '\r' && p[i + 1] == '\n') {
      i += 2;
    } else {
      return not_quick; // a control character, or the end
    }
  }
}

// digits *( digit | "_" digit ) in base from p, whose first byte is a
// digit; the end of the run, its digits counted in *count.
template <int base> const char* quick_digits(const char* p, size_t* count) {
  auto digit = [](char c) {
    if (base == 16)
      return is_digit(c) || ('a' <= c && c <= 'f') || ('A' <= c && c <= 'F');
    return '0' <= c && c < '0' + base;
  };
  size_t n = 0;
  for (;;) {
    if (digit(*p)) {
      n++;
      p++;
    } else if (*p == '_' && digit(p[1])) {
      p++;
    } else {
      *count = n;
      return p;
    }
  }
}

// An integer with a radix prefix, its first digit due at p; digits enough
// to stay below 2^62.
template <int base> size_t quick_prefixed(const char* raw, const char* p, size_t most) {
  if (*p == '_') return not_quick;
  size_t n = 0;
  const char* end = quick_digits<base>(p, &n);
  return n > 0 && n <= most && *end == 0 ? static_cast<size_t>(end - raw) : not_quick;
}

// Two digits at p, as a number, or -1.
int two_digits(const char* p) {
  return is_digit(p[0]) && is_digit(p[1]) ? (p[0] - '0') * 10 + (p[1] - '0') : -1;
}

// HH:MM at p with HH and MM in their ranges; each byte is read only when
// those before it match, so that none past the text's NUL is.
bool quick_clock(const char* p) {
  int h = two_digits(p);
  if (h < 0 || h > 23 || p[2] != ':') return false;
  int m = two_digits(p + 3);
  return m >= 0 && m <= 59;
}

// full-date [ (T|t|space) partial-time [ zone ] ] | partial-time, the
// seconds of a time left out or there with a fraction; date when raw opens
// with YYYY-.
size_t quick_datetime(const char* raw, bool date) {
  const char* p = raw;
  if (date) { // YYYY- is there
    int year = two_digits(p) * 100 + two_digits(p + 2), month = two_digits(p + 5);
    if (month < 1 || month > 12 || p[7] != '-') return not_quick;
    int day = two_digits(p + 8);
    if (day < 1) return not_quick;
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > (month == 2 && leap ? 29 : days[month - 1])) return not_quick;
    p += 10;
    if (*p == 0) return 10;
    if (*p != 'T' && *p != 't' && *p != ' ') return not_quick;
    p++;
  }
  if (!quick_clock(p)) return not_quick;
  p += 5;
  if (*p == ':') {
    int second = two_digits(p + 1);
    if (second < 0 || second > 60) return not_quick;
    p += 3;
    if (*p == '.') {
      if (!is_digit(*++p)) return not_quick;
      while (is_digit(*p))
        p++;
    }
  }
  if (date && (*p == 'Z' || *p == 'z')) {
    p++;
  } else if (date && (*p == '+' || *p == '-')) {
    if (!quick_clock(p + 1)) return not_quick;
    p += 6;
  }
  return *p == 0 ? static_cast<size_t>(p - raw) : not_quick;
}

// integer or float in decimal, or inf or nan, after an optional sign.
size_t quick_number(const char* raw) {
  const char* p = raw + (raw[0] == '+' || raw[0] == '-');
  if (p[0] == 'i' || p[0] == 'n') {
    bool word = std::strcmp(p, "inf") == 0 || std::strcmp(p, "nan") == 0;
    return word ? static_cast<size_t>(p - raw) + 3 : not_quick;
  }
  if (!is_digit(p[0])) return not_quick;
  if (p[0] == '0' && (is_digit(p[1]) || p[1] == '_')) return not_quick; // a leading zero
  size_t whole = 0, skip = 0;
  p = quick_digits<10>(p, &whole);
  bool is_float = false;
  if (*p == '.') {
    if (!is_digit(p[1])) return not_quick;
    p = quick_digits<10>(p + 1, &skip);
    is_float = true;
  }
  long exponent = 0;
  if (*p == 'e' || *p == 'E') {
    p++;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') p++;
    if (!is_digit(*p)) return not_quick;
    size_t digits = 0;
    const char* from = p;
    p = quick_digits<10>(p, &digits);
    if (digits > 4) return not_quick;
    for (; from < p; from++)
      if (*from != '_') exponent = exponent * 10 + (*from - '0');
    if (negative) exponent = -exponent;
    is_float = true;
  }
  if (*p != 0) return not_quick;
  // A float rounds to infinity only from an order of magnitude past 308.
  bool fits = is_float ? static_cast<long>(whole) + exponent <= 308 : whole <= 18;
  return fits ? static_cast<size_t>(p - raw) : not_quick;
}

} // namespace

size_t quick_scalar_length(const char* raw) {
  char c = raw[0];
  if (c == '"' || c == '\'')
    return raw[1] == c && raw[2] == c ? quick_multi_line_string(raw, c)
                                      : quick_string(raw, c);
  // Each byte read only after the one before it matched: none past the NUL.
  if (c == 't')
    return raw[1] == 'r' && raw[2] == 'u' && raw[3] == 'e' && !raw[4] ? 4 : not_quick;
  if (c == 'f')
    return raw[1] == 'a' && raw[2] == 'l' && raw[3] == 's' && raw[4] == 'e' && !raw[5]
               ? 5
               : not_quick;
  if (is_digit(c)) {
    // Leading digits and then '-' open a date, and then ':' a time; alone,
    // they are the commonest integer.
    const char* d = raw;
    while (is_digit(*d))
      d++;
    size_t n = static_cast<size_t>(d - raw);
    if (*d == 0 && n <= 18 && (c != '0' || n == 1)) return n;
    if (*d == '-' || *d == ':')
      return d - raw == (*d == '-' ? 4 : 2) ? quick_datetime(raw, *d == '-') : not_quick;
    if (c == '0' && (raw[1] == 'x' || raw[1] == 'o' || raw[1] == 'b')) {
      if (raw[1] == 'x') return quick_prefixed<16>(raw, raw + 2, 15);
      if (raw[1] == 'o') return quick_prefixed<8>(raw, raw + 2, 20);
      return quick_prefixed<2>(raw, raw + 2, 61);
    }
  }
  return quick_number(raw);
}

namespace {

struct bare_key_table {
  bool in[256];
  constexpr bare_key_table() : in() {
    for (int c = 0; c < 256; c++)
      in[c] = is_bare_key_char(static_cast<unsigned char>(c));
  }
};
constexpr bare_key_table bare_key_bytes;

// The length of key, and in *bare whether it can be written bare (as
// is_bare_key tells), in one pass.
size_t key_length(const char* key, bool* bare) {
  const auto* p = reinterpret_cast<const unsigned char*>(key);
  size_t n = 0;
  bool all = true;
  for (; p[n]; n++)
    all &= bare_key_bytes.in[p[n]];
  *bare = all && n > 0;
  return n;
}

// n bytes from s to d without a call for a short key or value: two
// overlapping moves of a word or half of one, each within the n bytes.
inline void copy_short(char* d, const char* s, size_t n) {
  if (n > 16) {
    std::memcpy(d, s, n);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n > 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

enum class fault { none, memory, unwritable };

// What became of an entry offered to a quick path.
enum class quick { written, no_memory, not_quick };

// The header segments of a table's path, or more than a header may hold
// where no header can reach the table at all (an inline table that is not
// the last inline element of its array, or one inside a nested array).
constexpr int max_header = TOML_MAX_TABLE_PATH;
constexpr int unreachable = max_header + 1;

// The entries of a table in document order, as toml_walk_next gives them
// (a pair before an array before a table at one offset), read from its
// lists with the next offset of each group kept, so that a step reads the
// record of the entry it gives and no other. Without pairs, only the
// arrays and tables, which are all that hold sections.
class entry_walk {
public:
  explicit entry_walk(const toml_table* t, bool pairs = true) : t_(t) {
    n_[0] = pairs ? t->nkval() : 0;
    n_[1] = t->narr();
    n_[2] = t->ntab();
    for (int g = 0; g < 3; g++)
      at_[g] = offset(g);
  }

  // The group of the next entry ('v', 'a' or 't'), or 0 after the last;
  // index() is its place in its group's list.
  char next() {
    int g = at_[0] <= at_[1] ? 0 : 1;
    if (at_[2] < at_[g]) g = 2;
    if (at_[g] == done) return 0;
    index_ = i_[g]++;
    at_[g] = offset(g);
    return "vat"[g];
  }
  int index() const { return index_; }
  const toml_keyval* pair() const { return t_->kval()[index_]; }
  const toml_array* array() const { return t_->arr()[index_]; }
  const toml_table* table() const { return t_->tab()[index_]; }

private:
  // Offsets stay below 2^31: a group that is done is past every entry.
  static constexpr uint32_t done = UINT32_MAX;
  uint32_t offset(int g) const {
    int i = i_[g];
    if (i >= n_[g]) return done;
    switch (g) {
    case 0: return static_cast<uint32_t>(t_->kval()[i]->offset());
    case 1: return t_->arr()[i]->offset;
    default: return t_->tab()[i]->offset;
    }
  }

  const toml_table* t_;
  int32_t n_[3];
  int32_t i_[3] = {0, 0, 0};
  uint32_t at_[3];
  int index_ = 0;
};

// No section below: the sort key of a unit that writes no header.
constexpr uint32_t no_header = UINT32_MAX;

// Elements of arr from the first up to the first of its trailing elements
// made by [[headers]], which are written as sections; *least, when given,
// receives the least offset of those (no_header for none). Their tables
// mostly share one key text, compared once.
int inline_count(const toml_array* arr, uint32_t* least = nullptr) {
  int k = arr->count();
  uint32_t first = no_header;
  const char* anon = nullptr;
  while (k > 0) {
    const toml_table* t = element_at(arr, k - 1).tab();
    if (!t || !t->key) break;
    if (t->key != anon) {
      if (std::strcmp(t->key, "__anon__") != 0) break;
      anon = t->key;
    }
    first = std::min(first, t->offset);
    k--;
  }
  if (least) *least = first;
  return k;
}

bool is_empty(const toml_table* tab) {
  return tab->nkval() + tab->narr() + tab->ntab() == 0;
}

// A table below a header of its own: neither inline nor dotted.
bool is_section(const toml_table* tab) {
  return !tab->readonly && !tab->dotted;
}

// Where the sections of a unit start: the least offset of their headers in
// the document, which orders the units that a table's sections come in.
// A table that is a section has its own place (where it was first named:
// its header, or the header below it that named it on the way); one that
// is inline or dotted has its lines elsewhere, and is placed by the first
// of its own sections; an array, by the first section of its elements.
// Written out, each unit's sections are one run of text that starts at the
// header of its key, so that a text read back sorts its units as written.
uint32_t first_header(const toml_table* tab, int depth);

uint32_t table_key(const toml_table* sub, int depth) {
  if (depth > max_header) return no_header;
  return is_section(sub) ? sub->offset : first_header(sub, depth);
}

uint32_t array_key(const toml_array* arr, int depth) {
  if (depth > max_header) return no_header;
  uint32_t key;
  int n = inline_count(arr, &key);
  // Only the last inline element can hold sections: a header names the last.
  if (n > 0)
    if (const toml_table* last = element_at(arr, n - 1).tab())
      key = std::min(key, first_header(last, depth));
  return key;
}

uint32_t first_header(const toml_table* tab, int depth) {
  uint32_t key = no_header;
  entry_walk w(tab, false);
  while (char group = w.next()) {
    if (group == 'a') key = std::min(key, array_key(w.array(), depth + 1));
    if (group == 't') key = std::min(key, table_key(w.table(), depth + 1));
  }
  return key;
}

// One unit of a table's sections: a subtable or an array of its entries,
// with its sort key and its place in the table's walk.
struct unit {
  uint32_t key;
  int32_t order;
  const toml_table* tab; // the subtable, or null
  const toml_array* arr; // the array, or null
};

// A stack of units from the allocation hooks, one run per table whose
// sections are being written.
class unit_stack {
public:
  unit_stack() = default;
  unit_stack(const unit_stack&) = delete;
  unit_stack& operator=(const unit_stack&) = delete;
  ~unit_stack() { ppfree(data_); }

  size_t size() const { return len_; }
  unit& operator[](size_t i) { return data_[i]; }
  void truncate(size_t n) { len_ = n; }
  [[nodiscard]] bool push(const unit& u) {
    if (len_ == cap_) {
      size_t cap = cap_ ? 2 * cap_ : 16;
      auto* p = static_cast<unit*>(ppmalloc(cap * sizeof(unit)));
      if (!p) return false;
      if (len_) std::memcpy(p, data_, len_ * sizeof(unit));
      ppfree(data_);
      data_ = p;
      cap_ = cap;
    }
    data_[len_++] = u;
    return true;
  }
  void sort(size_t from) {
    std::sort(data_ + from, data_ + len_, [](const unit& a, const unit& b) {
      return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
  }

private:
  unit* data_ = nullptr;
  size_t len_ = 0, cap_ = 0;
};

// Where a node being written was parsed, for a message: its position is
// computed only when one is written (a column is counted from the kept
// text), not for every node.
class node_at {
public:
  static node_at pair(const toml_table* tab, int i) { return {'v', tab, i}; }
  static node_at array(const toml_array* arr) { return {'a', arr, 0}; }
  static node_at table(const toml_table* tab) { return {'t', tab, 0}; }
  static node_at element(const toml_array* arr, int i) { return {'e', arr, i}; }

  // The kind of raw, the node's text: an element's as its array says.
  toml_kind kind(const char* raw) const {
    if (sort_ == 'e') return toml_kind_at(static_cast<const toml_array*>(node_), index_);
    return toml_raw_kind(raw);
  }

  toml_position position() const {
    switch (sort_) {
    case 'v':
      return toml_table_kval_position(static_cast<const toml_table*>(node_), index_);
    case 'a': return toml_array_position(static_cast<const toml_array*>(node_));
    case 't': return toml_table_position(static_cast<const toml_table*>(node_));
    default: return toml_position_at(static_cast<const toml_array*>(node_), index_);
    }
  }

private:
  node_at(char sort, const void* node, int index)
      : sort_(sort), node_(node), index_(index) {}
  char sort_;
  const void* node_;
  int index_;
};

class writer {
public:
  explicit writer(toml_error* err) : err_(err) {}

  fault failure() const { return fault_; }

  // The whole document of root; the text on success. Its first block has
  // the bytes that sizes gives, or, for 0, room for the document that the
  // tree keeps and a quarter more (a text of spaces around each '=' and
  // none of the comments is seldom much longer), so that the text mostly
  // grows never. The pages of a long text are made ahead of it, each step
  // in one call rather than a fault for each page.
  bool document(const toml_table* root, const write_sizes& sizes) {
    size_t first_room = sizes.first_room, pages_ahead = sizes.pages_ahead;
    if (first_room == 0)
      if (const kept_text* kept = kept_text_of(root))
        first_room = kept->len + kept->len / 4 + 256;
    constexpr size_t long_text = size_t{256} << 10;
    if (pages_ahead == 0 && first_room >= long_text) pages_ahead = long_text;
    out_.first_room(first_room);
    out_.pages_ahead(pages_ahead);
    bool first = true;
    return entries(root, 0, false, first) && sections(root, 0);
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
    int segments;
  };
  mark here() const { return {header_.size(), where_.size(), dotted_.size(), segments_}; }
  void back_to(const mark& m) {
    header_.truncate(m.header);
    where_.truncate(m.where);
    dotted_.truncate(m.dotted);
    segments_ = m.segments;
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
  // A node that a change made has no place (line 0): its message names no
  // line.
  bool fail_unwritable(const node_at& at, bool key) {
    fault_ = fault::unwritable;
    if (!err_) return false;
    const toml_position pos = at.position();
    text_buffer where;
    if (!path_text(&where)) {
      fault_ = fault::memory;
      return false;
    }
    err_->code = TOML_ERR_UNWRITABLE;
    err_->line = pos.line > 0 ? pos.line : 0;
    err_->column = pos.line > 0 ? pos.column : 0;
    err_->offset = pos.line > 0 && pos.offset > 0 ? static_cast<size_t>(pos.offset) : 0;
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
    char line[24] = "";
    if (pos.line > 0) std::snprintf(line, sizeof line, "line %d: ", pos.line);
    std::snprintf(err_->message, sizeof err_->message,
                  key ? "%skey '%s' is not valid TOML"
                      : "%svalue of key '%s' is not valid TOML",
                  line, err_->key);
    return false;
  }

  // Add key to the paths of the headers, of messages and of dotted keys
  // (each when asked), and check that TOML can hold it.
  // A bare key needs no judging: its bytes are ASCII, with no line break.
  // Whether it is bare, and its length, are kept for the entry that writes
  // it next.
  bool enter(const char* key, bool header, bool dotted, const node_at& at) {
    bool bare;
    std::string_view k(key, key_facts(key, &bare));
    if (!push(key, 0)) return false;
    if (header && ((header_.size() && !header_.put('.')) || !put_key(header_, k, bare)))
      return fail_memory();
    if (dotted && (!put_key(dotted_, k, bare) || !dotted_.put('.'))) return fail_memory();
    if (dotted) segments_++;
    if (!bare && judge_key(k) != key_verdict::ok) return fail_unwritable(at, true);
    entered_bare_ = bare;
    entered_len_ = k.size();
    return true;
  }
  bool enter_element(int idx) { return push(nullptr, idx); }

  // The text of one scalar: its raw text when TOML allows it, else the
  // shortest form of its value (of the kind at says, asked only then);
  // unwritable when it has none.
  bool scalar(const char* raw, const node_at& at) {
    // Most raw texts are of a plain form that every TOML allows; a string
    // of them must still be UTF-8.
    std::string_view as_written(raw);
    strict_fault f;
    if ((is_plain_scalar(as_written) && is_utf8(as_written)) ||
        strict_check_scalar(raw, toml_version::v1_1, &f) == 0)
      return out_.put(as_written) || fail_memory();
    char buf[80];
    switch (at.kind(raw)) {
    case TOML_STRING: {
      decoded d = decode_raw_string(raw);
      if (d.error == decode_error::out_of_memory) return fail_memory();
      if (!d.text) return fail_unwritable(at, false);
      std::string_view s(d.text, static_cast<size_t>(d.len));
      bool ok = is_utf8(s);
      bool put = ok && put_string(out_, s);
      ppfree(d.text);
      if (!ok) return fail_unwritable(at, false);
      return put || fail_memory();
    }
    case TOML_INTEGER: {
      int64_t i = 0;
      if (toml_rtoi(raw, &i) != 0) return fail_unwritable(at, false);
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(i));
      break;
    }
    case TOML_FLOAT: {
      double d = 0;
      if (toml_rtod(raw, &d) != 0) return fail_unwritable(at, false);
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
      if (toml_rtots(raw, &ts) != 0) return fail_unwritable(at, false);
      timestamp_text(ts, buf);
      break;
    }
    default: return fail_unwritable(at, false);
    }
    // A form of the value that TOML still refuses (a month 13) has none.
    if (strict_check_scalar(buf, toml_version::v1_1, &f) != 0)
      return fail_unwritable(at, false);
    return out_.put(std::string_view(buf)) || fail_memory();
  }

  // Whether a value at nesting level (arrays, inline tables and the
  // segments of dotted keys, as the parser counts them) can be read back;
  // unwritable at pos when it is deeper than the parser reads.
  bool nesting(int level, const node_at& at) {
    return level <= TOML_MAX_NESTING || fail_unwritable(at, false);
  }

  // array -> '[' [ value { ', ' value } ] ']', its first n elements; depth
  // is the header segments of arr's key, so that the last of them, when it
  // is an inline table, keeps the sections that a header gave it; level is
  // the nesting of its '['.
  bool array(const toml_array* arr, int n, int depth, int level) {
    if (!out_.put('[')) return fail_memory();
    for (int i = 0; i < n; i++) {
      const toml_arritem e = element_at(arr, i);
      // Most elements are scalars that TOML takes as they stand.
      if (const char* raw = e.val()) {
        size_t len = quick_scalar_length(raw);
        if (len != not_quick) {
          size_t sep = i ? 2 : 0;
          if (!out_.reserve(sep + len)) return fail_memory();
          char* o = out_.end();
          if (sep) {
            o[0] = ',';
            o[1] = ' ';
          }
          copy_short(o + sep, raw, len);
          out_.advance(sep + len);
          continue;
        }
      }
      if (i && !out_.put(", ")) return fail_memory();
      mark m = here();
      if (!enter_element(i)) return false;
      bool ok;
      if (const toml_array* sub = e.arr())
        ok = nesting(level + 1, node_at::array(sub)) &&
             array(sub, sub->count(), unreachable, level + 1);
      else if (const toml_table* tab = e.tab())
        ok = nesting(level + 1, node_at::table(tab)) &&
             inline_table(tab, i == n - 1 ? depth : unreachable, level + 1);
      else
        ok = scalar(e.val(), node_at::element(arr, i));
      if (!ok) return false;
      back_to(m);
    }
    return out_.put(']') || fail_memory();
  }

  // inline-table -> '{' [ ' ' entry { ', ' entry } ' ' ] '}'; its dotted
  // keys start inside the braces, level is the nesting of its '{'.
  bool inline_table(const toml_table* tab, int depth, int level) {
    size_t outer = dotted_from_;
    int outer_segments = segments_from_, outer_level = level_;
    dotted_from_ = dotted_.size();
    segments_from_ = segments_;
    level_ = level;
    bool first = true;
    bool ok = (out_.put('{') || fail_memory()) && entries(tab, depth, true, first) &&
              (out_.put(first ? "}" : " }") || fail_memory());
    dotted_from_ = outer;
    segments_from_ = outer_segments;
    level_ = outer_level;
    return ok;
  }

  // The start of one entry: its separator, its dotted prefix and its key,
  // the one enter was given last; *level receives the nesting of its value,
  // which the key's segments deepen when it has more than one.
  bool entry_start(bool in_line, bool& first, const char* key, const node_at& at,
                   int* level) {
    int segments = segments_ - segments_from_ + 1;
    *level = level_ + (segments > 1 ? segments : 0);
    if (!nesting(*level, at)) return false;
    if (in_line && !out_.put(first ? " " : ", ")) return fail_memory();
    first = false;
    if (!out_.put(dotted_.view().substr(dotted_from_)) ||
        !put_key(out_, std::string_view(key, entered_len_), entered_bare_) ||
        !out_.put(" = "))
      return fail_memory();
    return true;
  }
  bool entry_end(bool in_line) { return in_line || out_.put('\n') || fail_memory(); }

  // The common pair, its key bare and its raw text one that TOML takes as
  // it stands, put in one piece: what entry_start, scalar and entry_end
  // would put. Any other pair is not_quick, for the full way, which also
  // names it in a message.
  // raw_len is what quick_scalar_length gave for raw.
  [[gnu::always_inline]] quick quick_pair(const char* key, const char* raw,
                                          size_t raw_len, bool in_line, bool first) {
    if (raw_len == not_quick) return quick::not_quick;
    bool bare;
    size_t key_len = key_facts(key, &bare);
    if (!bare) return quick::not_quick;
    int segments = segments_ - segments_from_ + 1;
    if (level_ + (segments > 1 ? segments : 0) > TOML_MAX_NESTING)
      return quick::not_quick;
    std::string_view prefix = dotted_.view().substr(dotted_from_);
    size_t sep = in_line ? (first ? 1 : 2) : 0;
    size_t n = sep + prefix.size() + key_len + 3 + raw_len + (in_line ? 0 : 1);
    if (!out_.reserve(n)) return quick::no_memory;
    char* o = out_.end();
    if (sep == 2) *o++ = ',';
    if (sep) *o++ = ' ';
    if (!prefix.empty()) std::memcpy(o, prefix.data(), prefix.size());
    o += prefix.size();
    copy_short(o, key, key_len);
    o += key_len;
    std::memcpy(o, " = ", 3);
    copy_short(o + 3, raw, raw_len);
    if (!in_line) o[3 + raw_len] = '\n';
    out_.advance(n);
    return quick::written;
  }

  // The entries of tab written as lines (key = value) or, in_line, as the
  // entries of an inline table; first tells whether one was written yet.
  // depth is the header segments of tab's path. Below the deepest header,
  // a table that would be a section is written as dotted keys (an empty
  // one as {}, read back as an inline table), and an array of tables as
  // an array of inline tables.
  bool entries(const toml_table* tab, int depth, bool in_line, bool& first) {
    bool below = depth + 1 > max_header;
    int level = 0;
    entry_walk w(tab);
    while (char group = w.next()) {
      // The raw text of a pair, judged once: when TOML takes it as it
      // stands, a bare key makes the pair quick.
      size_t raw_len = not_quick;
      if (group == 'v') {
        const toml_keyval* kv = w.pair();
        raw_len = quick_scalar_length(kv->val);
        quick q = quick_pair(kv->key, kv->val, raw_len, in_line, first);
        if (q == quick::no_memory) return fail_memory();
        if (q == quick::written) {
          first = false;
          continue;
        }
      }
      mark m = here();
      switch (group) {
      case 'v': {
        const toml_keyval* kv = w.pair();
        const node_at pos = node_at::pair(tab, w.index());
        if (!enter(kv->key, false, false, pos) ||
            !entry_start(in_line, first, kv->key, pos, &level) ||
            !(raw_len != not_quick ? out_.put(kv->val, raw_len) || fail_memory()
                                   : scalar(kv->val, pos)) ||
            !entry_end(in_line))
          return false;
        break;
      }
      case 'a': {
        const toml_array* arr = w.array();
        int n = below ? arr->count() : inline_count(arr);
        if (n == 0 && arr->count() > 0) continue;
        const node_at pos = node_at::array(arr);
        if (!enter(arr->key, false, false, pos) ||
            !entry_start(in_line, first, arr->key, pos, &level) ||
            !nesting(level + 1, pos) || !array(arr, n, depth + 1, level + 1) ||
            !entry_end(in_line))
          return false;
        break;
      }
      default: {
        const toml_table* sub = w.table();
        const char* key = sub->key;
        const node_at pos = node_at::table(sub);
        if (sub->readonly) {
          if (!enter(key, false, false, pos) ||
              !entry_start(in_line, first, key, pos, &level) ||
              !nesting(level + 1, pos) || !inline_table(sub, depth + 1, level + 1) ||
              !entry_end(in_line))
            return false;
        } else if (sub->dotted || below) {
          // A dotted table with no entry left has no dotted key to say it:
          // {} keeps it, a table of the same key, read back as an inline one.
          if (is_empty(sub)) {
            if (!enter(key, false, false, pos) ||
                !entry_start(in_line, first, key, pos, &level) ||
                !nesting(level + 1, pos) || !(out_.put("{}") || fail_memory()) ||
                !entry_end(in_line))
              return false;
          } else if (!enter(key, false, true, pos) ||
                     !entries(sub, depth + 1, in_line, first)) {
            return false;
          }
        }
        break;
      }
      }
      back_to(m);
    }
    return true;
  }

  // A table as a section: its header, its lines and the sections below it.
  // A table that a header path made and that has entries but no lines of
  // its own gets no header, so that it stays implicit; so does one that a
  // change made (it has no line) and holds only what sections write: it
  // only names their path, and reads back as a table that a header path
  // made.
  bool section(const toml_table* tab, int depth, bool table_array) {
    size_t start = out_.size();
    if ((out_.size() && !out_.put('\n')) || !out_.put(table_array ? "[[" : "[") ||
        !out_.put(header_.view()) || !out_.put(table_array ? "]]\n" : "]\n"))
      return fail_memory();
    size_t lines = out_.size();
    bool first = true;
    if (!entries(tab, depth, false, first)) return false;
    if (!table_array && (tab->implicit || tab->line <= 0) && !is_empty(tab) &&
        out_.size() == lines)
      out_.truncate(start);
    return sections(tab, depth);
  }

  // The sections below tab (depth its header segments): its units ordered
  // by where their sections start, ties in document order. A unit is a
  // subtable (a section, or an inline or dotted table holding sections) or
  // an array holding them (its [[headers]], and what headers added to its
  // last inline element), each written whole before the next.
  bool sections(const toml_table* tab, int depth) {
    if (depth + 1 > max_header) return true;
    size_t from = units_.size();
    entry_walk w(tab, false);
    int32_t order = 0;
    while (char group = w.next()) {
      unit u{no_header, order++, nullptr, nullptr};
      if (group == 'a') {
        u.arr = w.array();
        u.key = array_key(u.arr, depth + 1);
      } else {
        u.tab = w.table();
        u.key = table_key(u.tab, depth + 1);
      }
      if (u.key != no_header && !units_.push(u)) return fail_memory();
    }
    units_.sort(from);
    bool ok = true;
    for (size_t i = from; ok && i < units_.size(); i++) {
      unit u = units_[i];
      ok = u.arr ? array_sections(u.arr, depth + 1) : table_sections(u.tab, depth + 1);
    }
    units_.truncate(from);
    return ok;
  }

  bool table_sections(const toml_table* sub, int depth) {
    mark m = here();
    if (!enter(sub->key, true, false, node_at::table(sub))) return false;
    if (!(is_section(sub) ? section(sub, depth, false) : sections(sub, depth)))
      return false;
    back_to(m);
    return true;
  }

  bool array_sections(const toml_array* arr, int depth) {
    mark m = here();
    const node_at pos = node_at::array(arr);
    int n = inline_count(arr);
    for (int i = n > 0 ? n - 1 : 0; i < arr->count(); i++) {
      const toml_table* elem = element_at(arr, i).tab();
      if (!elem) continue;
      if (!enter(arr->key, true, false, pos) || !enter_element(i)) return false;
      if (!(i < n ? sections(elem, depth) : section(elem, depth, true))) return false;
      back_to(m);
    }
    return true;
  }

  // The length of key and whether it is bare, as key_length tells, kept
  // for the keys met lately by their address: a tree shares the text of
  // equal keys (the pairs of one key in the many tables of a big
  // document), so that most keys are measured once.
  size_t key_facts(const char* key, bool* bare) {
    auto at = reinterpret_cast<uintptr_t>(key);
    key_seen& seen = keys_seen_[(at ^ at >> 8) % std::size(keys_seen_)];
    if (seen.key == key) {
      *bare = seen.bare;
      return seen.len;
    }
    size_t n = key_length(key, bare);
    if (n < UINT32_MAX) seen = {key, static_cast<uint32_t>(n), *bare};
    return n;
  }
  struct key_seen {
    const char* key;
    uint32_t len;
    bool bare;
  };
  key_seen keys_seen_[256] = {};

  toml_error* err_;
  bool entered_bare_ = false; // the key enter was given last is written bare
  size_t entered_len_ = 0;    // and has this length
  fault fault_ = fault::none;
  text_buffer out_;
  text_buffer header_;     // the header path of the section being written
  text_buffer where_;      // the steps of the path of the entry being written
  text_buffer dotted_;     // the dotted prefix of the lines being written
  size_t dotted_from_ = 0; // where the current inline table's prefix starts
  int segments_ = 0;       // the keys in dotted_
  int segments_from_ = 0;  // those before the current inline table's prefix
  int level_ = 0;          // the nesting of the current inline table's '{'
  unit_stack units_;       // the units of the sections being written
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

char* toml::internal::write_tree(const toml_table* tab, size_t* len, toml_error* err,
                                 const write_sizes& sizes) {
  clear_record(err);
  if (len) *len = 0;
  writer w(err);
  size_t n = 0;
  char* text = nullptr;
  if (!tab || w.document(tab, sizes)) text = w.release(&n);
  if (!text) {
    if (w.failure() == fault::memory)
      fail_plain(err, TOML_ERR_OUT_OF_MEMORY, "out of memory");
    return nullptr;
  }
  if (len) *len = n;
  return text;
}

extern "C" {

char* toml_write(const toml_table* tab, size_t* len, toml_error* err) {
  return write_tree(tab, len, err, write_sizes{});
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
