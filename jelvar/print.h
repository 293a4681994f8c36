// print.h - jelvar's printer: one parsed tree as one line of typed JSON.
//
// Tables become objects, every scalar an object {"type":...,"value":"..."},
// arrays of values or of arrays a wrapper {"type":"array","value":[...]},
// arrays of tables a plain JSON array of objects. The printer writes to any
// stream and returns a status instead of ending the process.
#ifndef JELVAR_PRINT_H
#define JELVAR_PRINT_H

#include "toml.h"

#include <cstdio>

namespace jelvar {

enum class print_status {
  ok,
  unknown_type, // a scalar that does not decode (an integer out of range, a
                // string or key that is not UTF-8)
};

// Write root as one JSON object and a line break to out. At a scalar that
// does not decode, stop and return unknown_type; the JSON written so
// far stays incomplete. out is never flushed here.
print_status print_document(const toml_table* root, FILE* out);

} // namespace jelvar

#endif
