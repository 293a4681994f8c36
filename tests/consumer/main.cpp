// A C++ program using the installed library through toml_tree.hpp.
#include <toml_tree.hpp>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {
const char document[] = "title = \"consumer\"\n"
                        "[server]\n"
                        "host = \"example.org\"\n"
                        "port = [ 8080, 8081 ]\n";
}

int main() {
  std::string macro_version = std::to_string(TOML_VERSION_MAJOR) + "." +
                              std::to_string(TOML_VERSION_MINOR) + "." +
                              std::to_string(TOML_VERSION_PATCH);
  if (macro_version != TOML_VERSION) return 2;
  std::printf("version %s %s\n", TOML_VERSION, toml_version());

  toml_tree::parse_result r = toml_tree::parse(document);
  if (!r) {
    std::fprintf(stderr, "ERROR: %s\n", r.error.c_str());
    return 1;
  }
  toml_tree::table server = r.doc.root().get_table("server");
  std::optional<std::string> host = server.get_string("host");
  if (!host) return 3;
  std::printf("host %s\n", host->c_str());
  for (toml_tree::element port : server.get_array("port"))
    std::printf("port %" PRId64 "\n", port.get_int().value_or(-1));

  toml_tree::parse_result bad = toml_tree::parse("a = 1\na = 2\n");
  if (bad) return 4;
  std::printf("error %s\n", bad.error.c_str());
  return 0;
}
