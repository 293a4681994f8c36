// Parse a document and capture what an in-process printer writes for it.
#ifndef TOML_TEST_PRINT_CAPTURE_H
#define TOML_TEST_PRINT_CAPTURE_H

#include "toml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {

template <class Status> struct printed {
  Status status;
  std::string text;
};

// Parse doc (a parse failure fails the test), print its tree with
// print(root, stream) into memory, and release the tree.
template <class Status, class Print>
printed<Status> print_to_string(const std::string& doc, Print print) {
  char err[200];
  toml_table* root = toml_parse(doc.c_str(), err, sizeof err);
  EXPECT_NE(root, nullptr) << err;
  if (!root) return {Status{}, ""};
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  Status status = print(root, out);
  fclose(out);
  std::string text(buf, len);
  free(buf);
  toml_free(root);
  return {status, text};
}

} // namespace test_support

#endif
