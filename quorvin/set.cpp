// set.cpp - quorvin's --set (set.h).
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
      step.end = pos_;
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

// The table that the steps before the last one lead to, from root; empty
// with *missing set to the path up to the first step that leads to no
// table.
toml_tree::table parent_table(const toml_tree::table& root, const assignment& a,
                              std::string* missing) {
  toml_tree::table tab = root;
  for (size_t i = 0; i + 1 < a.steps.size(); i++) {
    const path_step& step = a.steps[i];
    toml_tree::value v = tab.get(step.key);
    for (int idx : step.indexes)
      v = v.get_array()[idx].get();
    tab = v.get_table();
    if (!tab) {
      missing->assign(trimmed(std::string_view(a.path).substr(0, step.end)));
      return tab;
    }
  }
  return tab;
}

} // namespace

bool split_assignment(const char* arg, assignment* out) {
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
  out->arg.assign(s);
  out->path.assign(s.substr(0, eq));
  out->value.assign(s.substr(eq + 1));
  return true;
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

bool check_assignment(assignment* a, const toml_options& opts, std::string* reason) {
  std::string why;
  if (!parse_path(a->path, &a->steps, &why)) {
    *reason = "malformed path: " + why;
    return false;
  }
  if (!a->steps.back().indexes.empty()) {
    *reason = "the path must end in a key";
    return false;
  }
  return check_value(a->value, opts, reason);
}

bool apply_assignments(const std::string& text, const std::vector<assignment>& sets,
                       const toml_options& opts, std::string* out, std::string* error) {
  toml_options editable = opts;
  editable.editable = 1;
  toml_tree::parse_result r = toml_tree::parse(text, editable);
  if (!r) {
    *error = "the document does not parse: " + r.error;
    return false;
  }
  std::string current;
  for (const assignment& a : sets) {
    std::string missing;
    toml_tree::table tab = parent_table(r.doc.root(), a, &missing);
    if (!tab) {
      *error = "cannot set " + a.path + ": no table at " + missing;
      return false;
    }
    toml_tree::write_result w = r.doc.edit_set(tab, a.steps.back().key, a.value);
    if (!w) {
      // A refused value is named with its path, as the check of the
      // arguments names it; any other refusal is about the document.
      bool value_refused = w.error.compare(0, 18, "not a TOML value: ") == 0;
      *error =
          (value_refused ? "--set " + a.arg : "cannot set " + a.path) + ": " + w.error;
      return false;
    }
    // Each edited text must read back, under the options of the run, for
    // the next edit and for the output.
    r = toml_tree::parse(w.text, editable);
    if (!r) {
      *error = "--set " + a.arg + ": the edited document does not parse: " + r.error;
      return false;
    }
    current = std::move(w.text);
  }
  *out = sets.empty() ? text : std::move(current);
  return true;
}

namespace {

// Every byte of text to fd; false with errno set.
bool write_all(int fd, const std::string& text) {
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

bool replace_file(const std::string& path, const struct stat& st, const std::string& text,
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
