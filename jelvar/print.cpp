// print.cpp - jelvar's printer.
//
// Tables are walked through their three entry lists directly (key/value
// pairs, then arrays, then subtables: the order of toml_key_in). Looking
// each key up again by name would scan the table once per entry, which makes
// printing a wide table quadratic; keys within a table are unique, so the
// direct walk picks the same entry that a lookup would.
//
// Output goes through a print_buffer, which hands the stream large blocks.
#include "print.h"

#include "internal.h"
#include "print_buffer.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace jelvar {
namespace {

using sink = toml::internal::print_buffer;
using toml::internal::put;
using toml::internal::put_char;
using toml::internal::put_int;
using toml::internal::put_padded;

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

// One typed scalar object. The converters are tried in the order string,
// integer, boolean, float, date/time; the first that accepts raw decides.
// False, with nothing written, when none does. Kept out of the recursive
// routines so that its buffers stay off their frames.
[[gnu::noinline]] bool print_raw(sink& out, const char* raw) {
  char* s = nullptr;
  int64_t i = 0;
  int b = 0;
  double d = 0;
  char number[100];
  toml_timestamp ts;
  std::string_view plain;
  if (toml::internal::plain_string(raw, &plain)) {
    // Decodes to itself: no copy needed.
    put_lit(out, "{\"type\":\"string\",\"value\":\"");
    put_escaped(out, plain);
  } else if (toml_rtos(raw, &s) == 0) {
    put_lit(out, "{\"type\":\"string\",\"value\":\"");
    put_escaped(out, s);
    std::free(s);
  } else if (toml_rtoi(raw, &i) == 0) {
    put_lit(out, "{\"type\":\"integer\",\"value\":\"");
    put_int(out, i);
  } else if (toml_rtob(raw, &b) == 0) {
    put_lit(out, "{\"type\":\"bool\",\"value\":\"");
    put(out, b ? "true" : "false");
  } else if (toml_rtod_ex(raw, &d, number, sizeof number) == 0) {
    put_lit(out, "{\"type\":\"float\",\"value\":\"");
    put(out, number);
  } else if (toml_rtots(raw, &ts) == 0) {
    if (ts.year && ts.hour) {
      put_lit(out, "{\"type\":\"datetime\",\"value\":\"");
      put_date(out, ts);
      put_char(out, 'T');
      put_time(out, ts);
      if (ts.z) put(out, ts.z);
    } else if (ts.year) {
      put_lit(out, "{\"type\":\"date\",\"value\":\"");
      put_date(out, ts);
    } else {
      // A zone given with a time of day alone is not written.
      put_lit(out, "{\"type\":\"time\",\"value\":\"");
      put_time(out, ts);
    }
  } else {
    return false;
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
    if (const char* raw = toml_raw_at(arr, i)) {
      if (!print_raw(out, raw)) return false;
    } else if (const toml_array* sub = toml_array_at(arr, i)) {
      if (!print_array(out, sub)) return false;
    } else if (const toml_table* tab = toml_table_at(arr, i)) {
      if (!print_table(out, tab)) return false;
    } else {
      abort(); // an element of no sort cannot come from a successful parse
    }
  }
  if (plain)
    put_char(out, ']');
  else
    put_lit(out, "]}");
  return true;
}

// "," before every entry but the first, then "\"key\":".
void put_member(sink& out, const char* key, bool first) {
  if (!first) put_char(out, ',');
  put_char(out, '"');
  put_escaped(out, key);
  put_lit(out, "\":");
}

// An object of key/value pairs, then arrays, then subtables.
bool print_table(sink& out, const toml_table* tab) {
  put_char(out, '{');
  bool first = true;
  for (int32_t i = 0; i < tab->nkval; i++, first = false) {
    put_member(out, tab->kval[i]->key, first);
    if (!print_raw(out, tab->kval[i]->val)) return false;
  }
  for (int32_t i = 0; i < tab->narr; i++, first = false) {
    put_member(out, tab->arr[i]->key, first);
    if (!print_array(out, tab->arr[i])) return false;
  }
  for (int32_t i = 0; i < tab->ntab; i++, first = false) {
    put_member(out, tab->tab[i]->key, first);
    if (!print_table(out, tab->tab[i])) return false;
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
