// write_config.cpp - read write_config.toml and write it back as TOML, then
// show how a value that no TOML text holds is refused.
// Build: c++ -std=c++17 write_config.cpp $(pkg-config --cflags --libs toml)
// Run:   ./a.out write_config.toml
#include <toml_tree.hpp>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_config FILE\n");
    return 2;
  }
  toml_tree::parse_result r = toml_tree::parse_file(argv[1]);
  if (!r) {
    std::fprintf(stderr, "ERROR: %s\n", r.error.c_str());
    return 1;
  }
  toml_tree::write_result w = r.doc.to_toml();
  if (!w) {
    std::fprintf(stderr, "ERROR: %s\n", w.error.c_str());
    return 1;
  }
  std::printf("%zu bytes:\n%s", w.text.size(), w.text.c_str());

  // The lenient parse keeps the bare word localhost as a raw text; no TOML
  // text holds it, so writing fails.
  toml_tree::parse_result bad =
      toml_tree::parse("port = 8080\nhost = localhost\n", toml_tree::lenient_options());
  toml_tree::write_result failed = bad.doc.to_toml();
  if (!failed) {
    const toml_error& err = failed.detail;
    std::printf("code %d, line %d, column %d, key \"%s\"\nmessage: %s\n",
                static_cast<int>(err.code), err.line, err.column, err.key,
                failed.error.c_str());
  }
  return 0;
}
