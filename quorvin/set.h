// set.h - quorvin's --set: edits of a document's text by PATH=VALUE, and the
// replacement of a file by its edited text.
#ifndef QUORVIN_SET_H
#define QUORVIN_SET_H

#include "toml.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace quorvin {

// One segment of a path: a decoded key, then the array indexes after it
// ("a[0][1]"); end is where the segment ends in the path's text.
struct path_step {
  std::string key;
  std::vector<int> indexes;
  std::size_t end = 0;
};

// One --set: the argument as given, its PATH and VALUE, and the path read
// into steps (by check_assignment).
struct assignment {
  std::string arg;
  std::string path;
  std::string value;
  std::vector<path_step> steps;
};

// arg split at its first '=' outside a quoted key (at its first '=' when a
// quote is left open, so that the path shows it); false when it has no
// '=' or the path is blank.
bool split_assignment(const char* arg, assignment* out);

// path read as keys are written: segments bare or quoted, blanks around
// the dots, indexes after a segment. false with the reason ("'.' with no
// key before it", ...) when it is malformed.
bool parse_path(std::string_view path, std::vector<path_step>* steps,
                std::string* reason);

// Whether value is one TOML value, as a document parsed under opts (made
// strict) would take it; false with "not a TOML value: MESSAGE".
bool check_value(const std::string& value, const toml_options& opts, std::string* reason);

// The checks of one --set that need no document: its path is well formed
// and ends in a key, and its value is one TOML value; a->steps filled.
// false with the reason ("malformed path: ...", "the path must end in a
// key", "not a TOML value: ...").
bool check_assignment(assignment* a, const toml_options& opts, std::string* reason);

// text with each checked assignment applied in turn, every byte outside the
// edited lines kept; false with a one-line message: "cannot set PATH: ..."
// where the document has no place for the key, "--set PATH=VALUE: ..."
// where the value is refused. opts is how the document is parsed.
bool apply_assignments(const std::string& text, const std::vector<assignment>& sets,
                       const toml_options& opts, std::string* out, std::string* error);

// Replace the regular file at path (no symbolic link: the caller resolves
// it), of status st, by text atomically: a new file beside it, with its
// owner, group and mode, written, flushed to disk and renamed over it; the
// file is untouched when anything fails, the new file removed. A file-size
// limit fails the write (EFBIG) instead of ending the process. false with
// the system's reason.
bool replace_file(const std::string& path, const struct stat& st, const std::string& text,
                  std::string* error);

} // namespace quorvin

#endif
