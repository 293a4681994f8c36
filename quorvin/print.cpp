// print.cpp - quorvin's printer.
//
// Tables are walked through their three entry lists directly (key/value
// pairs, then arrays, then subtables: the order of toml_key_in). Looking
// each key up again by name would scan the table once per entry, which makes
// printing a wide table quadratic; keys within a table are unique, so the
// direct walk picks the same entry that a lookup would. Scalars go through
// the converters in the accessors' probe order: string, boolean, integer,
// double, timestamp.
//
// Output goes through a print_buffer, which hands the stream large blocks.
#include "print.h"

#include "internal.h"
#include "print_buffer.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace quorvin {
namespace {

using sink = toml::internal::print_buffer;
using toml::internal::put;
using toml::internal::put_char;
using toml::internal::put_int;
using toml::internal::put_padded;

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

struct escape_table {
  unsigned char letter[256];
  constexpr escape_table() : letter() {
    for (int c = 0; c < 256; c++)
      letter[c] = escape_class(static_cast<unsigned char>(c));
  }
};
constexpr escape_table escapes;

// A decoded string between double quotes, with the escapes above.
void put_quoted(sink& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  put_char(out, '"');
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  for (;;) {
    const unsigned char* run = p;
    while (p < end && !escapes.letter[*p])
      p++;
    if (p > run)
      put(out, reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    if (p == end) break;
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
  put_char(out, '"');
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

// One decoded scalar: the indentation, "key = " when key is given, the value
// and ",\n". False, with nothing written, when no probe decodes raw. Kept out
// of the recursive routines so that its buffers stay off their frames.
[[gnu::noinline]] bool put_scalar(const printer& pr, const char* key, const char* raw) {
  sink& out = pr.out;
  auto lead = [&] {
    put_indent(pr);
    if (key) {
      put(out, key);
      put(out, " = ", 3);
    }
  };
  char* s = nullptr;
  int b = 0;
  int64_t i = 0;
  double d = 0;
  toml_timestamp ts;
  std::string_view plain;
  if (toml::internal::plain_string(raw, &plain)) {
    // Decodes to itself: no copy needed.
    lead();
    put_quoted(out, plain);
  } else if (toml_rtos(raw, &s) == 0) {
    lead();
    put_quoted(out, s);
    std::free(s);
  } else if (toml_rtob(raw, &b) == 0) {
    lead();
    put(out, b ? "true" : "false");
  } else if (toml_rtoi(raw, &i) == 0) {
    lead();
    put_int(out, i);
  } else if (toml_rtod(raw, &d) == 0) {
    lead();
    char buf[400]; // "%f" of the largest double needs 317 bytes
    int n = snprintf(buf, sizeof buf, "%f", d);
    put(out, buf, static_cast<size_t>(n));
  } else if (toml_rtots(raw, &ts) == 0) {
    lead();
    put_timestamp(out, ts);
  } else {
    return false;
  }
  put(out, ",\n", 2);
  return true;
}

// An opening line: indentation, "key = " when key is given, then the bracket.
void open_line(const printer& pr, const char* key, char bracket) {
  put_indent(pr);
  if (key) {
    put(pr.out, key);
    put(pr.out, " = ", 3);
  }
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
  for (int32_t i = 0; i < tab->nkval; i++) {
    if (!put_scalar(pr, tab->kval[i]->key, tab->kval[i]->val)) {
      pr.status = print_status::undecodable_in_table;
      return false;
    }
  }
  for (int32_t i = 0; i < tab->narr; i++)
    if (!print_nested(pr, tab->arr[i]->key, tab->arr[i])) return false;
  for (int32_t i = 0; i < tab->ntab; i++)
    if (!print_nested(pr, tab->tab[i]->key, tab->tab[i])) return false;
  return true;
}

// Every element at the current depth, by its own sort.
bool print_array(printer& pr, const toml_array* arr) {
  int n = toml_array_nelem(arr);
  for (int i = 0; i < n; i++) {
    if (const toml_array* sub = toml_array_at(arr, i)) {
      if (!print_nested(pr, nullptr, sub)) return false;
    } else if (const toml_table* tab = toml_table_at(arr, i)) {
      if (!print_nested(pr, nullptr, tab)) return false;
    } else if (!put_scalar(pr, nullptr, toml_raw_at(arr, i))) {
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
