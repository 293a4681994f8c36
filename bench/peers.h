// peers.h - the readers that the benchmark times: this library and, when
// they were found at configure time, toml++ and toml11. Each peer lives in a
// source of its own, since both peers put their API in a namespace called
// toml and neither may see the other.
#ifndef BENCH_PEERS_H
#define BENCH_PEERS_H

#include <cstddef>
#include <string>

namespace bench {

struct reader {
  const char* name;
  // Sets up parses of the len bytes at text (NUL-terminated, alive and
  // unchanged until finish); whatever a reader's API needs besides the text
  // is made here, outside the timed region.
  void* (*prepare)(const char* text, size_t len);
  // Parses the text and releases the result: 0, or -1 with a message in err.
  int (*run)(void* state, char* err, size_t errsz);
  void (*finish)(void* state);
  // Reads the file at path, parses it and releases the result, as a program
  // of this reader reads its input: 0, or -1 with a message in err. Null
  // when the reader has no file reader: the whole-process figures then load
  // the file and run the parse of its text.
  int (*run_file)(const char* path, char* err, size_t errsz);
};

#ifdef BENCH_HAVE_TOMLPP
extern const reader tomlpp_reader;
// toml++ parses the len bytes at text, then looks up each of the n keys of
// its root table by name, samples times: the best time of one pass in
// *best, and the count of keys found over all passes (-1 when the parse
// fails).
long tomlpp_lookups(const char* text, size_t len, const std::string* keys, size_t n,
                    int samples, double* best);
// toml++ parses the len bytes at text, then writes its root table as TOML
// with operator<< into a string, samples times: the best time of one write
// in *best, and the length of the text (-1 when the parse fails).
long tomlpp_write(const char* text, size_t len, int samples, double* best);
#endif
#ifdef BENCH_HAVE_TOML11
extern const reader toml11_reader;
#endif

} // namespace bench

#endif // BENCH_PEERS_H
