// Uses of a document's accessors, one case per build (-DTOML_CASE_<name>):
// on a named document or parse_result they compile; on a temporary, whose
// tree is released at the end of the full expression, the accessors that
// hand out a view or a pointer into the tree are deleted.
#include "toml_tree.hpp"

#include <utility>

int use_case() {
#if defined(TOML_CASE_root_of_named_result)
  toml_tree::parse_result r = toml_tree::parse("port = 8080\n");
  return static_cast<int>(r.doc.root().get_int("port").value_or(0));
#elif defined(TOML_CASE_root_of_const_document)
  const toml_tree::parse_result r = toml_tree::parse("port = 8080\n");
  const toml_tree::document& doc = r.doc;
  return doc.root().size() + (doc.get() != nullptr);
#elif defined(TOML_CASE_release_of_temporary_result)
  toml_table* root = toml_tree::parse("port = 8080\n").doc.release();
  toml_free(root);
  return 0;
#elif defined(TOML_CASE_test_of_temporary_result)
  return toml_tree::parse("port = 8080\n") ? 1 : 0;
#elif defined(TOML_CASE_root_of_temporary_result)
  toml_tree::table root = toml_tree::parse("port = 8080\n").doc.root();
  return root.size();
#elif defined(TOML_CASE_get_of_temporary_result)
  const toml_table* root = toml_tree::parse("port = 8080\n").doc.get();
  return toml_table_nkval(root);
#elif defined(TOML_CASE_root_of_temporary_document)
  return toml_tree::document(toml_parse("port = 8080\n", nullptr, 0)).root().size();
#elif defined(TOML_CASE_root_of_moved_document)
  toml_tree::parse_result r = toml_tree::parse("port = 8080\n");
  return std::move(r.doc).root().size();
#elif defined(TOML_CASE_root_of_moved_const_document)
  const toml_tree::parse_result r = toml_tree::parse("port = 8080\n");
  return std::move(r).doc.root().size();
#else
#error "no known TOML_CASE_ given"
#endif
}
