// set.h - quorvin's edits (--set, --remove) of a document by path, and the
// replacement of a file by its edited text.
#ifndef QUORVIN_SET_H
#define QUORVIN_SET_H

#include "toml.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace quorvin {

// One segment of a path: a decoded key, then the array indexes after it
// ("a[0][1]").
struct path_step {
  std::string key;
  std::vector<int> indexes;
};

// What one edit does: --set PATH=VALUE, --set PATH[+]=VALUE (append VALUE
// to the array at PATH) or --remove PATH.
enum class edit_kind { set, append, remove };

// One edit: the argument as given, its PATH as written (with "[+]" for an
// append) and VALUE, and target, the path the library edits (trimmed,
// without "[+]").
struct edit {
  edit_kind kind = edit_kind::set;
  std::string arg;
  std::string path;
  std::string target;
  std::string value;
};

// arg of --set split at its first '=' outside a quoted key (at its first
// '=' when a quote is left open, so that the path shows it), a path that
// ends in "[+]" read as an append; false when it has no '=' or the path is
// blank.
bool split_assignment(const char* arg, edit* out);

// arg of --remove as an edit; false when it is blank.
bool split_removal(const char* arg, edit* out);

// path read as keys are written: segments bare or quoted, blanks around
// the dots, indexes after a segment. false with the reason ("'.' with no
// key before it", ...) when it is malformed.
bool parse_path(std::string_view path, std::vector<path_step>* steps,
                std::string* reason);

// Whether value is one TOML value, as a document parsed under opts (made
// strict) would take it; false with "not a TOML value: MESSAGE".
bool check_value(const std::string& value, const toml_options& opts, std::string* reason);

// The checks of one edit that need no document: its path is well formed,
// a set's ends in a key, and a value is one TOML value. false with the
// reason ("malformed path: ...", "not a TOML
// value: ...", followed by " (a string needs quotes: PATH='"VALUE"')" when
// the value quoted as a basic string would be valid).
bool check_edit(const edit& e, const toml_options& opts, std::string* reason);

// Each checked edit made on doc in turn; false with a one-line message at
// the first refused one: "--set ARG: not a TOML value: ..." for a value,
// "cannot set PATH: MESSAGE" or "cannot remove PATH: MESSAGE" with the
// library's message for anything about the document.
bool apply_edits(toml_doc* doc, const std::vector<edit>& edits, std::string* error);

// Replace the regular file at path (no symbolic link: the caller resolves
// it), of status st, by text atomically: a new file beside it, with its
// owner, group and mode, written, flushed to disk and renamed over it; the
// file is untouched when anything fails, the new file removed. A file-size
// limit fails the write (EFBIG) instead of ending the process. false with
// the system's reason.
bool replace_file(const std::string& path, const struct stat& st, std::string_view text,
                  std::string* error);

} // namespace quorvin

#endif
