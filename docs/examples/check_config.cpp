// check_config.cpp - check the settings of check_config.toml, then list every
// entry with its kind and line.
// Build: c++ -std=c++17 check_config.cpp $(pkg-config --cflags --libs toml)
// Run:   ./a.out check_config.toml
#include <toml_tree.hpp>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

using toml_tree::kind;

// An integer setting: a missing entry takes the fallback; a value of another
// kind, or one that does not decode, is reported with its line.
std::int64_t integer_setting(toml_tree::table conf, const char* path,
                             std::int64_t fallback) {
  toml_tree::value v = conf.at_path(path);
  if (v.type() == kind::absent) {
    std::printf("%s is missing: %" PRId64 "\n", path, fallback);
    return fallback;
  }
  if (v.type() == kind::undecodable) {
    std::string raw(v.raw().value_or(""));
    std::printf("%s: %s is not a valid value (line %d)\n", path, raw.c_str(), v.line());
    return fallback;
  }
  if (v.type() != kind::integer) {
    std::printf("%s must be an integer (line %d)\n", path, v.line());
    return fallback;
  }
  return *v.get_int();
}

void walk(toml_tree::array arr, const std::string& path);

// Every entry of a table in toml_key_in's order: pairs, arrays, subtables.
void walk(toml_tree::table tab, const std::string& prefix) {
  for (const toml_tree::entry& e : tab.entries()) {
    std::string path = prefix + std::string(e.key);
    std::printf("%s: %s, line %d\n", path.c_str(), toml_tree::kind_name(e.type), e.line);
    if (e.type == kind::table) walk(e.view.get_table(), path + ".");
    if (e.type == kind::array) walk(e.view.get_array(), path);
  }
}

void walk(toml_tree::array arr, const std::string& path) {
  for (toml_tree::element el : arr) {
    std::string item = path + "[" + std::to_string(el.index()) + "]";
    std::printf("%s: %s, line %d\n", item.c_str(), toml_tree::kind_name(el.type()),
                el.line());
    if (el.type() == kind::table) walk(el.get_table(), item + ".");
    if (el.type() == kind::array) walk(el.get_array(), item);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: check_config FILE\n");
    return 2;
  }
  // Read leniently, as the C version does, so that each value that does
  // not convert is named below rather than refused by the parse.
  toml_tree::parse_result r =
      toml_tree::parse_file(argv[1], toml_tree::lenient_options());
  if (!r) {
    std::fprintf(stderr, "ERROR: %s\n", r.error.c_str());
    return 1;
  }
  toml_tree::table conf = r.doc.root();
  if (!conf.get_table("server")) {
    std::fprintf(stderr, "ERROR: missing [server]\n");
    return 1;
  }

  // Missing, mistyped and undecodable settings.
  integer_setting(conf, "server.port", 80);
  integer_setting(conf, "server.retries", 3);
  integer_setting(conf, "server.workers", 4);

  // The float getter takes an integer too.
  std::printf("server.timeout = %.1f\n",
              conf.at_path("server.timeout").get_double().value_or(10.0));

  // A path finds the entry or nothing; every step is checked on the way.
  std::printf("server.tls.cert = %s\n",
              conf.at_path("server.tls.cert").get_string().value_or("(none)").c_str());
  std::printf("users[1].name = %s\n",
              conf.at_path("users[1].name").get_string().value_or("(none)").c_str());

  walk(conf, "");
  return 0;
}
