// print.cpp - jelvar's printer.
//
// Tables are walked by position (key/value pairs, then arrays, then
// subtables: the order of toml_key_in), so a table of n entries prints in
// O(n); looking each key up again by name would make a wide table
// quadratic. Each scalar goes to the one converter its kind names.
//
// Output goes through a print_buffer, which hands the stream large blocks.
#include "print.h"

#include "plain_string.h"
#include "print_buffer.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace jelvar {
namespace {

using sink = toml_cli::print_buffer;
using toml_cli::put;
using toml_cli::put_char;
using toml_cli::put_int;
using toml_cli::put_padded;

template <size_t N> void put_lit(sink& out, const char (&s)[N]) {
  put(out, s, N - 1);
}

// Escape for one byte of a key or string. Legend: 0 = the byte passes
// unchanged; a letter = backslash and that letter; 'u' = "\u00" and two
// lower-case hex digits, for the control bytes without a short escape and
// 0x7F, so that the line stays valid JSON. Bytes from 0x80 up pass.
constexpr unsigned char escape_class(unsigned char c) {
  switch (c) {
  case '\b': return 'b';
  case '\t': return 't';
  case '\n': return 'n';
  case '\f': return 'f';
  case '\r': return 'r';
  case '"': return '"';
  case '\\': return '\\';
  default: return (c < 0x20 || c == 0x7F) ? 'u' : 0;
  }
}

struct escape_table {
  unsigned char letter[256];
  constexpr escape_table() : letter() {
    for (int c = 0; c < 256; c++)
      letter[c] = escape_class(static_cast<unsigned char>(c));
  }
};
constexpr escape_table escapes;

// The bytes of s, escaped, without the quotes.
void put_escaped(sink& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  for (;;) {
    const unsigned char* run = p;
    while (p < end && !escapes.letter[*p])
      p++;
    if (p > run)
      put(out, reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (p == end) return;
    unsigned char letter = escapes.letter[*p];
    if (letter == 'u') {
      const char group[] = {'\\', 'u', '0', '0', hex[*p >> 4], hex[*p & 15]};
      put(out, group, sizeof group);
    } else {
      const char pair[] = {'\\', static_cast<char>(letter)};
      put(out, pair, sizeof pair);
    }
    p++;
  }
}

// Whether s is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF): JSON text can carry nothing else, so a string or key that
// is not does not decode for this printer.
bool is_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      p++;
      continue;
    }
    int n;
    unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
    if (c >= 0xC2 && c < 0xE0) {
      n = 2;
    } else if (c >= 0xE0 && c < 0xF0) {
      n = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c < 0xF5) {
      n = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p < n || p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i < n; i++)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += n;
  }
  return true;
}

// ".mmm" when the fraction is present.
void put_fraction(sink& out, const toml_timestamp& ts) {
  if (ts.millisec) {
    put_char(out, '.');
    put_padded(out, *ts.millisec, 3);
  }
}

void put_date(sink& out, const toml_timestamp& ts) {
  put_padded(out, *ts.year, 4);
  put_char(out, '-');
  put_padded(out, *ts.month, 2);
  put_char(out, '-');
  put_padded(out, *ts.day, 2);
}

void put_time(sink& out, const toml_timestamp& ts) {
  put_padded(out, *ts.hour, 2);
  put_char(out, ':');
  put_padded(out, *ts.minute, 2);
  put_char(out, ':');
  put_padded(out, *ts.second, 2);
  put_fraction(out, ts);
}

// One typed scalar object of the given kind. False, with nothing written,
// when raw does not decode. Kept out of the recursive routines so that its
// buffers stay off their frames.
[[gnu::noinline]] bool print_raw(sink& out, const char* raw, toml_kind kind) {
  char* s = nullptr;
  int len = 0;
  int64_t i = 0;
  int b = 0;
  double d = 0;
  char number[100];
  toml_timestamp ts;
  std::string_view plain;
  switch (kind) {
  case TOML_STRING:
    if (toml_cli::plain_string(raw, &plain)) {
      // Decodes to itself: no copy needed.
      if (!is_utf8(plain)) return false;
      put_lit(out, "{\"type\":\"string\",\"value\":\"");
      put_escaped(out, plain);
    } else if (toml_rtos_len(raw, &s, &len) == 0) {
      // Whole: an escaped U+0000 prints as \u0000, the rest after it too.
      std::string_view text(s, static_cast<size_t>(len));
      bool ok = is_utf8(text);
      if (ok) {
        put_lit(out, "{\"type\":\"string\",\"value\":\"");
        put_escaped(out, text);
      }
      std::free(s);
      if (!ok) return false;
    } else {
      return false;
    }
    break;
  case TOML_INTEGER:
    if (toml_rtoi(raw, &i) != 0) return false;
    put_lit(out, "{\"type\":\"integer\",\"value\":\"");
    put_int(out, i);
    break;
  case TOML_BOOLEAN:
    if (toml_rtob(raw, &b) != 0) return false;
    put_lit(out, "{\"type\":\"bool\",\"value\":\"");
    put(out, b ? "true" : "false");
    break;
  case TOML_FLOAT:
    if (toml_rtod_ex(raw, &d, number, sizeof number) != 0) return false;
    put_lit(out, "{\"type\":\"float\",\"value\":\"");
    put(out, number);
    break;
  case TOML_OFFSET_DATETIME:
  case TOML_LOCAL_DATETIME:
    if (toml_rtots(raw, &ts) != 0) return false;
    put_lit(out, "{\"type\":\"datetime\",\"value\":\"");
    put_date(out, ts);
    put_char(out, 'T');
    put_time(out, ts);
    if (ts.z) put(out, ts.z);
    break;
  case TOML_LOCAL_DATE:
    if (toml_rtots(raw, &ts) != 0) return false;
    put_lit(out, "{\"type\":\"date\",\"value\":\"");
    put_date(out, ts);
    break;
  case TOML_LOCAL_TIME:
    if (toml_rtots(raw, &ts) != 0) return false;
    // A zone given with a time of day alone is not written.
    put_lit(out, "{\"type\":\"time\",\"value\":\"");
    put_time(out, ts);
    break;
  default: return false;
  }
  put_lit(out, "\"}");
  return true;
}

bool print_table(sink& out, const toml_table* tab);

// An array of tables as a plain JSON array of objects; every other array as
// {"type":"array","value":[...]} with its elements, each by its own sort.
bool print_array(sink& out, const toml_array* arr) {
  bool plain = toml_array_kind(arr) == 't';
  if (plain)
    put_char(out, '[');
  else
    put_lit(out, "{\"type\":\"array\",\"value\":[");
  int n = toml_array_nelem(arr);
  for (int i = 0; i < n; i++) {
    if (i > 0) put_char(out, ',');
    toml_kind kind = toml_kind_at(arr, i);
    if (kind == TOML_ARRAY) {
      if (!print_array(out, toml_array_at(arr, i))) return false;
    } else if (kind == TOML_TABLE) {
      if (!print_table(out, toml_table_at(arr, i))) return false;
    } else if (!print_raw(out, toml_raw_at(arr, i), kind)) {
      return false;
    }
  }
  if (plain)
    put_char(out, ']');
  else
    put_lit(out, "]}");
  return true;
}

// "," before every entry but the first, then "\"key\":"; false, with
// nothing written, for a key that is not UTF-8.
bool put_member(sink& out, const char* key, bool first) {
  if (!is_utf8(key)) return false;
  if (!first) put_char(out, ',');
  put_char(out, '"');
  put_escaped(out, key);
  put_lit(out, "\":");
  return true;
}

// An object of key/value pairs, then arrays, then subtables.
bool print_table(sink& out, const toml_table* tab) {
  put_char(out, '{');
  bool first = true;
  const char* key;
  int n = toml_table_nkval(tab);
  for (int i = 0; i < n; i++, first = false) {
    const char* raw = toml_table_kval_at(tab, i, &key);
    if (!put_member(out, key, first) || !print_raw(out, raw, toml_raw_kind(raw)))
      return false;
  }
  n = toml_table_narr(tab);
  for (int i = 0; i < n; i++, first = false) {
    const toml_array* arr = toml_table_arr_at(tab, i, &key);
    if (!put_member(out, key, first) || !print_array(out, arr)) return false;
  }
  n = toml_table_ntab(tab);
  for (int i = 0; i < n; i++, first = false) {
    const toml_table* sub = toml_table_tab_at(tab, i, &key);
    if (!put_member(out, key, first) || !print_table(out, sub)) return false;
  }
  put_char(out, '}');
  return true;
}

} // namespace

print_status print_document(const toml_table* root, FILE* stream) {
  sink out(stream);
  if (!print_table(out, root)) return print_status::unknown_type;
  put_char(out, '\n');
  return print_status::ok;
}

} // namespace jelvar
