// internal.h - everything the library's sources share.
//
// Nothing here is installed. Everything but the public toml_ functions lives
// in namespace toml::internal, so a user's own next_token or STRDUP never
// collides with ours. Internal status returns are 0 or -1 (or a pointer or
// null); the failing site writes the one message, callers pass -1 up.
//
//   records.h    the tree records
//   tree.h       hooks, the storage of a tree being made, lists, release
//   arena.h      the allocator of a chunked tree
//   key_index.h  the key index of big tables, the search by key
//   parser.h     parse context, tokenizer, insertion, values, driver
//   position.h   where each node was written
//   decode.h     characters and string decoding
#ifndef TOML_INTERNAL_H
#define TOML_INTERNAL_H

#include "arena.h"
#include "decode.h"
#include "key_index.h"
#include "tree.h"
#include "parser.h"
#include "position.h"
#include "records.h"

#endif // TOML_INTERNAL_H
