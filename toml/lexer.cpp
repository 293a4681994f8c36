// lexer.cpp - parse errors, the tokenizer, and the date and time scanners.
#include "internal.h"

namespace toml::internal {

namespace {

bool is_digit(char c) { return '0' <= c && c <= '9'; }

// Read the fixed form "NN<sep>NN<sep>NN" where the first field has w digits,
// writing each completely read field (or -1) through its pointer.
int scan_fields(const char* p, int w, char sep, int* a, int* b, int* c) {
  int* out[3] = {a, b, c};
  int width[3] = {w, 2, 2};
  int val[3] = {-1, -1, -1};
  bool ok = true;
  for (int f = 0; f < 3 && ok; f++) {
    if (f > 0) {
      if (*p != sep) {
        ok = false;
        break;
      }
      p++;
    }
    int v = 0;
    for (int i = 0; i < width[f]; i++, p++) {
      if (!is_digit(*p)) {
        ok = false;
        break;
      }
      v = v * 10 + (*p - '0');
    }
    if (ok)
      val[f] = v;
  }
  for (int f = 0; f < 3; f++)
    if (out[f])
      *out[f] = val[f];
  return ok ? 0 : -1;
}

} // namespace

int scan_date(const char* text, int* year, int* month, int* day) {
  return scan_fields(text, 4, '-', year, month, day);
}

int scan_time(const char* text, int* hour, int* minute, int* second) {
  return scan_fields(text, 2, ':', hour, minute, second);
}

} // namespace toml::internal
