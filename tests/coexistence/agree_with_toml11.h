// The check of a translation unit that holds toml_tree.hpp and toml11
// (toml11's toml.hpp beside ours on one include path), in either order:
// both namespaces, and both parsers reading the same text to the same
// values. Included after both headers.
#ifndef TOML_COEXISTENCE_AGREE_WITH_TOML11_H
#define TOML_COEXISTENCE_AGREE_WITH_TOML11_H

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

void expect_same_reading_as_toml11() {
  const char* const text = "[server]\n"
                           "host = \"example.org\"\n"
                           "port = 8080\n"
                           "ports = [ 80, 443 ]\n";
  toml_tree::parse_result ours = toml_tree::parse(text);
  ASSERT_TRUE(ours) << ours.error;
  std::istringstream in(text);
  const toml::value theirs = toml::parse(in, "coexistence.toml");
  toml_tree::table server = ours.doc.root().get_table("server");

  EXPECT_EQ(server.get_string("host"), "example.org");
  EXPECT_EQ(toml::find<std::string>(theirs, "server", "host"), "example.org");
  EXPECT_EQ(server.get_int("port"), toml::find<std::int64_t>(theirs, "server", "port"));
  std::vector<std::int64_t> ports =
      toml::find<std::vector<std::int64_t>>(theirs, "server", "ports");
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ours.doc.root().at_path("server.ports[1]").get_int(), ports[1]);
}

} // namespace

#endif
