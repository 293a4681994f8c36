// The check of a translation unit that holds toml_tree.hpp and toml++, in
// either order: both namespaces, and both parsers reading the same text to
// the same values. Included after both headers.
#ifndef TOML_COEXISTENCE_AGREE_WITH_TOMLPLUSPLUS_H
#define TOML_COEXISTENCE_AGREE_WITH_TOMLPLUSPLUS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

void expect_same_reading_as_tomlplusplus() {
  const char* const text = "[server]\n"
                           "host = \"example.org\"\n"
                           "port = 8080\n"
                           "ports = [ 80, 443 ]\n";
  toml_tree::parse_result ours = toml_tree::parse(text);
  ASSERT_TRUE(ours) << ours.error;
  toml::parse_result theirs = toml::parse(text);
  toml_tree::table server = ours.doc.root().get_table("server");

  EXPECT_EQ(server.get_string("host"), "example.org");
  EXPECT_EQ(theirs["server"]["host"].value<std::string>(), "example.org");
  EXPECT_EQ(server.get_int("port"), theirs["server"]["port"].value<std::int64_t>());
  EXPECT_EQ(ours.doc.root().at_path("server.ports[1]").get_int(),
            theirs["server"]["ports"][1].value<std::int64_t>());
  EXPECT_EQ(server.get_array("ports").size(),
            static_cast<int>(theirs["server"]["ports"].as_array()->size()));
}

} // namespace

#endif
