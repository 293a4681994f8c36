// peer_tomlpp.cpp - toml++ as a reader for the benchmark: parse a string
// view into a table and destroy the table.
#include <chrono>
#include <cstdio>
#include <string>
#include <exception>
#include <sstream>
#include <string_view>

#ifdef BENCH_TOMLPP_SINGLE_HEADER
#include <toml++/toml.hpp>
#else
#include <toml++/toml.h>
#endif

#include "peers.h"

namespace {

// Borrows the caller's text without copying it, so the text must outlive this object.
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
    // The table is destroyed at the end of the try block, so a timed run includes freeing it.
    auto table = toml::parse(std::string_view(v->text, v->len));
    (void)table;
  } catch (const std::exception& e) {
    snprintf(err, errsz, "%s", e.what());
    return -1;
  }
  return 0;
}

int run_file(const char* path, char* err, size_t errsz) {
  try {
    auto table = toml::parse_file(path);
    (void)table;
  } catch (const std::exception& e) {
    snprintf(err, errsz, "%s", e.what());
    return -1;
  }
  return 0;
}

// Frees the view only; the text stays with the caller.
void finish(void* state) {
  delete static_cast<text_view*>(state);
}

} // namespace

namespace bench {
// A const object at namespace scope is private to its source unless declared extern first, so this
// relies on the declaration in peers.h, which needs BENCH_HAVE_TOMLPP.
const reader tomlpp_reader = {"toml++", prepare, run, finish, run_file};

long tomlpp_lookups(const char* text, size_t len, const std::string* keys, size_t n,
                    int samples, double* best) {
  try {
    // Parsed once, before the clock starts, so only the lookups are timed.
    auto table = toml::parse(std::string_view(text, len));
    long found = 0;
    *best = 0;
    for (int s = 0; s < samples; ++s) {
      auto start = std::chrono::steady_clock::now();
      for (size_t i = 0; i < n; ++i)
        found += table.get(keys[i]) != nullptr;
      double t =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The first pass always replaces the initial 0, which no later time could beat.
      if (s == 0 || t < *best) *best = t;
    }
    // Summed over the passes: 100 keys, all present, with 5 samples return 500.
    return found;
  } catch (const std::exception&) {
    return -1;
  }
}

long tomlpp_write(const char* text, size_t len, int samples, double* best) {
  try {
    auto table = toml::parse(std::string_view(text, len));
    long bytes = 0;
    *best = 0;
    for (int s = 0; s < samples; ++s) {
      auto start = std::chrono::steady_clock::now();
      // A new stream for each sample, so every write starts from an empty string.
      std::ostringstream out;
      out << table;
      // str() copies the text, and that copy falls inside the timed span.
      bytes = static_cast<long>(out.str().size());
      double t =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (s == 0 || t < *best) *best = t;
    }
    return bytes;
  } catch (const std::exception&) {
    return -1;
  }
}
} // namespace bench
