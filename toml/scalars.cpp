// scalars.cpp - raw value text to booleans, integers, doubles and
// timestamps.
//
// The number converters check a text against TOML's rules, copy it without
// underscores (and radix prefix) into a scratch buffer and let the C
// library's strtoll / strtod judge the digits. Those run in the "C" locale
// whatever the process locale is, so a program that calls setlocale()
// still reads 3.14 and sees only ASCII white space and digits.
#include "internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace toml::internal {

namespace {

bool is_digit(char c) {
  return '0' <= c && c <= '9';
}

// The "C" locale as an object for the *_l conversions. glibc answers this
// request with its built-in object, allocating nothing and keeping nothing,
// so asking on every call costs a few comparisons and the library keeps no
// state of its own. Null if that ever fails, and the conversions then refuse
// every text.
locale_t c_locale() {
  return newlocale(LC_ALL_MASK, "C", locale_t{});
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

} // namespace

} // namespace toml::internal

using namespace toml::internal;

extern "C" {

int toml_rtob(const char* s, int* ret) {
  if (!s) return -1;
  int v;
  if (std::strcmp(s, "true") == 0)
    v = 1;
  else if (std::strcmp(s, "false") == 0)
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
  char buf[100];
  scratch out(buf, sizeof buf);
  const char* p = s;
  if (*p == '+' || *p == '-') out.put(*p++);
  if (*p == '_') return -1;

  int base = 0; // no prefix: strtoll picks the base itself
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
  if (!out.put_digits(p)) return -1;
  const char* text = out.finish();

  locale_t loc = c_locale();
  if (!loc) return -1;
  char* stop;
  errno = 0;
  long long v = strtoll_l(text, &stop, base, loc);
  if (ret) *ret = v;
  return (errno || *stop) ? -1 : 0;
}

int toml_rtod(const char* s, double* ret) {
  char buf[100];
  return toml_rtod_ex(s, ret, buf, sizeof buf);
}

// float -> [ '+' | '-' ] int-part [ '.' digits ] [ ( 'e' | 'E' ) exponent ]
//          | inf | nan, with single underscores between digits
int toml_rtod_ex(const char* s, double* ret, char* buf, int buflen) {
  if (!s || !buf || buflen < 1) return -1;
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

  locale_t loc = c_locale();
  if (!loc) return -1;
  char* stop;
  errno = 0;
  double v = strtod_l(text, &stop, loc);
  if (ret) *ret = v;
  return (errno || *stop) ? -1 : 0;
}

// timestamp -> date [ ( 'T' | 't' | ' ' ) time ] | time | (empty)
// date      -> DDDD '-' DD '-' DD
// time      -> DD ':' DD ':' DD [ '.' { D } ] [ zone ]
// zone      -> 'Z' | 'z' | ( '+' | '-' ) DD [ ':' DD ]
int toml_rtots(const char* s, toml_timestamp* ret) {
  if (!s || !ret) return -1;
  *ret = toml_timestamp{};
  auto& st = ret->store;

  const char* p = s;
  bool need_time = false;
  int y, mo, d;
  if (scan_date(s, &y, &mo, &d) == 0) {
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
  if (scan_time(p, &h, &mi, &sec) != 0) return (*p == 0 && !need_time) ? 0 : -1;
  st.hour = h;
  st.minute = mi;
  st.second = sec;
  ret->hour = &st.hour;
  ret->minute = &st.minute;
  ret->second = &st.second;
  p += 8;

  // Fraction: milliseconds, further digits cut off.
  if (*p == '.') {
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

} // extern "C"
