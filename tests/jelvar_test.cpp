// jelvar as a process (inputs and arguments to exact output, messages and
// status), every line it prints read by a strict JSON parser, and its
// printer in-process.
#include "json_check.h"
#include "print.h"
#include "print_capture.h"
#include "run_program.h"
#include "small_stack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using test_support::built_program;
using test_support::check_json;
using test_support::process_case;
using test_support::program_call;
using test_support::program_result;
using test_support::run_program;

namespace {

// The macro has to be a string literal, since it is joined to "/programs" at compile time. The
// bare file names in the tests, such as second.toml, are found because this directory is passed as
// the place to run in.
const std::string kDataDir = TOML_TEST_DATA_DIR "/programs";

// Every complete line of out is one valid JSON value.
void expect_json_lines(const std::string& out) {
  size_t start = 0;
  // start moves to just past each line feed found, so text after the last one is never parsed.
  // Given {}, a line feed and then {"a":, the check reads {} and stops. JSON cut off by a failure
  // therefore adds no error here, and neither does empty output.
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = out.substr(start, nl - start);
    auto verdict = check_json(line);
    // EXPECT rather than ASSERT lets the loop go on, so one bad line does not hide the verdict on
    // those after it.
    EXPECT_TRUE(verdict.ok) << verdict.why << " at byte " << verdict.offset << " of "
                            << line;
  }
}

program_result run_jelvar(const process_case& c) {
  return test_support::run_case(built_program("jelvar"), kDataDir, c);
}

// json: a run that succeeds prints JSON lines (not so for help texts).
void run_cases(const std::vector<process_case>& cases, bool json = true) {
  // The unary plus turns the captureless lambda into a plain function pointer, a type that nullptr
  // also converts to, which gives both arms of the conditional one type. Null stands for no check
  // on the output.
  test_support::expect_cases(
      built_program("jelvar"), kDataDir, cases,
      json ? +[](const program_result& r) { expect_json_lines(r.out); } : nullptr);
}

// The typed object of a scalar.
std::string typed(const std::string& type, const std::string& value) {
  return "{\"type\":\"" + type + "\",\"value\":\"" + value + "\"}";
}
std::string integer(const std::string& v) {
  return typed("integer", v);
}

// These two strings mirror the contents of second.toml and owner.toml, so a change to either data
// file needs the same change here. Each ends in its line feed, which lets the cases with several
// files simply concatenate them.
const std::string kSecondOut = "{\"x\":" + typed("string", "second") + "}\n";
// The nested table prints as a bare object, without the type and value wrapper that scalars get.
const std::string kOwnerOut = "{\"n\":" + integer("1") +
                              ",\"owner\":{\"id\":" + integer("7") +
                              ",\"ok\":" + typed("bool", "true") + "}}\n";

} // namespace

// A row holds the case's name, the arguments, the standard input (nullopt where the inputs are
// files alone), then the exact output, messages and exit status. With no arguments the document
// comes from standard input.
TEST(Jelvar, PrintsEachDocumentAsOneLineOfTypedJson) {
  // Output order is by sort, not by document: t = {}, a = [], s = 's' prints s, a, t. Integers are
  // normalised (0xff gives 255) while a float keeps its spelling without underscores, so 1e3 stays
  // 1e3. Fractions of a second come out as three digits, cut rather than rounded: .999999 gives
  // .999 and .5 gives .500. A time with no date loses its Z. An array made up of tables drops the
  // wrapper, but a mixed array keeps it.
  run_cases({
      {"empty document", {}, "", "{}\n", "", 0},
      {"integer and bool members, no spaces",
       {},
       "a = 1\nb = true\n",
       "{\"a\":" + integer("1") + ",\"b\":" + typed("bool", "true") + "}\n",
       "",
       0},
      {"array of values and empty array in the wrapper",
       {},
       "p = [1, 2]\ne = []\n",
       "{\"p\":{\"type\":\"array\",\"value\":[" + integer("1") + "," + integer("2") +
           "]},\"e\":{\"type\":\"array\",\"value\":[]}}\n",
       "",
       0},
      {"array of tables as a plain list",
       {},
       "[[q]]\nx = 1\n[[q]]\nx = 2\n",
       "{\"q\":[{\"x\":" + integer("1") + "},{\"x\":" + integer("2") + "}]}\n",
       "",
       0},
      {"a wrapper inside a wrapper; an inner array of tables as a plain list",
       {},
       "a = [[1]]\nt = [[{x = 1}]]\n",
       "{\"a\":{\"type\":\"array\",\"value\":[{\"type\":\"array\",\"value\":[" +
           integer("1") + "]}]},\"t\":{\"type\":\"array\",\"value\":[[{\"x\":" +
           integer("1") + "}]]}}\n",
       "",
       0},
      {"pairs, then arrays, then subtables",
       {},
       "t = {}\na = []\ns = 's'\n",
       "{\"s\":" + typed("string", "s") +
           ",\"a\":{\"type\":\"array\",\"value\":[]},\"t\":{}}\n",
       "",
       0},
      {"number texts, not reformatted doubles",
       {},
       "a = 1_000\nb = 0xff\nc = 1_000.5\nd = 1e3\ne = +inf\nf = -9223372036854775808\n"
       "g = nan\n",
       "{\"a\":" + integer("1000") + ",\"b\":" + integer("255") +
           ",\"c\":" + typed("float", "1000.5") + ",\"d\":" + typed("float", "1e3") +
           ",\"e\":" + typed("float", "+inf") + ",\"f\":" +
           integer("-9223372036854775808") + ",\"g\":" + typed("float", "nan") + "}\n",
       "",
       0},
      {"dates and times",
       {},
       "a = 1979-05-27T00:32:00.999999-07:00\nb = 1979-05-27 07:32:00\nc = 1979-05-27\n"
       "d = 07:32:00.5\ne = 07:32:00Z\n",
       "{\"a\":" + typed("datetime", "1979-05-27T00:32:00.999-07:00") +
           ",\"b\":" + typed("datetime", "1979-05-27T07:32:00") + ",\"c\":" +
           typed("date", "1979-05-27") + ",\"d\":" + typed("time", "07:32:00.500") +
           ",\"e\":" + typed("time", "07:32:00") + "}\n",
       "",
       0},
      {"short escapes in keys and strings",
       {},
       "\"a\\\"b\" = 1\n'c\\d' = \"\\b\\t\\n\\f\\r\\\"\\\\/\"\n",
       "{\"a\\\"b\":" + integer("1") +
           ",\"c\\\\d\":" + typed("string", "\\b\\t\\n\\f\\r\\\"\\\\/") + "}\n",
       "",
       0},
      // Control bytes without a short escape, and 0x7F, as \u00XX.
      {"other control bytes as unicode escapes",
       {},
       "\"k\\u0001\" = \"x\\u001Fy\\u007Fz\\u000B\"\n",
       "{\"k\\u0001\":" + typed("string", "x\\u001fy\\u007fz\\u000b") + "}\n",
       "",
       0},
      // A string holding U+0000 prints whole: neither it nor what follows
      // is lost.
      {"U+0000 in a string as \\u0000, and what follows it",
       {},
       "a = \"admin\\u0000.evil\"\nb = [\"\\x00\", \"\"\"\nh\\U00000000x\\u0000\"\"\"]\n",
       "{\"a\":" + typed("string", "admin\\u0000.evil") + ",\"b\":{\"type\":\"array\"," +
           "\"value\":[" + typed("string", "\\u0000") + "," +
           typed("string", "h\\u0000x\\u0000") + "]}}\n",
       "",
       0},
      {"bytes from 0x80 up pass unchanged",
       {},
       "\"\\u00E9\" = \"\\u2603\"\n",
       "{\"\xC3\xA9\":" + typed("string", "\xE2\x98\x83") + "}\n",
       "",
       0},
      // Elements of an array of mixed sorts, each by its own sort.
      {"mixed array elements each by their sort",
       {},
       "m = [1, [2], {x = 3}, 'four', [{y = 5}]]\n",
       "{\"m\":{\"type\":\"array\",\"value\":[" + integer("1") +
           ",{\"type\":\"array\",\"value\":[" + integer("2") +
           "]},{\"x\":" + integer("3") + "}," + typed("string", "four") +
           ",[{\"y\":" + integer("5") + "}]]}}\n",
       "",
       0},
      {"several files, one line each",
       {"second.toml", "owner.toml"},
       std::nullopt,
       kSecondOut + kOwnerOut,
       "",
       0},
      {"a dash is standard input",
       {"-"},
       "x = 1\n",
       "{\"x\":" + integer("1") + "}\n",
       "",
       0},
      {"a dash among files",
       {"second.toml", "-", "owner.toml"},
       "x = 1\n",
       kSecondOut + "{\"x\":" + integer("1") + "}\n" + kOwnerOut,
       "",
       0},
      {"a second dash reads the rest: nothing",
       {"-", "-"},
       "x = 1\n",
       "{\"x\":" + integer("1") + "}\n{}\n",
       "",
       0},
  });
}

namespace {

// Both option tables below are given this one copy. It includes the column spacing and the final
// line feed, so a change to the program's help has to be made here as well.
const std::string kUsage =
    "usage: jelvar [option ...] [file ...]\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the program and library version and exit\n"
    "  --strict      refuse a document that TOML 1.1 declares invalid, showing\n"
    "                where as a compiler does\n"
    "  --strict=1.0  the same for TOML 1.0 (--strict=1.1 is --strict)\n"
    "  --            end the options; every later argument is a file\n"
    "  -             read standard input in this place\n";

} // namespace

// Options come before every input; the first one decides.
TEST(Jelvar, AnswersTheStandardOptions) {
  // The JSON check is off because the help text is no JSON: its very first line, starting with
  // usage:, would fail the parser.
  run_cases(test_support::option_cases("jelvar", kUsage, kSecondOut,
                                       "{\"x\":" + integer("1") + "}\n"),
            /*json=*/false);
}

TEST(Jelvar, RefusesUnderStrictWhatTomlDeclaresInvalid) {
  run_cases(test_support::strict_option_cases(kUsage, kSecondOut,
                                              "{\"x\":" + integer("1") + "}\n"),
            /*json=*/false);
  // Under --strict the document is refused before anything of it is printed, so the output is
  // empty, where the plain run gets as far as "port":. The position 2:9 counts the tab as one
  // column: the tab is 1, "port = " fills 2 to 8 and the zero is 9. The caret line repeats the
  // tab, then has seven spaces, so the caret stands under that zero at any tab width.
  run_cases(
      {
          {"without --strict the document is read",
           {"not-toml.toml"},
           std::nullopt,
           "{\"name\":" + typed("string", "x") + ",\"port\":",
           "unknown type\n",
           1},
          {"--strict reads a 1.1 form",
           {"--strict"},
           "t = {a = 1,}\n",
           "{\"t\":{\"a\":" + integer("1") + "}}\n",
           "",
           0},
          {"a refused document stops the inputs",
           {"--strict", "not-toml.toml", "second.toml"},
           std::nullopt,
           "",
           "not-toml.toml:2:9: leading zero in integer\n"
           "\tport = 08080\n"
           "\t       ^\n",
           1},
          {"without --strict a failure keeps its one line",
           {"-"},
           "a = [1 2]\n",
           "",
           "ERROR: line 1: expected ',' or ']' after an array element, found '2'\n",
           1},
      },
      /*json=*/false);
}

// JSON cannot carry a string or a key that is not UTF-8, in either mode.
TEST(Jelvar, RefusesAStringOrKeyThatIsNotUtf8AsAnUnknownType) {
  // The cut-off output shows when the text is checked. A bad value comes after its key and colon
  // were written, and in an array after the comma. A bad key is found before its comma, so x = 1
  // followed by such a key leaves {"x":... with no comma behind it. The last row takes boundary
  // code points of the two, three and four byte forms: U+0080, U+0800, U+10000 and U+10FFFF.
  run_cases({
      {"raw bytes in a literal string",
       {},
       "s = 'a\xFF'\n",
       "{\"s\":",
       "unknown type\n",
       1},
      {"raw bytes in a basic string",
       {},
       "s = \"\xC3\"\n",
       "{\"s\":",
       "unknown type\n",
       1},
      {"a surrogate written raw",
       {},
       "s = \"\xED\xA0\x80\"\n",
       "{\"s\":",
       "unknown type\n",
       1},
      {"an escape beyond U+10FFFF",
       {},
       "s = \"\\U00110000\"\n",
       "{\"s\":",
       "unknown type\n",
       1},
      {"in an array",
       {},
       "a = [1, 'b\xFF']\n",
       "{\"a\":{\"type\":\"array\",\"value\":[" + integer("1") + ",",
       "unknown type\n",
       1},
      {"a key",
       {},
       "x = 1\n'k\xFF' = 1\n",
       "{\"x\":" + integer("1"),
       "unknown type\n",
       1},
      {"a table's key", {}, "['t\xFF']\n", "{", "unknown type\n", 1},
      {"well-formed UTF-8 of every length passes",
       {},
       "s = '\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF'\n",
       "{\"s\":" +
           typed("string", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF") +
           "}\n",
       "",
       0},
  });
}

// Every row of the failure handling.
TEST(Jelvar, ReportsFailuresAndStops) {
  // How much output survives depends on the stage that fails. A parse error or a file that cannot
  // be opened prints nothing for that input but keeps the lines of earlier ones, while an unknown
  // type is met during printing and leaves a partial line. Inputs after the failure are not
  // printed. The value -9223372036854775809 is one below the smallest 64-bit integer, and a
  // fallback to float would wrongly accept it.
  run_cases({
      {"parse error on standard input",
       {},
       "a = 1\na = 2\n",
       "",
       "ERROR: line 2: key exists\n",
       1},
      {"parse error in the first of two files stops there",
       {"duplicate.toml", "second.toml"},
       std::nullopt,
       "",
       "ERROR: line 2: key exists\n",
       1},
      {"missing first file",
       {"missing.toml", "second.toml"},
       std::nullopt,
       "",
       "ERROR: cannot open missing.toml: No such file or directory\n",
       1},
      {"missing second file keeps the first line",
       {"second.toml", "missing.toml"},
       std::nullopt,
       kSecondOut,
       "ERROR: cannot open missing.toml: No such file or directory\n",
       1},
      {"unknown type in a table leaves the JSON incomplete",
       {"bare-word.toml", "second.toml"},
       std::nullopt,
       "{\"a\":" + integer("1") + ",\"b\":",
       "unknown type\n",
       1},
      {"unknown type in an array",
       {},
       "a = [1, abc]\n",
       "{\"a\":{\"type\":\"array\",\"value\":[" + integer("1") + ",",
       "unknown type\n",
       1},
      // An integer out of range is no float.
      {"integer out of range in a table",
       {},
       "a = 99999999999999999999\n",
       "{\"a\":",
       "unknown type\n",
       1},
      {"integer out of range in an array",
       {},
       "a = [1.5, -9223372036854775809]\n",
       "{\"a\":{\"type\":\"array\",\"value\":[" + typed("float", "1.5") + ",",
       "unknown type\n",
       1},
  });
}

TEST(Jelvar, WritesUnknownTypeBeforeTheBufferedOutput) {
  program_call call;
  call.path = built_program("jelvar");
  call.args = {"bare-word.toml"};
  call.cwd = kDataDir;
  // Both streams land in r.out in the order they were written, which separate captures could not
  // show.
  call.merge_stderr = true;
  program_result r = run_program(call);
  // The message comes first although the JSON was produced earlier, because that JSON was still in
  // the output buffer when the message was written. The partial text must still be flushed before
  // the program exits.
  EXPECT_EQ(r.out, "unknown type\n{\"a\":" + integer("1") + ",\"b\":");
  EXPECT_EQ(r.status, 1);
}

// Each control byte (a line feed cannot stand in a key) and 0x7F, in a key
// and in a string, each written with its short escape or as \u00XX.
TEST(Jelvar, EveryControlByteInKeysAndStringsGivesValidJson) {
  std::string doc;
  std::string expected;
  for (int c = 1; c < 0x80; c++) {
    // This leaves 31 characters: 0x01 to 0x1F without the line feed, and 0x7F.
    if ((c >= 0x20 && c < 0x7F) || c == '\n') continue;
    char toml_escape[16], json_escape[16];
    snprintf(toml_escape, sizeof toml_escape, "\\u%04X", c);
    snprintf(json_escape, sizeof json_escape, "\\u%04x", c);
    std::string json = json_escape;
    switch (c) {
    case '\b': json = "\\b"; break;
    case '\t': json = "\\t"; break;
    case '\f': json = "\\f"; break;
    case '\r': json = "\\r"; break;
    }
    doc += "\"k" + std::string(toml_escape) + "\" = \"v" + toml_escape + "\"\n";
    // The first pair opens the object and later ones get a comma. The std::string conversion is
    // needed because two character pointers cannot be added.
    expected += (expected.empty() ? "{" : ",") + std::string("\"k") + json +
                "\":" + typed("string", "v" + json);
  }
  expected += "}\n";
  // The empty name and expected fields are fillers: the real comparison is made below, against the
  // text built in the loop.
  program_result r = run_jelvar({"", {}, doc, "", "", 0});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
  // The expected text was built by hand and could share a mistake with the printer, so the parser
  // judges the output independently.
  expect_json_lines(r.out);
}

TEST(Jelvar, PrintsTheBundledExampleAsValidJson) {
  program_call call;
  call.path = built_program("jelvar");
  call.args = {TOML_TEST_DATA_DIR "/../../examples/all-values.toml"};
  program_result r = run_program(call);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // This has to stop the test: for empty output, find returns npos and size() - 1 wraps round to
  // the same value, so the one-line check below would pass.
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1); // one line
  expect_json_lines(r.out);
}

// ---- The strict JSON parser the tests rely on ------------------------------

TEST(JsonCheck, AcceptsExactlyOneValidValue) {
  // Some less obvious forms are valid: space around the value, an escaped slash, minus zero, and a
  // raw 0x7F, which JSON does not count among the control characters it forbids in strings.
  const char* good[] = {
      "{}",       "[]",     " {\"a\":[1,-0.5e+3,true,false,null,\"\\u00e9\\n\\/\"]} ",
      "0",        "\"\"",   "\"\xC3\xA9\xE2\x98\x83\xF0\x9F\x98\x80\"",
      "\"\x7F\"", "[[[]]]", "-0",
  };
  for (const char* t : good)
    EXPECT_TRUE(test_support::is_json(t)) << t;
  // The byte strings near the end are each malformed in their own way: a lead byte with nothing
  // after it, an overlong NUL (C0 80), a surrogate (ED A0 80), a value past U+10FFFF (F4 90 80 80)
  // and a byte that UTF-8 never uses.
  const char* bad[] = {
      "",
      "{} {}",
      "{\"a\":1,}",
      "[1,]",
      "{'a':1}",
      "01",
      "1.",
      ".5",
      "+1",
      "1e",
      "\"\x01\"",
      "\"\\x41\"",
      "\"\\u12\"",
      "\"abc",
      "{\"a\" 1}",
      "[1 2]",
      "nul",
      "True",
      "\"\xC3\"",
      "\"\xC0\x80\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xFF\"",
      "NaN",
  };
  for (const char* t : bad)
    EXPECT_FALSE(test_support::is_json(t)) << t;
  // The same bytes are refused in the list above, so the flag alone makes the difference.
  EXPECT_TRUE(test_support::is_json("\"\xFF\"", /*utf8=*/false));
}

// ---- The printer in-process ----------------------------------------------

namespace {

using printed = test_support::printed<jelvar::print_status>;

// What print_document writes for the document text, and its status.
printed print_text(const std::string& doc) {
  // Running the printer inside the test lets a caller see the status as an enum value and choose
  // the stack it runs on, which a separate process would not allow.
  return test_support::print_to_string<jelvar::print_status>(doc, jelvar::print_document);
}

} // namespace

// The parser lets 1.2.3 through as raw text, and only the printer finds that it fits no type. By
// then two tables and an array are open; their brackets stay unclosed, and the text written so far
// still reaches the caller.
TEST(JelvarPrinter, ReturnsUnknownTypeWithThePartialJson) {
  printed p = print_text("t = {a = [1.2.3]}\n");
  EXPECT_EQ(p.status, jelvar::print_status::unknown_type);
  EXPECT_EQ(p.text, "{\"t\":{\"a\":{\"type\":\"array\",\"value\":[");
}

TEST(JelvarPrinter, PrintsTheDeepestDocumentsOnASmallStack) {
  std::string arrays = "a = " + std::string(64, '[') + std::string(64, ']') + "\n";
  // The header nests ten tables. The 32 rounds below each open an array and an inline table,
  // adding 64 levels of value, so this document has the printer alternate between its two kinds of
  // container.
  std::string mixed = "[a.b.c.d.e.f.g.h.i.j]\nk = ";
  for (int i = 0; i < 32; i++)
    mixed += "[{x = ";
  mixed += "1";
  for (int i = 0; i < 32; i++)
    mixed += "}]";
  mixed += "\n";

  for (const std::string* doc : {&arrays, &mixed}) {
    printed p{};
    // p is captured by reference so that the result outlives the call on the small stack. ASSERT
    // ends the test if that run fails, since p would then still hold its initial value.
    ASSERT_TRUE(test_support::run_with_stack(256 * 1024, [&] { p = print_text(*doc); }));
    EXPECT_EQ(p.status, jelvar::print_status::ok);
    expect_json_lines(p.text);
  }
  // Valid JSON alone would not reveal a lost level, so the nested arrays are also compared
  // exactly: 64 wrappers opened, nothing inside the innermost, 64 closed.
  EXPECT_EQ(
      print_text(arrays).text, "{\"a\":" + [] {
        std::string s;
        for (int i = 0; i < 64; i++)
          s += "{\"type\":\"array\",\"value\":[";
        for (int i = 0; i < 64; i++)
          s += "]}";
        return s;
      }() + "}\n");
}

// Output longer than the printer's buffer, with one piece longer than the
// whole buffer: every byte arrives once and in order.
TEST(JelvarPrinter, WritesLongOutputWhole) {
  std::string big(40000, 'x');
  std::string doc = "s = \"" + big + "\"\n";
  std::string want = "{\"s\":{\"type\":\"string\",\"value\":\"" + big + "\"}";
  // After the one large piece come 3000 small pairs, over 120,000 bytes of output, so the buffer
  // fills many times at different points within a pair. Each key and value carries its own number,
  // which makes a dropped, repeated or swapped piece show in the comparison.
  for (int i = 0; i < 3000; i++) {
    doc += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    want += ",\"k" + std::to_string(i) + "\":{\"type\":\"integer\",\"value\":\"" +
            std::to_string(i) + "\"}";
  }
  want += "}\n";
  printed p = print_text(doc);
  EXPECT_EQ(p.status, jelvar::print_status::ok);
  EXPECT_EQ(p.text, want);
}

// Times without seconds print with them.
TEST(JelvarPrinter, PrintsTimesWithoutSecondsWithThem) {
  EXPECT_EQ(print_text("t = 07:32\n").text,
            "{\"t\":{\"type\":\"time\",\"value\":\"07:32:00\"}}\n");
  // The space between date and time also becomes a T, as it does for a time written with its
  // seconds.
  EXPECT_EQ(print_text("t = 1979-05-27 07:32\n").text,
            "{\"t\":{\"type\":\"datetime\",\"value\":\"1979-05-27T07:32:00\"}}\n");
}
