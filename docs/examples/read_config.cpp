// read_config.cpp - print the settings of config.toml.
// Build: c++ -std=c++17 read_config.cpp $(pkg-config --cflags --libs toml)
// Run:   ./a.out config.toml
#include <toml_tree.hpp>

#include <cinttypes>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_config FILE\n");
    return 2;
  }
  // The document owns the tree and releases it when it goes out of scope.
  toml_tree::parse_result r = toml_tree::parse_file(argv[1]);
  if (!r) {
    std::fprintf(stderr, "ERROR: %s\n", r.error.c_str());
    return 1;
  }
  toml_tree::table conf = r.doc.root();

  // Values are copies: std::optional, empty when the key is missing or holds
  // another sort of value.
  if (std::optional<std::string> title = conf.get_string("title"))
    std::printf("title = %s\n", title->c_str());

  toml_tree::table server = conf.get_table("server");
  if (!server) {
    std::fprintf(stderr, "ERROR: missing [server]\n");
    return 1;
  }
  std::printf("host = %s\n", server.get_string("host").value_or("(none)").c_str());

  // Range-for over an array visits its elements; stop at the first
  // non-integer as the C example does.
  std::printf("ports =");
  for (toml_tree::element port : server.get_array("port")) {
    std::optional<std::int64_t> number = port.get_int();
    if (!number) break;
    std::printf(" %" PRId64, *number);
  }
  std::printf("\n");

  std::printf("timeout = %.1f\n", server.get_double("timeout").value_or(30.0));
  std::printf("debug = %s\n", server.get_bool("debug").value_or(false) ? "on" : "off");

  // Range-for over a table visits its keys: key/value pairs first, then
  // arrays, then subtables, each in document order. An empty view (no
  // [database]) has no keys.
  toml_tree::table db = conf.get_table("database");
  std::printf("database keys:");
  for (std::string_view key : db)
    std::printf(" %.*s", static_cast<int>(key.size()), key.data());
  std::printf("\n");

  if (std::optional<toml_tree::timestamp> ts = db.get_timestamp("started")) {
    if (ts->has_date())
      std::printf("started = %04d-%02d-%02d", *ts->year, *ts->month, *ts->day);
    if (ts->has_time())
      std::printf(" %02d:%02d:%02d", *ts->hour, *ts->minute, *ts->second);
    std::printf(" %s\n", ts->zone.value_or("local").c_str());
  }
  return 0;
}
