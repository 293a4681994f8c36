// print.cpp - quorvin's printer.
//
// Tables are walked by position (key/value pairs, then arrays, then
// subtables: the order of toml_key_in), so a table of n entries prints in
// O(n); looking each key up again by name would make a wide table
// quadratic. Each scalar goes to the one converter its kind names; a kind
// is the converters' own verdict, so the choice is the one the accessors'
// probe order (string, boolean, integer, double, timestamp) would make,
// except that an integer out of range is undecodable rather than a double.
//
// Output goes through a print_buffer, which hands the stream large blocks.
#include "print.h"

#include "plain_string.h"
#include "print_buffer.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace quorvin {
namespace {

using sink = toml_cli::print_buffer;
using toml_cli::put;
using toml_cli::put_char;
using toml_cli::put_int;
using toml_cli::put_padded;

struct printer {
  sink& out;
  int depth; // current indentation depth, two spaces per level
  print_status status;
};

void put_indent(const printer& pr) {
  static constexpr char spaces[] = "                                                "
                                   "                                                ";
  constexpr size_t chunk = sizeof spaces - 1;
  size_t n = static_cast<size_t>(pr.depth) * 2;
  for (; n > chunk; n -= chunk)
    put(pr.out, spaces, chunk);
  put(pr.out, spaces, n);
}

// Escape written for one byte inside a quoted string: the short escapes,
// else "\0x" and two lower-case hex digits for every byte outside 0x20..0x7E.
// Legend: 0 = the byte passes unchanged, else the letter after the backslash
// ('x' for the hex form).
constexpr unsigned char escape_class(unsigned char c) {
  switch (c) {
  case '\b': return 'b';
  case '\t': return 't';
  case '\n': return 'n';
  case '\f': return 'f';
  case '\r': return 'r';
  case '"': return '"';
  case '\\': return '\\';
  default: return (c >= 0x20 && c <= 0x7E) ? 0 : 'x';
  }
}

// A key is written as stored but for its control bytes (below 0x20, and
// 0x7F), which could drive a terminal; they take the escapes of strings.
constexpr unsigned char key_escape_class(unsigned char c) {
  return (c < 0x20 || c == 0x7F) ? escape_class(c) : 0;
}

struct escape_table {
  unsigned char letter[256];
  constexpr explicit escape_table(bool key) : letter() {
    for (int c = 0; c < 256; c++) {
      auto u = static_cast<unsigned char>(c);
      letter[c] = key ? key_escape_class(u) : escape_class(u);
    }
  }
};
constexpr escape_table string_escapes(false);
constexpr escape_table key_escapes(true);

// The bytes of s, each escaped as the table says, without quotes.
void put_escaped(sink& out, std::string_view s, const escape_table& escapes) {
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
    if (letter == 'x') {
      const char group[] = {'\\', '0', 'x', hex[*p >> 4], hex[*p & 15]};
      put(out, group, sizeof group);
    } else {
      const char pair[] = {'\\', static_cast<char>(letter)};
      put(out, pair, sizeof pair);
    }
    p++;
  }
}

// A decoded string between double quotes, with the escapes above.
void put_quoted(sink& out, std::string_view s) {
  put_char(out, '"');
  put_escaped(out, s, string_escapes);
  put_char(out, '"');
}

// "key = " at the start of an entry's line.
void put_key(sink& out, const char* key) {
  put_escaped(out, key, key_escapes);
  put(out, " = ", 3);
}

// Date "YYYY-MM-DD" (then "T" when a time follows), time "HH:MM:SS", the
// fraction ".mmm" and the zone text, each only when present.
void put_timestamp(sink& out, const toml_timestamp& ts) {
  if (ts.year) {
    put_padded(out, *ts.year, 4);
    put_char(out, '-');
    put_padded(out, *ts.month, 2);
    put_char(out, '-');
    put_padded(out, *ts.day, 2);
    if (ts.hour) put_char(out, 'T');
  }
  if (!ts.hour) return;
  put_padded(out, *ts.hour, 2);
  put_char(out, ':');
  put_padded(out, *ts.minute, 2);
  put_char(out, ':');
  put_padded(out, *ts.second, 2);
  if (ts.millisec) {
    put_char(out, '.');
    put_padded(out, *ts.millisec, 3);
  }
  if (ts.z) put(out, ts.z);
}

// One decoded scalar of the given kind: the indentation, "key = " when key
// is given, the value and ",\n". False, with nothing written, when raw does
// not decode. Kept out of the recursive routines so that its buffers stay
// off their frames.
[[gnu::noinline]] bool put_scalar(const printer& pr, const char* key, const char* raw,
                                  toml_kind kind) {
  sink& out = pr.out;
  auto lead = [&] {
    put_indent(pr);
    if (key) put_key(out, key);
  };
  char* s = nullptr;
  int len = 0;
  int b = 0;
  int64_t i = 0;
  double d = 0;
  toml_timestamp ts;
  std::string_view plain;
  switch (kind) {
  case TOML_STRING:
    if (toml_cli::plain_string(raw, &plain)) {
      // Decodes to itself: no copy needed.
      lead();
      put_quoted(out, plain);
    } else if (toml_rtos_len(raw, &s, &len) == 0) {
      // Whole: an escaped U+0000 prints as \0x00, the rest after it too.
      lead();
      put_quoted(out, std::string_view(s, static_cast<size_t>(len)));
      std::free(s);
    } else {
      return false;
    }
    break;
  case TOML_BOOLEAN:
    if (toml_rtob(raw, &b) != 0) return false;
    lead();
    put(out, b ? "true" : "false");
    break;
  case TOML_INTEGER:
    if (toml_rtoi(raw, &i) != 0) return false;
    lead();
    put_int(out, i);
    break;
  case TOML_FLOAT: {
    if (toml_rtod(raw, &d) != 0) return false;
    lead();
    char buf[400]; // "%f" of the largest double needs 317 bytes
    int n = snprintf(buf, sizeof buf, "%f", d);
    put(out, buf, static_cast<size_t>(n));
    break;
  }
  case TOML_OFFSET_DATETIME:
  case TOML_LOCAL_DATETIME:
  case TOML_LOCAL_DATE:
  case TOML_LOCAL_TIME:
    if (toml_rtots(raw, &ts) != 0) return false;
    lead();
    put_timestamp(out, ts);
    break;
  default: return false;
  }
  put(out, ",\n", 2);
  return true;
}

// An opening line: indentation, "key = " when key is given, then the bracket.
void open_line(const printer& pr, const char* key, char bracket) {
  put_indent(pr);
  if (key) put_key(pr.out, key);
  put_char(pr.out, bracket);
  put_char(pr.out, '\n');
}

void close_line(const printer& pr, char bracket) {
  put_indent(pr);
  const char text[] = {bracket, ',', '\n'};
  put(pr.out, text, sizeof text);
}

bool print_table(printer& pr, const toml_table* tab);

bool print_array(printer& pr, const toml_array* arr);

bool print_nested(printer& pr, const char* key, const toml_array* arr) {
  open_line(pr, key, '[');
  pr.depth++;
  if (!print_array(pr, arr)) return false;
  pr.depth--;
  close_line(pr, ']');
  return true;
}

bool print_nested(printer& pr, const char* key, const toml_table* tab) {
  open_line(pr, key, '{');
  pr.depth++;
  if (!print_table(pr, tab)) return false;
  pr.depth--;
  close_line(pr, '}');
  return true;
}

// Key/value pairs, then arrays, then subtables, each "key = ..." at the
// current depth.
bool print_table(printer& pr, const toml_table* tab) {
  const char* key;
  int n = toml_table_nkval(tab);
  for (int i = 0; i < n; i++) {
    const char* raw = toml_table_kval_at(tab, i, &key);
    if (!put_scalar(pr, key, raw, toml_raw_kind(raw))) {
      pr.status = print_status::undecodable_in_table;
      return false;
    }
  }
  n = toml_table_narr(tab);
  for (int i = 0; i < n; i++) {
    const toml_array* arr = toml_table_arr_at(tab, i, &key);
    if (!print_nested(pr, key, arr)) return false;
  }
  n = toml_table_ntab(tab);
  for (int i = 0; i < n; i++) {
    const toml_table* sub = toml_table_tab_at(tab, i, &key);
    if (!print_nested(pr, key, sub)) return false;
  }
  return true;
}

// Every element at the current depth, by its own sort.
bool print_array(printer& pr, const toml_array* arr) {
  int n = toml_array_nelem(arr);
  for (int i = 0; i < n; i++) {
    toml_kind kind = toml_kind_at(arr, i);
    if (kind == TOML_ARRAY) {
      if (!print_nested(pr, nullptr, toml_array_at(arr, i))) return false;
    } else if (kind == TOML_TABLE) {
      if (!print_nested(pr, nullptr, toml_table_at(arr, i))) return false;
    } else if (!put_scalar(pr, nullptr, toml_raw_at(arr, i), kind)) {
      pr.status = print_status::undecodable_in_array;
      return false;
    }
  }
  return true;
}

} // namespace

print_status print_document(const toml_table* root, FILE* stream) {
  sink out(stream);
  printer pr{out, 0, print_status::ok};
  put(out, "{\n", 2);
  pr.depth = 1;
  if (!print_table(pr, root)) return pr.status;
  pr.depth = 0;
  put(out, "}\n", 2);
  return print_status::ok;
}

const char* status_message(print_status status) {
  switch (status) {
  case print_status::ok: return nullptr;
  case print_status::undecodable_in_table:
    return "ERROR: unable to decode value in table\n";
  case print_status::undecodable_in_array:
    return "ERROR: unable to decode value in array\n";
  }
  return nullptr;
}

} // namespace quorvin
