// The tokenizer, the parse error routines and the date and time scanners,
// driven through a parse context built by hand over a text.
#include "internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace toml::internal;

namespace {

// Values for the keymode argument of next_token. In key mode a full stop is a token of its own; in
// value mode it stays inside the word, so "a.b" gives three tokens under KEY and one under VALUE.
constexpr int KEY = 1;
constexpr int VALUE = 0;

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when token_kind grows.
const char* kind_name(token_kind k) {
  switch (k) {
  case token_kind::INVALID: return "INVALID";
  case token_kind::DOT: return "DOT";
  case token_kind::COMMA: return "COMMA";
  case token_kind::EQUAL: return "EQUAL";
  case token_kind::LBRACE: return "LBRACE";
  case token_kind::RBRACE: return "RBRACE";
  case token_kind::NEWLINE: return "NEWLINE";
  case token_kind::LBRACKET: return "LBRACKET";
  case token_kind::RBRACKET: return "RBRACKET";
  case token_kind::STRING: return "STRING";
  }
  // Reached only by a value outside the listed kinds, which then shows up in a failed comparison
  // as "?".
  return "?";
}

// A token as "KIND line <slice>", control bytes shown as \n, \r, \xNN; the
// end-of-input token as "EOF line".
std::string describe(const token& t) {
  // The end token has kind NEWLINE and an empty slice. Without this branch it would read "NEWLINE
  // 1 <>", which looks like a line break rather than the end.
  if (t.eof) return "EOF " + std::to_string(t.lineno);
  std::string s = std::string(kind_name(t.kind)) + " " + std::to_string(t.lineno) + " <";
  for (char c : t.text()) {
    // Where char is signed, a byte such as 0xE9 would be negative and print through %02X as
    // FFFFFFE9. The unsigned copy keeps it at two digits.
    auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      s += "\\n";
    } else if (c == '\r') {
      s += "\\r";
    } else if (u < 0x20 || u >= 0x7f) {
      // Four characters and the NUL fit with room to spare. A tab also takes this path and is
      // shown as \x09, not \t, so expected tokens have to spell it that way.
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", u);
      s += hex;
    } else {
      s += c;
    }
  }
  return s + ">";
}

// A parse context over its own copy of a text, set up as the document
// driver leaves it before the first token.
class lexer {
public:
  // errbufsz is only the size the context is told; the buffer behind it has 256 bytes, so a larger
  // value must not be passed. The text is copied first because start, stop and the token pointers
  // all point into text_ and are valid only while this object lives.
  explicit lexer(std::string_view text, int32_t errbufsz = 200) : text_(text) {
    // The '#' filling shows which bytes a message has touched, and the NUL in the last byte lets
    // message() read the buffer as a string even when nothing was written to it.
    std::memset(buf_, '#', sizeof buf_);
    buf_[sizeof buf_ - 1] = '\0';
    ctx_ = parse_context{};
    ctx_.start = text_.c_str();
    ctx_.stop = text_.c_str() + text_.size();
    ctx_.errbuf = buf_;
    ctx_.errbufsz = errbufsz;
    ctx_.tok.kind = token_kind::NEWLINE;
    ctx_.tok.lineno = 1;
    ctx_.tok.ptr = ctx_.start;
    ctx_.tok.len = 0;
    ctx_.tok.eof = 0;
  }
  // A copied object would hold a context whose pointers still lead into the text and error buffer
  // of the source object, so copying is ruled out.
  lexer(const lexer&) = delete;
  lexer& operator=(const lexer&) = delete;

  parse_context* ctx() { return &ctx_; }
  const token& tok() const { return ctx_.tok; }
  const char* start() const { return ctx_.start; }
  const char* stop() const { return ctx_.stop; }
  std::string message() const { return buf_; }
  // The raw bytes, for tests that look past the NUL where message() stops.
  const char* buffer() const { return buf_; }

  // One call; checks that a token read is a slice of the text.
  int next(int keymode) {
    // The result is handed back unchanged, and the checks run only on success, since a failed call
    // leaves the earlier token in place. They are EXPECT checks because a fatal ASSERT cannot be
    // used in a function that returns a value.
    int rc = next_token(&ctx_, keymode);
    if (rc == 0) {
      EXPECT_GE(tok().ptr, start());
      EXPECT_GE(tok().len, 0);
      EXPECT_LE(tok().ptr + tok().len, stop());
      // The eof flag and the position must agree both ways: a token at stop is the end, and an
      // empty token before stop, as given for a byte that starts nothing, must not claim to be.
      EXPECT_EQ(tok().eof, tok().ptr == stop() ? 1 : 0);
      if (tok().eof) {
        EXPECT_EQ(tok().kind, token_kind::NEWLINE);
        EXPECT_EQ(tok().len, 0);
      }
    }
    return rc;
  }

  // Every token in one mode up to the end of input, an empty token (which
  // would repeat) or a failure, shown as "ERROR <message>".
  std::vector<std::string> all(int keymode) {
    std::vector<std::string> out;
    // The bound keeps a tokenizer that stops advancing from hanging the test. A text of more than
    // 1000 tokens would be cut off here without an EOF entry.
    for (int i = 0; i < 1000; i++) {
      if (next(keymode) != 0) {
        out.push_back("ERROR " + message());
        break;
      }
      out.push_back(describe(tok()));
      if (tok().eof || tok().len == 0) break;
    }
    return out;
  }

private:
  std::string text_;
  parse_context ctx_;
  char buf_[256];
};

// One text read throughout in one mode. The expected list has to include the entry at which all()
// stops: "EOF n", an empty slice such as "STRING 1 <>", or "ERROR " with the message. As a C
// string, the text cannot hold a NUL byte.
struct token_case {
  const char* text;
  int keymode;
  std::vector<std::string> tokens;
};

void expect_tokens(const std::vector<token_case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\" mode " << c.keymode);
    lexer lx(c.text);
    EXPECT_EQ(lx.all(c.keymode), c.tokens);
  }
}

struct error_case {
  std::string text;
  int keymode;
  const char* message;
};

// Reads up to the failure; the failing call writes the message and leaves
// the token it started from in place.
void expect_errors(const std::vector<error_case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\" mode " << c.keymode);
    lexer lx(c.text);
    bool failed = false;
    for (int i = 0; i < 100 && !failed; i++) {
      // Taken by value, since next_token updates the token inside the context and a reference
      // would follow the change.
      token before = lx.tok();
      if (lx.next(c.keymode) != 0) {
        failed = true;
        EXPECT_EQ(lx.message(), c.message);
        EXPECT_EQ(describe(lx.tok()), describe(before));
        // The description holds no position, so two equal slices at different places would look
        // alike. Comparing the pointer as well proves that the token has not moved.
        EXPECT_EQ(lx.tok().ptr, before.ptr);
      } else if (lx.tok().eof || lx.tok().len == 0) {
        break;
      }
    }
    // Also catches a text that reaches its end or an empty token without failing; the loop then
    // leaves with the flag unset.
    EXPECT_TRUE(failed) << "no failure";
  }
}

} // namespace

// ---- Error routines ------------------------------------------------------

TEST(ParseErrors, EachRoutineWritesItsMessageAndReturnsMinusOne) {
  // Lambdas without captures convert to plain function pointers, so routines with different
  // arguments fit one table. The site given to the first two is plain text that ends up between
  // the parentheses.
  struct {
    int (*write)(parse_context*);
    const char* message;
  } cases[] = {
      {[](parse_context* c) { return fail_out_of_memory(c, "toml.c:1087"); },
       "out of memory (toml.c:1087)"},
      {[](parse_context* c) { return fail_internal(c, "toml.c:978"); },
       "internal error (toml.c:978)"},
      {[](parse_context* c) { return fail_syntax(c, 42, parse_message::missing_equal); },
       "line 42: missing ="},
      {[](parse_context* c) { return fail_bad_key(c, 7); }, "line 7: bad key"},
      {[](parse_context* c) { return fail_key_exists(c, 1234); },
       "line 1234: key exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    lexer lx("");
    EXPECT_EQ(c.write(lx.ctx()), -1);
    EXPECT_EQ(lx.message(), c.message);
  }
}

TEST(ParseErrors, ALaterMessageReplacesAnEarlierOne) {
  lexer lx("");
  fail_key_exists(lx.ctx(), 12345);
  fail_bad_key(lx.ctx(), 3);
  EXPECT_EQ(lx.message(), "line 3: bad key");
}

TEST(ParseErrors, BufferOfSizeZeroIsLeftUntouched) {
  // The open quote makes the next_token call below fail as well, so the tokenizer's own message is
  // held to the zero size along with the direct routines. The result is still -1: a caller learns
  // of the failure even with no room for a message.
  lexer lx("\"open", 0);
  std::string before = lx.buffer();
  EXPECT_EQ(fail_out_of_memory(lx.ctx(), "toml.c:1"), -1);
  EXPECT_EQ(fail_internal(lx.ctx(), "toml.c:1"), -1);
  EXPECT_EQ(fail_syntax(lx.ctx(), 1, parse_message::syntax_error), -1);
  EXPECT_EQ(fail_bad_key(lx.ctx(), 1), -1);
  EXPECT_EQ(fail_key_exists(lx.ctx(), 1), -1);
  EXPECT_EQ(lx.next(VALUE), -1);
  EXPECT_EQ(lx.buffer(), before);
}

TEST(ParseErrors, BufferOfSizeEightGetsSevenBytesAndANul) {
  struct {
    int (*write)(parse_context*);
    const char* cut;
  } cases[] = {
      {[](parse_context* c) { return fail_out_of_memory(c, "toml.c:1"); }, "out of "},
      {[](parse_context* c) { return fail_internal(c, "toml.c:1"); }, "interna"},
      {[](parse_context* c) { return fail_syntax(c, 3, parse_message::missing_equal); },
       "line 3:"},
      {[](parse_context* c) { return fail_bad_key(c, 10); }, "line 10"},
      {[](parse_context* c) { return fail_key_exists(c, 1); }, "line 1:"},
      {[](parse_context* c) { return next_token(c, 0); }, "line 1:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cut);
    lexer lx("'open", 8);
    EXPECT_EQ(c.write(lx.ctx()), -1);
    EXPECT_EQ(std::memcmp(lx.buffer(), c.cut, 7), 0);
    EXPECT_EQ(lx.buffer()[7], '\0');
    EXPECT_EQ(lx.buffer()[8], '#'); // nothing past the given size
  }
}

// ---- Punctuation, words, blanks and comments -----------------------------

TEST(Tokenizer, ReadsPunctuationWordsBlanksAndComments) {
  expect_tokens({
      {"", KEY, {"EOF 1"}},
      {" \t\r \t", VALUE, {"EOF 1"}},
      {"#only a comment", KEY, {"EOF 1"}},
      {"a.b", KEY, {"STRING 1 <a>", "DOT 1 <.>", "STRING 1 <b>", "EOF 1"}},
      {"a.b", VALUE, {"STRING 1 <a.b>", "EOF 1"}},
      {".5", VALUE, {"STRING 1 <.5>", "EOF 1"}},
      {".5", KEY, {"DOT 1 <.>", "STRING 1 <5>", "EOF 1"}},
      {"[a]={b},=",
       KEY,
       {"LBRACKET 1 <[>", "STRING 1 <a>", "RBRACKET 1 <]>", "EQUAL 1 <=>", "LBRACE 1 <{>",
        "STRING 1 <b>", "RBRACE 1 <}>", "COMMA 1 <,>", "EQUAL 1 <=>", "EOF 1"}},
      {"[[x]]",
       VALUE,
       {"LBRACKET 1 <[>", "LBRACKET 1 <[>", "STRING 1 <x>", "RBRACKET 1 <]>",
        "RBRACKET 1 <]>", "EOF 1"}},
      {"Key_9-x+y = -1_000.5e+3",
       VALUE,
       {"STRING 1 <Key_9-x+y>", "EQUAL 1 <=>", "STRING 1 <-1_000.5e+3>", "EOF 1"}},
      {"true,false,inf,nan",
       VALUE,
       {"STRING 1 <true>", "COMMA 1 <,>", "STRING 1 <false>", "COMMA 1 <,>",
        "STRING 1 <inf>", "COMMA 1 <,>", "STRING 1 <nan>", "EOF 1"}},
      {" # comment\nx", KEY, {"NEWLINE 1 <\\n>", "STRING 2 <x>", "EOF 2"}},
      {"x # trailing", KEY, {"STRING 1 <x>", "EOF 1"}},
      {"x#tight\n", KEY, {"STRING 1 <x>", "NEWLINE 1 <\\n>", "EOF 2"}},
      {"a\r\nb\r\n",
       KEY,
       {"STRING 1 <a>", "NEWLINE 1 <\\n>", "STRING 2 <b>", "NEWLINE 2 <\\n>", "EOF 3"}},
      {"\n\n\n", KEY, {"NEWLINE 1 <\\n>", "NEWLINE 2 <\\n>", "NEWLINE 3 <\\n>", "EOF 4"}},
  });
}

TEST(Tokenizer, ByteThatStartsNothingGivesTheSameEmptyTokenAgain) {
  for (const char* text : {"!", ":", "\f", "\x80", "\xC3\xA9", "a!", "12:3", "\t@x"}) {
    // The token is built by hand only to have describe() show unprintable bytes in the trace.
    SCOPED_TRACE(describe(token{token_kind::STRING, 1, text, int32_t(strlen(text)), 0}));
    lexer lx(text);
    // The offset of the first byte that can start no token: 0 for "!", 1 for "a!", 2 for "12:3". A
    // row with some other such byte needs it added to this set.
    const char* at = text + std::strcspn(text, "!:\f\x80\xC3@");
    // Steps over the good tokens in front, such as "12" in "12:3". The end token is empty too, so
    // skipping the bad byte would also end the loop, and the eof check below would then fail.
    do {
      ASSERT_EQ(lx.next(VALUE), 0);
    } while (lx.tok().len != 0);
    const token first = lx.tok();
    EXPECT_EQ(first.kind, token_kind::STRING);
    EXPECT_EQ(first.eof, 0);
    // Offsets are compared, not pointers, because the lexer reads its own copy of the text.
    EXPECT_EQ(first.ptr - lx.start(), at - text);
    // The mode makes no difference and the position stays put, so a loop over tokens has to stop
    // at an empty one, as all() does, or it never ends.
    for (int mode : {VALUE, KEY}) {
      ASSERT_EQ(lx.next(mode), 0);
      EXPECT_EQ(lx.tok().ptr, first.ptr);
      EXPECT_EQ(lx.tok().len, 0);
      EXPECT_EQ(lx.tok().kind, token_kind::STRING);
    }
  }
}

TEST(Tokenizer, EndOfInputRepeatsWithTheSameLine) {
  for (const char* text : {"", "a\n", "a\n'''x\ny'''\n# end"}) {
    SCOPED_TRACE(text);
    lexer lx(text);
    do {
      ASSERT_EQ(lx.next(KEY), 0);
    } while (!lx.tok().eof);
    const token first = lx.tok();
    EXPECT_EQ(first.ptr, lx.stop());
    // The end token is of kind NEWLINE, yet reading on from it must not count another line,
    // whichever mode is asked for.
    for (int mode : {KEY, VALUE, KEY}) {
      ASSERT_EQ(lx.next(mode), 0);
      EXPECT_EQ(describe(lx.tok()), describe(first));
      EXPECT_EQ(lx.tok().ptr, lx.stop());
      EXPECT_EQ(lx.tok().eof, 1);
    }
  }
}

TEST(Tokenizer, ModeOfEachCallDecidesWhatAFullStopIs) {
  // The mode belongs to the single call and is not remembered. The step after 1.5 skips the blank
  // and the comment and returns the line feed, and c.d comes back whole only because that one call
  // asks for value mode.
  lexer lx("a.b = 1.5 # x\nc.d");
  const std::pair<int, const char*> steps[] = {
      {KEY, "STRING 1 <a>"},     {KEY, "DOT 1 <.>"},
      {KEY, "STRING 1 <b>"},     {KEY, "EQUAL 1 <=>"},
      {VALUE, "STRING 1 <1.5>"}, {KEY, "NEWLINE 1 <\\n>"},
      {VALUE, "STRING 2 <c.d>"}, {KEY, "EOF 2"},
  };
  for (const auto& [mode, expected] : steps) {
    ASSERT_EQ(lx.next(mode), 0);
    EXPECT_EQ(describe(lx.tok()), expected);
  }
}

// ---- Dates and times ------------------------------------------------------

TEST(Tokenizer, ReadsDatesAndTimesAsOneToken) {
  // One space joins a date to a time only if a time really follows: before "x" the token ends with
  // the date, and a tab never joins the two. A text that fits no date or time falls back to an
  // ordinary word, so "2023-1-05" stays whole, while "12:3" gives "12" and then the empty token at
  // the colon.
  expect_tokens({
      {"1979-05-27 07:32:00Z", VALUE, {"STRING 1 <1979-05-27 07:32:00Z>", "EOF 1"}},
      {"1979-05-27   # c", VALUE, {"STRING 1 <1979-05-27>", "EOF 1"}},
      {"07:32:00.999", VALUE, {"STRING 1 <07:32:00.999>", "EOF 1"}},
      {"1979-05-27T00:32:00.999999-07:00,",
       VALUE,
       {"STRING 1 <1979-05-27T00:32:00.999999-07:00>", "COMMA 1 <,>", "EOF 1"}},
      {"1979-05-27 x", VALUE, {"STRING 1 <1979-05-27>", "STRING 1 <x>", "EOF 1"}},
      {"1979-05-27\t07:32:00",
       VALUE,
       {"STRING 1 <1979-05-27>", "STRING 1 <07:32:00>", "EOF 1"}},
      {"2023-1-05", VALUE, {"STRING 1 <2023-1-05>", "EOF 1"}},
      // Seconds may be left out; a shorter minute or hour is no time.
      {"12:30", VALUE, {"STRING 1 <12:30>", "EOF 1"}},
      {"1979-05-27T07:32Z", VALUE, {"STRING 1 <1979-05-27T07:32Z>", "EOF 1"}},
      {"1979-05-27 07:32,",
       VALUE,
       {"STRING 1 <1979-05-27 07:32>", "COMMA 1 <,>", "EOF 1"}},
      {"12:3", VALUE, {"STRING 1 <12>", "STRING 1 <>"}},
      {"12:30:0", VALUE, {"STRING 1 <12>", "STRING 1 <>"}},
      {"7:32", VALUE, {"STRING 1 <7>", "STRING 1 <>"}},
      // Lower-case separator and zone belong to the token.
      {"1987-07-05t17:45:00z", VALUE, {"STRING 1 <1987-07-05t17:45:00z>", "EOF 1"}},
      {"1987-07-05 17:45:00z]",
       KEY,
       {"STRING 1 <1987-07-05 17:45:00z>", "RBRACKET 1 <]>", "EOF 1"}},
      // In value mode a full stop stays inside a date token.
      {"2002-01-02.2024-01-03", VALUE, {"STRING 1 <2002-01-02.2024-01-03>", "EOF 1"}},
  });
}

TEST(Tokenizer, FullStopEndsADateTokenInKeyMode) {
  // Key mode splits even the fraction of a time: 07:32:00.999 becomes a time, a DOT and the word
  // 999, where value mode gives one token.
  expect_tokens({
      {"a.2001-02-09.2001-02-10 = 8",
       KEY,
       {"STRING 1 <a>", "DOT 1 <.>", "STRING 1 <2001-02-09>", "DOT 1 <.>",
        "STRING 1 <2001-02-10>", "EQUAL 1 <=>", "STRING 1 <8>", "EOF 1"}},
      {"[2002-01-02.2024-01-03]",
       KEY,
       {"LBRACKET 1 <[>", "STRING 1 <2002-01-02>", "DOT 1 <.>", "STRING 1 <2024-01-03>",
        "RBRACKET 1 <]>", "EOF 1"}},
      {"07:32:00.999",
       KEY,
       {"STRING 1 <07:32:00>", "DOT 1 <.>", "STRING 1 <999>", "EOF 1"}},
  });
}

TEST(Tokenizer, KeyThatOpensLikeADateRunsToTheEndOfItsBareKey) {
  // In key mode the longer of two readings wins. For "2000-01-01_x" the date covers 10 bytes and
  // the bare key 12, so the key is taken. For "12:30_x" the bare key would stop at the colon after
  // 2 bytes, so the 5-byte time stays and "_x" follows. Value mode does not stretch the date.
  expect_tokens({
      {"2000-01-01_x = 1",
       KEY,
       {"STRING 1 <2000-01-01_x>", "EQUAL 1 <=>", "STRING 1 <1>", "EOF 1"}},
      {"[1979-05-27abc]",
       KEY,
       {"LBRACKET 1 <[>", "STRING 1 <1979-05-27abc>", "RBRACKET 1 <]>", "EOF 1"}},
      {"1979-05-27T07x", KEY, {"STRING 1 <1979-05-27T07x>", "EOF 1"}},
      {"2000-01-01-x=", KEY, {"STRING 1 <2000-01-01-x>", "EQUAL 1 <=>", "EOF 1"}},
      {"a.2024-01-01-x",
       KEY,
       {"STRING 1 <a>", "DOT 1 <.>", "STRING 1 <2024-01-01-x>", "EOF 1"}},
      {"{2000-01-01_x}",
       KEY,
       {"LBRACE 1 <{>", "STRING 1 <2000-01-01_x>", "RBRACE 1 <}>", "EOF 1"}},
      {"12:30_x", KEY, {"STRING 1 <12:30>", "STRING 1 <_x>", "EOF 1"}},
      // A date alone, and a date segment of a dotted key, stay as they were.
      {"1979-05-27 = 1",
       KEY,
       {"STRING 1 <1979-05-27>", "EQUAL 1 <=>", "STRING 1 <1>", "EOF 1"}},
      {"2000-01-01.x",
       KEY,
       {"STRING 1 <2000-01-01>", "DOT 1 <.>", "STRING 1 <x>", "EOF 1"}},
      // A date-time that reaches further than the bare key stays one token.
      {"1979-05-27 07:32:00 = 1",
       KEY,
       {"STRING 1 <1979-05-27 07:32:00>", "EQUAL 1 <=>", "STRING 1 <1>", "EOF 1"}},
      {"07:32 = 1", KEY, {"STRING 1 <07:32>", "EQUAL 1 <=>", "STRING 1 <1>", "EOF 1"}},
      // Values keep the date-time token.
      {"2000-01-01_x", VALUE, {"STRING 1 <2000-01-01>", "STRING 1 <_x>", "EOF 1"}},
  });
}

// ---- Strings --------------------------------------------------------------

TEST(Tokenizer, ReadsLiteralAndBasicStrings) {
  // The slice keeps its quotes and its escapes undecoded. In a literal string a backslash escapes
  // nothing, so the apostrophe after it closes the string. Control bytes such as 0x01 pass here;
  // in a key they are refused later, when normalize_key decodes the slice.
  expect_tokens({
      {"'abc' x", VALUE, {"STRING 1 <'abc'>", "STRING 1 <x>", "EOF 1"}},
      {"''", VALUE, {"STRING 1 <''>", "EOF 1"}},
      {R"('a"b\q\')", VALUE, {R"(STRING 1 <'a"b\q\'>)", "EOF 1"}},
      {R"("")", VALUE, {R"(STRING 1 <"">)", "EOF 1"}},
      {R"("a\"b" = 1)",
       KEY,
       {R"(STRING 1 <"a\"b">)", "EQUAL 1 <=>", "STRING 1 <1>", "EOF 1"}},
      {R"("\b\t\n\f\r\"\\")", VALUE, {R"(STRING 1 <"\b\t\n\f\r\"\\">)", "EOF 1"}},
      {R"("\e\x41\xfF" = 1)",
       KEY,
       {R"(STRING 1 <"\e\x41\xfF">)", "EQUAL 1 <=>", "STRING 1 <1>", "EOF 1"}},
      {R"("\u00E9\U0001F600")", VALUE, {R"(STRING 1 <"\u00E9\U0001F600">)", "EOF 1"}},
      // Lower-case hex digits are accepted.
      {R"("\u00e9\U0001f600\uaBcD")",
       VALUE,
       {R"(STRING 1 <"\u00e9\U0001f600\uaBcD">)", "EOF 1"}},
      // Runs of apostrophes of any length inside a basic string.
      {R"("it's '' ''' '''' end")",
       VALUE,
       {R"(STRING 1 <"it's '' ''' '''' end">)", "EOF 1"}},
      {"\"\x01\t\x7F\xFF\"", VALUE, {"STRING 1 <\"\\x01\\x09\\x7F\\xFF\">", "EOF 1"}},
      {"\"#not a comment\" # one", VALUE, {"STRING 1 <\"#not a comment\">", "EOF 1"}},
      {"'a'\"b\"", VALUE, {"STRING 1 <'a'>", "STRING 1 <\"b\">", "EOF 1"}},
  });
}

TEST(Tokenizer, ReadsMultiLineStrings) {
  expect_tokens({
      {"'''a\nb''' x", VALUE, {"STRING 1 <'''a\\nb'''>", "STRING 2 <x>", "EOF 2"}},
      {"''''''", VALUE, {"STRING 1 <''''''>", "EOF 1"}},
      // Five apostrophes close: the content ends with two of them.
      {"'''a'''''", VALUE, {"STRING 1 <'''a'''''>", "EOF 1"}},
      {"'''a''b'''", VALUE, {"STRING 1 <'''a''b'''>", "EOF 1"}},
      {R"('''\"""''')", VALUE, {R"(STRING 1 <'''\"""'''>)", "EOF 1"}},
      {R"("""""")", VALUE, {R"(STRING 1 <"""""">)", "EOF 1"}},
      // Seven quotation marks close: four of them are content.
      {R"("""a""""""")", VALUE, {R"(STRING 1 <"""a""""""">)", "EOF 1"}},
      {R"("""a"b""c'''""" x)",
       VALUE,
       {R"(STRING 1 <"""a"b""c'''""">)", "STRING 1 <x>", "EOF 1"}},
      // An escaped quotation mark before the close.
      {R"("""a\"""")", VALUE, {R"(STRING 1 <"""a\"""">)", "EOF 1"}},
      {R"("""a\""""""")", VALUE, {R"(STRING 1 <"""a\""""""">)", "EOF 1"}},
      // Content that ends in an escaped backslash is closed right there.
      {R"("""a\\""" = x""")",
       VALUE,
       {R"(STRING 1 <"""a\\""">)", "EQUAL 1 <=>", R"(STRING 1 <x>)",
        R"(ERROR line 1: unterminated triple-d-quote)"}},
      {R"("""\\\\""")", VALUE, {R"(STRING 1 <"""\\\\""">)", "EOF 1"}},
      {R"("""\\\"""""")", VALUE, {R"(STRING 1 <"""\\\"""""">)", "EOF 1"}},
      {R"("""\u00E9\U0001F600\u00e9\U0001f600""")",
       VALUE,
       {R"(STRING 1 <"""\u00E9\U0001F600\u00e9\U0001f600""">)", "EOF 1"}},
      {R"("""\b\t\n\f\r\"\\""")", VALUE, {R"(STRING 1 <"""\b\t\n\f\r\"\\""">)", "EOF 1"}},
      {R"("""\e\x00\xAb""")", VALUE, {R"(STRING 1 <"""\e\x00\xAb""">)", "EOF 1"}},
      // Line-ending backslashes, with blanks before the line feed.
      {"\"\"\"a\\  \n  b\\\r\nc\\\n\"\"\" x",
       VALUE,
       {"STRING 1 <\"\"\"a\\  \\n  b\\\\r\\nc\\\\n\"\"\">", "STRING 4 <x>", "EOF 4"}},
      {"x\n\"\"\"1\n2\n3\"\"\" y\nz",
       KEY,
       {"STRING 1 <x>", "NEWLINE 1 <\\n>", "STRING 2 <\"\"\"1\\n2\\n3\"\"\">",
        "STRING 4 <y>", "NEWLINE 4 <\\n>", "STRING 5 <z>", "EOF 5"}},
      {"'''\r\n\r\n'''\r\nk",
       KEY,
       {"STRING 1 <'''\\r\\n\\r\\n'''>", "NEWLINE 3 <\\n>", "STRING 4 <k>", "EOF 4"}},
  });
}

TEST(Tokenizer, LongRunsOfBackslashesAndQuotesAreScannedInOnePass) {
  // An even run pairs up into escaped backslashes and leaves the quotes after it free to close.
  // One more backslash makes the run odd and escapes the first quote: of three quotes two are
  // left, which is too few, and of four three are left, which closes the string.
  const std::string n(200000, '\\');
  const std::string q(200000, '"');
  struct {
    // The lengths include the delimiters: 3 + 200000 + 3 = 200006 for the plain even run, and 3 +
    // 200001 + 4 = 200008 for the odd run followed by four quotes.
    std::string text;
    int32_t len; // -1: unterminated
  } cases[] = {
      {"\"\"\"" + n + "\"\"\"", int32_t(n.size() + 6)},
      {"\"\"\"" + n + "\\\"\"\"", -1},
      {"\"\"\"" + n + "\\\"\"\"\"", int32_t(n.size() + 8)},
      {"\"\"\"" + q, int32_t(q.size() + 3)},
      {"'''" + std::string(200000, '\'') + "x", int32_t(200003)},
      {"\"\"\"" + std::string(100000, 'a') + "\"\"", -1},
      {"\"\"\"" + std::string(100000, '\\') + "\\\"\"\"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.len);
    lexer lx(c.text);
    // A single message is expected for all the unterminated rows, so each of them has to open with
    // three quotation marks.
    if (c.len < 0) {
      EXPECT_EQ(lx.next(VALUE), -1);
      EXPECT_EQ(lx.message(), "line 1: unterminated triple-d-quote");
    } else {
      ASSERT_EQ(lx.next(VALUE), 0);
      EXPECT_EQ(lx.tok().len, c.len);
    }
  }
}

// The scans go 16 bytes at a time where the text is long enough, and byte by
// byte near its end. Each token here has a spot '@' that is padded with 0 to
// 40 bytes that change nothing, so that its end falls at every place in a
// block and in the tail; what follows the token is the rest.
TEST(Tokenizer, PaddedTokensEndWhereTheShortOnesDo) {
  struct {
    // The padding must be neutral where it stands: a digit inside a fraction, a blank between a
    // backslash and its line feed. The rest must begin with something that cannot extend the
    // token. In the last row the unpadded token is a date, and from one added digit on it is a
    // longer bare key.
    const char* token;
    char pad;
    const char* rest;
    int keymode;
  } cases[] = {
      {R"("@a\"b\u00E9")", 'x', " = 1", VALUE},
      {R"("ab@")", 'x', ",", VALUE},
      {"\"a#'@\\t\"", 'x', "\n", VALUE},
      {R"('@a"\')", 'x', "\n", VALUE},
      {"'''@a\n''b'''''", 'x', " x", VALUE},
      {R"("""@a\\""")", 'x', R"( = x""")", VALUE},
      {R"("""a@\"""")", 'x', "", VALUE},
      {"\"\"\"a@\\\\\\\n\"\"\"", 'x', "", VALUE},
      {"\"\"\"a\\@\n\"\"\"", ' ', "", VALUE},
      {"abc@", 'k', " = 1", KEY},
      {"ab@", '_', ".c", KEY},
      {"12@", '3', ",", VALUE},
      {"a.b@", 'c', " ", VALUE},
      {"1979-05-27T07:32:00.9@", '9', "  # c", VALUE},
      {"2000-01-01@", '1', ".x", KEY},
  };
  for (const auto& c : cases) {
    // Forty bytes of padding span two whole blocks of 16 and half of a third, so the end of the
    // token passes every offset within a block.
    for (size_t n = 0; n <= 40; n++) {
      std::string token = c.token;
      // The marker itself goes away: with n at 0 the token is the bare text without '@'.
      token.replace(token.find('@'), 1, n, c.pad);
      SCOPED_TRACE(testing::Message() << "token \"" << token << "\" mode " << c.keymode);
      lexer lx(token + c.rest);
      ASSERT_EQ(lx.next(c.keymode), 0) << lx.message();
      EXPECT_EQ(lx.tok().text(), token);
    }
  }
}

TEST(Tokenizer, PaddedBrokenStringsFailAtTheSameByte) {
  // The caret stands under the byte the failure points at, in the text
  // before padding.
  struct {
    const char* text;
    // Marks the column by its own offset in the string, counted with '@' still in place. It stands
    // under the backslash for an unknown escape, under the offending digit for a bad hex escape,
    // and under the opening quote for a string that never closes.
    const char* caret;
    const char* message;
  } cases[] = {
      {R"("@\q")", //
       R"(  ^)", "line 1: bad escape char"},
      {R"("@\u12G4")", //
       R"(      ^)", "line 1: expect hex char"},
      {R"("@abc\)", //
       R"(^)", "line 1: unterminated quote"},
      {"\"@abc\nx\"", //
       "^", "line 1: unterminated quote"},
      {"'@abc\n'", //
       "^", "line 1: unterminated s-quote"},
      {R"("""@a\q""")", //
       R"(     ^)", "line 1: bad escape char"},
      {R"("""@a\u00G9""")", //
       R"(         ^)", "line 1: expect hex char"},
      {R"("""@a\""")", //
       R"(^)", "line 1: unterminated triple-d-quote"},
      {R"('''@a'')", //
       R"(^)", "line 1: unterminated triple-s-quote"},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    const size_t spot = text.find('@');
    auto caret = static_cast<size_t>(std::strchr(c.caret, '^') - c.caret);
    for (size_t n = 0; n <= 40; n++) {
      std::string padded = text;
      padded.replace(spot, 1, n, 'x');
      SCOPED_TRACE(testing::Message() << "text \"" << padded << "\"");
      lexer lx(padded);
      ASSERT_EQ(lx.next(VALUE), -1);
      EXPECT_EQ(lx.message(), c.message);
      // Padding moves only what lies behind the marker, and the marker's own column is dropped.
      // For "@\q" in quotes the caret is at 2 and the spot at 1, so with n = 5 the backslash is
      // expected at 2 - 1 + 5 = 6. A caret at the opening quote stays at 0.
      size_t at = caret > spot ? caret - 1 + n : caret;
      // Besides the message, the failing call records in the context the place it refers to, as a
      // pointer into the text.
      EXPECT_EQ(lx.ctx()->note.at - lx.start(), static_cast<ptrdiff_t>(at));
    }
  }
}

// ---- Failures ---------------------------------------------------------------

TEST(Tokenizer, RefusesBrokenStringsWithTheLineWhereTheyOpen) {
  expect_errors({
      {"'''abc''", VALUE, "line 1: unterminated triple-s-quote"},
      {"'''''", VALUE, "line 1: unterminated triple-s-quote"},
      {"a\n'''\n\n", KEY, "line 2: unterminated triple-s-quote"},
      {R"("""abc"")", VALUE, "line 1: unterminated triple-d-quote"},
      {R"(""""")", VALUE, "line 1: unterminated triple-d-quote"},
      // An odd run of backslashes escapes the first quotation mark.
      {R"("""a\""")", VALUE, "line 1: unterminated triple-d-quote"},
      {R"("""a\\\""")", VALUE, "line 1: unterminated triple-d-quote"},
      {R"("""\u00G9""")", VALUE, "line 1: expect hex char"},
      {R"("""\U0001F6G0""")", VALUE, "line 1: expect hex char"},
      {R"("""\U0001F60""")", VALUE, "line 1: expected more hex char"},
      {R"("""\u00""")", VALUE, "line 1: expected more hex char"},
      {R"("""\x""")", VALUE, "line 1: expected more hex char"},
      {R"("""\x4""")", VALUE, "line 1: expected more hex char"},
      {R"("""\xG0""")", VALUE, "line 1: expect hex char"},
      {R"("""\a""")", VALUE, "line 1: bad escape char"},
      {R"("""\E""")", VALUE, "line 1: bad escape char"},
      {R"("""\'""")", VALUE, "line 1: bad escape char"},
      {R"("""a\  b""")", VALUE, "line 1: bad escape char"},
      {R"("""a\  """)", VALUE, "line 1: bad escape char"},
      {"x\n\"\"\"a\nb\n\\q\"\"\"", KEY, "line 2: bad escape char"},
      {"'abc\n'", VALUE, "line 1: unterminated s-quote"},
      {"'abc", VALUE, "line 1: unterminated s-quote"},
      {"'", VALUE, "line 1: unterminated s-quote"},
      {"\"abc\nx\"", VALUE, "line 1: unterminated quote"},
      {"a\nb\n\"open", KEY, "line 3: unterminated quote"},
      {"\"", VALUE, "line 1: unterminated quote"},
      {R"("abc\)", VALUE, "line 1: unterminated quote"},
      {R"("\u12)", VALUE, "line 1: unterminated quote"},
      {R"("\u12")", VALUE, "line 1: expect hex char"},
      {"\"\\u12\n\"", VALUE, "line 1: expect hex char"},
      {R"("\U0000004G")", VALUE, "line 1: expect hex char"},
      {R"("\x")", VALUE, "line 1: expect hex char"},
      {R"("\x4")", VALUE, "line 1: expect hex char"},
      {R"("\x4)", VALUE, "line 1: unterminated quote"},
      {R"("\X41")", VALUE, "line 1: bad escape char"},
      {R"("\a")", VALUE, "line 1: bad escape char"},
      {R"("\ ")", VALUE, "line 1: bad escape char"},
      {"\"\\\n\"", VALUE, "line 1: bad escape char"},
  });
}

// ---- Date and time scanners -------------------------------------------------

TEST(DateTimeScanners, ReadFixedFormsWithoutRangeChecks) {
  struct {
    bool date;
    const char* text;
    // The result, then the three outputs in reading order. The first part that does not fit and
    // those after it are expected as -1, while parts already read keep their values: "2023-1-05"
    // gives 2023, -1, -1.
    int rc, a, b, c;
  } cases[] = {
      {true, "1979-05-27", 0, 1979, 5, 27},  {true, "2023-13-45T00", 0, 2023, 13, 45},
      {true, "2023-1-05", -1, 2023, -1, -1}, {true, "20x3-01-05", -1, -1, -1, -1},
      {true, "2023-01-0", -1, 2023, 1, -1},  {true, "", -1, -1, -1, -1},
      {false, "07:32:00.999", 0, 7, 32, 0},  {false, "24:60:60", 0, 24, 60, 60},
      {false, "07:32", -1, 7, 32, -1},       {false, "07-32-00", -1, 7, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from 99 shows that the scanners really write -1 into the parts they could not read,
    // since an untouched output would still be 99.
    int a = 99, b = 99, d = 99;
    int rc = c.date ? scan_date(c.text, &a, &b, &d) : scan_time(c.text, &a, &b, &d);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(d, c.c);
    // Null outputs are skipped, and the result must be the same as when the values are stored.
    rc = c.date ? scan_date(c.text, nullptr, nullptr, nullptr)
                : scan_time(c.text, nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, c.rc);
  }
}

// On success the result is the number of bytes read, 8 with seconds and 5 without, and missing
// seconds are stored as 0. A fraction or a zone is left unread: "07:32:59.5Z" gives 8. A colon
// after the minutes commits the scan to two digits of seconds, so "07:32:5" is refused as a whole
// instead of being read as 07:32.
TEST(DateTimeScanners, ClockReadsATimeWithOrWithoutSeconds) {
  struct {
    const char* text;
    int rc, h, m, sec; // outputs stay 99 on a refusal
  } cases[] = {
      {"07:32:00", 8, 7, 32, 0},  {"07:32:59.5Z", 8, 7, 32, 59}, {"07:32", 5, 7, 32, 0},
      {"07:32Z", 5, 7, 32, 0},    {"07:32.5", 5, 7, 32, 0},      {"99:99", 5, 99, 99, 0},
      {"07:32:", -1, 99, 99, 99}, {"07:32:5", -1, 99, 99, 99},   {"07:3", -1, 99, 99, 99},
      {"7:32", -1, 99, 99, 99},   {"07-32", -1, 99, 99, 99},     {"", -1, 99, 99, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Unlike scan_date and scan_time, a refusal here must leave the outputs as they were, even
    // where the hour could be read, as in "07:3".
    int h = 99, m = 99, sec = 99;
    EXPECT_EQ(scan_clock(c.text, &h, &m, &sec), c.rc);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(sec, c.sec);
    EXPECT_EQ(scan_clock(c.text, nullptr, nullptr, nullptr), c.rc);
  }
}
