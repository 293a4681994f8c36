// documents.h - the benchmark documents: file name, shape and size. Shared by
// the generator, which writes them, and the benchmark, which reads them.
#ifndef BENCH_DOCUMENTS_H
#define BENCH_DOCUMENTS_H

namespace bench {

// What a document holds:
//   realistic  a mixed configuration file of about n bytes
//   keys       one table of n keys
//   ints       one array of n integers
//   strings    one array of n short strings
//   tables     an array of tables of n entries
enum class shape { realistic, keys, ints, strings, tables };

struct document {
  const char* file;
  shape kind;
  long n;
};

inline constexpr document documents[] = {
    {"realistic-10KB.toml", shape::realistic, 10000},
    {"realistic-1MB.toml", shape::realistic, 1000000},
    {"realistic-10MB.toml", shape::realistic, 10000000},
    {"realistic-50MB.toml", shape::realistic, 50000000},
    {"keys-1e4.toml", shape::keys, 10000},
    {"keys-1e5.toml", shape::keys, 100000},
    {"keys-1e6.toml", shape::keys, 1000000},
    {"ints-1e4.toml", shape::ints, 10000},
    {"ints-1e5.toml", shape::ints, 100000},
    {"ints-1e6.toml", shape::ints, 1000000},
    {"strings-1e4.toml", shape::strings, 10000},
    {"strings-1e5.toml", shape::strings, 100000},
    {"strings-1e6.toml", shape::strings, 1000000},
    {"tables-1e5.toml", shape::tables, 100000},
};

// Raised whenever the generator's output changes, so stale data is rewritten.
inline constexpr int generator_version = 1;

} // namespace bench

#endif // BENCH_DOCUMENTS_H
