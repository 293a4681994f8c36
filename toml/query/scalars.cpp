// scalars.cpp - raw value text to booleans, integers, doubles and
// timestamps.
//
// The number converters check a text against TOML's rules and copy it
// without underscores (and radix prefix) into a scratch buffer. The digits
// are then read here the way the C library's strtoll and strtod read them in
// the "C" locale (leading white space, a sign, their prefixes and special
// words), so the verdicts are the same on every C library and under every
// process locale, and nothing is allocated. The decimal and hexadecimal
// digits of a float are rounded by std::from_chars, which is exact and
// locale-independent. The common forms (plain decimals, short floats, the
// digits of a date or time that the number converters refuse) are read in
// one pass without the copy, to the same verdict, output and errno.
#include "internal.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace toml::internal {

namespace {

// White space as the "C" locale's isspace sees it.
bool is_c_space(char c) {
  return c == ' ' || ('\t' <= c && c <= '\r');
}

char to_lower(char c) {
  return ('A' <= c && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_hex_digit(char c) {
  return digit_value(c, 16) >= 0;
}

// Whether text starts with word (lower case), ignoring the case of text.
bool starts_with_word(const char* text, const char* word) {
  for (; *word; text++, word++)
    if (to_lower(*text) != *word) return false;
  return true;
}

// ---- Integers as strtoll reads them -------------------------------------

// What strtoll / strtoull read from the start of text.
struct integer_reading {
  bool negative = false;
  bool overflow = false;  // the magnitude needs more than 64 bits
  uint64_t magnitude = 0; // saturated on overflow
  const char* end;        // one past the last byte read; text when none was
};

// integer -> { space } [ '+' | '-' ] [ prefix ] digit { digit }
//
// Base 0 picks the base from the digits: 0x or 0X hexadecimal, a leading 0
// octal, else decimal. An explicit base takes no prefix: the caller has
// already removed the one the text had, so a second one ("0x0x1F") stops the
// digits. No base takes a 0b prefix: some C libraries read one and others do
// not, and the converters must answer alike everywhere. "0x" without hex
// digits reads as the 0 alone.
integer_reading read_integer(const char* text, int base) {
  integer_reading r;
  r.end = text;
  const char* p = text;
  while (is_c_space(*p))
    p++;
  if (*p == '+' || *p == '-') r.negative = *p++ == '-';
  const char* zero = nullptr; // the 0 of a 0x prefix that was skipped
  if (*p == '0' && base == 0 && to_lower(p[1]) == 'x') {
    zero = p;
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = *p == '0' ? 8 : 10;
  }
  const char* digits = p;
  for (int v; (v = digit_value(*p, base)) >= 0; p++) {
    uint64_t b = static_cast<uint64_t>(base);
    if (r.magnitude > (UINT64_MAX - static_cast<uint64_t>(v)) / b) {
      r.overflow = true;
      r.magnitude = UINT64_MAX;
    } else if (!r.overflow) {
      r.magnitude = r.magnitude * b + static_cast<uint64_t>(v);
    }
  }
  if (p != digits)
    r.end = p;
  else if (zero)
    r.end = zero + 1;
  return r;
}

// ---- Floats as strtod reads them ----------------------------------------

// What strtod reads from the start of text.
struct float_reading {
  double value = 0.0;
  bool range_error = false; // the value overflowed or fell to zero, or the
                            // digits of a NaN's payload overflowed
  const char* end;          // one past the last byte read; text when none was
};

// Whether a decimal (or, with hex, a hexadecimal) number of digits
// [m, end) with the point anywhere and an exponent is 1 or more in
// magnitude; only asked of a value too large or too small for a double,
// which is far from 1 either way.
bool at_least_one(const char* m, const char* end, bool hex) {
  int64_t order = 0; // digits before the point, counted from the first non-zero one
  bool seen_point = false, seen_digit = false;
  const char* p = m;
  for (; p < end; p++) {
    if (*p == '.') {
      seen_point = true;
      continue;
    }
    if (!(hex ? is_hex_digit(*p) : is_digit(*p))) break;
    if (*p != '0') seen_digit = true;
    if (seen_digit && !seen_point) order++;
    if (!seen_digit && seen_point) order--;
  }
  int64_t exp = 0;
  bool exp_negative = false;
  if (p < end) { // the exponent letter
    p++;
    if (*p == '+' || *p == '-') exp_negative = *p++ == '-';
    for (; p < end; p++)
      if (exp < (int64_t{1} << 40)) exp = exp * 10 + (*p - '0');
  }
  if (exp_negative) exp = -exp;
  return (hex ? order * 4 : order) + exp > 0;
}

// The number [m, end) (without sign and 0x prefix) rounded to a double.
void round_digits(float_reading* r, const char* m, const char* end, bool hex,
                  bool negative) {
  double v = 0;
  auto res = std::from_chars(m, end, v,
                             hex ? std::chars_format::hex : std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    r->range_error = true;
    v = at_least_one(m, end, hex) ? HUGE_VAL : 0.0;
  }
  r->value = negative ? -v : v;
  r->end = end;
}

// The end of a run of digits (hexadecimal when hex) with at most one point,
// holding at least one digit; null when there is no digit.
const char* scan_mantissa(const char* p, bool hex) {
  bool digit = false;
  auto is_d = [hex](char c) { return hex ? is_hex_digit(c) : is_digit(c); };
  for (; is_d(*p); p++)
    digit = true;
  if (*p == '.') {
    for (p++; is_d(*p); p++)
      digit = true;
  }
  return digit ? p : nullptr;
}

// One past an exponent (letter e, or p when hex, sign, decimal digits) at
// p, or p itself when none stands there.
const char* scan_exponent(const char* p, bool hex) {
  if (to_lower(*p) != (hex ? 'p' : 'e')) return p;
  const char* q = p + 1;
  if (*q == '+' || *q == '-') q++;
  if (!is_digit(*q)) return p;
  while (is_digit(*q))
    q++;
  return q;
}

// A quiet NaN whose mantissa holds the low 51 bits of payload, or the
// default NaN when those bits are all zero.
double nan_with_payload(uint64_t payload) {
  double v = std::numeric_limits<double>::quiet_NaN();
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  uint64_t low = payload & ((uint64_t{1} << 51) - 1);
  if (low == 0) return v;
  bits = (bits & ~((uint64_t{1} << 51) - 1)) | low;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// float -> { space } [ '+' | '-' ] ( decimal | '0' ( 'x' | 'X' ) hexadecimal
//          | inf [ inity ] | nan [ '(' { alnum | '_' } ')' ] ), words in any case
// decimal -> mantissa [ ( 'e' | 'E' ) [ '+' | '-' ] digit { digit } ]
//
// A NaN's parenthesised word sets its payload when the whole word reads as
// an integer of base 0; digits that overflow 64 bits there are a range
// error, as they are for glibc's strtod.
float_reading read_float(const char* text) {
  float_reading r;
  r.end = text;
  const char* p = text;
  while (is_c_space(*p))
    p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';

  if (starts_with_word(p, "inf")) {
    r.value = negative ? -HUGE_VAL : HUGE_VAL;
    r.end = p + (starts_with_word(p + 3, "inity") ? 8 : 3);
    return r;
  }
  if (starts_with_word(p, "nan")) {
    p += 3;
    uint64_t payload = 0;
    if (*p == '(') {
      const char* q = p + 1;
      while (digit_value(*q, 36) >= 0 || *q == '_')
        q++;
      if (*q == ')') {
        integer_reading word = read_integer(p + 1, 0);
        if (word.end == q) payload = word.magnitude;
        r.range_error = word.overflow;
        p = q + 1;
      }
    }
    double v = nan_with_payload(payload);
    r.value = negative ? -v : v;
    r.end = p;
    return r;
  }
  if (p[0] == '0' && to_lower(p[1]) == 'x') {
    if (const char* m = scan_mantissa(p + 2, true)) {
      round_digits(&r, p + 2, scan_exponent(m, true), true, negative);
    } else { // the 0 alone
      r.value = negative ? -0.0 : 0.0;
      r.end = p + 1;
    }
    return r;
  }
  if (const char* m = scan_mantissa(p, false))
    round_digits(&r, p, scan_exponent(m, false), false, negative);
  return r;
}

// A scratch buffer that receives the cleaned text of a number.
class scratch {
public:
  scratch(char* buf, int size) : buf_(buf), room_(size - 1) {}

  // Append c; false when the buffer (less the NUL's byte) is full.
  bool put(char c) {
    if (len_ >= room_) return false;
    buf_[len_++] = c;
    return true;
  }

  // Append the bytes of p, leaving out underscores. Each underscore must
  // stand between two other bytes: false for "__", a trailing "_", or when
  // the buffer is full.
  bool put_digits(const char* p) {
    for (; *p; p++) {
      if (*p == '_') {
        if (p[1] == '_' || p[1] == 0) return false;
        continue;
      }
      if (!put(*p)) return false;
    }
    return true;
  }

  const char* finish() {
    buf_[len_] = 0;
    return buf_;
  }

private:
  char* buf_;
  int room_;
  int len_ = 0;
};

// ---- The common forms in one pass ---------------------------------------
//
// Most texts are plain decimals, simple floats and the usual date and time
// forms. The quick readers below take those in one pass over the text, with
// no copy, and hand every other text to the general path; where they take
// a text they give the general path's verdict, output and errno.

// What a quick reader did with a text.
enum class quick {
  converted, // accepted, its output written
  refused,   // refused, its output written as the general path writes it
  general,   // left to the general path
};

// Whether the bytes from p to the NUL hold no underscore and the whole text
// from s, being its own cleaned copy, fits the general path's buffer of
// buflen bytes: then that path would copy the text unchanged.
bool copies_unchanged(const char* s, const char* p, int buflen, size_t* len) {
  size_t rest = std::strlen(p);
  if (std::memchr(p, '_', rest)) return false;
  *len = static_cast<size_t>(p - s) + rest;
  return *len < static_cast<size_t>(buflen);
}

// [ '+' | '-' ] nonzero-digit { digit }, 18 digits at most, which always fits
// in 64 bits; also the same digits followed by a byte that ends them (as the
// '-' of a date does), which the general path refuses after reading the
// digits as its value. And [ '+' | '-' ] ( 0x | 0o | 0b ) digits of the
// base to the end, no more than fit in 63 bits.
quick quick_integer(const char* s, int64_t* ret) {
  const char* p = s;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') p++;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'o' || p[1] == 'b')) {
    const int base = p[1] == 'x' ? 16 : p[1] == 'o' ? 8 : 2;
    const int most = base == 16 ? 15 : base == 8 ? 21 : 63;
    const char* digits = p += 2;
    uint64_t m = 0;
    for (int v; p - digits < most && (v = digit_value(*p, base)) >= 0; p++)
      m = m * static_cast<uint64_t>(base) + static_cast<uint64_t>(v);
    if (p == digits || *p != 0) return quick::general;
    if (ret) *ret = negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
    errno = 0;
    return quick::converted;
  }
  if (*p < '1' || *p > '9') return quick::general;
  const char* digits = p;
  uint64_t m = 0; // wraps past 19 digits, and is then not used
  for (; is_digit(*p); p++)
    m = m * 10 + static_cast<uint64_t>(*p - '0');
  bool whole = *p == 0;
  size_t len;
  if (p - digits > 18 || (!whole && !copies_unchanged(s, p, 100, &len)))
    return quick::general;
  if (ret) *ret = negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
  errno = 0;
  return whole ? quick::converted : quick::refused;
}

// Whether double arithmetic rounds to double precision, not to a wider one
// first (as the x87 unit does).
constexpr bool doubles_round_once = FLT_EVAL_METHOD == 0;

// The powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// float -> [ '+' | '-' ] ( '0' | nonzero-digit { digit } ) [ '.' digit { digit } ]
//          [ ( 'e' | 'E' ) [ '+' | '-' ] digit { digit } ] | [ '+' | '-' ] ( inf | nan )
//
// without underscores, whose digits make an integer below 2^53 and whose
// power of ten is at most 22 either way: the integer and the power are then
// exact doubles, so that one multiplication or division rounds the value
// once, to the nearest double, as std::from_chars does (so only where
// doubles are computed in double precision). Also the digits of a date or
// a time before its '-' or ':', which the general path refuses after
// reading them as its value. buf, when set, receives the text as the
// general path copies it there.
quick quick_float(const char* s, double* ret, char* buf, int buflen) {
  const char* p = s;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') p++;
  double v;
  bool whole = true;
  if (p[0] == 'i' && p[1] == 'n' && p[2] == 'f' && p[3] == 0) {
    v = HUGE_VAL;
    p += 3;
  } else if (p[0] == 'n' && p[1] == 'a' && p[2] == 'n' && p[3] == 0) {
    v = std::numeric_limits<double>::quiet_NaN();
    p += 3;
  } else {
    if (!doubles_round_once || !is_digit(*p) || (p[0] == '0' && is_digit(p[1])))
      return quick::general;
    const char* number = p;
    uint64_t m = 0;
    int digits = 0, scale = 0;
    for (; is_digit(*p); p++, digits++)
      m = m * 10 + static_cast<uint64_t>(*p - '0');
    bool plain = true; // no point, no exponent
    if (*p == '.') {
      plain = false;
      if (!is_digit(*++p)) return quick::general;
      for (; is_digit(*p); p++, digits++, scale--)
        m = m * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (*p == 'e' || *p == 'E') {
      plain = false;
      p++;
      bool exp_negative = *p == '-';
      if (*p == '+' || *p == '-') p++;
      if (!is_digit(*p)) return quick::general;
      int exp = 0;
      for (; is_digit(*p); p++)
        if (exp < 1000) exp = exp * 10 + (*p - '0');
      scale += exp_negative ? -exp : exp;
    }
    if (digits > 19 || m >= uint64_t{1} << 53 || scale < -22 || scale > 22)
      return quick::general;
    if (*p != 0) {
      // A date's or a time's digits: refused with their value when the
      // general path would read that far.
      if (!plain || *number == '0' || (*p != '-' && *p != ':')) return quick::general;
      const char* dot = std::strchr(p, '.');
      if (dot && !(is_digit(dot[-1]) && is_digit(dot[1]))) return quick::general;
      whole = false;
    }
    v = static_cast<double>(m);
    v = scale < 0 ? v / exact_powers_of_ten[-scale] : v * exact_powers_of_ten[scale];
  }
  size_t len = static_cast<size_t>(p - s);
  if (!whole) {
    if (!copies_unchanged(s, p, buflen, &len)) return quick::general;
  } else if (len >= static_cast<size_t>(buflen)) {
    return quick::general;
  }
  if (buf) std::memcpy(buf, s, len + 1);
  if (ret) *ret = negative ? -v : v;
  errno = 0;
  return whole ? quick::converted : quick::refused;
}

} // namespace

// ---- Dates and times ----------------------------------------------------

namespace {

// The two ASCII digits at p as a number, or -1; p[1] is read only when p[0]
// is a digit, so that nothing past a NUL is read.
int two_digits(const char* p) {
  return is_digit(p[0]) && is_digit(p[1]) ? (p[0] - '0') * 10 + (p[1] - '0') : -1;
}

} // namespace

bool read_date(const char* text, int* year, int* month, int* day) {
  int hi = two_digits(text);
  int lo = hi < 0 ? -1 : two_digits(text + 2);
  if (lo < 0 || text[4] != '-') return false;
  int mo = two_digits(text + 5);
  if (mo < 0 || text[7] != '-') return false;
  int d = two_digits(text + 8);
  if (d < 0) return false;
  *year = hi * 100 + lo;
  *month = mo;
  *day = d;
  return true;
}

int read_clock(const char* text, int* hour, int* minute, int* second) {
  int h = two_digits(text);
  if (h < 0 || text[2] != ':') return -1;
  int m = two_digits(text + 3);
  if (m < 0) return -1;
  int sec = 0, n = 5;
  if (text[5] == ':') {
    if ((sec = two_digits(text + 6)) < 0) return -1;
    n = 8;
  }
  *hour = h;
  *minute = m;
  *second = sec;
  return n;
}

// The steps of toml_rtots below, taken without writing a record.
int timestamp_form(const char* s) {
  const char* p = s;
  bool date = false;
  int y, mo, d;
  if (read_date(s, &y, &mo, &d)) {
    char sep = s[10];
    if (sep == 0) return 'D';
    if (sep != 'T' && sep != 't' && sep != ' ') return 0;
    p = s + 11;
    date = true;
  }
  int h, mi, sec;
  int clock_len = read_clock(p, &h, &mi, &sec);
  if (clock_len < 0) return (*p == 0 && !date) ? 't' : 0;
  p += clock_len;
  if (clock_len == 8 && *p == '.')
    for (p++; is_digit(*p); p++) {
    }
  if (*p == 0) return date ? 'T' : 't';
  if (*p == 'Z' || *p == 'z') {
    p++;
  } else if (*p == '+' || *p == '-') {
    if (!is_digit(p[1]) || !is_digit(p[2])) return 0;
    p += 3;
    if (*p == ':') {
      if (!is_digit(p[1]) || !is_digit(p[2])) return 0;
      p += 3;
    }
  } else {
    return 0;
  }
  if (*p != 0) return 0;
  return date ? 'Z' : 't';
}

} // namespace toml::internal

using namespace toml::internal;

extern "C" {

int toml_rtob(const char* s, int* ret) {
  if (!s) return -1;
  int v;
  if (s[0] == 't' && s[1] == 'r' && s[2] == 'u' && s[3] == 'e' && s[4] == 0)
    v = 1;
  else if (s[0] == 'f' && s[1] == 'a' && s[2] == 'l' && s[3] == 's' && s[4] == 'e' &&
           s[5] == 0)
    v = 0;
  else
    return -1;
  if (ret) *ret = v;
  return 0;
}

// integer -> [ '+' | '-' ] ( '0' | digits | ( 0x | 0o | 0b ) digits )
//            with single underscores between digits
int toml_rtoi(const char* s, int64_t* ret) {
  if (!s) return -1;
  switch (quick_integer(s, ret)) {
  case quick::converted: return 0;
  case quick::refused: return -1;
  case quick::general: return rtoi_general(s, ret);
  }
  return -1;
}

} // extern "C"

int toml::internal::rtoi_general(const char* s, int64_t* ret) {
  char buf[100];
  scratch out(buf, sizeof buf);
  const char* p = s;
  if (*p == '+' || *p == '-') out.put(*p++);
  if (*p == '_') return -1;

  int base = 0; // no prefix: the digits pick the base themselves
  if (*p == '0') {
    switch (p[1]) {
    case 0:
      if (ret) *ret = 0;
      return 0;
    case 'b': base = 2; break;
    case 'o': base = 8; break;
    case 'x': base = 16; break;
    default: return -1; // leading zeros, and 0.5 or 0e1
    }
    p += 2;
  }
  // A prefix must be followed by a digit of its base, after at most one
  // underscore: "0x", "0x-1" and "0x 1" are no numbers, "0x_1F" is 31.
  if (base != 0 && digit_value(p[*p == '_'], base) < 0) return -1;
  if (!out.put_digits(p)) return -1;
  const char* text = out.finish();

  integer_reading r = read_integer(text, base);
  int64_t v;
  bool range_error =
      r.overflow || r.magnitude > (r.negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX});
  if (range_error)
    v = r.negative ? INT64_MIN : INT64_MAX;
  else
    v = r.negative ? static_cast<int64_t>(0 - r.magnitude)
                   : static_cast<int64_t>(r.magnitude);
  if (ret) *ret = v;
  errno = range_error ? ERANGE : 0;
  return (range_error || *r.end) ? -1 : 0;
}

extern "C" {

int toml_rtod(const char* s, double* ret) {
  if (!s) return -1;
  char buf[100];
  switch (quick_float(s, ret, nullptr, sizeof buf)) {
  case quick::converted: return 0;
  case quick::refused: return -1;
  case quick::general: return rtod_general(s, ret, buf, sizeof buf);
  }
  return -1;
}

int toml_rtod_ex(const char* s, double* ret, char* buf, int buflen) {
  if (!s || !buf || buflen < 1) return -1;
  switch (quick_float(s, ret, buf, buflen)) {
  case quick::converted: return 0;
  case quick::refused: return -1;
  case quick::general: return rtod_general(s, ret, buf, buflen);
  }
  return -1;
}

} // extern "C"

// float -> [ '+' | '-' ] int-part [ '.' digits ] [ ( 'e' | 'E' ) exponent ]
//          | inf | nan, with single underscores between digits
int toml::internal::rtod_general(const char* s, double* ret, char* buf, int buflen) {
  scratch out(buf, buflen);
  const char* p = s;
  if ((*p == '+' || *p == '-') && !out.put(*p++)) return -1;
  if (*p == '_') return -1;

  // A point needs a digit on each side (seen before underscores go, so
  // 1_.5 and 1._5 fail).
  if (const char* dot = std::strchr(p, '.')) {
    if (dot == p || !is_digit(dot[-1]) || !is_digit(dot[1])) return -1;
  }
  // No leading zeros, no hexadecimal.
  if (p[0] == '0' && p[1] != 0 && p[1] != 'e' && p[1] != 'E' && p[1] != '.') return -1;

  if (!out.put_digits(p)) return -1;
  const char* text = out.finish();

  // A subnormal result is exact enough to keep; only a value that became
  // infinite or zero is a range error.
  float_reading r = read_float(text);
  if (ret) *ret = r.value;
  errno = r.range_error ? ERANGE : 0;
  return (r.range_error || *r.end) ? -1 : 0;
}

extern "C" {

// timestamp -> date [ ( 'T' | 't' | ' ' ) time ] | time | (empty)
// date      -> DDDD '-' DD '-' DD
// time      -> DD ':' DD [ ':' DD [ '.' { D } ] ] [ zone ]   (no seconds: 0)
// zone      -> 'Z' | 'z' | ( '+' | '-' ) DD [ ':' DD ]
int toml_rtots(const char* s, toml_timestamp* ret) {
  if (!s || !ret) return -1;
  *ret = toml_timestamp{};
  auto& st = ret->store;

  const char* p = s;
  bool need_time = false;
  int y, mo, d;
  if (read_date(s, &y, &mo, &d)) {
    st.year = y;
    st.month = mo;
    st.day = d;
    ret->year = &st.year;
    ret->month = &st.month;
    ret->day = &st.day;
    char sep = s[10];
    if (sep == 0) return 0;
    if (sep != 'T' && sep != 't' && sep != ' ') return -1;
    p = s + 11;
    need_time = true;
  }

  int h, mi, sec;
  int clock_len = read_clock(p, &h, &mi, &sec);
  if (clock_len < 0) return (*p == 0 && !need_time) ? 0 : -1;
  st.hour = h;
  st.minute = mi;
  st.second = sec;
  ret->hour = &st.hour;
  ret->minute = &st.minute;
  ret->second = &st.second;
  p += clock_len;

  // Fraction: milliseconds, further digits cut off; only after seconds.
  if (clock_len == 8 && *p == '.') {
    p++;
    constexpr int weight[3] = {100, 10, 1};
    int ms = 0;
    for (int i = 0; is_digit(*p); i++, p++)
      if (i < 3) ms += (*p - '0') * weight[i];
    st.millisec = ms;
    ret->millisec = &st.millisec;
  }

  if (*p == 0) return 0;
  ret->z = st.z;
  if (*p == 'Z' || *p == 'z') {
    st.z[0] = 'Z';
    p++;
  } else if (*p == '+' || *p == '-') {
    if (!is_digit(p[1]) || !is_digit(p[2])) return -1;
    std::memcpy(st.z, p, 3);
    p += 3;
    if (*p == ':') {
      if (!is_digit(p[1]) || !is_digit(p[2])) return -1;
      std::memcpy(st.z + 3, p, 3);
      p += 3;
    }
  } else {
    return -1;
  }
  return *p == 0 ? 0 : -1;
}

int toml_rtots_nanosec(const char* s, int* ns) {
  toml_timestamp ts;
  if (!s || !ns || toml_rtots(s, &ts) != 0) return -1;
  *ns = 0;
  if (!ts.second) return 0;
  // The seconds stand two bytes after the second ':'; the fraction after.
  const char* p = std::strchr(s, ':');
  p = p ? std::strchr(p + 1, ':') : nullptr;
  if (!p || p[3] != '.') return 0;
  p += 4;
  int digits = 0, value = 0;
  for (; is_digit(*p); p++)
    if (digits < 9) {
      value = value * 10 + (*p - '0');
      digits++;
    }
  for (; digits < 9; digits++)
    value *= 10;
  *ns = value;
  return 0;
}

void toml_timestamp_clear(toml_timestamp* ts) {
  std::memset(ts, 0, sizeof *ts);
}

void toml_timestamp_set_date(toml_timestamp* ts, int year, int month, int day) {
  ts->store.year = year;
  ts->store.month = month;
  ts->store.day = day;
  ts->year = &ts->store.year;
  ts->month = &ts->store.month;
  ts->day = &ts->store.day;
}

void toml_timestamp_set_time(toml_timestamp* ts, int hour, int minute, int second,
                             int millisec) {
  ts->store.hour = hour;
  ts->store.minute = minute;
  ts->hour = &ts->store.hour;
  ts->minute = &ts->store.minute;
  ts->store.second = second < 0 ? 0 : second;
  ts->second = second < 0 ? nullptr : &ts->store.second;
  ts->store.millisec = millisec < 0 || second < 0 ? 0 : millisec;
  ts->millisec = millisec < 0 || second < 0 ? nullptr : &ts->store.millisec;
}

int toml_timestamp_set_zone(toml_timestamp* ts, const char* z) {
  size_t n = z ? std::strlen(z) : 0;
  if (n >= sizeof ts->store.z) return -1;
  std::memset(ts->store.z, 0, sizeof ts->store.z);
  if (n) std::memcpy(ts->store.z, z, n);
  ts->z = n ? ts->store.z : nullptr;
  return 0;
}

void toml_timestamp_copy(toml_timestamp* dst, const toml_timestamp* src) {
  using store_t = decltype(toml_timestamp::store);
  static constexpr int* toml_timestamp::*parts[] = {
      &toml_timestamp::year,    &toml_timestamp::month,  &toml_timestamp::day,
      &toml_timestamp::hour,    &toml_timestamp::minute, &toml_timestamp::second,
      &toml_timestamp::millisec};
  static constexpr int store_t::*stored[] = {
      &store_t::year,   &store_t::month,  &store_t::day,     &store_t::hour,
      &store_t::minute, &store_t::second, &store_t::millisec};
  // Every part read before dst is written, so that dst may be src.
  const int* from[7];
  int value[7] = {};
  for (int i = 0; i < 7; i++)
    if ((from[i] = src->*parts[i])) value[i] = *from[i];
  char z[sizeof src->store.z] = {};
  if (src->z) std::memcpy(z, src->z, strnlen(src->z, sizeof z - 1));
  bool zoned = src->z != nullptr;
  toml_timestamp_clear(dst);
  for (int i = 0; i < 7; i++)
    if (from[i]) {
      dst->store.*stored[i] = value[i];
      dst->*parts[i] = &(dst->store.*stored[i]);
    }
  if (zoned) {
    std::memcpy(dst->store.z, z, sizeof z);
    dst->z = dst->store.z;
  }
}

} // extern "C"
