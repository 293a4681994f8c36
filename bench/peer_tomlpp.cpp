// peer_tomlpp.cpp - toml++ as a reader for the benchmark: parse a string
// view into a table and destroy the table.
#include <cstdio>
#include <exception>
#include <string_view>

#ifdef BENCH_TOMLPP_SINGLE_HEADER
#include <toml++/toml.hpp>
#else
#include <toml++/toml.h>
#endif

#include "peers.h"

namespace {

struct text_view {
  const char* text;
  size_t len;
};

void* prepare(const char* text, size_t len) {
  return new text_view{text, len};
}

int run(void* state, char* err, size_t errsz) {
  const auto* v = static_cast<const text_view*>(state);
  try {
    auto table = toml::parse(std::string_view(v->text, v->len));
    (void)table;
  } catch (const std::exception& e) {
    snprintf(err, errsz, "%s", e.what());
    return -1;
  }
  return 0;
}

void finish(void* state) {
  delete static_cast<text_view*>(state);
}

} // namespace

namespace bench {
const reader tomlpp_reader = {"toml++", prepare, run, finish};
}
