// scan.h - the tokenizer's scanning loops: the end of a run of bytes of one
// class, and the first byte of a set.
//
// Each scan has a plain loop over a byte table (the _scalar form) and a loop
// over 16-byte blocks (the _vector form: SSE2 on x86-64, NEON on arm64, the
// plain loop on any other target) that gives the same result for every
// input. The vector loops read a block only while all of it lies inside
// [p, stop) and finish with the plain loop, so no scan ever reads a byte at
// or past stop: the text needs no padding and no terminator.
#ifndef TOML_SCAN_H
#define TOML_SCAN_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TOML_SCAN_SSE2 1
#define TOML_SCAN_VECTOR 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define TOML_SCAN_NEON 1
#define TOML_SCAN_VECTOR 1
#else
#define TOML_SCAN_VECTOR 0
#endif

namespace toml::internal::scan {

// ---- Byte classes -------------------------------------------------------
//
// Bit legend of byte_class: a run class holds the bytes a run goes on
// over, a stop set the bytes a search stops at.
enum : uint16_t {
  BLANK = 1,           // run: space, tab, carriage return
  SPACE_TAB = 2,       // run: space, tab
  BARE = 4,            // run: A-Z a-z 0-9 + - _ .
  BARE_KEY = 8,        // run: the same without the full stop
  DTIME = 16,          // run: 0-9 . : + - T t Z z and space
  DTIME_KEY = 32,      // run: the same without the full stop
  BASIC_STOP = 64,     // stop: " \ and line feed, in a "..." body
  LITERAL_STOP = 128,  // stop: ' and line feed, in a '...' body
  ML_BASIC_STOP = 256, // stop: " and \, in a """...""" body
  KEY_BYTE = 512       // the bytes of a bare key: A-Z a-z 0-9 _ -
};

struct class_table {
  uint16_t bits[256];
};

constexpr class_table make_classes() {
  class_table t{};
  auto add = [&t](const char* s, uint16_t bit) {
    for (; *s; s++)
      t.bits[static_cast<unsigned char>(*s)] |= bit;
  };
  add(" \t\r", BLANK);
  add(" \t", SPACE_TAB);
  add("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-_",
      BARE | BARE_KEY);
  add(".", BARE);
  add("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-", KEY_BYTE);
  add("0123456789:+-TtZz ", DTIME | DTIME_KEY);
  add(".", DTIME);
  add("\"\\\n", BASIC_STOP);
  add("'\n", LITERAL_STOP);
  add("\"\\", ML_BASIC_STOP);
  return t;
}

inline constexpr class_table byte_class = make_classes();

constexpr bool in_class(char c, uint16_t bit) {
  return (byte_class.bits[static_cast<unsigned char>(c)] & bit) != 0;
}

// ---- 8-byte words -----------------------------------------------------------
//
// Tests of 8 bytes at once in a 64-bit word: each gives the high bit of
// every byte that passes it (exact as a whole: a word passes when any byte
// does).

// The 8 bytes at p as one word.
inline uint64_t word_at(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
inline constexpr uint64_t byte_ones = 0x0101010101010101, byte_highs = 0x8080808080808080;
// The bytes of w that are zero.
inline uint64_t zero_bytes(uint64_t w) {
  return (w - byte_ones) & ~w & byte_highs;
}
// The bytes of w that are c.
inline uint64_t bytes_equal_to(uint64_t w, char c) {
  return zero_bytes(w ^ (byte_ones * static_cast<unsigned char>(c)));
}
// The bytes of w below n (n at most 0x80).
inline uint64_t bytes_below(uint64_t w, unsigned char n) {
  return (w - byte_ones * n) & ~w & byte_highs;
}

// ---- Plain loops ----------------------------------------------------------

// One past the last byte of the run of class cls that starts at p; p when
// *p is not in it, stop when the run reaches it.
template <uint16_t cls> const char* run_end_scalar(const char* p, const char* stop) {
  while (p < stop && in_class(*p, cls))
    p++;
  return p;
}

// The first byte at or after p that is in set, or stop.
template <uint16_t set> const char* find_scalar(const char* p, const char* stop) {
  while (p < stop && !in_class(*p, set))
    p++;
  return p;
}

// ---- 16-byte blocks -------------------------------------------------------

#if TOML_SCAN_VECTOR

namespace simd {

#if defined(TOML_SCAN_SSE2)
using block = __m128i;
inline block load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline block eq(block v, char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}
// Bytes from lo to hi, as unsigned values: v - lo <= hi - lo, compared
// signed after a shift by 128, since SSE2 has no unsigned byte compare.
inline block range(block v, char lo, char hi) {
  block d = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(d, _mm_set1_epi8(static_cast<char>(hi - lo - 127)));
}
inline block either(block a, block b) {
  return _mm_or_si128(a, b);
}
inline block fold_case(block v) {
  return _mm_or_si128(v, _mm_set1_epi8(0x20));
}
// Index of the first lane of m that is all ones (lanes are all ones or
// zero), or 16 when none is.
inline int first(block m) {
  unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(m));
  return bits ? __builtin_ctz(bits) : 16;
}
inline int first_not(block m) {
  unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(m)) ^ 0xFFFFu;
  return bits ? __builtin_ctz(bits) : 16;
}
#else
using block = uint8x16_t;
inline block load(const char* p) {
  return vld1q_u8(reinterpret_cast<const uint8_t*>(p));
}
inline block eq(block v, char c) {
  return vceqq_u8(v, vdupq_n_u8(static_cast<uint8_t>(c)));
}
inline block range(block v, char lo, char hi) {
  block d = vsubq_u8(v, vdupq_n_u8(static_cast<uint8_t>(lo)));
  return vcleq_u8(d, vdupq_n_u8(static_cast<uint8_t>(hi - lo)));
}
inline block either(block a, block b) {
  return vorrq_u8(a, b);
}
inline block fold_case(block v) {
  return vorrq_u8(v, vdupq_n_u8(0x20));
}
// Four bits per lane: narrowing each 16-bit pair by 4 keeps a nibble of
// each byte.
inline int first(block m) {
  uint8x8_t n = vshrn_n_u16(vreinterpretq_u16_u8(m), 4);
  uint64_t bits = vget_lane_u64(vreinterpret_u64_u8(n), 0);
  return bits ? __builtin_ctzll(bits) >> 2 : 16;
}
inline int first_not(block m) {
  return first(vmvnq_u8(m));
}
#endif

// The lanes of v whose byte is in the class or set named by bit.
template <uint16_t bit> block members(block v);

template <> inline block members<SPACE_TAB>(block v) {
  return either(eq(v, ' '), eq(v, '\t'));
}
template <> inline block members<BLANK>(block v) {
  return either(members<SPACE_TAB>(v), eq(v, '\r'));
}
template <> inline block members<BARE_KEY>(block v) {
  block m = either(range(v, '0', '9'), range(fold_case(v), 'a', 'z'));
  return either(m, either(eq(v, '_'), either(eq(v, '-'), eq(v, '+'))));
}
template <> inline block members<BARE>(block v) {
  return either(members<BARE_KEY>(v), eq(v, '.'));
}
template <> inline block members<DTIME_KEY>(block v) {
  block f = fold_case(v);
  block m = either(range(v, '0', ':'), either(eq(f, 't'), eq(f, 'z')));
  return either(m, either(eq(v, ' '), either(eq(v, '-'), eq(v, '+'))));
}
template <> inline block members<DTIME>(block v) {
  return either(members<DTIME_KEY>(v), eq(v, '.'));
}
template <> inline block members<BASIC_STOP>(block v) {
  return either(either(eq(v, '"'), eq(v, '\\')), eq(v, '\n'));
}
template <> inline block members<LITERAL_STOP>(block v) {
  return either(eq(v, '\''), eq(v, '\n'));
}
template <> inline block members<ML_BASIC_STOP>(block v) {
  return either(eq(v, '"'), eq(v, '\\'));
}

} // namespace simd

template <uint16_t cls> const char* run_end_vector(const char* p, const char* stop) {
  for (; stop - p >= 16; p += 16) {
    int i = simd::first_not(simd::members<cls>(simd::load(p)));
    if (i < 16) return p + i;
  }
  return run_end_scalar<cls>(p, stop);
}

template <uint16_t set> const char* find_vector(const char* p, const char* stop) {
  for (; stop - p >= 16; p += 16) {
    int i = simd::first(simd::members<set>(simd::load(p)));
    if (i < 16) return p + i;
  }
  return find_scalar<set>(p, stop);
}

#else

template <uint16_t cls> const char* run_end_vector(const char* p, const char* stop) {
  return run_end_scalar<cls>(p, stop);
}

template <uint16_t set> const char* find_vector(const char* p, const char* stop) {
  return find_scalar<set>(p, stop);
}
#endif

} // namespace toml::internal::scan

#endif // TOML_SCAN_H
