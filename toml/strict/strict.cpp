// strict.cpp - the checks of strict mode (see strict.h).
//
// Each check reads its text once, front to back, and stops at the first
// byte that TOML does not allow there. fault->offset points at the byte at
// fault: the start of the construct that is wrong (a leading zero, a stray
// underscore, an escape's backslash, a field of a date that is out of
// range), or, where something is missing, the place where it is due, which
// is the text's length when the text ends too early.
//
// Messages and where their offset points:
//
//   any scalar
//     "empty value"                          0
//     "invalid value"                        0: no value form opens so (abc, True, +in)
//   integers and floats
//     "no digits after sign"                 the byte after the sign (+, +@, ++1)
//     "leading zero in integer"              the leading zero (007, 0_1, -01)
//     "leading zero in float"                the leading zero (00.5, 01e2)
//     "underscore not between digits"        the underscore (_1, 1__2, 1_, 1_.5, 0x_1)
//     "radix prefix not lower case"          the X, O or B of 0X, 0O, 0B
//     "sign before radix prefix"             the sign (+0x1, -0o7)
//     "no digits after radix prefix"         the byte after the prefix
//     "invalid digit for radix"              the digit or letter (0b102, 0o8, 0xg)
//     "integer out of range"                 0: outside the signed 64-bit range
//     "float out of range"                   0: too large for a double (1e400);
//                                            one too small reads as 0 or a subnormal
//     "missing integer part"                 the full stop (.5, +.5)
//     "fraction without digits"              the byte after the full stop (5., 1.e5)
//     "exponent without digits"              where the exponent's first digit is due
//     "inf and nan are lower case"           the first upper-case letter (Inf, NaN)
//     "unexpected character in number"       the first byte after a whole number (1.2.3)
//   dates and times
//     "malformed date"                       the first byte that breaks YYYY-MM-DD
//     "month out of range"                   the month's first digit (00, 13)
//     "day out of range"                     the day's first digit (00, 30 in February)
//     "invalid date-time separator"          the byte after the date (not T, t or space)
//     "malformed time"                       the first byte that breaks HH:MM:SS
//     "seconds missing in time"              where the seconds' colon is due (1.0 only)
//     "hour out of range"                    the hour's first digit (above 23)
//     "minute out of range"                  the minute's first digit (above 59)
//     "second out of range"                  the second's first digit (above 60)
//     "fraction without digits"              the byte after the full stop
//     "time offset without date"             the Z or sign after a time alone
//     "malformed time offset"                the first byte that breaks +HH:MM
//     "offset hour out of range"             the offset hour's first digit (above 23)
//     "offset minute out of range"           the offset minute's first digit (above 59)
//     "unexpected character in date-time"    the first byte after a whole date-time
//   strings
//     "unterminated string"                  the text's length: no closing delimiter
//     "text after end of string"             the first byte after the real end
//     "invalid escape in string"             the backslash (\q, \ x; \e, \x in 1.0)
//     "invalid hex digit in escape"          the byte where a hex digit is due
//     "surrogate code point in escape"       the backslash (\uD800 to \uDFFF)
//     "code point above U+10FFFF in escape"  the backslash (\U00110000)
//     "control character in string"          the byte (a line feed in a one-line form)
//     "carriage return without line feed"    the carriage return (multi-line forms)
//     "invalid UTF-8 in string"              the first byte of the bad sequence
//   comments
//     "control character in comment"         the byte (carriage returns included)
//     "invalid UTF-8 in comment"             the first byte of the bad sequence
//   any text
//     "invalid UTF-8"                        the first byte of the bad sequence
#include "strict.h"

#include "internal.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace toml::internal {

namespace {

int refuse(strict_fault* fault, size_t offset, const char* message) {
  if (fault) {
    fault->offset = offset > INT32_MAX ? INT32_MAX : static_cast<int32_t>(offset);
    fault->message = message;
  }
  return -1;
}

// The byte at i, or NUL past the end, so that look-ahead needs no bounds test.
char at(std::string_view s, size_t i) {
  return i < s.size() ? s[i] : '\0';
}

unsigned char byte_at(std::string_view s, size_t i) {
  return static_cast<unsigned char>(at(s, i));
}

// A control character that TOML allows in no text but as tab: U+0000 to
// U+0008, U+000A to U+001F and U+007F.
bool is_control(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F;
}

bool is_alnum(char c) {
  return digit_value(c, 36) >= 0;
}

// 1.1 rules for 1.1 and whatever comes after it.
bool since_1_1(toml_version version) {
  return version >= toml_version::v1_1;
}

// ---- UTF-8 --------------------------------------------------------------

// Length of the well-formed UTF-8 sequence at s[i] (RFC 3629: no overlong
// form, no surrogate, nothing above U+10FFFF), or 0 when it is ill-formed.
//   00-7F | C2-DF tail | E0 A0-BF tail | E1-EC,EE-EF tail tail | ED 80-9F tail
//   F0 90-BF tail tail | F1-F3 tail tail tail | F4 80-8F tail tail
size_t utf8_length(std::string_view s, size_t i) {
  unsigned char c = byte_at(s, i);
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) {
    n = 2;
  } else if (c < 0xF0) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c < 0xF5) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  unsigned char c1 = byte_at(s, i + 1);
  if (c1 < lo || c1 > hi) return 0;
  for (size_t k = 2; k < n; k++) {
    unsigned char t = byte_at(s, i + k);
    if (t < 0x80 || t > 0xBF) return 0;
  }
  return n;
}

// ---- Integers and floats ------------------------------------------------

// digits-with-underscores in base: the run from i, which opens with a digit,
// up to the first byte that is neither a digit nor an underscore. Returns
// that index in *end, or -1 when an underscore is not between two digits.
int scan_digits(std::string_view s, size_t i, int base, size_t* end,
                strict_fault* fault) {
  for (; i < s.size(); i++) {
    char c = s[i];
    if (digit_value(c, base) >= 0) continue;
    if (c != '_') break;
    if (i == 0 || digit_value(s[i - 1], base) < 0 || digit_value(at(s, i + 1), base) < 0)
      return refuse(fault, i, "underscore not between digits");
  }
  *end = i;
  return 0;
}

// Whether the digits of s[from, to) in base, underscores left out, name a
// value of at most limit.
bool fits(std::string_view s, size_t from, size_t to, int base, uint64_t limit) {
  uint64_t v = 0;
  for (size_t i = from; i < to; i++) {
    int d = digit_value(s[i], base);
    if (d < 0) continue;
    uint64_t b = static_cast<uint64_t>(base);
    if (v > (limit - static_cast<uint64_t>(d)) / b) return false;
    v = v * b + static_cast<uint64_t>(d);
  }
  return true;
}

constexpr uint64_t int64_max = static_cast<uint64_t>(INT64_MAX);

// hex-int / oct-int / bin-int after their prefix, from i.
int check_prefixed(std::string_view s, size_t i, int base, strict_fault* fault) {
  if (i == s.size()) return refuse(fault, i, "no digits after radix prefix");
  if (s[i] == '_') return refuse(fault, i, "underscore not between digits");
  if (digit_value(s[i], base) < 0) {
    if (is_alnum(s[i])) return refuse(fault, i, "invalid digit for radix");
    return refuse(fault, i, "no digits after radix prefix");
  }
  size_t end;
  if (scan_digits(s, i, base, &end, fault) != 0) return -1;
  if (end != s.size()) {
    if (is_alnum(s[end])) return refuse(fault, end, "invalid digit for radix");
    return refuse(fault, end, "unexpected character in number");
  }
  if (!fits(s, i, end, base, int64_max)) return refuse(fault, 0, "integer out of range");
  return 0;
}

// inf or nan after the sign at i; the text's first letter is at i.
int check_special_float(std::string_view s, size_t i, strict_fault* fault) {
  std::string_view word = s.substr(i);
  for (const char* name : {"inf", "nan"}) {
    std::string_view w(name, 3);
    if (word == w) return 0;
    if (word.substr(0, 3) == w)
      return refuse(fault, i + 3, "unexpected character in number");
    if (word.size() == 3) {
      size_t upper = 3;
      bool same = true;
      for (size_t k = 0; k < 3; k++) {
        char c = word[k];
        char lower = ('A' <= c && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != w[k]) same = false;
        if (c != lower && upper == 3) upper = k;
      }
      if (same) return refuse(fault, i + upper, "inf and nan are lower case");
    }
  }
  return refuse(fault, 0, "invalid value");
}

// Significant digits that float_overflows keeps: past them only whether
// one more is not zero counts. A value near the largest double is told from
// the halfway point above it, an integer of 309 digits, with 309 of them.
constexpr size_t kept_float_digits = 320;

// Whether the float s, whose form check_number has checked (digits from i,
// a fraction, an exponent, underscores between digits), rounds to infinity:
// no double holds it. Decided from its decimal order alone, but for a value
// between 1e308 and 1e309, which is rounded.
bool float_overflows(std::string_view s, size_t i) {
  char digits[kept_float_digits + 8] = {'0', '.'};
  size_t n = 2;
  bool dropped = false; // a digit past the kept ones is not zero
  int64_t order = 0;    // the value lies in [10^(order-1), 10^order)
  bool in_fraction = false;
  size_t p = i;
  for (; p < s.size(); p++) {
    char c = s[p];
    if (c == '_') continue;
    if (c == '.') {
      in_fraction = true;
      continue;
    }
    if (!is_digit(c)) break;
    if (n == 2 && c == '0') {
      if (in_fraction) order--;
      continue;
    }
    if (!in_fraction) order++;
    if (n < 2 + kept_float_digits)
      digits[n++] = c;
    else if (c != '0')
      dropped = true;
  }
  if (n == 2) return false; // zero
  int64_t exp = 0;
  bool exp_negative = false;
  if (p < s.size()) { // the exponent letter
    p++;
    if (at(s, p) == '+' || at(s, p) == '-') exp_negative = s[p++] == '-';
    for (; p < s.size(); p++)
      if (is_digit(s[p]) && exp < (int64_t{1} << 40)) exp = exp * 10 + (s[p] - '0');
  }
  int64_t e = order + (exp_negative ? -exp : exp);
  if (e != 309) return e > 309;
  if (dropped) digits[n++] = '1';
  std::memcpy(digits + n, "e309", 4);
  double v;
  auto r = std::from_chars(digits, digits + n + 4, v);
  return r.ec == std::errc::result_out_of_range;
}

// integer / float:
//   [+-] ( "0" | 1-9 *( digit | _ digit ) ) [ "." digits ] [ (e|E) [+-] digits ]
//   [+-] ( inf | nan )      0x / 0o / 0b digits, unsigned
int check_number(std::string_view s, strict_fault* fault) {
  size_t i = 0;
  bool sign = s[0] == '+' || s[0] == '-';
  if (sign) i = 1;
  char c = at(s, i);
  if (('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z'))
    return check_special_float(s, i, fault);
  if (c == '0') {
    char p = at(s, i + 1);
    int base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 0;
    bool upper = p == 'X' || p == 'O' || p == 'B';
    if ((base || upper) && sign) return refuse(fault, 0, "sign before radix prefix");
    if (upper) return refuse(fault, i + 1, "radix prefix not lower case");
    if (base) return check_prefixed(s, i + 2, base, fault);
  }
  bool is_float = s.find_first_of(".eE", i) != std::string_view::npos;
  if (c == '.') return refuse(fault, i, "missing integer part");
  if (c == '_') return refuse(fault, i, "underscore not between digits");
  if (!is_digit(c)) {
    if (sign) return refuse(fault, i, "no digits after sign");
    return refuse(fault, 0, "invalid value");
  }
  if (c == '0' && (is_digit(at(s, i + 1)) || at(s, i + 1) == '_'))
    return refuse(fault, i,
                  is_float ? "leading zero in float" : "leading zero in integer");
  size_t end;
  if (scan_digits(s, i, 10, &end, fault) != 0) return -1;
  size_t int_end = end;
  if (at(s, end) == '.') {
    size_t f = end + 1;
    if (at(s, f) == '_') return refuse(fault, f, "underscore not between digits");
    if (!is_digit(at(s, f))) return refuse(fault, f, "fraction without digits");
    if (scan_digits(s, f, 10, &end, fault) != 0) return -1;
  }
  if (at(s, end) == 'e' || at(s, end) == 'E') {
    size_t e = end + 1;
    if (at(s, e) == '+' || at(s, e) == '-') e++;
    if (at(s, e) == '_') return refuse(fault, e, "underscore not between digits");
    if (!is_digit(at(s, e))) return refuse(fault, e, "exponent without digits");
    if (scan_digits(s, e, 10, &end, fault) != 0) return -1;
  }
  if (end != s.size()) return refuse(fault, end, "unexpected character in number");
  if (end == int_end) {
    uint64_t limit = s[0] == '-' ? int64_max + 1 : int64_max;
    if (!fits(s, i, end, 10, limit)) return refuse(fault, 0, "integer out of range");
  } else if (float_overflows(s, i)) {
    return refuse(fault, 0, "float out of range");
  }
  return 0;
}

// ---- Dates and times ----------------------------------------------------

// Match s from i against form, where 'D' is a digit and any other byte
// stands for itself. Returns the index of the first mismatch (possibly the
// text's length), or npos when the whole form matches.
size_t mismatch(std::string_view s, size_t i, const char* form) {
  for (size_t k = 0; form[k]; k++) {
    char c = at(s, i + k);
    bool ok = form[k] == 'D' ? is_digit(c) : (i + k < s.size() && c == form[k]);
    if (!ok) return i + k;
  }
  return std::string_view::npos;
}

int number_at(std::string_view s, size_t i, int digits) {
  int v = 0;
  for (int k = 0; k < digits; k++)
    v = v * 10 + (s[i + static_cast<size_t>(k)] - '0');
  return v;
}

int days_in_month(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// full-date: YYYY-MM-DD from 0, a real day of the Gregorian calendar.
int check_date(std::string_view s, strict_fault* fault) {
  size_t bad = mismatch(s, 0, "DDDD-DD-DD");
  if (bad != std::string_view::npos) return refuse(fault, bad, "malformed date");
  int year = number_at(s, 0, 4), month = number_at(s, 5, 2), day = number_at(s, 8, 2);
  if (month < 1 || month > 12) return refuse(fault, 5, "month out of range");
  if (day < 1 || day > days_in_month(year, month))
    return refuse(fault, 8, "day out of range");
  return 0;
}

// partial-time from i: HH:MM:SS [.digits] (1.1: the seconds may be left
// out, and then no fraction follows). *end receives one past it.
int check_time(std::string_view s, size_t i, toml_version version, size_t* end,
               strict_fault* fault) {
  size_t bad = mismatch(s, i, "DD:DD");
  if (bad != std::string_view::npos) return refuse(fault, bad, "malformed time");
  if (number_at(s, i, 2) > 23) return refuse(fault, i, "hour out of range");
  if (number_at(s, i + 3, 2) > 59) return refuse(fault, i + 3, "minute out of range");
  size_t j = i + 5;
  if (at(s, j) == ':') {
    bad = mismatch(s, j + 1, "DD");
    if (bad != std::string_view::npos) return refuse(fault, bad, "malformed time");
    if (number_at(s, j + 1, 2) > 60) return refuse(fault, j + 1, "second out of range");
    j += 3;
    if (at(s, j) == '.') {
      j++;
      if (!is_digit(at(s, j))) return refuse(fault, j, "fraction without digits");
      while (is_digit(at(s, j)))
        j++;
    }
  } else if (!since_1_1(version)) {
    return refuse(fault, j, "seconds missing in time");
  }
  *end = j;
  return 0;
}

// offset-date-time / local-date-time / local-date / local-time:
//   full-date [ (T|t|space) partial-time [ Z | z | (+|-) HH:MM ] ] | partial-time
int check_datetime(std::string_view s, bool has_date, toml_version version,
                   strict_fault* fault) {
  size_t j = 0;
  if (has_date) {
    if (check_date(s, fault) != 0) return -1;
    if (s.size() == 10) return 0;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ')
      return refuse(fault, 10, "invalid date-time separator");
    j = 11;
  }
  if (check_time(s, j, version, &j, fault) != 0) return -1;
  if (j == s.size()) return 0;
  char c = s[j];
  if (c == 'Z' || c == 'z' || c == '+' || c == '-') {
    if (!has_date) return refuse(fault, j, "time offset without date");
    if (c == 'Z' || c == 'z') {
      j++;
    } else {
      size_t bad = mismatch(s, j + 1, "DD:DD");
      if (bad != std::string_view::npos)
        return refuse(fault, bad, "malformed time offset");
      if (number_at(s, j + 1, 2) > 23)
        return refuse(fault, j + 1, "offset hour out of range");
      if (number_at(s, j + 4, 2) > 59)
        return refuse(fault, j + 4, "offset minute out of range");
      j += 6;
    }
  }
  if (j != s.size()) return refuse(fault, j, "unexpected character in date-time");
  return 0;
}

// ---- Strings ------------------------------------------------------------

bool is_hex(char c) {
  return digit_value(c, 16) >= 0;
}

// One escape of a basic string, its backslash at s[i]; *next receives the
// index after it.
//   \b \t \n \f \r \" \\ \uXXXX \UXXXXXXXX, and in 1.1 \e \xHH
int check_escape(std::string_view s, size_t i, toml_version version, size_t* next,
                 strict_fault* fault) {
  if (i + 1 >= s.size()) return refuse(fault, s.size(), "unterminated string");
  bool v11 = since_1_1(version);
  int digits = 0;
  switch (s[i + 1]) {
  case 'b':
  case 't':
  case 'n':
  case 'f':
  case 'r':
  case '"':
  case '\\': *next = i + 2; return 0;
  case 'e':
    if (!v11) break;
    *next = i + 2;
    return 0;
  case 'x': digits = v11 ? 2 : 0; break;
  case 'u': digits = 4; break;
  case 'U': digits = 8; break;
  default: break;
  }
  if (digits == 0) return refuse(fault, i, "invalid escape in string");
  uint32_t code = 0;
  for (size_t k = i + 2; k < i + 2 + static_cast<size_t>(digits); k++) {
    char c = at(s, k);
    if (!is_hex(c)) return refuse(fault, k, "invalid hex digit in escape");
    code = code * 16 + static_cast<uint32_t>(digit_value(c, 16)); // 8 digits fit
  }
  if (0xD800 <= code && code <= 0xDFFF)
    return refuse(fault, i, "surrogate code point in escape");
  if (code > 0x10FFFF) return refuse(fault, i, "code point above U+10FFFF in escape");
  *next = i + 2 + static_cast<size_t>(digits);
  return 0;
}

// A content byte that is no escape and no delimiter: control characters,
// line breaks (multi-line forms only) and UTF-8. *next receives the index
// after it.
int check_content_byte(std::string_view s, size_t i, bool multi, size_t* next,
                       strict_fault* fault) {
  unsigned char c = byte_at(s, i);
  if (c >= 0x80) {
    size_t n = utf8_length(s, i);
    if (n == 0) return refuse(fault, i, "invalid UTF-8 in string");
    *next = i + n;
    return 0;
  }
  if (multi && c == '\n') {
    *next = i + 1;
    return 0;
  }
  if (multi && c == '\r') {
    if (at(s, i + 1) != '\n')
      return refuse(fault, i, "carriage return without line feed");
    *next = i + 2;
    return 0;
  }
  if (is_control(c)) return refuse(fault, i, "control character in string");
  *next = i + 1;
  return 0;
}

// Where the run of printable ASCII from i ends that is content as it
// stands in a string delimited by q (the bulk of most strings): at a
// quote, a backslash, a control character, a line break, a byte beyond
// ASCII or the end.
size_t plain_run_end(std::string_view s, size_t i, char q) {
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x7F || c == static_cast<unsigned char>(q) || c == '\\') break;
    i++;
  }
  return i;
}

// basic-string / literal-string: one delimiter q, content on one line.
int check_one_line_string(std::string_view s, toml_version version, strict_fault* fault) {
  char q = s[0];
  size_t i = 1;
  while ((i = plain_run_end(s, i, q)) < s.size()) {
    char c = s[i];
    if (c == q) {
      if (i + 1 != s.size()) return refuse(fault, i + 1, "text after end of string");
      return 0;
    }
    int r = (c == '\\' && q == '"') ? check_escape(s, i, version, &i, fault)
                                    : check_content_byte(s, i, false, &i, fault);
    if (r != 0) return -1;
  }
  return refuse(fault, s.size(), "unterminated string");
}

// ml-basic-string / ml-literal-string: three delimiters q on each side. A run
// of three or more q in the content ends the string, the first one or two of
// a longer run being content; escaped quotes count for no run. In the basic
// form a backslash before blanks and a line break joins the lines.
int check_multi_line_string(std::string_view s, toml_version version,
                            strict_fault* fault) {
  char q = s[0];
  size_t i = 3;
  while ((i = plain_run_end(s, i, q)) < s.size()) {
    char c = s[i];
    if (c == q) {
      size_t run = 0;
      while (at(s, i + run) == q)
        run++;
      if (run >= 3) {
        size_t end = i + (run < 5 ? run : 5);
        if (end != s.size()) return refuse(fault, end, "text after end of string");
        return 0;
      }
      i += run;
      continue;
    }
    int r;
    if (c == '\\' && q == '"') {
      size_t w = i + 1;
      while (at(s, w) == ' ' || at(s, w) == '\t')
        w++;
      if (at(s, w) == '\n' || (at(s, w) == '\r' && at(s, w + 1) == '\n')) {
        i = w; // the line break and what follows are checked as content
        continue;
      }
      r = check_escape(s, i, version, &i, fault);
    } else {
      r = check_content_byte(s, i, true, &i, fault);
    }
    if (r != 0) return -1;
  }
  return refuse(fault, s.size(), "unterminated string");
}

int check_string(std::string_view s, toml_version version, strict_fault* fault) {
  char q = s[0];
  if (s.size() >= 3 && s[1] == q && s[2] == q)
    return check_multi_line_string(s, version, fault);
  return check_one_line_string(s, version, fault);
}

} // namespace

int strict_check_scalar(std::string_view raw, toml_version version, strict_fault* fault) {
  if (raw.empty()) return refuse(fault, 0, "empty value");
  char c = raw[0];
  if (c == '"' || c == '\'') return check_string(raw, version, fault);
  if (raw == "true" || raw == "false") return 0;
  // A run of digits and then '-' opens a date, and then ':' a time; no
  // number has either right after its leading digits.
  size_t d = 0;
  while (d < raw.size() && is_digit(raw[d]))
    d++;
  if (d > 0 && (at(raw, d) == '-' || at(raw, d) == ':'))
    return check_datetime(raw, raw[d] == '-', version, fault);
  return check_number(raw, fault);
}

// comment: "#" *( tab | printable ASCII | UTF-8 beyond ASCII )
int strict_check_comment(std::string_view text, strict_fault* fault) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = byte_at(text, i);
    // Printable ASCII, the bulk of a comment, goes by in a tight loop.
    if (c >= 0x20 && c < 0x7F) {
      i++;
      continue;
    }
    if (c < 0x80) {
      if (is_control(c)) return refuse(fault, i, "control character in comment");
      i++;
      continue;
    }
    size_t n = utf8_length(text, i);
    if (n == 0) return refuse(fault, i, "invalid UTF-8 in comment");
    i += n;
  }
  return 0;
}

int strict_check_utf8(std::string_view text, strict_fault* fault) {
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_length(text, i);
    if (n == 0) return refuse(fault, i, "invalid UTF-8");
    i += n;
  }
  return 0;
}

} // namespace toml::internal
