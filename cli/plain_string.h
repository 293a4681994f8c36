// plain_string.h - the printers' shortcut for the most common string form.
#ifndef TOML_CLI_PLAIN_STRING_H
#define TOML_CLI_PLAIN_STRING_H

#include <cstring>
#include <string_view>

namespace toml_cli {

// When raw is a one-line string that decodes to its content unchanged (a
// literal string, or a basic string without a backslash, free of the
// control bytes a string refuses: below 0x20 but tab, and 0x7F), set
// *content to that content inside raw and return true: the text toml_rtos
// would give, without allocating. False otherwise.
inline bool plain_string(const char* raw, std::string_view* content) {
  if (!raw) return false;
  char q = raw[0];
  if (q != '"' && q != '\'') return false;
  if (raw[1] == q && raw[2] == q) return false; // triple-delimited
  size_t n = std::strlen(raw);
  if (n < 2 || raw[n - 1] != q) return false;
  for (size_t i = 1; i + 1 < n; i++) {
    unsigned char c = static_cast<unsigned char>(raw[i]);
    if (q == '"' && c == '\\') return false;
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  *content = std::string_view(raw + 1, n - 2);
  return true;
}

} // namespace toml_cli

#endif
