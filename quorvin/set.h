// set.h - quorvin's --set: edits of a document's text by PATH=VALUE, and the
// replacement of a file by its edited text.
#ifndef QUORVIN_SET_H
#define QUORVIN_SET_H

#include "toml.h"

#include <string>
#include <vector>

namespace quorvin {

// One --set: PATH as toml_tree::table::at_path reads it, ending in a key,
// and VALUE a TOML value text.
struct assignment {
  std::string path;
  std::string value;
};

// arg split at its first '=' outside a quoted key; false when it has none
// or the path is empty.
bool parse_assignment(const char* arg, assignment* out);

// text with each assignment applied in turn, every byte outside the edited
// lines kept; false with a one-line message ("cannot set PATH: ...").
// opts is how the document is parsed (--strict).
bool apply_assignments(const std::string& text, const std::vector<assignment>& sets,
                       const toml_options& opts, std::string* out, std::string* error);

// Replace the file at path by text atomically: a new file beside it, with
// its mode, renamed over it; the file is untouched when anything fails.
// false with the system's reason.
bool replace_file(const char* path, const std::string& text, std::string* error);

} // namespace quorvin

#endif
