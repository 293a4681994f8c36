// set.cpp - quorvin's --set (set.h).
#include "set.h"

#include "toml_tree.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvin {
namespace {

// Index of the first c in s outside quoted keys and array indexes (and, for
// '.', outside the brackets of an index), or npos. last: the last one.
size_t find_outside(std::string_view s, char c, bool last) {
  size_t found = std::string_view::npos;
  char quote = 0;
  int brackets = 0;
  for (size_t i = 0; i < s.size(); i++) {
    char ch = s[i];
    if (quote) {
      if (ch == '\\' && quote == '"' && i + 1 < s.size())
        i++;
      else if (ch == quote)
        quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '[') {
      brackets++;
    } else if (ch == ']') {
      brackets--;
    } else if (ch == c && brackets == 0) {
      found = i;
      if (!last) return i;
    }
  }
  return found;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// The key a path segment names: bare, 'literal' or "basic" with escapes;
// false when it is none of them.
bool key_of(std::string_view seg, std::string* key) {
  if (seg.size() >= 2 && seg.front() == '\'' && seg.back() == '\'') {
    key->assign(seg.substr(1, seg.size() - 2));
    return key->find('\'') == std::string::npos;
  }
  if (seg.size() >= 2 && seg.front() == '"' && seg.back() == '"') {
    std::string raw(seg);
    char* decoded = nullptr;
    int n = 0;
    if (toml_rtos_len(raw.c_str(), &decoded, &n) != 0) return false;
    key->assign(decoded, static_cast<size_t>(n));
    std::free(decoded);
    return true;
  }
  if (seg.empty()) return false;
  for (char c : seg)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
      return false;
  key->assign(seg);
  return true;
}

// One assignment applied to the text; false with the reason.
bool apply(const std::string& text, const assignment& a, const toml_options& opts,
           std::string* out, std::string* reason) {
  toml_options editable = opts;
  editable.editable = 1;
  toml_tree::parse_result r = toml_tree::parse(text, editable);
  if (!r) {
    *reason = "the document does not parse: " + r.error;
    return false;
  }
  std::string_view path = a.path;
  size_t dot = find_outside(path, '.', true);
  std::string_view parent =
      dot == std::string_view::npos ? std::string_view() : path.substr(0, dot);
  std::string_view last =
      trim(dot == std::string_view::npos ? path : path.substr(dot + 1));
  std::string key;
  if (!key_of(last, &key)) {
    *reason = "the path must end in a key";
    return false;
  }
  toml_tree::table tab = r.doc.root();
  if (!trim(parent).empty()) {
    tab = tab.at_path(parent).get_table();
    if (!tab) {
      *reason = "no table at " + std::string(trim(parent));
      return false;
    }
  }
  toml_tree::write_result w = r.doc.edit_set(tab, key, a.value);
  if (!w) {
    *reason = w.error;
    return false;
  }
  *out = std::move(w.text);
  return true;
}

} // namespace

bool parse_assignment(const char* arg, assignment* out) {
  std::string_view s = arg;
  size_t eq = find_outside(s, '=', false);
  if (eq == std::string_view::npos || trim(s.substr(0, eq)).empty()) return false;
  out->path.assign(s.substr(0, eq));
  out->value.assign(s.substr(eq + 1));
  return true;
}

bool apply_assignments(const std::string& text, const std::vector<assignment>& sets,
                       const toml_options& opts, std::string* out, std::string* error) {
  std::string current = text;
  for (const assignment& a : sets) {
    std::string next, reason;
    if (!apply(current, a, opts, &next, &reason)) {
      *error = "cannot set " + a.path + ": " + reason;
      return false;
    }
    current = std::move(next);
  }
  // The last edit's text must read back too, as each earlier one did.
  toml_tree::parse_result r = toml_tree::parse(current, opts);
  if (!r) {
    *error = "cannot set " + sets.back().path +
             ": the edited document does not parse: " + r.error;
    return false;
  }
  *out = std::move(current);
  return true;
}

bool replace_file(const char* path, const std::string& text, std::string* error) {
  struct stat st;
  if (stat(path, &st) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  std::string tmp = std::string(path) + ".XXXXXX";
  int fd = mkstemp(&tmp[0]);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  // On failure the new file goes; the old one was never touched.
  auto fail = [&](int err, bool open) {
    if (open) close(fd);
    unlink(tmp.c_str());
    *error = std::strerror(err);
    return false;
  };
  if (fchmod(fd, st.st_mode & 07777) != 0) return fail(errno, true);
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO, true);
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail(errno, true);
  if (close(fd) != 0) return fail(errno, false);
  if (rename(tmp.c_str(), path) != 0) return fail(errno, false);
  return true;
}

} // namespace quorvin
