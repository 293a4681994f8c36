// edit_config.cpp - edit edit_config.toml: bump the version, add a
// dependency, drop a setting. Every other byte of the file stays as it is.
// Build: c++ -std=c++17 edit_config.cpp $(pkg-config --cflags --libs toml)
// Run:   ./a.out edit_config.toml
#include <toml_tree.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: edit_config FILE\n");
    return 2;
  }
  toml_tree::parse_result r = toml_tree::parse_file(argv[1]);
  if (!r) {
    std::fprintf(stderr, "ERROR: %s\n", r.error.c_str());
    return 1;
  }
  // Each edit makes a new text; parse it for the next edit.
  toml_tree::write_result w =
      r.doc.edit_set(r.doc.root().get_table("package"), "version", "\"0.2.0\"");
  if (w) r = toml_tree::parse(w.text);
  if (w && r)
    w = r.doc.edit_set(r.doc.root().get_table("dependencies"), "log", "\"0.4\"");
  if (w && r) r = toml_tree::parse(w.text);
  toml_tree::table release = r.doc.root().at_path("profile.release").get_table();
  if (w && r) w = r.doc.edit_remove(release, "strip");
  if (!w || !r) {
    std::fprintf(stderr, "ERROR: %s\n", w ? r.error.c_str() : w.error.c_str());
    return 1;
  }
  std::fputs(w.text.c_str(), stdout);

  // A value must be one TOML value: a bare word is refused.
  toml_tree::write_result bad = r.doc.edit_set(release, "opt-level", "fast");
  if (!bad)
    std::printf("code %d: %s\n", static_cast<int>(bad.detail.code), bad.error.c_str());
  return 0;
}
