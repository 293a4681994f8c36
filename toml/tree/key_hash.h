// key_hash.h - the keyed hash of keys and their comparison, inline for the
// searches that run once per key of a document: the key index's probe
// (key_index.cpp) and the arena's cache of shared keys (arena.cpp).
// keyed_hash and same_bytes (key_index.h) are the same, out of line.
#ifndef TOML_KEY_HASH_H
#define TOML_KEY_HASH_H

#include "key_index.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace toml::internal::key_hash_inline {

inline uint64_t read64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint64_t read32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The 128-bit product of a and b, as its low and high halves.
struct product {
  uint64_t lo, hi;
};
inline product multiply(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 u128;
  u128 p = static_cast<u128>(a) * b;
  return {static_cast<uint64_t>(p), static_cast<uint64_t>(p >> 64)};
#else
  uint64_t a0 = a & 0xffffffff, a1 = a >> 32, b0 = b & 0xffffffff, b1 = b >> 32;
  uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  uint64_t mid = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
  return {(mid << 32) | (p00 & 0xffffffff),
          p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32)};
#endif
}

// The product folded to 64 bits: each bit of either factor moves most bits
// of the middle of the product, and the fold brings the high half down.
inline uint64_t fold(uint64_t a, uint64_t b) {
  product p = multiply(a, b);
  return p.lo ^ p.hi;
}

// Constants with bits spread over both halves (digits of pi), mixed into
// every factor, so that a sparse hash key (all zero, say) still gives dense
// factors: a factor of few bits passes few bits of the other to the fold.
inline constexpr uint64_t pi0 = 0x452821e638d01377ULL;
inline constexpr uint64_t pi1 = 0xbe5466cf34e90c6cULL;
inline constexpr uint64_t pi2 = 0xc0ac29b7c97c50ddULL;

// keyed_hash, inline.
inline uint64_t hash_bytes(const hash_key& k, const char* key, size_t len) {
  // Keys of up to 16 bytes, nearly all of them, take two reads that may
  // overlap (the length, mixed in last, tells the overlaps apart) and two
  // products. Longer keys fold each 16 bytes into the state, and then
  // their last 16 bytes as a short key's.
  const char* p = key;
  uint64_t state = k.k0 ^ pi0;
  uint64_t a = 0, b = 0;
  if (len <= 16) {
    if (len >= 8) {
      a = read64(p);
      b = read64(p + len - 8);
    } else if (len >= 4) {
      a = read32(p);
      b = read32(p + len - 4);
    } else if (len > 0) {
      a = uint64_t{static_cast<unsigned char>(p[0])} << 16 |
          uint64_t{static_cast<unsigned char>(p[len / 2])} << 8 |
          static_cast<unsigned char>(p[len - 1]);
    }
  } else {
    size_t left = len;
    for (; left > 16; left -= 16, p += 16)
      state = fold(read64(p) ^ k.k1 ^ pi1, read64(p + 8) ^ state);
    a = read64(p + left - 16);
    b = read64(p + left - 8);
  }
  product m = multiply(a ^ k.k1 ^ pi1, b ^ state);
  return fold(m.lo ^ k.k0 ^ len, m.hi ^ pi2);
}

// same_bytes, inline.
inline bool bytes_equal(const char* a, const char* b, size_t len) {
  if (len > 16) return std::memcmp(a, b, len) == 0;
  if (len >= 8)
    return read64(a) == read64(b) && read64(a + len - 8) == read64(b + len - 8);
  if (len >= 4)
    return read32(a) == read32(b) && read32(a + len - 4) == read32(b + len - 4);
  for (size_t i = 0; i < len; i++)
    if (a[i] != b[i]) return false;
  return true;
}

} // namespace toml::internal::key_hash_inline

#endif // TOML_KEY_HASH_H
