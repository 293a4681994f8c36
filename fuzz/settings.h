// The sizes that choose the storage's paths, picked by a fuzz input: the
// shipped ones, the tiny ones under which a few hundred bytes walk every
// path, or sizes in between drawn from the input's hash, so that one target
// covers them all and the thresholds meet in many orders.
#ifndef TOML_FUZZ_SETTINGS_H
#define TOML_FUZZ_SETTINGS_H

#include "internal.h"

#include <cstddef>
#include <cstdint>

namespace toml_fuzz {

inline uint64_t input_hash(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++)
    h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// choice 0: shipped sizes, 1: tiny ones, else sizes drawn from bits.
inline toml::internal::tree_settings settings_for(unsigned choice, uint64_t bits) {
  using toml::internal::tree_settings;
  if (choice == 0) return tree_settings{};
  if (choice == 1) return toml::internal::tiny_tree_settings();
  auto take = [&](unsigned nbits) {
    size_t v = static_cast<size_t>(bits & ((uint64_t{1} << nbits) - 1));
    bits >>= nbits;
    return v;
  };
  tree_settings s;
  s.arena.first_chunk_min = take(11);
  s.arena.first_chunk_max = s.arena.first_chunk_min + take(12);
  s.arena.max_chunk = 256 + take(14);
  s.arena.own_chunk_from = take(12);
  s.arena.spare_classes = static_cast<int32_t>(take(4));
  s.arena.share_keys_from = take(1) ? 0 : s.arena.share_keys_from;
  s.arena.key_cache_min_slots = 1u << take(3);
  s.index.threshold = static_cast<int32_t>(1 + take(6));
  s.index.first_slots = size_t{1} << (1 + take(3));
  return s;
}

} // namespace toml_fuzz

#endif
