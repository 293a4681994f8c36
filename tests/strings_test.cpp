// String decoding: the four raw forms, escapes, the control-character rule,
// the decoders' messages, the decoded length, the size of the result block
// and exhausted memory, and UTF-8 encoding and decoding of single code
// points.
#include "alloc_hooks.h"
#include "internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>

using namespace toml::internal;
using test_support::alloc_recorder;

namespace {

// Bytes as space-separated upper-case hex, for readable failures.
std::string hex(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Decode raw text with toml_rtos; "FAIL" when it refuses (and then the
// result must be null).
std::string rtos(const char* raw) {
  char* out = reinterpret_cast<char*>(&out); // anything but null
  int rc = toml_rtos(raw, &out);
  if (rc != 0) {
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out, nullptr);
    return "FAIL";
  }
  EXPECT_NE(out, nullptr);
  std::string s(out);
  std::free(out);
  return s;
}

using decoder = decoded (*)(const char*, int32_t, int, char*, int);

// Decode content with a decoder; the decoded bytes (all len of them), or
// "ERR: " and the message of a refused content.
std::string decode(decoder fn, const std::string& content, int multiline) {
  char err[80] = "untouched";
  decoded d = fn(content.data(), static_cast<int32_t>(content.size()), multiline, err,
                 sizeof err);
  if (!d.text) {
    EXPECT_EQ(d.error, decode_error::bad_content);
    return std::string("ERR: ") + err;
  }
  EXPECT_EQ(d.error, decode_error::none);
  EXPECT_EQ(d.text[d.len], '\0');
  std::string s(d.text, static_cast<size_t>(d.len));
  ppfree(d.text);
  return s;
}

} // namespace

// ---- The four forms -----------------------------------------------------

TEST(StringForms, RawTextDecodesByItsDelimiters) {
  struct row {
    const char* raw;
    std::string want; // "FAIL" for a refused text
  };
  const row rows[] = {
      {R"("")", ""},
      {"''", ""},
      {R"("""""")", ""},
      {"''''''", ""},
      {R"("abc")", "abc"},
      {"'abc'", "abc"},
      // Too short, no delimiter, mismatched delimiters.
      {R"(""""")", "FAIL"},
      {"'''''", "FAIL"},
      {R"(""")", "FAIL"},
      {R"(")", "FAIL"},
      {"'", "FAIL"},
      {"", "FAIL"},
      {"abc", "FAIL"},
      {"\"abc'", "FAIL"},
      {"'abc\"", "FAIL"},
      {R"("""abc"")", "FAIL"},
      {"'''abc''", "FAIL"},
      // One line break after the opening triple delimiter is dropped.
      {"\"\"\"\nabc\"\"\"", "abc"},
      {"\"\"\"\r\nabc\"\"\"", "abc"},
      {"\"\"\"\rabc\"\"\"", "\rabc"},
      {"\"\"\"\n\nabc\"\"\"", "\nabc"},
      {"'''\nabc'''", "abc"},
      {"'''\r\n\r\nabc'''", "\r\nabc"},
      {"\"\"\"\n\"\"\"", ""},
      // Only the outer three bytes delimit; a fourth quote is content.
      {R"("""abc"""")", "abc\""},
      {"'''abc''''", "abc'"},
      // Literal forms copy backslashes; basic forms resolve them.
      {R"('a\tb\')", "a\\tb\\"},
      {R"('''C:\new\''')", "C:\\new\\"},
      {R"("a\tb")", "a\tb"},
      {R"("\u00E9")", "\xC3\xA9"},
      // Raw control bytes: refused in one-line forms, CR/LF kept in
      // multi-line forms, TAB and bytes from 0x80 copied everywhere.
      {"\"a\nb\"", "FAIL"},
      {"'a\nb'", "FAIL"},
      {"\"\"\"a\nb\r\"\"\"", "a\nb\r"},
      {"'''a\nb\r'''", "a\nb\r"},
      {"'a\x01'", "FAIL"},
      {"\"a\x7f\"", "FAIL"},
      {"\"a\tb\"", "a\tb"},
      {"'\xC3\xA9\xFF\x80'", "\xC3\xA9\xFF\x80"},
      {R"("\x")", "FAIL"},
      {R"("\")", "FAIL"},
      // \e and \xHH in both basic forms, not in the literal ones.
      {R"("\e[1m\x41\xE9")", "\x1B[1mA\xC3\xA9"},
      {"\"\"\"\n\\e\\xff\"\"\"", "\x1B\xC3\xBF"},
      {R"('\e\x41')", "\\e\\x41"},
      {R"("\x4")", "FAIL"},
      {R"("\xZZ")", "FAIL"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.raw));
    EXPECT_EQ(hex(rtos(r.raw)), hex(r.want));
  }
}

TEST(StringForms, NullTextFailsAndClearsTheResult) {
  char dummy;
  char* out = &dummy;
  EXPECT_EQ(toml_rtos(nullptr, &out), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(toml_rtos("'x'", nullptr), -1);
}

TEST(StringForms, EscapedNulEndsTheCString) {
  char* out = nullptr;
  ASSERT_EQ(toml_rtos(R"("\u0000x")", &out), 0);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], 'x');
  EXPECT_EQ(out[2], '\0');
  std::free(out);
}

// ---- Decoded length -----------------------------------------------------

TEST(StringLength, CountsEveryDecodedByteNulsIncluded) {
  struct row {
    const char* raw;
    int rc;
    std::string want; // all len bytes; empty on failure
  };
  const row rows[] = {
      {R"("admin\u0000.evil")", 0, std::string("admin\0.evil", 11)},
      {R"("\x00\U00000000\u0000")", 0, std::string(3, '\0')},
      {R"("a\u0000")", 0, std::string("a\0", 2)},
      {R"("\u00E9\t")", 0, "\xC3\xA9\t"},
      {"'C:\\temp'", 0, "C:\\temp"},
      {"\"\"\"\nab\\\n   c\"\"\"", 0, "abc"},
      {"'''\n\n'''", 0, "\n"},
      {R"("")", 0, ""},
      {"''", 0, ""},
      // Refused texts: no string, length 0.
      {"\"abc'", -1, ""},
      {"\"a\x01\"", -1, ""},
      {R"("\u00")", -1, ""},
      {"abc", -1, ""},
      {nullptr, -1, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.raw ? hex(r.raw) : "null");
    char dummy;
    char* out = &dummy;
    int len = 99;
    ASSERT_EQ(toml_rtos_len(r.raw, &out, &len), r.rc);
    if (r.rc != 0) {
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(len, 0);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(hex(std::string(out, static_cast<size_t>(len))), hex(r.want));
    EXPECT_EQ(out[len], '\0');
    std::free(out);

    // Without a place for the length, the same string as toml_rtos gives.
    char* again = nullptr;
    char* plain = nullptr;
    ASSERT_EQ(toml_rtos_len(r.raw, &again, nullptr), 0);
    ASSERT_EQ(toml_rtos(r.raw, &plain), 0);
    EXPECT_EQ(std::memcmp(again, plain, static_cast<size_t>(len) + 1), 0);
    std::free(again);
    std::free(plain);
  }
}

TEST(StringLength, NoPlaceForTheResultFailsWithLengthZero) {
  int len = 99;
  EXPECT_EQ(toml_rtos_len("'x'", nullptr, &len), -1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(toml_rtos_len("'x'", nullptr, nullptr), -1);
}

// ---- Basic decoding -----------------------------------------------------

TEST(BasicDecoder, ResolvesEscapesAndLineEndingBackslashes) {
  struct row {
    std::string content;
    int multiline;
    std::string want;
  };
  const row rows[] = {
      {R"(\b\t\n\f\r\"\\)", 0, "\b\t\n\f\r\"\\"},
      {R"(\u0041\u00E9\u20AC)", 0, "A\xC3\xA9\xE2\x82\xAC"},
      // Lower-case hex digits are accepted like upper-case ones.
      {R"(\u00e9\U0001f600)", 0, "\xC3\xA9\xF0\x9F\x98\x80"},
      {R"(\uFFFD)", 0, "\xEF\xBF\xBD"},
      // U+FFFE and U+FFFF are scalar values: they encode.
      {R"(\uFFFE\uffff)", 0, "\xEF\xBF\xBE\xEF\xBF\xBF"},
      {R"(\U0010FFFF)", 0, "\xF4\x8F\xBF\xBF"},
      {R"(\U00110000)", 0, "\xF4\x90\x80\x80"},
      {R"(\U7FFFFFFF)", 0, "\xFD\xBF\xBF\xBF\xBF\xBF"},
      // \e is the escape character; \xHH a code point below 0x100, written
      // as UTF-8 like the longer forms. An escaped U+0000 is content too.
      {R"(\e[0m)", 0, "\x1B[0m"},
      {R"(\x41\x61\x7f\x7F)", 0, "Aa\x7F\x7F"},
      {R"(\x80\xE9\xff)", 0, "\xC2\x80\xC3\xA9\xC3\xBF"},
      {R"(\x0A\x00\u0000\U00000000)", 0, std::string("\n\0\0\0", 4)},
      {R"(\x412)", 0, "A2"},
      {R"(a\eb\x41)", 1,
       "a\x1B"
       "bA"},
      // A line-ending backslash removes the break and all white space after
      // it, across blank lines.
      {"ab\\  \n\n   x", 1, "abx"},
      {"a\\\r\n\t b", 1, "ab"},
      {"a\\ \t\r\n \t\r\n\n b", 1, "ab"},
      {"a\\\n  ", 1, "a"},
      {"a\\\r\n", 1, "a"},
      {"\r", 1, "\r"},
      {"a\nb", 1, "a\nb"},
      {"a\tb", 0, "a\tb"},
      {"\xC3\xA9\xFF", 0, "\xC3\xA9\xFF"},
      {"", 0, ""},
      {"", 1, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.content + (r.multiline ? " (multi-line)" : ""));
    EXPECT_EQ(hex(decode(norm_basic_str, r.content, r.multiline)), hex(r.want));
  }
}

TEST(BasicDecoder, ReadsOnlyTheGivenLength) {
  const char text[] = "abc\\u00E9\"";
  char* out = norm_basic_str(text, 3, 0, nullptr, 0).text;
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "abc");
  ppfree(out);
  // Four bytes in: the escape starts but has no digits within the length.
  char err[80];
  EXPECT_EQ(norm_basic_str(text, 6, 0, err, sizeof err).text, nullptr);
  EXPECT_STREQ(err, "\\u expects 4 hex chars");
}

TEST(BasicDecoder, ReportsEachFaultWithItsMessage) {
  struct row {
    std::string content;
    int multiline;
    const char* message;
  };
  const row rows[] = {
      {"a\x1b", 0, "invalid char U+001b"},
      {"\x7f", 0, "invalid char U+007f"},
      {"\x01", 1, "invalid char U+0001"},
      {"a\nb", 0, "invalid char U+000a"},
      {"a\rb", 0, "invalid char U+000d"},
      {std::string("a\0b", 3), 0, "invalid char U+0000"},
      {"\\", 0, "last backslash is invalid"},
      {"abc\\", 1, "last backslash is invalid"},
      {"\\ ", 0, "illegal escape char \\ "},
      {"\\  x", 1, "illegal escape char \\ "},
      {"\\\n", 0, "illegal escape char \\\n"},
      {"\\N", 0, "illegal escape char \\N"},
      {"\\B", 0, "illegal escape char \\B"},
      {"\\a", 0, "illegal escape char \\a"},
      {"\\E", 0, "illegal escape char \\E"},
      {"\\X41", 0, "illegal escape char \\X"},
      {"\\x", 0, "\\x expects 2 hex chars"},
      {"\\x4", 0, "\\x expects 2 hex chars"},
      {"\\xG1", 0, "invalid hex chars for \\x"},
      {"\\x4 ", 1, "invalid hex chars for \\x"},
      {"\\x-1", 0, "invalid hex chars for \\x"},
      {"\\0", 0, "illegal escape char \\0"},
      {"\\/", 0, "illegal escape char \\/"},
      {"\\'", 0, "illegal escape char \\'"},
      {"\\u", 0, "\\u expects 4 hex chars"},
      {"\\u12", 0, "\\u expects 4 hex chars"},
      {"\\U0001F60", 0, "\\U expects 8 hex chars"},
      {"\\u12G4", 0, "invalid hex chars for \\u or \\U"},
      {"\\u 123", 0, "invalid hex chars for \\u or \\U"},
      {"\\U0001F60g", 0, "invalid hex chars for \\u or \\U"},
      {"\\uD800", 0, "illegal ucs code in \\u or \\U"},
      {"\\udfff", 0, "illegal ucs code in \\u or \\U"},
      {"\\U80000000", 0, "illegal ucs code in \\u or \\U"},
      {"\\UFFFFFFFF", 0, "illegal ucs code in \\u or \\U"},
  };
  alloc_recorder rec;
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.content));
    EXPECT_EQ(decode(norm_basic_str, r.content, r.multiline),
              std::string("ERR: ") + r.message);
    EXPECT_EQ(rec.live_blocks(), 0u) << "the partial buffer must be released";
  }
  EXPECT_EQ(rec.bad_releases(), 0);
}

TEST(BasicDecoder, MessageIsCutToTheBuffer) {
  char err[8];
  std::memset(err, 'x', sizeof err);
  EXPECT_EQ(norm_basic_str("\\u12", 4, 0, err, sizeof err).text, nullptr);
  EXPECT_STREQ(err, "\\u expe");

  std::memset(err, 'x', sizeof err);
  EXPECT_EQ(norm_basic_str("\\", 1, 0, err, 0).text, nullptr);
  EXPECT_EQ(err[0], 'x') << "size 0: nothing written";
  EXPECT_EQ(norm_basic_str("\\", 1, 0, nullptr, 0).text, nullptr);
}

// ---- Literal copying ----------------------------------------------------

TEST(LiteralDecoder, CopiesBytesAndRefusesControlBytes) {
  struct row {
    std::string content;
    int multiline;
    std::string want;
  };
  const row rows[] = {
      {R"(a\b\u00zz\)", 0, R"(a\b\u00zz\)"},
      {"a\tb\xFF", 0, "a\tb\xFF"},
      {"a\r\nb\rc", 1, "a\r\nb\rc"},
      {"", 0, ""},
      {"a\x01", 0, "ERR: invalid char U+0001"},
      {"a\nb", 0, "ERR: invalid char U+000a"},
      {"\x7f", 1, "ERR: invalid char U+007f"},
      {"\x1f", 1, "ERR: invalid char U+001f"},
  };
  alloc_recorder rec;
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.content));
    EXPECT_EQ(decode(norm_lit_str, r.content, r.multiline), r.want);
  }
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_EQ(rec.bad_releases(), 0);
}

TEST(Decoders, ReadPlainBytesByWordsAndEveryOtherByteWhereverItStands) {
  // One piece at each place of plain content of each length to 25, so that
  // it stands in each byte of a word, in the last bytes that are no whole
  // word, and first and last: the piece's own result, or its message.
  struct piece {
    std::string text;
    int multiline;
    std::string basic, literal; // the decoded piece, or "ERR: " and the message
  };
  const piece pieces[] = {
      {"\\t", 0, "\t", "\\t"},
      {"\\u00E9", 0, "\xC3\xA9", "\\u00E9"},
      {"\\\\", 0, "\\", "\\\\"},
      {"\t", 0, "\t", "\t"},
      {"\xC3\xA9", 0, "\xC3\xA9", "\xC3\xA9"},
      {"~", 0, "~", "~"},
      {" ", 0, " ", " "},
      {"\r\n", 1, "\r\n", "\r\n"},
      {"\\\n  ", 1, "", "\\\n  "},
      {"\x1f", 0, "ERR: invalid char U+001f", "ERR: invalid char U+001f"},
      {"\x7f", 1, "ERR: invalid char U+007f", "ERR: invalid char U+007f"},
      {"\n", 0, "ERR: invalid char U+000a", "ERR: invalid char U+000a"},
      {std::string("\0", 1), 1, "ERR: invalid char U+0000", "ERR: invalid char U+0000"},
      {"\\q", 0, "ERR: illegal escape char \\q", "\\q"},
  };
  const std::string plain = "abcdefghijklmnopqrstuvwxy";
  for (const piece& pc : pieces)
    for (size_t len = 0; len <= plain.size(); len++)
      for (size_t at = 0; at <= len; at++) {
        std::string before = plain.substr(0, at), after = plain.substr(at, len - at);
        std::string content = before + pc.text + after;
        SCOPED_TRACE(hex(content) + (pc.multiline ? " (multi-line)" : ""));
        auto want = [&](const std::string& p) {
          return p.rfind("ERR: ", 0) == 0 ? p : before + p + after;
        };
        EXPECT_EQ(hex(decode(norm_basic_str, content, pc.multiline)),
                  hex(want(pc.basic)));
        EXPECT_EQ(hex(decode(norm_lit_str, content, pc.multiline)),
                  hex(want(pc.literal)));
      }
  // A backslash that ends the content, after plain bytes of each length.
  for (size_t len = 0; len <= plain.size(); len++) {
    SCOPED_TRACE(len);
    EXPECT_EQ(decode(norm_basic_str, plain.substr(0, len) + "\\", 0),
              "ERR: last backslash is invalid");
  }
}

// ---- Output buffer sizing -----------------------------------------------

// Sizes of the blocks a decoder allocated for content, in order, after
// checking the decoded bytes (all of them, NULs included) against want.
std::vector<size_t> buffer_sizes(decoder fn, const std::string& content, int multiline,
                                 const std::string& want) {
  alloc_recorder rec;
  decoded d =
      fn(content.data(), static_cast<int32_t>(content.size()), multiline, nullptr, 0);
  EXPECT_NE(d.text, nullptr);
  if (!d.text) return {};
  EXPECT_EQ(hex(std::string(d.text, static_cast<size_t>(d.len))), hex(want));
  EXPECT_EQ(rec.live_blocks(), 1u);
  ppfree(d.text);
  std::vector<size_t> sizes;
  for (const auto& r : rec.releases()) {
    EXPECT_NE(r.ptr, nullptr) << "no null release";
    sizes.push_back(r.size);
  }
  EXPECT_EQ(static_cast<long>(sizes.size()), rec.allocations());
  EXPECT_EQ(rec.live_blocks(), 0u);
  return sizes;
}

// Whatever the content, one block of its length plus the NUL. The escape
// rows each end the content with the escape whose output comes closest to
// its input, so a decoder that wrote more than it read would run past the
// block's end (caught under the sanitizer) rather than into spare room.
TEST(StringBuffer, TakesOneBlockOfTheContentLengthAndTheNul) {
  std::string escapes, escaped;
  for (int i = 0; i < 300; i++) {
    escapes += "\\U7FFFFFFF";
    escaped += "\xFD\xBF\xBF\xBF\xBF\xBF";
  }
  struct row {
    const char* name;
    decoder fn;
    std::string content;
    int multiline;
    std::string want;
  };
  const row rows[] = {
      {"empty basic", norm_basic_str, "", 0, ""},
      {"empty literal", norm_lit_str, "", 1, ""},
      // Plain bytes decode to themselves: the block is full to its last byte.
      {"39 bytes", norm_basic_str, std::string(39, 'a'), 0, std::string(39, 'a')},
      {"40 bytes", norm_lit_str, std::string(40, 'a'), 0, std::string(40, 'a')},
      {"5000 bytes", norm_basic_str, std::string(5000, 'q'), 1, std::string(5000, 'q')},
      {"5000 literal bytes", norm_lit_str, std::string(5000, 'q'), 0,
       std::string(5000, 'q')},
      {"tab, CR, LF and high bytes", norm_lit_str, "\t\r\n\xC3\xA9\xFF", 1,
       "\t\r\n\xC3\xA9\xFF"},
      {"short escapes", norm_basic_str, R"(a\b\t\n\f\r\e\"\\)", 0, "a\b\t\n\f\r\x1B\"\\"},
      {"\\x at its longest", norm_basic_str, "ab\\xff", 0, "ab\xC3\xBF"},
      {"\\x00", norm_basic_str, "ab\\x00", 0, std::string("ab\0", 3)},
      {"\\u at its longest", norm_basic_str, "ab\\uFFFD", 0, "ab\xEF\xBF\xBD"},
      {"\\u0000", norm_basic_str, "\\u0000", 0, std::string(1, '\0')},
      {"\\U at its longest", norm_basic_str, "ab\\U7FFFFFFF", 0,
       "ab\xFD\xBF\xBF\xBF\xBF\xBF"},
      {"300 \\U at their longest", norm_basic_str, escapes, 0, escaped},
      {"line-ending backslash", norm_basic_str, "a\\ \r\n\n  b\\\n", 1, "ab"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(buffer_sizes(r.fn, r.content, r.multiline, r.want),
              std::vector<size_t>{r.content.size() + 1});
  }
}

TEST(StringBuffer, SizeHoldsTheLongestContentAndItsNul) {
  EXPECT_EQ(decoded_size(0), 1u);
  EXPECT_EQ(decoded_size(-1), 1u);
  EXPECT_EQ(decoded_size(INT32_MIN), 1u);
  EXPECT_EQ(decoded_size(5), 6u);
  EXPECT_EQ(decoded_size(INT32_MAX - 10), size_t{INT32_MAX} - 9);
  EXPECT_EQ(decoded_size(INT32_MAX), size_t{INT32_MAX} + 1);
}

namespace {

// An allocation hook that notes the size asked for and refuses it, so that
// a decoder can be handed gigabytes of content that it never reads.
size_t requested_size = 0;
void* note_and_refuse(size_t n) {
  requested_size = n;
  return nullptr;
}

// Content of n bytes, mapped but never touched, so it costs no memory.
class untouched_content {
public:
  explicit untouched_content(size_t n) : n_(n) {
    void* p =
        mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    p_ = p == MAP_FAILED ? nullptr : static_cast<const char*>(p);
  }
  ~untouched_content() {
    if (p_) munmap(const_cast<char*>(p_), n_);
  }
  untouched_content(const untouched_content&) = delete;
  untouched_content& operator=(const untouched_content&) = delete;
  const char* data() const { return p_; }

private:
  size_t n_;
  const char* p_;
};

} // namespace

// The longest contents, up to the 32-bit limit (a quoted key of 2147483638
// bytes has 2147483636 of content): one request for all of it, made before
// a byte is read; refused, it is reported as exhausted memory.
TEST(StringBuffer, LongestContentIsAskedForInOneBlock) {
  untouched_content content(size_t{INT32_MAX});
  ASSERT_NE(content.data(), nullptr);
  toml_set_memutil(note_and_refuse, std::free);
  for (int32_t n : {INT32_MAX - 11, INT32_MAX - 10, INT32_MAX - 1, INT32_MAX}) {
    for (decoder fn : {norm_basic_str, norm_lit_str}) {
      SCOPED_TRACE(n);
      requested_size = 0;
      char err[80] = "";
      decoded d = fn(content.data(), n, 0, err, sizeof err);
      EXPECT_EQ(d.text, nullptr);
      EXPECT_EQ(d.error, decode_error::out_of_memory);
      EXPECT_STREQ(err, "out of memory");
      EXPECT_EQ(requested_size, static_cast<size_t>(n) + 1);
    }
  }
  toml_set_memutil(std::malloc, std::free);
}

// ---- Exhausted memory ---------------------------------------------------

TEST(StringBuffer, FailedAllocationReleasesEverything) {
  const std::string short_text = "abc";
  const std::string long_text(3000, 'z');
  for (decoder fn : {norm_basic_str, norm_lit_str}) {
    for (const std::string* text : {&short_text, &long_text}) {
      bool succeeded = false;
      for (long n = 1; !succeeded && n < 100; n++) {
        SCOPED_TRACE("failing allocation " + std::to_string(n));
        alloc_recorder rec;
        rec.fail_nth(n);
        char err[80] = "";
        decoded d =
            fn(text->data(), static_cast<int32_t>(text->size()), 0, err, sizeof err);
        char* out = d.text;
        EXPECT_EQ(d.error, out ? decode_error::none : decode_error::out_of_memory);
        if (out) {
          EXPECT_EQ(rec.failures(), 0);
          EXPECT_EQ(std::string(out), *text);
          ppfree(out);
          succeeded = true;
        } else {
          EXPECT_STREQ(err, "out of memory");
        }
        EXPECT_EQ(rec.live_blocks(), 0u);
        EXPECT_EQ(rec.bad_releases(), 0);
      }
      EXPECT_TRUE(succeeded);
    }
  }
}

TEST(StringForms, FailedAllocationGivesNullResult) {
  for (const char* raw : {R"("abc")", "'abc'", "\"\"\"\nabc\"\"\"", "''''''"}) {
    SCOPED_TRACE(raw);
    alloc_recorder rec;
    rec.fail_nth(1);
    char* out = nullptr;
    EXPECT_EQ(toml_rtos(raw, &out), -1);
    EXPECT_EQ(out, nullptr);
    rec.fail_nth(1);
    int len = 99;
    EXPECT_EQ(toml_rtos_len(raw, &out, &len), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(rec.live_blocks(), 0u);
    EXPECT_EQ(rec.bad_releases(), 0);
  }
}

// ---- UTF-8 --------------------------------------------------------------

TEST(Utf8Encoding, WritesTheShortestFormAtEachBoundary) {
  struct row {
    int64_t code;
    std::string want; // empty: refused
  };
  const row rows[] = {
      {0x0, std::string(1, '\0')},
      {0x41, "\x41"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, ""},
      {0xDBFF, ""},
      {0xDC00, ""},
      {0xDFFF, ""},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFE, "\xEF\xBF\xBE"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xF4\x90\x80\x80"},
      {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
      {0x200000, "\xF8\x88\x80\x80\x80"},
      {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
      {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
      {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
      {0x80000000, ""},
      {-1, ""},
      {INT64_MIN, ""},
      {INT64_MAX, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.code);
    char buf[8];
    std::memset(buf, 0x5A, sizeof buf);
    int n = toml_ucs_to_utf8(r.code, buf);
    if (r.want.empty()) {
      EXPECT_EQ(n, -1);
      EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 0x5A))
          << "nothing written";
      continue;
    }
    ASSERT_EQ(n, static_cast<int>(r.want.size()));
    EXPECT_EQ(hex(std::string(buf, n)), hex(r.want));
    EXPECT_EQ(buf[n], 0x5A) << "no NUL written";

    int64_t back = -7;
    EXPECT_EQ(toml_utf8_to_ucs(buf, n, &back), n);
    EXPECT_EQ(back, r.code);
  }
}

TEST(Utf8Decoding, ChecksLeadByteLengthAndContinuations) {
  struct row {
    std::string bytes;
    int len;      // bytes available
    int want;     // length, or -1
    int64_t code; // when want > 0
  };
  const row rows[] = {
      {"A", 1, 1, 0x41},
      {"AB", 2, 1, 0x41},
      {"A", 0, -1, 0},
      {"A", -1, -1, 0},
      {"\xC3\xA9", 2, 2, 0xE9},
      {"\xC3\xA9", 1, -1, 0},
      {"\xE2\x82", 2, -1, 0},
      {"\xE2\x82\xAC", 3, 3, 0x20AC},
      {"\xF0\x9F\x98\x80", 4, 4, 0x1F600},
      {"\xF8\x88\x80\x80\x80", 5, 5, 0x200000},
      {"\xFC\x84\x80\x80\x80\x80", 6, 6, 0x4000000},
      {"\xFD\xBF\xBF\xBF\xBF\xBF", 6, 6, 0x7FFFFFFF},
      {"\xFD\xBF\xBF\xBF\xBF", 5, -1, 0},
      // Overlong forms, surrogates and values past U+10FFFF are not checked.
      {"\xC0\x80", 2, 2, 0},
      {"\xED\xA0\x80", 3, 3, 0xD800},
      {"\xF4\x90\x80\x80", 4, 4, 0x110000},
      // Bytes that start no sequence, and bad continuation bytes.
      {"\x80\x80", 2, -1, 0},
      {"\xBF", 1, -1, 0},
      {"\xFE\x80\x80\x80\x80\x80\x80", 7, -1, 0},
      {"\xFF\x80\x80\x80\x80\x80\x80", 7, -1, 0},
      {"\xC3\x41", 2, -1, 0},
      {"\xE2\xC2\xAC", 3, -1, 0},
      {"\xE2\x82\x2C", 3, -1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(hex(r.bytes) + " / " + std::to_string(r.len));
    int64_t code = -7;
    EXPECT_EQ(toml_utf8_to_ucs(r.bytes.data(), r.len, &code), r.want);
    EXPECT_EQ(code, r.want > 0 ? r.code : -7) << "untouched on failure";
  }
  EXPECT_EQ(toml_utf8_to_ucs(nullptr, 3, nullptr), -1);
  EXPECT_EQ(toml_utf8_to_ucs("\xC3\xA9", 2, nullptr), 2);
}
