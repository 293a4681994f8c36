// set.cpp - quorvin's edits (set.h).
#include "set.h"

#include "toml_tree.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorvin {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_bare(char c) {
  return ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z') || ('0' <= c && c <= '9') ||
         c == '_' || c == '-';
}

// Reads a path one segment at a time; each fault is named as it is met.
class path_reader {
public:
  explicit path_reader(std::string_view path) : path_(path) {}

  bool read(std::vector<path_step>* steps, std::string* reason) {
    skip_blanks();
    for (;;) {
      path_step step;
      bool bare = false;
      if (!read_key(&step.key, &bare, reason)) return false;
      while (next_is('[')) {
        int idx = 0;
        if (!read_index(&idx, reason)) return false;
        step.indexes.push_back(idx);
        bare = false;
      }
      steps->push_back(std::move(step));
      size_t before_blanks = pos_;
      skip_blanks();
      if (at_end()) return true;
      if (next_is('.')) {
        pos_++;
        skip_blanks();
        continue;
      }
      // A bare key cut short by a byte it may not hold, or a second key
      // with no dot before it.
      *reason = bare && pos_ == before_blanks && path_[pos_] != '"' && path_[pos_] != '\''
                    ? "a bare key holds only letters, digits, '_' and '-'"
                    : "after a key only '.', '[' or the end may come";
      return false;
    }
  }

private:
  bool at_end() const { return pos_ == path_.size(); }
  bool next_is(char c) const { return pos_ < path_.size() && path_[pos_] == c; }
  void skip_blanks() {
    while (pos_ < path_.size() && is_blank(path_[pos_]))
      pos_++;
  }

  // key = bare-key / basic-string / literal-string, decoded as a document
  // decodes it.
  bool read_key(std::string* key, bool* bare, std::string* reason) {
    if (at_end()) {
      *reason = "no key after the last '.'";
      return false;
    }
    char c = path_[pos_];
    if (c == '.') {
      *reason = "'.' with no key before it";
      return false;
    }
    if (c == '[') {
      *reason = "'[' with no key before it";
      return false;
    }
    if (c == '"' || c == '\'') return read_quoted(key, reason);
    size_t start = pos_;
    while (pos_ < path_.size() && is_bare(path_[pos_]))
      pos_++;
    if (pos_ == start) {
      *reason = "a bare key holds only letters, digits, '_' and '-'";
      return false;
    }
    key->assign(path_.substr(start, pos_ - start));
    *bare = true;
    return true;
  }

  bool read_quoted(std::string* key, std::string* reason) {
    size_t start = pos_;
    char quote = path_[pos_++];
    while (pos_ < path_.size() && path_[pos_] != quote)
      pos_ += quote == '"' && path_[pos_] == '\\' && pos_ + 1 < path_.size() ? 2 : 1;
    if (at_end()) {
      *reason = std::string("a quoted key without its closing ") + quote;
      return false;
    }
    pos_++;
    std::string raw(path_.substr(start, pos_ - start));
    char* decoded = nullptr;
    int n = 0;
    if (toml_rtos_len(raw.c_str(), &decoded, &n) != 0) {
      *reason = "a quoted key that is not a TOML string: " + raw;
      return false;
    }
    key->assign(decoded, static_cast<size_t>(n));
    std::free(decoded);
    // A document's key holds neither; such a key would name nothing.
    if (key->find('\n') != std::string::npos || key->find('\0') != std::string::npos) {
      *reason = "a key holding a line break or U+0000";
      return false;
    }
    return true;
  }

  // index = "[" 1*DIGIT "]", at most INT_MAX.
  bool read_index(int* idx, std::string* reason) {
    pos_++; // '['
    size_t start = pos_;
    long long n = 0;
    for (; pos_ < path_.size() && '0' <= path_[pos_] && path_[pos_] <= '9'; pos_++) {
      n = n * 10 + (path_[pos_] - '0');
      if (n > INT_MAX) {
        *reason = "an index past " + std::to_string(INT_MAX);
        return false;
      }
    }
    if (pos_ == start) {
      *reason = "'[' without an index";
      return false;
    }
    if (at_end()) {
      *reason = "'[' is not closed";
      return false;
    }
    if (path_[pos_] != ']') {
      *reason = "an index holds only digits";
      return false;
    }
    pos_++;
    *idx = static_cast<int>(n);
    return true;
  }

  std::string_view path_;
  size_t pos_ = 0;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back()))
    s.remove_suffix(1);
  return s;
}

} // namespace

bool split_assignment(const char* arg, edit* out) {
  std::string_view s = arg;
  size_t eq = std::string_view::npos;
  char quote = 0;
  for (size_t i = 0; i < s.size() && eq == std::string_view::npos; i++) {
    char ch = s[i];
    if (quote) {
      if (ch == '\\' && quote == '"' && i + 1 < s.size())
        i++;
      else if (ch == quote)
        quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '=') {
      eq = i;
    }
  }
  // An unclosed quote took every '=': the path is up to the first one, and
  // its check names the quote.
  if (eq == std::string_view::npos && quote) eq = s.find('=');
  if (eq == std::string_view::npos || trimmed(s.substr(0, eq)).empty()) return false;
  out->kind = edit_kind::set;
  out->arg.assign(s);
  out->path.assign(s.substr(0, eq));
  out->value.assign(s.substr(eq + 1));
  // "[+]" right after a key or an index appends; anywhere else it is left
  // for the check of the path to name.
  std::string_view target = trimmed(out->path);
  constexpr std::string_view append = "[+]";
  if (target.size() > append.size() &&
      target.substr(target.size() - append.size()) == append &&
      !is_blank(target[target.size() - append.size() - 1])) {
    target.remove_suffix(append.size());
    out->kind = edit_kind::append;
  }
  out->target.assign(target);
  return true;
}

bool split_removal(const char* arg, edit* out) {
  out->kind = edit_kind::remove;
  out->arg.assign(arg);
  out->path = out->arg;
  out->target.assign(trimmed(out->arg));
  return !out->target.empty();
}

bool parse_path(std::string_view path, std::vector<path_step>* steps,
                std::string* reason) {
  steps->clear();
  return path_reader(path).read(steps, reason);
}

bool check_value(const std::string& value, const toml_options& opts,
                 std::string* reason) {
  // The library's own edit judges the value, as the set of each document
  // will: set on an empty document, then read back in the TOML version of
  // the run (1.1 when the documents are read leniently).
  toml_options editable{};
  editable.editable = 1;
  toml_tree::parse_result empty = toml_tree::parse("", editable);
  if (!empty) {
    *reason = empty.error;
    return false;
  }
  toml_tree::write_result w = empty.doc.edit_set(empty.doc.root(), "k", value);
  if (!w) {
    *reason = w.error;
    return false;
  }
  toml_options strict{};
  strict.strict = 1;
  strict.version = opts.strict ? opts.version : TOML_LANG_1_1;
  toml_tree::parse_result r = toml_tree::parse(w.text, strict);
  if (!r) {
    std::string_view msg = r.error;
    if (msg.substr(0, 8) == "line 1: ") msg.remove_prefix(8);
    *reason = "not a TOML value: " + std::string(msg);
    return false;
  }
  return true;
}

namespace {

// word as one shell word: as it is when it holds only characters that the
// shell leaves alone, else in single quotes, each ' in it written '\''
// (without the empty quotes that this leaves at an end).
std::string shell_word(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word)
    plain = plain && (is_bare(c) || c == '.' || c == '[' || c == ']' || c == '+');
  if (plain) return std::string(word);
  std::string out = "'";
  for (char c : word)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  out += "'";
  if (out.size() > 2 && out.compare(0, 2, "''") == 0) out.erase(0, 2);
  if (out.size() > 2 && out.compare(out.size() - 2, 2, "''") == 0)
    out.resize(out.size() - 2);
  return out;
}

// A refused value that a basic string of its text would make valid is
// likely a string whose quotes the shell took away: the argument that
// sets that string, as a hint after the reason. A value that starts as a
// string, an array or an inline table was meant as one, and gets none.
std::string string_hint(const edit& e, const toml_options& opts) {
  std::string_view value = trimmed(e.value);
  if (!value.empty() && std::strchr("\"'[{", value[0])) return "";
  std::string quoted = '"' + std::string(value) + '"';
  std::string ignored;
  if (!check_value(quoted, opts, &ignored)) return "";
  return " (a string needs quotes: " + shell_word(e.path) + "=" + shell_word(quoted) +
         ")";
}

} // namespace

bool check_edit(const edit& e, const toml_options& opts, std::string* reason) {
  std::vector<path_step> steps;
  std::string why;
  if (!parse_path(e.target, &steps, &why)) {
    *reason = "malformed path: " + why;
    return false;
  }
  // A path ending in an index names an element: a set replaces its value.
  if (e.kind == edit_kind::remove || check_value(e.value, opts, reason)) return true;
  *reason += string_hint(e, opts);
  return false;
}

bool apply_edits(toml_doc* doc, const std::vector<edit>& edits, std::string* error) {
  for (const edit& e : edits) {
    toml_error err;
    const char* path = e.target.c_str();
    int rc = e.kind == edit_kind::remove ? toml_doc_remove(doc, path, &err)
             : e.kind == edit_kind::append
                 ? toml_doc_insert_raw(doc, path, -1, e.value.c_str(), &err)
                 : toml_doc_set_raw(doc, path, e.value.c_str(), &err);
    if (rc == 0) continue;
    // A refused value is named with its argument, as the check of the
    // arguments names it; any other refusal is about the document.
    std::string_view msg = err.message;
    if (e.kind == edit_kind::remove)
      *error = "cannot remove " + e.path + ": ";
    else if (msg.substr(0, 18) == "not a TOML value: ")
      *error = "--set " + e.arg + ": ";
    else
      *error = "cannot set " + e.path + ": ";
    *error += msg;
    return false;
  }
  return true;
}

namespace {

// Every byte of text to fd; false with errno set.
bool write_all(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

} // namespace

bool replace_file(const std::string& path, const struct stat& st, std::string_view text,
                  std::string* error) {
  std::string tmp = path + ".XXXXXX";
  int fd = mkostemp(&tmp[0], O_CLOEXEC);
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
  // The owner and group first: a change of owner clears the set-user-ID
  // and set-group-ID bits, which the mode then restores. Only a change is
  // asked for, so that an ordinary user's file of their own needs none.
  struct stat made;
  if (fstat(fd, &made) != 0) return fail(errno, true);
  if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
      fchown(fd, st.st_uid, st.st_gid) != 0)
    return fail(errno, true);
  if (fchmod(fd, st.st_mode & 07777) != 0) return fail(errno, true);
  // A file-size limit would end the process by SIGXFSZ and leave the new
  // file behind; ignored, it fails the write with EFBIG instead.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &old);
  bool written = write_all(fd, text);
  int write_errno = errno;
  sigaction(SIGXFSZ, &old, nullptr);
  if (!written) return fail(write_errno, true);
  if (fsync(fd) != 0) return fail(errno, true);
  if (close(fd) != 0) return fail(errno, false);
  if (rename(tmp.c_str(), path.c_str()) != 0) return fail(errno, false);
  // The rename itself reaches the disk with the directory; the file is
  // replaced by now, so a failure here changes nothing of the outcome.
  std::string dir = path.substr(0, path.rfind('/') + 1);
  int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)fsync(dfd);
    close(dfd);
  }
  return true;
}

} // namespace quorvin
