// changes.h - the benchmark's rows of changes of a tree (changes.cpp).
#ifndef TOML_BENCH_CHANGES_H
#define TOML_BENCH_CHANGES_H

namespace bench {

// Print the rows: this library, and the earlier build that before_lib (a
// dlopen handle, or null) holds.
void run_changes(void* before_lib);

} // namespace bench

#endif
