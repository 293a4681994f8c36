// doc.h - the document edited in place, as its tests make it.
#ifndef TOML_DOC_H
#define TOML_DOC_H

#include "tree.h"
#include "toml.h"

#include <cstdio>

namespace toml::internal {

// toml_doc_parse with the storage of the tree chosen (as parse_buffer
// takes it), for the tests of both storages.
toml_doc* doc_parse(const char* text, size_t len, const toml_options* opts,
                    toml_error* err, tree_mode mode);

// toml_doc_parse_file with the storage chosen.
toml_doc* doc_parse_file(FILE* fp, const toml_options* opts, toml_error* err,
                         tree_mode mode);

// How many texts d has parsed into trees: its first, and each read again.
int doc_reads(const toml_doc* d);

} // namespace toml::internal

#endif // TOML_DOC_H
