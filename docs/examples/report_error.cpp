// report_error.cpp - parse report_error.toml leniently, then strictly, and
// show where each parse fails and why.
// Build: c++ -std=c++17 report_error.cpp $(pkg-config --cflags --libs toml)
// Run:   ./a.out report_error.toml
#include <toml_tree.hpp>

#include <cstdio>

namespace {

// Parse path under opts; print the error record and its rendering.
void report(const char* path, const toml_options& opts) {
  toml_tree::parse_result r = toml_tree::parse_file(path, opts);
  if (r) {
    std::printf("%s: no mistake found\n", path);
    return;
  }
  const toml_error& err = r.detail;
  std::printf("code %d, line %d, column %d, offset %zu, key \"%s\"\n",
              static_cast<int>(err.code), err.line, err.column, err.offset, err.key);
  std::printf("message: %s\n", r.error.c_str());
  std::fputs(r.render(path).c_str(), stdout);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: report_error FILE\n");
    return 2;
  }
  // lenient_options() is the C interface's default reading.
  std::printf("default:\n");
  report(argv[1], toml_tree::lenient_options());

  // Strict mode refuses the date that the default keeps as text.
  std::printf("strict:\n");
  report(argv[1], toml_tree::strict_options(TOML_LANG_1_1));
  return 0;
}
