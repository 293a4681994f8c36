// read_sample.cpp - print the host and the ports of the [server] table of
// sample.toml in the working directory.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "toml_tree.hpp"

int main() {
  // Strict TOML 1.1, the C++ default: a value that TOML declares invalid
  // (a bare word as the host, 08181 as a port) is refused here, with its
  // line, rather than skipped by the getters below.
  toml_tree::parse_result r = toml_tree::parse_file("sample.toml");
  if (!r) {
    std::fprintf(stderr, "ERROR: %s\n", r.error.c_str());
    return 1;
  }
  // Views into the tree that r owns: keep r while they are in use.
  toml_tree::table server = r.doc.root().get_table("server");
  if (std::optional<std::string> host = server.get_string("host"))
    std::printf("host: %s\n", host->c_str());

  toml_tree::value ports = r.doc.root().at_path("server.port");
  if (ports.type() != toml_tree::kind::array) {
    std::fprintf(stderr, "ERROR: server.port must be an array, not %s\n",
                 toml_tree::kind_name(ports.type()));
    return 1;
  }
  for (toml_tree::element port : ports.get_array())
    if (std::optional<std::int64_t> p = port.get_int())
      std::printf("port: %lld\n", static_cast<long long>(*p));
  return 0;
}
