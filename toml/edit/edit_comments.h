// edit_comments.h - the comments of a document's entries: the one on an
// entry's line and the block of comment lines right above it, read and
// written as the editor edits the text.
#ifndef TOML_EDIT_COMMENTS_H
#define TOML_EDIT_COMMENTS_H

#include "editor.h"

namespace toml::internal {

// Where a comment stands: after the entry's value or header on its last
// line, or the comment lines right above its first line.
enum class comment_place { above, line };

// The comment of the entry key of the editor's table (key null: of the
// table's own header line, [a] or [[a]]):

// Add its text to out: each line's text after its '#' (one space after it
// dropped), lines joined by '\n'; nothing when it has none. False after a
// message.
bool read_comment(editor& ed, const char* key, comment_place where, text_buffer& out);

// Make text the comment (an empty text removes it), recorded as the
// editor's one replacement; false after a message.
bool set_comment(editor& ed, const char* key, comment_place where, const char* text);

} // namespace toml::internal

#endif // TOML_EDIT_COMMENTS_H
