// seed.h - the process's random seed for the keyed hash of the key index.
#ifndef TOML_SEED_H
#define TOML_SEED_H

#include <cstdint>

namespace toml::internal {

// 16 bytes from the system's random source, read once per process on first
// use (safe from any thread). from_system is false only when that source
// failed; the seed is then made of addresses and clocks, which vary from
// run to run but are not secret.
struct process_seed {
  uint64_t k0, k1;
  bool from_system;
};
const process_seed& the_process_seed();

// A 64-bit mixer (splitmix64's finaliser): every input bit moves every
// output bit.
constexpr uint64_t mix64(uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

} // namespace toml::internal

#endif // TOML_SEED_H
