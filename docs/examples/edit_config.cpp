// edit_config.cpp - edit edit_config.toml in place: bump the version, add a
// dependency with a comment, add a feature, make a table, drop a setting.
// Every other byte of the file stays as it is.
// Build: c++ -std=c++17 edit_config.cpp $(pkg-config --cflags --libs toml)
// Run:   ./a.out edit_config.toml
#include <toml_tree.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: edit_config FILE\n");
    return 2;
  }
  toml_tree::edit_parse_result r = toml_tree::edit_file(argv[1]);
  if (!r) {
    std::fprintf(stderr, "ERROR: %s\n", r.error.c_str());
    return 1;
  }
  toml_tree::editable_document& doc = r.doc;
  // Each edit changes the document itself; the next one sees it. Strings
  // are quoted, and tables on a path that do not exist are made.
  toml_tree::edit_status s = doc.set("package.version", "0.2.0");
  if (s) s = doc.set("dependencies.log", "0.4");
  if (s) s = doc.set_comment("dependencies.log", "for the CLI");
  if (s) s = doc.push_back("dependencies.serde.features", "rc");
  if (s) s = doc.set("package.metadata.docs.all-features", true);
  if (s) s = doc.remove("profile.release.strip");
  if (!s) {
    std::fprintf(stderr, "ERROR: %s\n", s.error().c_str());
    return 1;
  }
  std::fputs(doc.text().c_str(), stdout);

  // A value must be one TOML value: a bare word is refused, and the
  // document stays as it was.
  toml_tree::edit_status bad = doc.set_raw("profile.release.opt-level", "fast");
  if (!bad)
    std::printf("code %d: %s\n", static_cast<int>(bad.detail.code), bad.error().c_str());
  return 0;
}
