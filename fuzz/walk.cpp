/*
 * Walks a parsed TOML tree through the library's accessors, checks that they agree with one
 * another and with the raw converters, and aborts at the first disagreement. walk_tree starts at
 * the root, and walk_table and walk_array call each other for nested containers, all appending to
 * one dump string. Each scalar's raw text goes through convert_all, whose record is then compared
 * with the typed accessors and counted in the caller's stats, if given. Rendering a single value
 * and recognising parser error messages are separate services that need no tree.
 */
#include "walk.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

namespace toml_fuzz {

// Does not return: abort ends the process, so callers may rely on the checked condition
// afterwards. The flush comes first because abort need not write out buffered streams.
void fail(const char* file, int line, const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// The backslash is escaped too, so the result is unambiguous: a newline byte becomes \x0a, while
// the four typed characters \x0a come out as \x5cx0a. The explicit length lets NUL bytes through
// as \x00.
std::string printable(const char* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) {
    auto u = static_cast<unsigned char>(p[i]);
    if (u >= 0x20 && u < 0x7f && u != '\\') {
      s += static_cast<char>(u);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      s += hex;
    }
  }
  return s;
}

namespace {

std::string printable(const char* s) {
  // The qualified name is needed: inside this unnamed namespace the one-argument overload hides
  // the two-argument one.
  return toml_fuzz::printable(s, std::strlen(s));
}

// Strings and timestamps handed out by the library end here. A caller whose library allocates with
// something other than malloc has to set opt.release to match.
void release(const walk_options& opt, void* p) {
  (opt.release ? opt.release : std::free)(p);
}

// Stricter than == on zeros and looser on NaN: 0.0 and -0.0 differ because their bits do, while
// two NaNs match whatever their sign or payload.
bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Digits-only tail after a fixed prefix, as in "toml.c:1234)".
bool is_site_tag(std::string_view s) {
  constexpr std::string_view prefix = "toml.c:";
  // A bare prefix with no digits is refused here, since the loop below would accept an empty tail.
  if (s.substr(0, prefix.size()) != prefix || s.size() == prefix.size()) return false;
  for (char c : s.substr(prefix.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

// head ends with the opening parenthesis. For "out of memory (toml.c:12)" the head has 15
// characters of 25, so the middle 25 - 15 - 1 = 9 are "toml.c:12". The size test comes first, as
// it keeps that subtraction from wrapping and back() from reading an empty view.
bool wrapped_site(std::string_view msg, std::string_view head) {
  return msg.size() > head.size() + 1 && msg.substr(0, head.size()) == head &&
         msg.back() == ')' &&
         is_site_tag(msg.substr(head.size(), msg.size() - head.size() - 1));
}

// ---- UTF-8 -----------------------------------------------------------------

// Encode and decode back: every code point the encoder accepts survives.
void check_round_trip(int64_t code) {
  char buf[6];
  std::memset(buf, 0x5a, sizeof buf);
  int n = toml_ucs_to_utf8(code, buf);
  // Only negative codes, codes above 0x7fffffff and surrogates may be refused. Codes past U+10FFFF
  // must still encode, which is why the buffer holds six bytes.
  bool refused = code < 0 || code > 0x7fffffff || (code >= 0xd800 && code <= 0xdfff);
  FUZZ_CHECK_MSG(refused == (n == -1), "code " + std::to_string(code));
  if (n == -1) return;
  FUZZ_CHECK(n >= 1 && n <= 6);
  int64_t back = -12345;
  FUZZ_CHECK(toml_utf8_to_ucs(buf, n, &back) == n);
  FUZZ_CHECK_MSG(back == code, "code " + std::to_string(code));
  // The same sequence cut by one byte must be refused and must leave the output variable alone.
  // One-byte codes are skipped because cutting them leaves a zero length, which check_utf8 tries
  // itself.
  if (n > 1) {
    int64_t untouched = -7;
    FUZZ_CHECK(toml_utf8_to_ucs(buf, n - 1, &untouched) == -1);
    FUZZ_CHECK(untouched == -7);
  }
}

// Decode every sequence of s (n bytes) and encode it again.
void check_utf8(const char* s, size_t n) {
  int64_t cp = -7;
  FUZZ_CHECK(toml_utf8_to_ucs(s, 0, &cp) == -1 && cp == -7);
  size_t i = 0;
  while (i < n) {
    // The cap of 64 keeps the value within int for any n and is still well above the longest
    // sequence of six bytes.
    int avail = static_cast<int>(n - i < 64 ? n - i : 64);
    cp = -7;
    int len = toml_utf8_to_ucs(s + i, avail, &cp);
    // After a refusal the scan moves on by one byte only, so a valid sequence that starts inside a
    // broken one is still tried.
    if (len == -1) {
      FUZZ_CHECK(cp == -7);
      i++;
      continue;
    }
    FUZZ_CHECK(len >= 1 && len <= 6 && len <= avail);
    FUZZ_CHECK(cp >= 0 && cp <= 0x7fffffff);
    char buf[6];
    // If the decoder yields a surrogate, the encoder's -1 passes the length test below and skips
    // the byte comparison; check_round_trip then expects that same refusal.
    int m = toml_ucs_to_utf8(cp, buf);
    // An overlong form decodes but encodes shorter; a canonical one encodes
    // back to the same bytes.
    FUZZ_CHECK(m <= len);
    if (m == len) FUZZ_CHECK(std::memcmp(buf, s + i, static_cast<size_t>(m)) == 0);
    if (len > 1) {
      int64_t untouched = -7;
      FUZZ_CHECK(toml_utf8_to_ucs(s + i, len - 1, &untouched) == -1 && untouched == -7);
    }
    check_round_trip(cp);
    i += static_cast<size_t>(len);
  }
  // Code points made from the bytes themselves, in and out of range.
  for (size_t j = 0; j + 4 <= n && j < 64; j += 4) {
    // Copied with memcpy because s + j need not be aligned for a uint32_t. At most the first 64
    // bytes are used, giving up to 16 codes.
    uint32_t v;
    std::memcpy(&v, s + j, sizeof v);
    check_round_trip(static_cast<int64_t>(v));
    // Keeping 21 bits lands far more often near the surrogates and U+10FFFF than a full 32-bit
    // value does. The negated value on the next line covers codes below zero.
    check_round_trip(static_cast<int64_t>(v & 0x1fffff));
    check_round_trip(-static_cast<int64_t>(v));
  }
}

// ---- Timestamps ------------------------------------------------------------

void check_timestamp(const toml_timestamp& ts) {
  const auto& st = ts.store;
  // Presence is told by the pointers: each is null or points into this record's own store. Year,
  // month and day come together or not at all, and so do hour, minute and second; milliseconds and
  // zone need a time. A bytewise copy of the record would fail here, as its pointers would still
  // lead to the old store.
  bool date = ts.year != nullptr;
  FUZZ_CHECK((ts.month != nullptr) == date && (ts.day != nullptr) == date);
  if (date) FUZZ_CHECK(ts.year == &st.year && ts.month == &st.month && ts.day == &st.day);
  bool time = ts.hour != nullptr;
  FUZZ_CHECK((ts.minute != nullptr) == time && (ts.second != nullptr) == time);
  if (time)
    FUZZ_CHECK(ts.hour == &st.hour && ts.minute == &st.minute && ts.second == &st.second);
  if (ts.millisec) {
    FUZZ_CHECK(time && ts.millisec == &st.millisec);
    FUZZ_CHECK(st.millisec >= 0 && st.millisec <= 999);
  }
  if (ts.z) {
    FUZZ_CHECK(time && ts.z == st.z);
    // The terminator must lie inside the array, so that z can be read as a C string.
    FUZZ_CHECK(std::memchr(st.z, 0, sizeof st.z) != nullptr);
  }
}

// ---- Converters --------------------------------------------------------------

struct converted {
  // In each rto field, -1 means that the converter refused the text, and the value beside it then
  // carries no result.
  int rtos = -1;
  std::string str; // decoded string up to its first NUL
  int rtob = -1;
  int b = 0;
  int rtoi = -1;
  int64_t i = 0;
  int rtod = -1;
  double d = 0;
  int rtots = -1;
  std::string ts; // timestamp_text of the record
  bool zone = false;
  char letter = 'u';
  toml_kind kind = TOML_ABSENT; // toml_raw_kind's verdict
  // What the printers decode: a string that toml_rtos takes, or a scalar of
  // any other kind but an undecodable one.
  bool decodable() const {
    return kind == TOML_STRING ? rtos == 0 : kind != TOML_UNDECODABLE;
  }
};

// Sign, then decimal digits and underscores only: a text that toml_rtod
// takes but that is an out-of-range integer, not a float.
bool decimal_integer_text(const char* raw) {
  // Skips at most one sign. "+1_000" and a twenty-digit number pass, "1e5", "1.0" and "inf" do
  // not, and a lone sign or empty text is refused by the next line.
  const char* p = raw + (raw[0] == '+' || raw[0] == '-');
  if (!*p) return false;
  for (; *p; p++)
    if (*p != '_' && (*p < '0' || *p > '9')) return false;
  return true;
}

// The kind that the type letter and the converters' results call for.
toml_kind expected_kind(const converted& c, const char* raw) {
  switch (c.letter) {
  case 's': return TOML_STRING;
  case 'b': return TOML_BOOLEAN;
  case 'i': return TOML_INTEGER;
  // The letter and the kind part ways here: for a decimal integer too large for toml_rtoi the
  // letter is 'd', because toml_rtod takes it, but the kind must be undecodable.
  case 'd': return decimal_integer_text(raw) ? TOML_UNDECODABLE : TOML_FLOAT;
  case 'T': return c.zone ? TOML_OFFSET_DATETIME : TOML_LOCAL_DATETIME;
  case 'D': return TOML_LOCAL_DATE;
  case 't': return TOML_LOCAL_TIME;
  default: return TOML_UNDECODABLE;
  }
}

void count_scalar(const converted& c, const walk_options& opt, char place) {
  if (!opt.stats) return;
  opt.stats->scalars++;
  if (c.decodable()) return;
  // The post-increment makes the place stick at the first undecodable scalar: 'a' in an array, 't'
  // in a table. The order of the walk therefore decides what is recorded.
  if (opt.stats->undecodable++ == 0) opt.stats->first_undecodable = place;
}

converted convert_all(const char* raw, const walk_options& opt) {
  converted c;
  std::string where = "raw " + printable(raw);

  // Starts as a non-null value that is never dereferenced, so the null check on failure proves
  // that the converter reset it.
  char* s = reinterpret_cast<char*>(0x1);
  c.rtos = toml_rtos(raw, &s);
  FUZZ_CHECK_MSG(c.rtos == 0 || c.rtos == -1, where);
  if (c.rtos == 0) {
    FUZZ_CHECK_MSG(s != nullptr, where);
    FUZZ_CHECK_MSG(raw[0] == '"' || raw[0] == '\'', where);
    // The assignment stops at the first NUL, so only that part is checked as UTF-8 and compared
    // later. s itself is released only after its last use.
    c.str = s;
    check_utf8(s, c.str.size());
    release(opt, s);
  } else {
    FUZZ_CHECK_MSG(s == nullptr, where);
  }

  // 7 is neither truth value: success has to replace it with exactly 0 or 1, and a refusal has to
  // leave it as it was.
  int b = 7;
  c.rtob = toml_rtob(raw, &b);
  bool is_bool = std::strcmp(raw, "true") == 0 || std::strcmp(raw, "false") == 0;
  FUZZ_CHECK_MSG(c.rtob == (is_bool ? 0 : -1), where);
  FUZZ_CHECK_MSG(c.rtob == 0 ? b == (raw[0] == 't') : b == 7, where);
  FUZZ_CHECK(toml_rtob(raw, nullptr) == c.rtob);
  c.b = b;

  int64_t i = 0;
  c.rtoi = toml_rtoi(raw, &i);
  FUZZ_CHECK_MSG(c.rtoi == 0 || c.rtoi == -1, where);
  FUZZ_CHECK_MSG(toml_rtoi(raw, nullptr) == c.rtoi, where);
  c.i = i;

  double d = 0;
  c.rtod = toml_rtod(raw, &d);
  FUZZ_CHECK_MSG(c.rtod == 0 || c.rtod == -1, where);
  FUZZ_CHECK_MSG(toml_rtod(raw, nullptr) == c.rtod, where);
  c.d = d;
  // toml_rtod is toml_rtod_ex with 100 bytes; every buffer size stays within
  // its block (the blocks are exactly that large, for the sanitizers).
  for (int len : {1, 2, 4, 16, 99, 100, 101, 4096}) {
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(len)]);
    // The filler contains no NUL, so finding one after a success proves that the converter wrote
    // the terminator within len bytes.
    std::memset(buf.get(), 'x', static_cast<size_t>(len));
    double d2 = 0;
    int rc = toml_rtod_ex(raw, &d2, buf.get(), len);
    FUZZ_CHECK_MSG(rc == 0 || rc == -1, where);
    if (len == 100) {
      FUZZ_CHECK_MSG(rc == c.rtod, where);
      if (rc == 0) FUZZ_CHECK_MSG(same_double(d2, c.d), where);
    }
    if (rc == 0) {
      FUZZ_CHECK_MSG(std::memchr(buf.get(), 0, static_cast<size_t>(len)) != nullptr,
                     where);
      // The second run starts with the first run's leftovers in the buffer and must still give the
      // same value.
      double d3 = 0;
      FUZZ_CHECK_MSG(toml_rtod_ex(raw, &d3, buf.get(), len) == 0 && same_double(d2, d3),
                     where);
    }
  }

  toml_timestamp ts;
  // Filled with non-null garbage so that a pointer the converter forgets to set fails
  // check_timestamp. After a refusal ts is still garbage, so the letter tests below must look at
  // rtots before they read ts.year or ts.hour.
  std::memset(&ts, 0xa5, sizeof ts);
  c.rtots = toml_rtots(raw, &ts);
  FUZZ_CHECK_MSG(c.rtots == 0 || c.rtots == -1, where);
  if (c.rtots == 0) {
    check_timestamp(ts);
    // Kept as text because two records cannot be compared bytewise: their pointers lead into
    // different stores.
    c.ts = test_support::timestamp_text(ts, test_support::zone_form::kept);
    c.zone = ts.z != nullptr;
  }

  // The array parser's type letter, first test that holds.
  if (raw[0] == '\'' || raw[0] == '"')
    c.letter = 's';
  else if (c.rtob == 0)
    c.letter = 'b';
  else if (c.rtoi == 0)
    c.letter = 'i';
  else if (c.rtod == 0)
    c.letter = 'd';
  else if (c.rtots != 0)
    c.letter = 'u';
  else if (!ts.year)
    c.letter = 't';
  else if (!ts.hour)
    c.letter = 'D';
  else
    c.letter = 'T';
  c.kind = toml_raw_kind(raw);
  FUZZ_CHECK_MSG(c.kind == expected_kind(c, raw),
                 where + " kind " + std::to_string(static_cast<int>(c.kind)));
  return c;
}

// The typed accessors agree with the converters they are built on.
void check_accessors(const converted& c, toml_value vs, toml_value vb, toml_value vi,
                     toml_value vd, toml_value vt, const walk_options& opt,
                     const std::string& where) {
  // The string and timestamp accessors return blocks, so with failing allocations they may refuse
  // what the converter took. Booleans, integers and doubles get no such allowance and must match
  // in either mode.
  bool strict = !opt.allocations_may_fail;
  FUZZ_CHECK_MSG(vs.ok == 0 || vs.ok == 1, where);
  if (vs.ok) {
    // The converter's own run may have been the one short of memory.
    FUZZ_CHECK_MSG(vs.u.s && (c.rtos == 0 ? c.str == vs.u.s : !strict), where);
    release(opt, vs.u.s);
  } else {
    FUZZ_CHECK_MSG(vs.u.s == nullptr, where);
    if (strict) FUZZ_CHECK_MSG(c.rtos != 0, where);
  }
  FUZZ_CHECK_MSG(vb.ok == (c.rtob == 0 ? 1 : 0), where);
  if (vb.ok)
    FUZZ_CHECK_MSG(vb.u.b == c.b, where);
  else
    FUZZ_CHECK_MSG(vb.u.b == 0, where);
  FUZZ_CHECK_MSG(vi.ok == (c.rtoi == 0 ? 1 : 0), where);
  if (vi.ok) FUZZ_CHECK_MSG(vi.u.i == c.i, where);
  FUZZ_CHECK_MSG(vd.ok == (c.rtod == 0 ? 1 : 0), where);
  if (vd.ok) FUZZ_CHECK_MSG(same_double(vd.u.d, c.d), where);
  FUZZ_CHECK_MSG(vt.ok == 0 || vt.ok == 1, where);
  if (vt.ok) {
    // Strict in both modes: the converter filled a record supplied by its caller, so an accessor's
    // success next to a refusal there is an error.
    FUZZ_CHECK_MSG(c.rtots == 0 && vt.u.ts, where);
    check_timestamp(*vt.u.ts);
    FUZZ_CHECK_MSG(
        test_support::timestamp_text(*vt.u.ts, test_support::zone_form::kept) == c.ts,
        where);
    release(opt, vt.u.ts);
  } else {
    FUZZ_CHECK_MSG(vt.u.ts == nullptr, where);
    if (strict) FUZZ_CHECK_MSG(c.rtots != 0, where);
  }
}

void expect_absent(toml_value v) {
  FUZZ_CHECK(v.ok == 0);
}

// ---- Tree ------------------------------------------------------------------

void dump_text(std::string& out, const char* s) {
  out += '"';
  out += printable(s);
  out += '"';
}

void walk_table(const toml_table* tab, const walk_options& opt, std::string& out,
                int depth);

void walk_array(const toml_array* arr, const walk_options& opt, std::string& out,
                int depth) {
  // Bounds the recursion: nesting this deep is reported as a failure instead of being walked.
  FUZZ_CHECK(depth < 1000);
  int n = toml_array_nelem(arr);
  char kind = toml_array_kind(arr);
  char type = toml_array_type(arr);
  FUZZ_CHECK(n >= 0);
  FUZZ_CHECK(kind == 0 || kind == 'v' || kind == 'a' || kind == 't' || kind == 'm');
  FUZZ_CHECK((n == 0) == (kind == 0));
  if (opt.stats) {
    opt.stats->arrays++;
    opt.stats->table_arrays += kind == 't';
  }
  out += '[';
  // Zero is written as '0' so that no NUL enters the dump. The array [1, 2] gives [vi:"1","2"] and
  // an empty one gives [00:].
  out += kind ? kind : '0';
  out += type ? type : '0';
  out += ':';

  FUZZ_CHECK(toml_array_line(arr) >= 1);
  // The nearest indexes outside the array, on both sides. For an empty array this includes 0,
  // where every accessor must report absence.
  for (int idx : {-1, n, n + 1}) {
    FUZZ_CHECK(toml_kind_at(arr, idx) == TOML_ABSENT);
    FUZZ_CHECK(toml_line_at(arr, idx) == 0);
    FUZZ_CHECK(toml_raw_at(arr, idx) == nullptr);
    FUZZ_CHECK(toml_array_at(arr, idx) == nullptr);
    FUZZ_CHECK(toml_table_at(arr, idx) == nullptr);
    expect_absent(toml_string_at(arr, idx));
    expect_absent(toml_bool_at(arr, idx));
    expect_absent(toml_int_at(arr, idx));
    expect_absent(toml_double_at(arr, idx));
    expect_absent(toml_timestamp_at(arr, idx));
  }

  bool saw_val = false, saw_arr = false, saw_tab = false;
  char expected_type = 0; // the parser's running element type
  int last_line = 1;      // elements come in document order
  for (int i = 0; i < n; i++) {
    if (i) out += ',';
    const char* raw = toml_raw_at(arr, i);
    toml_array* sub = toml_array_at(arr, i);
    toml_table* t = toml_table_at(arr, i);
    // Each element is exactly one of scalar, array or table, so one and only one lookup may
    // succeed.
    FUZZ_CHECK((raw != nullptr) + (sub != nullptr) + (t != nullptr) == 1);
    std::string where = "element " + std::to_string(i);
    int line = toml_line_at(arr, i);
    FUZZ_CHECK_MSG(line >= last_line, where + " line " + std::to_string(line));
    last_line = line;
    toml_kind elem_kind = toml_kind_at(arr, i);
    if (sub) FUZZ_CHECK(elem_kind == TOML_ARRAY && toml_array_line(sub) == line);
    if (t) FUZZ_CHECK(elem_kind == TOML_TABLE && toml_table_line(t) == line);
    if (raw) {
      saw_val = true;
      converted c = convert_all(raw, opt);
      FUZZ_CHECK_MSG(elem_kind == c.kind, where + " " + printable(raw));
      count_scalar(c, opt, 'a');
      check_accessors(c, toml_string_at(arr, i), toml_bool_at(arr, i),
                      toml_int_at(arr, i), toml_double_at(arr, i),
                      toml_timestamp_at(arr, i), opt, where + " " + printable(raw));
      // For [1, 2.5, 3] this goes 'i', then 'm', and stays 'm', because no scalar's letter is 'm'.
      if (i == 0)
        expected_type = c.letter;
      else if (expected_type != c.letter)
        expected_type = 'm';
      dump_text(out, raw);
    } else {
      expect_absent(toml_string_at(arr, i));
      expect_absent(toml_bool_at(arr, i));
      expect_absent(toml_int_at(arr, i));
      expect_absent(toml_double_at(arr, i));
      expect_absent(toml_timestamp_at(arr, i));
    }
    if (sub) {
      saw_arr = true;
      FUZZ_CHECK(toml_array_key(sub) == nullptr);
      walk_array(sub, opt, out, depth + 1);
    }
    if (t) {
      saw_tab = true;
      const char* k = toml_table_key(t);
      FUZZ_CHECK(k == nullptr || std::strcmp(k, "__anon__") == 0);
      walk_table(t, opt, out, depth + 1);
    }
  }
  int sorts = saw_val + saw_arr + saw_tab;
  switch (kind) {
  case 'v': FUZZ_CHECK(saw_val && sorts == 1); break;
  case 'a': FUZZ_CHECK(saw_arr && sorts == 1); break;
  case 't': FUZZ_CHECK(saw_tab && sorts == 1); break;
  case 'm': FUZZ_CHECK(sorts >= 2); break;
  default: break;
  }
  // Only arrays made up purely of scalars have an element type; for the others expected_type is
  // ignored and 0 is required.
  FUZZ_CHECK_MSG(type == (kind == 'v' ? expected_type : 0),
                 std::string("type ") + (type ? type : '0') + " expected " +
                     (expected_type ? expected_type : '0'));
  out += ']';
}

void walk_table(const toml_table* tab, const walk_options& opt, std::string& out,
                int depth) {
  FUZZ_CHECK(depth < 1000);
  int nk = toml_table_nkval(tab), na = toml_table_narr(tab), nt = toml_table_ntab(tab);
  FUZZ_CHECK(nk >= 0 && na >= 0 && nt >= 0);
  int total = nk + na + nt;
  // The root, at depth 0, is not counted; tables that are array elements are.
  if (opt.stats && depth > 0) opt.stats->tables++;
  FUZZ_CHECK(toml_key_in(tab, -1) == nullptr);
  FUZZ_CHECK(toml_key_in(tab, total) == nullptr);
  FUZZ_CHECK((toml_table_line(tab) == 0) == (depth == 0));
  for (int idx : {-1, nk}) {
    // Starts non-null so that a lookup out of range is seen to reset the key as well.
    const char* k = "";
    FUZZ_CHECK(toml_table_kval_at(tab, idx, &k) == nullptr && k == nullptr);
    FUZZ_CHECK(toml_table_kval_line(tab, idx) == 0);
  }
  for (int idx : {-1, na}) {
    const char* k = "";
    FUZZ_CHECK(toml_table_arr_at(tab, idx, &k) == nullptr && k == nullptr);
  }
  for (int idx : {-1, nt}) {
    const char* k = "";
    FUZZ_CHECK(toml_table_tab_at(tab, idx, &k) == nullptr && k == nullptr);
  }

  out += '{';
  std::set<std::string> seen;
  for (int i = 0; i < total; i++) {
    const char* k = toml_key_in(tab, i);
    FUZZ_CHECK(k != nullptr);
    std::string where = "key " + printable(k);
    FUZZ_CHECK_MSG(seen.insert(k).second, "duplicate " + where);
    FUZZ_CHECK_MSG(toml_key_exists(tab, k) == 1, where);
    const char* raw = toml_raw_in(tab, k);
    toml_array* arr = toml_array_in(tab, k);
    toml_table* sub = toml_table_in(tab, k);
    if (i) out += ',';
    dump_text(out, k);
    out += '=';
    int line = toml_line_in(tab, k);
    toml_kind kind = toml_kind_in(tab, k);
    FUZZ_CHECK_MSG(line >= 1, where);
    // Positions run through scalars, then arrays, then tables. With nk = 2 and na = 1, position 2
    // is array 0 and position 3 is table 3 - 2 - 1 = 0.
    if (i < nk) {
      FUZZ_CHECK_MSG(raw && !arr && !sub, where);
      const char* pos_key = nullptr;
      // Both lookups must return the very same key pointer, not just equal text. A container's own
      // key, further down, is compared by text.
      FUZZ_CHECK_MSG(toml_table_kval_at(tab, i, &pos_key) == raw && pos_key == k, where);
      FUZZ_CHECK_MSG(toml_table_kval_line(tab, i) == line, where);
      converted c = convert_all(raw, opt);
      FUZZ_CHECK_MSG(kind == c.kind, where);
      count_scalar(c, opt, 't');
      check_accessors(c, toml_string_in(tab, k), toml_bool_in(tab, k),
                      toml_int_in(tab, k), toml_double_in(tab, k),
                      toml_timestamp_in(tab, k), opt, where + " " + printable(raw));
      dump_text(out, raw);
    } else {
      FUZZ_CHECK_MSG(!raw, where);
      expect_absent(toml_string_in(tab, k));
      expect_absent(toml_bool_in(tab, k));
      expect_absent(toml_int_in(tab, k));
      expect_absent(toml_double_in(tab, k));
      expect_absent(toml_timestamp_in(tab, k));
      const char* pos_key = nullptr;
      if (i < nk + na) {
        FUZZ_CHECK_MSG(arr && !sub, where);
        const char* ak = toml_array_key(arr);
        FUZZ_CHECK_MSG(ak && std::strcmp(ak, k) == 0, where);
        FUZZ_CHECK_MSG(toml_table_arr_at(tab, i - nk, &pos_key) == arr && pos_key == k,
                       where);
        FUZZ_CHECK_MSG(kind == TOML_ARRAY && toml_array_line(arr) == line, where);
        walk_array(arr, opt, out, depth + 1);
      } else {
        FUZZ_CHECK_MSG(sub && !arr, where);
        const char* tk = toml_table_key(sub);
        FUZZ_CHECK_MSG(tk && std::strcmp(tk, k) == 0, where);
        FUZZ_CHECK_MSG(
            toml_table_tab_at(tab, i - nk - na, &pos_key) == sub && pos_key == k, where);
        FUZZ_CHECK_MSG(kind == TOML_TABLE && toml_table_line(sub) == line, where);
        walk_table(sub, opt, out, depth + 1);
      }
    }
  }
  // A key that cannot be in the table: longer than every key present.
  std::string absent = "\x01";
  // With keys "ab" and "abcd" the probe grows from 1 byte to 3 and then to 5. An empty table or an
  // empty key leaves it at one byte.
  for (const auto& k : seen)
    if (k.size() >= absent.size()) absent.assign(k.size() + 1, '\x01');
  FUZZ_CHECK(toml_key_exists(tab, absent.c_str()) == 0);
  FUZZ_CHECK(toml_kind_in(tab, absent.c_str()) == TOML_ABSENT);
  FUZZ_CHECK(toml_line_in(tab, absent.c_str()) == 0);
  FUZZ_CHECK(toml_raw_in(tab, absent.c_str()) == nullptr);
  FUZZ_CHECK(toml_array_in(tab, absent.c_str()) == nullptr);
  FUZZ_CHECK(toml_table_in(tab, absent.c_str()) == nullptr);
  expect_absent(toml_string_in(tab, absent.c_str()));
  out += '}';
}

} // namespace

std::string double_text(double d, bool nan_sign) {
  if (std::isnan(d)) return nan_sign && std::signbit(d) ? "d:-nan" : "d:nan";
  char buf[40];
  // Hexadecimal form loses no bits, so different finite values get different texts and -0.0 keeps
  // its sign. The longest result, sign and four-digit exponent included, is under 30 characters.
  std::snprintf(buf, sizeof buf, "d:%a", d);
  return buf;
}

std::string value_text(const char* raw, const value_form& form) {
  FUZZ_CHECK(raw);
  auto text = [&form](const char* p, size_t n) {
    return form.printable ? printable(p, n) : std::string(p, n);
  };
  switch (toml_raw_kind(raw)) {
  case TOML_STRING: {
    char* s = nullptr;
    int len = 0;
    // A quoted text may still fail to decode. The marker has no colon, so it cannot be confused
    // with any decoded string, which starts with "s:". For the other kinds a converter's refusal
    // contradicts toml_raw_kind and aborts.
    if (toml_rtos_len(raw, &s, &len) != 0) return "s?";
    std::string out = "s:" + text(s, static_cast<size_t>(len));
    (form.release ? form.release : std::free)(s);
    return out;
  }
  case TOML_INTEGER: {
    int64_t i = 0;
    FUZZ_CHECK(toml_rtoi(raw, &i) == 0);
    return "i:" + std::to_string(i);
  }
  case TOML_FLOAT: {
    double d = 0;
    FUZZ_CHECK(toml_rtod(raw, &d) == 0);
    return double_text(d, form.nan_sign);
  }
  case TOML_BOOLEAN: {
    int b = 0;
    FUZZ_CHECK(toml_rtob(raw, &b) == 0);
    return b ? "b:true" : "b:false";
  }
  case TOML_OFFSET_DATETIME:
  case TOML_LOCAL_DATETIME:
  case TOML_LOCAL_DATE:
  case TOML_LOCAL_TIME: {
    toml_timestamp ts;
    FUZZ_CHECK(toml_rtots(raw, &ts) == 0);
    return "t:" + test_support::timestamp_text(ts, form.zone);
  }
  default: return "u:" + text(raw, std::strlen(raw));
  }
}

char convert_raw(const char* raw, const walk_options& opt) {
  // Gives a lone text all the converter checks without a tree; stats are not touched.
  return convert_all(raw, opt).letter;
}

std::string walk_tree(const toml_table* root, const walk_options& opt) {
  FUZZ_CHECK(root != nullptr);
  FUZZ_CHECK(toml_table_key(root) == nullptr);
  FUZZ_CHECK(toml_table_key(nullptr) == nullptr);
  FUZZ_CHECK(toml_array_key(nullptr) == nullptr);
  FUZZ_CHECK(toml_table_line(nullptr) == 0);
  FUZZ_CHECK(toml_array_line(nullptr) == 0);
  FUZZ_CHECK(toml_raw_kind(nullptr) == TOML_ABSENT);
  std::string out;
  walk_table(root, opt, out, 0);
  return out;
}

bool is_out_of_memory_message(const std::string& msg) {
  return msg == "out of memory" || wrapped_site(msg, "out of memory (");
}

bool is_parse_message(const std::string& msg) {
  // "internal error (...)" names a state that no input may reach.
  if (is_out_of_memory_message(msg)) return true;
  constexpr std::string_view too_large = "document too large; max allowed is ";
  // Only the beginning is compared; whatever limit follows is accepted.
  if (std::string_view(msg).substr(0, too_large.size()) == too_large) return true;
  // "line N: text", N from 1, text not empty.
  constexpr std::string_view head = "line ";
  std::string_view m = msg;
  if (m.substr(0, head.size()) != head) return false;
  size_t p = head.size();
  if (p >= m.size() || m[p] < '1' || m[p] > '9') return false;
  while (p < m.size() && m[p] >= '0' && m[p] <= '9')
    p++;
  return m.substr(p, 2) == ": " && m.size() > p + 2;
}

} // namespace toml_fuzz
