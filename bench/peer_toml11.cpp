// peer_toml11.cpp - toml11 as a reader for the benchmark. toml11 parses from
// a stream; the string stream over the text is made once, outside the timed
// region, and rewound before each parse.
#include <cstdio>
#include <exception>
#include <sstream>
#include <string>

#include <toml.hpp>

#include "peers.h"

namespace {

struct text_stream {
  std::istringstream in;
};

void* prepare(const char* text, size_t len) {
  return new text_stream{std::istringstream(std::string(text, len))};
}

int run(void* state, char* err, size_t errsz) {
  auto* s = static_cast<text_stream*>(state);
  s->in.clear();
  s->in.seekg(0);
  try {
    auto value = toml::parse(s->in, "document");
    (void)value;
  } catch (const std::exception& e) {
    snprintf(err, errsz, "%s", e.what());
    return -1;
  }
  return 0;
}

int run_file(const char* path, char* err, size_t errsz) {
  try {
    auto value = toml::parse(std::string(path));
    (void)value;
  } catch (const std::exception& e) {
    snprintf(err, errsz, "%s", e.what());
    return -1;
  }
  return 0;
}

void finish(void* state) {
  delete static_cast<text_stream*>(state);
}

} // namespace

namespace bench {
const reader toml11_reader = {"toml11", prepare, run, finish, run_file};
}
