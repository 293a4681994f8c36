// seed.cpp - the process's random seed: the system's random source where
// there is one (getrandom on Linux, arc4random_buf on the BSDs and macOS),
// addresses and clocks mixed only when it fails.
#include "seed.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#if defined(__linux__)
#include <sys/random.h>
#define TOML_HAVE_GETRANDOM 1
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) ||              \
    defined(__NetBSD__) || defined(__DragonFly__)
#include <stdlib.h>
#define TOML_HAVE_ARC4RANDOM 1
#endif

namespace toml::internal {
namespace {

// Fill buf with n random bytes from the system; false when it has none to
// give. getrandom is asked not to block: a process started before the
// kernel's pool is ready takes the fallback rather than waiting.
bool system_random(unsigned char* buf, size_t n) {
#if defined(TOML_HAVE_GETRANDOM)
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(buf + got, n - got, GRND_NONBLOCK);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
#elif defined(TOML_HAVE_ARC4RANDOM)
  arc4random_buf(buf, n);
  return true;
#else
  (void)buf;
  (void)n;
  return false;
#endif
}

// Addresses of code, static data and the stack (which address-space
// randomisation varies) and two clocks, through a mixer.
process_seed fallback_seed() {
  static const int anchor = 0;
  int local = 0;
  auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  auto mono = std::chrono::steady_clock::now().time_since_epoch().count();
  uint64_t a = reinterpret_cast<uintptr_t>(&anchor);
  uint64_t b = reinterpret_cast<uintptr_t>(&local);
  uint64_t c = reinterpret_cast<uintptr_t>(&fallback_seed);
  uint64_t k0 = mix64(a ^ mix64(static_cast<uint64_t>(wall) ^ 0x243f6a8885a308d3ULL));
  uint64_t k1 =
      mix64(b ^ mix64(c ^ mix64(static_cast<uint64_t>(mono) ^ 0x13198a2e03707344ULL)));
  return {k0, k1, false};
}

process_seed read_seed() {
  unsigned char buf[16];
  if (!system_random(buf, sizeof buf)) return fallback_seed();
  process_seed s{0, 0, true};
  std::memcpy(&s.k0, buf, 8);
  std::memcpy(&s.k1, buf + 8, 8);
  return s;
}

} // namespace

const process_seed& the_process_seed() {
  static const process_seed seed = read_seed();
  return seed;
}

} // namespace toml::internal
