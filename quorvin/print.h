// print.h - quorvin's printer: one parsed tree written back as an indented,
// brace-delimited listing with every value decoded and re-encoded.
//
// The printer writes to any stream and returns a status instead of ending
// the process, so the program and in-process drivers share it.
#ifndef QUORVIN_PRINT_H
#define QUORVIN_PRINT_H

#include "toml.h"

#include <cstdio>

namespace quorvin {

enum class print_status {
  ok,
  undecodable_in_table, // a key/value pair that does not decode
  undecodable_in_array, // an array element that does not decode
};

// Write the lines "{", the entries of root one level deep, and "}" to out.
// At the first value that cannot be decoded, stop and return its status;
// what was written so far stays. out is never flushed here.
print_status print_document(const toml_table* root, FILE* out);

// The line the program writes to standard error for a failed status
// ("ERROR: unable to decode value in table\n" ...); null for ok.
const char* status_message(print_status status);

} // namespace quorvin

#endif
