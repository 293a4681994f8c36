// The tokenizer's scans: the plain loop and the 16-byte block loop of each
// give the answer that its byte list gives, for every start alignment, every
// length up to past two blocks, and every byte value at every position.
//
// Each text lies in a heap block of exactly its own size, starting at the
// alignment tried, so a scan that reads at or past its end is reported by
// the sanitizer build.
#include "scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>

using namespace toml::internal::scan;

// The block loops under test are the vector unit's wherever the target has
// one (the arm64 cross build runs these tests under qemu-aarch64), not the
// plain loops again.
#if (defined(__x86_64__) && !defined(TOML_SCAN_SSE2)) ||                                 \
    (defined(__aarch64__) && !defined(TOML_SCAN_NEON))
#error "scan.h did not take this target's vector loops"
#endif

namespace {

using scan_fn = const char* (*)(const char*, const char*);

// A run scan stops at the first byte outside its list, a search at the
// first byte inside it.
struct primitive {
  const char* name;
  bool run;
  std::string bytes; // the class or the set, in full
  scan_fn scalar;
  scan_fn vector;
};

const std::string letters_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

const primitive primitives[] = {
    {"blank", true, " \t\r", run_end_scalar<BLANK>, run_end_vector<BLANK>},
    {"space_tab", true, " \t", run_end_scalar<SPACE_TAB>, run_end_vector<SPACE_TAB>},
    {"bare", true, letters_digits + "+-_.", run_end_scalar<BARE>, run_end_vector<BARE>},
    {"bare_key", true, letters_digits + "+-_", run_end_scalar<BARE_KEY>,
     run_end_vector<BARE_KEY>},
    {"dtime", true, "0123456789.:+-TtZz ", run_end_scalar<DTIME>, run_end_vector<DTIME>},
    {"dtime_key", true, "0123456789:+-TtZz ", run_end_scalar<DTIME_KEY>,
     run_end_vector<DTIME_KEY>},
    {"basic_stop", false, "\"\\\n", find_scalar<BASIC_STOP>, find_vector<BASIC_STOP>},
    {"literal_stop", false, "'\n", find_scalar<LITERAL_STOP>, find_vector<LITERAL_STOP>},
    {"ml_basic_stop", false, "\"\\", find_scalar<ML_BASIC_STOP>,
     find_vector<ML_BASIC_STOP>},
};

// Which bytes end a scan, from its list alone.
struct enders {
  bool at[256] = {};
  explicit enders(const primitive& s) {
    for (int c = 0; c < 256; c++)
      at[c] = (s.bytes.find(static_cast<char>(c)) != std::string::npos) != s.run;
  }
  bool operator()(char c) const { return at[static_cast<unsigned char>(c)]; }

  // Where the scan of [p, stop) must end.
  const char* end(const char* p, const char* stop) const {
    while (p < stop && !(*this)(*p))
      p++;
    return p;
  }
  // A byte that never stops the scan.
  char filler() const {
    int c = 0;
    while (at[c])
      c++;
    return static_cast<char>(c);
  }
};

// A block of exactly align + len bytes whose first byte is 64-aligned.
struct text_block {
  char* base;
  size_t size;
  text_block(size_t align, size_t len) : size(align + len) {
    base = static_cast<char*>(::operator new (size ? size : 1, std::align_val_t{64}));
  }
  ~text_block() { ::operator delete (base, std::align_val_t{64}); }
  text_block(const text_block&) = delete;
  text_block& operator=(const text_block&) = delete;
};

constexpr size_t kAlignments = 18; // 0-15, and again past a block
constexpr size_t kLongest = 41;    // past two blocks and a tail

class Scan : public testing::TestWithParam<primitive> {};

TEST_P(Scan, EveryByteAtEveryPositionEndsItWhereItsListSays) {
  const primitive& s = GetParam();
  const enders stops(s);
  const char fill = stops.filler();
  for (size_t align = 0; align < kAlignments; align++) {
    for (size_t len = 0; len <= kLongest; len++) {
      text_block block(align, len);
      char* p = block.base + align;
      char* stop = p + len;
      std::memset(p, fill, len);
      ASSERT_EQ(s.scalar(p, stop), stop) << "align " << align << " len " << len;
      ASSERT_EQ(s.vector(p, stop), stop) << "align " << align << " len " << len;
      for (size_t at = 0; at < len; at++) {
        for (int c = 0; c < 256; c++) {
          p[at] = static_cast<char>(c);
          // The only byte that may end the scan is c.
          const char* want = stops(p[at]) ? p + at : stop;
          const char* scalar = s.scalar(p, stop);
          const char* vector = s.vector(p, stop);
          if (scalar != want || vector != want) {
            ADD_FAILURE() << "align " << align << " len " << len << " byte 0x" << std::hex
                          << c << std::dec << " at " << at << ": expected " << want - p
                          << ", scalar " << scalar - p << ", vector " << vector - p;
            return;
          }
        }
        p[at] = fill;
      }
    }
  }
}

// Texts that mix the bytes that end a scan with those that do not, so that
// runs of both kinds meet inside and across blocks.
TEST_P(Scan, MixedTextsGiveTheSameEndInBothLoops) {
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  const primitive& s = GetParam();
  const enders stops(s);
  // Any byte that does not end the scan.
  auto going_on = [&] {
    for (;;) {
      auto c = static_cast<char>(next() & 0xFF);
      if (!stops(c)) return c;
    }
  };
  for (int round = 0; round < 2000; round++) {
    size_t len = next() % 100;
    size_t align = next() % 16;
    text_block block(align, len);
    char* p = block.base + align;
    // Mostly bytes that go on, now and then any byte at all.
    unsigned odds = 1 + next() % 40;
    for (size_t i = 0; i < len; i++)
      p[i] = next() % odds == 0 ? static_cast<char>(next() & 0xFF) : going_on();
    const char* want = stops.end(p, p + len);
    ASSERT_EQ(s.scalar(p, p + len), want) << "round " << round;
    ASSERT_EQ(s.vector(p, p + len), want) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(EachScan, Scan, testing::ValuesIn(primitives),
                         [](const testing::TestParamInfo<primitive>& p) {
                           return std::string(p.param.name);
                         });

} // namespace
