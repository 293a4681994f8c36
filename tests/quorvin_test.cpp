// quorvin as a process (inputs and arguments to exact output, messages and
// status) and its printer in-process.
#include "print.h"
#include "print_capture.h"
#include "run_program.h"
#include "small_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using test_support::built_program;
using test_support::process_case;
using test_support::program_call;
using test_support::program_result;
using test_support::run_program;

namespace {

// TOML_TEST_DATA_DIR has to be a string literal, because it is joined to "/programs" by literal
// concatenation. The tests below name owner.toml, second.toml and the other data files without a
// directory, so they depend on the program being started with this directory as its working
// directory.
const std::string kDataDir = TOML_TEST_DATA_DIR "/programs";

// Runs a table of rows against the built program. The fields of a row are positional: name,
// arguments, standard input, expected output, expected messages, expected exit status. The input
// is std::nullopt in rows that give none, such as those that read just named files, and "" where
// an empty document is meant.
void run_cases(const std::vector<process_case>& cases) {
  test_support::expect_cases(built_program("quorvin"), kDataDir, cases);
}

// The listing of owner.toml, reused wherever that file is an input. Nesting adds two spaces per
// level, and an entry ends with a comma, the brace that closes a nested table included, while the
// root's closing brace has none. A change to the data file or to the listing format has to be made
// here too.
const char* const kOwnerOut = "{\n"
                              "  n = 1,\n"
                              "  owner = {\n"
                              "    id = 7,\n"
                              "    ok = true,\n"
                              "  },\n"
                              "}\n";

// The listing of second.toml. Rows put that file after a failing input: this text in the output
// shows that the program went on, and its absence shows that it stopped. It is a plain pointer, so
// rows that join it to more text wrap it in std::string first.
const char* const kSecondOut = "{\n  x = \"second\",\n}\n";

} // namespace

// Within a table the listing gives key/value pairs first, then arrays, then subtables, whatever
// the order of the source: t = {x = 1}, a = [1], b = 2 comes out as b, a, t. The form is lossy for
// numbers and times: 6.626e-34 prints as 0.000000, 0xff as 255, and a fraction of .999999 is cut
// to .999, not rounded.
TEST(Quorvin, PrintsEachDocumentInNormalForm) {
  // Strings and keys are escaped by different rules. In a string, a byte outside printable ASCII
  // becomes \0x and two hex digits, so U+00E9, which is C3 A9 in UTF-8, prints as \0xc3\0xa9. In a
  // key the same two bytes pass through unchanged, and so do quotes; control bytes and 0x7F are
  // escaped there. A second "-" finds standard input at its end and prints an empty document.
  run_cases({
      {"empty document", {}, "", "{\n}\n", "", 0},
      {"a subtable one level deeper", {"owner.toml"}, std::nullopt, kOwnerOut, "", 0},
      {"pairs, then arrays, then subtables",
       {},
       "t = {x = 1}\na = [1]\nb = 2\n",
       "{\n  b = 2,\n  a = [\n    1,\n  ],\n  t = {\n    x = 1,\n  },\n}\n",
       "",
       0},
      {"empty array and empty inline table",
       {},
       "a = []\nt = {}\n",
       "{\n  a = [\n  ],\n  t = {\n  },\n}\n",
       "",
       0},
      {"array of arrays",
       {},
       "a = [[1, 2], [], [[3]]]\n",
       "{\n  a = [\n    [\n      1,\n      2,\n    ],\n    [\n    ],\n    [\n      [\n"
       "        3,\n      ],\n    ],\n  ],\n}\n",
       "",
       0},
      {"array of tables from double-bracket headers",
       {},
       "[[q]]\nx = 1\n[[q]]\n[[q]]\ny = 'z'\n",
       "{\n  q = [\n    {\n      x = 1,\n    },\n    {\n    },\n    {\n      y = \"z\",\n"
       "    },\n  ],\n}\n",
       "",
       0},
      {"array of every sort",
       {},
       "m = [1, 'two', [3], {four = 4}, true, 2.5, 1979-05-27]\n",
       "{\n  m = [\n    1,\n    \"two\",\n    [\n      3,\n    ],\n    {\n      four = "
       "4,\n"
       "    },\n    true,\n    2.500000,\n    1979-05-27,\n  ],\n}\n",
       "",
       0},
      {"integers in plain signed decimal",
       {},
       "a = 1_000\nb = 0xff\nc = 0o17\nd = 0b101\ne = -9223372036854775808\n"
       "f = 9223372036854775807\ng = +0\n",
       "{\n  a = 1000,\n  b = 255,\n  c = 15,\n  d = 5,\n  e = -9223372036854775808,\n"
       "  f = 9223372036854775807,\n  g = 0,\n}\n",
       "",
       0},
      {"floats with six decimals",
       {},
       "a = 3.14\nb = 1e3\nc = -0.0\nd = 1_000.5\ne = -inf\nf = nan\ng = 6.626e-34\n",
       "{\n  a = 3.140000,\n  b = 1000.000000,\n  c = -0.000000,\n  d = 1000.500000,\n"
       "  e = -inf,\n  f = nan,\n  g = 0.000000,\n}\n",
       "",
       0},
      {"booleans as words",
       {},
       "t = true\nf = false\n",
       "{\n  t = true,\n  f = false,\n}\n",
       "",
       0},
      {"dates and times in one form",
       {},
       "a = 1979-05-27T00:32:00.999999-07:00\nb = 1979-05-27 07:32:00Z\n"
       "c = 1979-05-27\nd = 07:32:00\ne = 07:32:00.5\nf = 1979-05-27T07:32:00\n"
       "g = 1979-05-27T07:32:00+05\n",
       "{\n  a = 1979-05-27T00:32:00.999-07:00,\n  b = 1979-05-27T07:32:00Z,\n"
       "  c = 1979-05-27,\n  d = 07:32:00,\n  e = 07:32:00.500,\n"
       "  f = 1979-05-27T07:32:00,\n  g = 1979-05-27T07:32:00+05,\n}\n",
       "",
       0},
      {"string escapes",
       {},
       "s = \"a\\tb\\\"c\\u00E9\\u000B\\\\\\b\\f\\r\\n\\u007F\\u0001~ \"\ne = ''\n",
       "{\n  s = \"a\\tb\\\"c\\0xc3\\0xa9\\0x0b\\\\\\b\\f\\r\\n\\0x7f\\0x01~ \",\n  e = "
       "\"\",\n}\n",
       "",
       0},
      // A string holding U+0000 prints whole: neither it nor what follows
      // is lost.
      {"U+0000 in a string as \\0x00, and what follows it",
       {},
       "a = \"admin\\u0000.evil\"\nb = [\"\\x00\", \"\"\"\nh\\U00000000x\\u0000\"\"\"]\n",
       "{\n  a = \"admin\\0x00.evil\",\n  b = [\n    \"\\0x00\",\n    "
       "\"h\\0x00x\\0x00\",\n"
       "  ],\n}\n",
       "",
       0},
      {"keys as stored, unquoted",
       {},
       "\"a b\" = 1\n'c\"d' = 2\n\"\\u00E9\" = 3\n",
       "{\n  a b = 1,\n  c\"d = 2,\n  \xC3\xA9 = 3,\n}\n",
       "",
       0},
      // Control bytes of a key could drive a terminal: they take the
      // escapes of strings, without quotes; every other byte stays.
      {"control bytes of a key escaped",
       {},
       "\"\\u001b]0;owned\\u0007\" = 1\n",
       "{\n  \\0x1b]0;owned\\0x07 = 1,\n}\n",
       "",
       0},
      {"short escapes and 0x7F in keys of every sort",
       {},
       "\"a\\tb\\r\" = 1\n\"\\b\\f\\u007F\" = "
       "[2]\n[\"\\u0001\\u001F\"]\n[[\"x\\u0002\"]]\n",
       "{\n  a\\tb\\r = 1,\n  \\b\\f\\0x7f = [\n    2,\n  ],\n  x\\0x02 = [\n    {\n    "
       "},\n"
       "  ],\n  \\0x01\\0x1f = {\n  },\n}\n",
       "",
       0},
      {"several files in order",
       {"second.toml", "owner.toml"},
       std::nullopt,
       std::string(kSecondOut) + kOwnerOut,
       "",
       0},
      {"a dash is standard input", {"-"}, "x = 1\n", "{\n  x = 1,\n}\n", "", 0},
      {"a dash among files",
       {"second.toml", "-", "owner.toml"},
       "x = 1\n",
       std::string(kSecondOut) + "{\n  x = 1,\n}\n" + kOwnerOut,
       "",
       0},
      {"a second dash reads the rest: nothing",
       {"-", "-"},
       "x = 1\n",
       "{\n  x = 1,\n}\n{\n}\n",
       "",
       0},
  });
}

namespace {

// The help text, compared byte for byte, so a new or reworded option has to be entered here as
// well. It is expected on standard output with status 0 after --help, and on standard error with
// status 2 after the message about an unknown option or an unknown TOML version. Being a
// std::string, it can be appended to a literal with +.
const std::string kUsage =
    "usage: quorvin [option ...] [file ...]\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the program and library version and exit\n"
    "  --strict      refuse a document that TOML 1.1 declares invalid, showing\n"
    "                where as a compiler does\n"
    "  --strict=1.0  the same for TOML 1.0 (--strict=1.1 is --strict)\n"
    "  --toml        write each document as TOML text instead of the listing\n"
    "  --set PATH=VALUE\n"
    "                set the key at PATH (a.b, 'quoted key', list[0].key) to the\n"
    "                TOML value VALUE, making the tables it lacks\n"
    "  --set PATH[+]=VALUE\n"
    "                append VALUE to the array at PATH, making PATH = [VALUE]\n"
    "                where there is none\n"
    "  --remove PATH remove the key, table, array of tables or element (list[1])\n"
    "                at PATH\n"
    "                --set and --remove print the edited document, every other\n"
    "                byte as it was; repeatable, made in the order given\n"
    "  --in-place    with --set or --remove, replace each file by its edited text\n"
    "  --            end the options; every later argument is a file\n"
    "  -             read standard input in this place\n";

} // namespace

// Options come before every input; the first one decides.
TEST(Quorvin, AnswersTheStandardOptions) {
  // The shared helper builds these rows from the program's name, its help text and two listings:
  // that of second.toml and that of a document holding just x = 1. A change of the listing format
  // therefore reaches these arguments too.
  run_cases(
      test_support::option_cases("quorvin", kUsage, kSecondOut, "{\n  x = 1,\n}\n"));
}

// The same not-toml.toml is run in both modes to show where the failure comes. Without --strict
// the document parses, its first pair is printed, and decoding 08080 then fails, leaving an open
// listing behind. With --strict it is refused before anything of it is printed, and the next file
// is still read.
TEST(Quorvin, RefusesUnderStrictWhatTomlDeclaresInvalid) {
  run_cases(test_support::strict_option_cases(kUsage, kSecondOut, "{\n  x = 1,\n}\n"));
  // The position 2:9 counts bytes from 1: the tab is column 1, "port = " fills columns 2 to 8, and
  // the first 0 stands in column 9. The caret line repeats the tab and adds seven spaces, so the
  // caret sits under that 0 however wide a terminal shows a tab. The trailing comma in {a = 1,} is
  // allowed by TOML 1.1 and not by 1.0.
  run_cases({
      {"without --strict the document is read",
       {"not-toml.toml"},
       std::nullopt,
       "{\n  name = \"x\",\n",
       "ERROR: unable to decode value in table\n",
       1},
      {"--strict reads a 1.1 form",
       {"--strict"},
       "t = {a = 1,}\n",
       "{\n  t = {\n    a = 1,\n  },\n}\n",
       "",
       0},
      {"a refused document is reported and the next input read",
       {"--strict", "not-toml.toml", "second.toml"},
       std::nullopt,
       kSecondOut,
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
  });
}

// Under --toml, values keep their source text, so 0xff and 1e3 stay as they are where the listing
// would give 255 and 1000.000000. Failure differs as well: a document with an undecodable value
// writes nothing at all and the next file is read, while the listing prints the entries before the
// bad value and then stops.
TEST(Quorvin, WritesEachDocumentAsTomlUnderTheTomlOption) {
  // The blank line before a header belongs to the written form, not to the source: [[t]] follows
  // c.d directly in the input and is set off by an empty line in the output. An empty document
  // gives no bytes here, unlike the pair of braces of the listing.
  run_cases({
      {"a document as TOML",
       {"--toml", "owner.toml"},
       std::nullopt,
       "n = 1\n\n[owner]\nid = 7\nok = true\n",
       "",
       0},
      {"raw texts kept, keys quoted only where they must be",
       {"--toml"},
       "\"a b\" = 0xff\nc.d = { e = 1e3 }\n[[t]]\n",
       "\"a b\" = 0xff\nc.d = { e = 1e3 }\n\n[[t]]\n",
       "",
       0},
      {"an empty document writes nothing", {"--toml"}, "", "", "", 0},
      {"an unwritable document is reported, nothing of it written, and the next read",
       {"--toml", "bare-word.toml", "second.toml"},
       std::nullopt,
       "x = \"second\"\n",
       "ERROR: line 2: value of key 'b' is not valid TOML\n",
       1},
      {"with --strict",
       {"--toml", "--strict", "not-toml.toml", "second.toml"},
       std::nullopt,
       "x = \"second\"\n",
       "not-toml.toml:2:9: leading zero in integer\n"
       "\tport = 08080\n"
       "\t       ^\n",
       1},
  });
}

// Every row of the failure handling.
TEST(Quorvin, ReportsFailuresAndStopsOnlyWhereItMust) {
  // The rows separate failures that let the program go on from those that end it. A parse error is
  // reported and the next input read, so duplicate.toml, "-", second.toml and duplicate.toml again
  // give three messages and one listing. A file that cannot be opened, or a value that cannot be
  // decoded, ends the run, and second.toml after it is not printed. The status is 1 in both kinds.
  // -9223372036854775809 is one below the least 64-bit integer.
  run_cases({
      {"parse error on standard input",
       {},
       "a = 1\na = 2\n",
       "",
       "ERROR: line 2: key exists\n",
       1},
      {"parse error in the first of two files goes on with the second",
       {"duplicate.toml", "second.toml"},
       std::nullopt,
       kSecondOut,
       "ERROR: line 2: key exists\n",
       1},
      {"parse errors in several inputs, each reported",
       {"duplicate.toml", "-", "second.toml", "duplicate.toml"},
       "[t]\n[t]\n",
       kSecondOut,
       "ERROR: line 2: key exists\nERROR: line 2: key exists\n"
       "ERROR: line 2: key exists\n",
       1},
      {"missing first file stops at once",
       {"missing.toml", "second.toml"},
       std::nullopt,
       "",
       "ERROR: cannot open missing.toml: No such file or directory\n",
       1},
      {"missing second file keeps the first document",
       {"second.toml", "missing.toml"},
       std::nullopt,
       kSecondOut,
       "ERROR: cannot open missing.toml: No such file or directory\n",
       1},
      {"undecodable table entry",
       {"bare-word.toml", "second.toml"},
       std::nullopt,
       "{\n  a = 1,\n",
       "ERROR: unable to decode value in table\n",
       1},
      {"undecodable array element",
       {},
       "a = [1, abc, 2]\n",
       "{\n  a = [\n    1,\n",
       "ERROR: unable to decode value in array\n",
       1},
      {"undecodable entry of a nested table",
       {},
       "[t]\nx = 1.2.3\n",
       "{\n  t = {\n",
       "ERROR: unable to decode value in table\n",
       1},
      // An integer out of range is no float.
      {"integer out of range in a table",
       {},
       "a = 99999999999999999999\n",
       "{\n",
       "ERROR: unable to decode value in table\n",
       1},
      {"integer out of range in an array",
       {},
       "a = [1.5, -9223372036854775809]\n",
       "{\n  a = [\n    1.500000,\n",
       "ERROR: unable to decode value in array\n",
       1},
  });
}

TEST(Quorvin, FlushesOutputBeforeTheDecodeMessage) {
  program_call call;
  call.path = built_program("quorvin");
  call.args = {"bare-word.toml"};
  // The file is named without a directory, so the program has to start in the data directory to
  // find it.
  call.cwd = kDataDir;
  // With standard error merged into r.out, the order in which the two streams were written becomes
  // visible. If the program did not flush its buffered listing before reporting, the message would
  // stand ahead of "{\n  a = 1,\n" in the one text. Two separate captures could not show that.
  call.merge_stderr = true;
  program_result r = run_program(call);
  EXPECT_EQ(r.out, "{\n  a = 1,\nERROR: unable to decode value in table\n");
  EXPECT_EQ(r.status, 1);
}

// Only the frame of the listing is checked, namely no message, status 0, and an opening and a
// closing brace, so the example can gain or change values without a change here. What it does
// guard is that the example still parses and that its values can be decoded.
TEST(Quorvin, PrintsTheBundledExample) {
  program_call call;
  call.path = built_program("quorvin");
  // The example lies outside the test data, so its path climbs two directories from
  // TOML_TEST_DATA_DIR. Moving either directory breaks this path.
  call.args = {TOML_TEST_DATA_DIR "/../../examples/all-values.toml"};
  program_result r = run_program(call);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, 2), "{\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
}

// ---- The printer in-process ----------------------------------------------

namespace {

using printed = test_support::printed<quorvin::print_status>;

// What print_document writes for the document text, and its status.
printed print_text(const std::string& doc) {
  // The helper is a template over the status type and gets quorvin::print_document as a callable,
  // so the printer runs inside the test process and its status can be compared directly instead of
  // through an exit code.
  return test_support::print_to_string<quorvin::print_status>(doc,
                                                              quorvin::print_document);
}

} // namespace

// The status names the container that directly holds the bad value, not the outermost one: in a =
// [[1, x]] the root is a table, yet x fails in an array. The text printed so far stays, with its
// braces and brackets left open, and nothing is added to close them.
TEST(QuorvinPrinter, ReturnsTheStatusOfAnUndecodableValue) {
  printed t = print_text("a = 1\nb = abc\n");
  EXPECT_EQ(t.status, quorvin::print_status::undecodable_in_table);
  EXPECT_EQ(t.text, "{\n  a = 1,\n");

  printed a = print_text("a = [[1, x]]\n");
  EXPECT_EQ(a.status, quorvin::print_status::undecodable_in_array);
  EXPECT_EQ(a.text, "{\n  a = [\n    [\n      1,\n");

  // The messages carry their own line end, so they can be written to standard error as they are.
  EXPECT_STREQ(quorvin::status_message(quorvin::print_status::undecodable_in_table),
               "ERROR: unable to decode value in table\n");
  EXPECT_STREQ(quorvin::status_message(quorvin::print_status::undecodable_in_array),
               "ERROR: unable to decode value in array\n");
  // There is no message for success: a caller has to check the status, or the pointer, before it
  // prints the result.
  EXPECT_EQ(quorvin::status_message(quorvin::print_status::ok), nullptr);
}

TEST(QuorvinPrinter, StartsEveryDocumentAtDepthZero) {
  // A failed document leaves no depth behind for the next one.
  EXPECT_EQ(print_text("[t]\nx = bad\n").status,
            quorvin::print_status::undecodable_in_table);
  // The order of the two calls is the point. The first one fails inside [t], where the printer is
  // already nested. If that depth outlived the call, this x would be indented by more than the two
  // spaces of a root entry. It takes two documents in one process to see this.
  EXPECT_EQ(print_text("x = 1\n").text, "{\n  x = 1,\n}\n");
}

// Nesting is taken to 64 levels of value in two shapes, arrays alone and arrays alternating with
// inline tables, the second placed under ten tables made by a header. A change that makes parsing
// or printing use much more stack per level shows up here.
TEST(QuorvinPrinter, PrintsTheDeepestDocumentsOnASmallStack) {
  // 64 opening brackets and 64 closing ones give 64 nested arrays, the innermost of them empty.
  std::string arrays = "a = " + std::string(64, '[') + std::string(64, ']') + "\n";
  std::string mixed = "[a.b.c.d.e.f.g.h.i.j]\nk = ";
  // Each turn opens one array and one inline table, so 32 turns give 64 levels. The value 1 goes
  // into the innermost x, and the second loop closes the levels in reverse, the table before the
  // array that holds it.
  for (int i = 0; i < 32; i++)
    mixed += "[{x = ";
  mixed += "1";
  for (int i = 0; i < 32; i++)
    mixed += "}]";
  mixed += "\n";

  for (const std::string* doc : {&arrays, &mixed}) {
    printed p{};
    // The callback assigns p while it runs on a 256 KiB stack. The check is an ASSERT because p
    // would still be empty if the run had not succeeded, and the checks below would then report
    // the wrong thing.
    ASSERT_TRUE(test_support::run_with_stack(256 * 1024, [&] { p = print_text(*doc); }));
    EXPECT_EQ(p.status, quorvin::print_status::ok);
    // This has to come before the substr call: size() is unsigned, so size() - 2 on a shorter text
    // would wrap round to a huge position.
    ASSERT_GE(p.text.size(), 2u);
    EXPECT_EQ(p.text.substr(p.text.size() - 2), "}\n");
  }
  // The innermost line of the mixed document: 10 tables and 64 levels below
  // the root's entries, at depth 75.
  printed p = print_text(mixed);
  // Entries of the root stand at depth 1, so depth 75 is 1 + 10 + 64, and two spaces per level
  // make 150. The line break at the front of the searched text ties the spaces to the start of a
  // line; without it a more deeply indented line would match as well.
  EXPECT_NE(p.text.find("\n" + std::string(150, ' ') + "x = 1,\n"), std::string::npos);
}

// Output longer than the printer's buffer, with one piece longer than the
// whole buffer: every byte arrives once and in order.
TEST(QuorvinPrinter, WritesLongOutputWhole) {
  // The 40000 bytes form the one piece that is longer than the buffer. The 3000 short lines after
  // it come to 45780 bytes of output, more than that again, so the buffer also has to fill and
  // empty while small pieces arrive.
  std::string big(40000, 'x');
  std::string doc = "s = \"" + big + "\"\n";
  std::string want = "{\n  s = \"" + big + "\",\n";
  // The document and the expected listing grow side by side, so they cannot drift apart. A line of
  // the listing differs from its source line by two leading spaces and a comma: k7 = 7 becomes "
  // k7 = 7,". Because the numbers run upward, a lost, doubled or swapped line changes the text.
  for (int i = 0; i < 3000; i++) {
    doc += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    want += "  k" + std::to_string(i) + " = " + std::to_string(i) + ",\n";
  }
  want += "}\n";
  printed p = print_text(doc);
  EXPECT_EQ(p.status, quorvin::print_status::ok);
  // The texts are compared whole, which catches a byte lost or repeated where one buffer ends and
  // the next begins.
  EXPECT_EQ(p.text, want);
}

// Times without seconds print with them; the newer escapes print decoded.
TEST(QuorvinPrinter, PrintsTheNewerFormsInNormalForm) {
  EXPECT_EQ(print_text("t = 07:32\n").text, "{\n  t = 07:32:00,\n}\n");
  EXPECT_EQ(print_text("t = 1979-05-27T07:32Z\n").text,
            "{\n  t = 1979-05-27T07:32:00Z,\n}\n");
  // TOML 1.1 allows line breaks and a trailing comma inside an inline table. Neither leaves a
  // trace in the listing, which is the same as for t = {a = 1}.
  EXPECT_EQ(print_text("t = {\n  a = 1,\n}\n").text, "{\n  t = {\n    a = 1,\n  },\n}\n");
}

namespace {

// Input for the editing tests, with things an edit could disturb: a comment at the top, two spaces
// before the comment after name, a blank line between tables and an inline table. The in-place
// tests start from it too, so a change here reaches their expected texts as well.
const char* const kManifest = "# demo\n"
                              "[package]\n"
                              "name = \"demo\"  # the crate\n"
                              "version = \"0.1.0\"\n"
                              "\n"
                              "[dependencies]\n"
                              "serde = { version = \"1.0\" }\n";

} // namespace

// --set edits only the lines it must; every other byte comes out as it went in.
TEST(Quorvin, SetsKeysKeepingEveryOtherByte) {
  // The value goes in exactly as typed, so name='x' keeps its single quotes, while a key that
  // needs quoting is written with double ones. A new key joins the end of its table, ahead of the
  // blank line before the next header. Indexes count from 0, and ports[5] on a one-element array
  // is an error, not an extension. When an edit fails, nothing of that document is printed, but
  // the inputs after it are still edited.
  run_cases({
      {"a value replaced, its comment kept",
       {"--set", "package.version=\"0.2.0\"", "--set=package.name='x'"},
       kManifest,
       "# demo\n[package]\nname = 'x'  # the crate\nversion = \"0.2.0\"\n\n"
       "[dependencies]\nserde = { version = \"1.0\" }\n",
       "",
       0},
      {"new keys, in an inline table too, and quoted",
       {"--set", "dependencies.rand=\"0.8\"", "--set",
        "dependencies.serde.features=[\"derive\"]", "--set",
        "package.'edition year'=2021"},
       kManifest,
       "# demo\n[package]\nname = \"demo\"  # the crate\nversion = \"0.1.0\"\n"
       "\"edition year\" = 2021\n\n[dependencies]\n"
       "serde = { version = \"1.0\", features = [\"derive\"] }\nrand = \"0.8\"\n",
       "",
       0},
      {"CRLF line ends kept", {"--set", "b=2"}, "a = 1\r\n", "a = 1\r\nb = 2\r\n", "", 0},
      {"a document that does not parse, and the next input still edited",
       {"--set", "x='y'", "-", "second.toml"},
       "a = 1\na = 2\n",
       "x = 'y'\n",
       "ERROR: line 2: key exists\n",
       1},
      {"the tables on the path made, under one header",
       {"--set", "nope.deeper.k=1"},
       kManifest,
       std::string(kManifest) + "\n[nope.deeper]\nk = 1\n",
       "",
       0},
      {"a value on the path is no table",
       {"--set", "package.name.k=1"},
       kManifest,
       "",
       "ERROR: <stdin>: cannot set package.name.k: no table at package.name\n",
       1},
      {"a table is no key/value entry",
       {"--set", "package=1"},
       kManifest,
       "",
       "ERROR: <stdin>: cannot set package: 'package' is not a key/value entry\n",
       1},
      {"an element replaced, its spacing kept",
       {"--set", "ports[1]=8443", "--set", "m[0][1]='b'"},
       "ports = [ 80,  443 ] # web\nm = [[1, 2]]\n",
       "ports = [ 80,  8443 ] # web\nm = [[1, 'b']]\n",
       "",
       0},
      {"an element that is not there",
       {"--set", "ports[5]=1"},
       "ports = [80]\n",
       "",
       "ERROR: <stdin>: cannot set ports[5]: no element 5\n",
       1},
  });
}

// --remove takes whole entries, --set PATH[+]=VALUE appends to an array,
// each in the order of the command line with the --set edits.
TEST(Quorvin, RemovesEntriesAndAppendsToArraysInOrder) {
  // Edits run one after another on the current text, so a path or an index refers to what the
  // earlier edits left. Removing a and then setting a=5 puts the new a after t, since the old
  // place is gone. Removing a key takes the comment lines directly above it along, and a table
  // takes its subtables even when another table stands between them. A header whose last key is
  // removed stays.
  run_cases({
      {"a key with its comment lines",
       {"--remove", "package.name", "--remove= dependencies . serde "},
       "[package]\n# the name\nname = \"demo\"  # the crate\nversion = \"0.1.0\"\n\n"
       "[dependencies]\nserde = \"1.0\"\n",
       "[package]\nversion = \"0.1.0\"\n\n[dependencies]\n",
       "",
       0},
      {"a table with its subtables, wherever they stand",
       {"--remove", "a"},
       "[a]\nx = 1\n\n# about a.b\n[a.b]\ny = 2\n\n[c]\nz = 3\n\n[a.d]\n",
       "[c]\nz = 3\n\n",
       "",
       0},
      {"an array of tables, and then one element of another",
       {"--remove", "bin", "--remove", "test[0]"},
       "[[bin]]\nname = \"a\"\n\n[[test]]\nname = \"t\"\n\n[[bin]]\nname = \"b\"\n\n"
       "[[test]]\nname = \"u\"\n",
       "[[test]]\nname = \"u\"\n",
       "",
       0},
      {"an element of an array written inline, its comment kept",
       {"--remove", "a[1]"},
       "a = [1, 2, 3] # c\n",
       "a = [1, 3] # c\n",
       "",
       0},
      {"appended to an array on one line and to one over several",
       {"--set", "a[+]=3", "--set", "m[+]=\"y\"", "--set", "g[0][+]=2"},
       "a = [1, 2]\nm = [\n  \"x\",\n]\ng = [[1]]\n",
       "a = [1, 2, 3]\nm = [\n  \"x\",\n  \"y\",\n]\ng = [[1, 2]]\n",
       "",
       0},
      {"appended to arrays that do not exist, their tables made",
       {"--set", "tool.list[+]=\"a\"", "--set", "new.list[+]=1"},
       "[tool]\nx = 1\n",
       "[tool]\nx = 1\nlist = [\"a\"]\n\n[new]\nlist = [1]\n",
       "",
       0},
      {"each edit sees the ones before it",
       {"--remove", "a", "--set", "a=5", "--set", "t.y=2", "--remove", "t.x"},
       "a = 1\nt = { x = 1 }\n",
       "t = { y = 2 }\na = 5\n",
       "",
       0},
      {"CRLF line ends kept",
       {"--remove", "t", "--set", "a[+]=3", "--set", "v.w=2"},
       "a = [1, 2]\r\n[t]\r\nx = 1\r\n[u]\r\n",
       "a = [1, 2, 3]\r\n[u]\r\n\r\n[v]\r\nw = 2\r\n",
       "",
       0},
      {"no key to remove",
       {"--remove", "b"},
       "a = 1\n",
       "",
       "ERROR: <stdin>: cannot remove b: no key 'b'\n",
       1},
      {"no table on the path of a removal",
       {"--remove", "a.b"},
       "a = 1\n",
       "",
       "ERROR: <stdin>: cannot remove a.b: no table at a\n",
       1},
      {"no element to remove",
       {"--remove", "a[3]"},
       "a = [1]\n",
       "",
       "ERROR: <stdin>: cannot remove a[3]: no element 3\n",
       1},
      {"no array to append to",
       {"--set", "a[+]=2", "-", "second.toml"},
       "a = 1\n",
       "x = \"second\"\na = [2]\n",
       "ERROR: <stdin>: cannot set a[+]: not an array of values\n",
       1},
      {"an array of tables takes no value",
       {"--set", "p[+]=1"},
       "[[p]]\n",
       "",
       "ERROR: <stdin>: cannot set p[+]: not an array of values\n",
       1},
  });
}

namespace {

// The table to be removed, dev-dependencies, stands between two others, so the expected text shows
// that its neighbours end up one blank line apart. The three spaces before the comment on the
// version line have to survive the change of the value.
const char* const kCargo = "[package]\n"
                           "name = \"demo\"\n"
                           "version = \"0.1.0\"   # bump on release\n"
                           "edition = \"2021\"\n"
                           "\n"
                           "[dependencies]\n"
                           "log = \"0.4\"\n"
                           "\n"
                           "[dev-dependencies]\n"
                           "criterion = \"0.5\"\n"
                           "\n"
                           "[profile.release]\n"
                           "lto = true\n";

// There is no [tool] header; that table exists through [tool.linter] alone. The file goes on with
// [build-system], which makes it visible whether a new tool.formatter lands next to its sibling or
// at the end of the file.
const char* const kPyproject = "[project]\n"
                               "name = \"demo\"\n"
                               "dependencies = [\"click\"]\n"
                               "\n"
                               "[tool.linter]\n"
                               "line-length = 88\n"
                               "\n"
                               "[build-system]\n"
                               "requires = [\"hatchling\"]\n";

} // namespace

// The examples of the manual and the guide.
TEST(Quorvin, EditsTheExamplesOfTheManual) {
  // Each row makes several edits of different kinds in one run and compares the whole document, so
  // an edit that shifts a blank line or a comment elsewhere fails too. In the second row the new
  // [tool.formatter] is expected right after [tool.linter], with one blank line on either side.
  run_cases({
      {"a Cargo manifest",
       {"--set", "package.version=\"0.2.0\"", "--set", "dependencies.serde=\"1.0\"",
        "--remove", "dev-dependencies"},
       kCargo,
       "[package]\nname = \"demo\"\nversion = \"0.2.0\"   # bump on release\n"
       "edition = \"2021\"\n\n[dependencies]\nlog = \"0.4\"\nserde = \"1.0\"\n\n"
       "[profile.release]\nlto = true\n",
       "",
       0},
      {"a pyproject: a table made after the last section of its parent",
       {"--set", "tool.formatter.indent=4", "--set", "project.dependencies[+]=\"rich\""},
       kPyproject,
       "[project]\nname = \"demo\"\ndependencies = [\"click\", \"rich\"]\n\n"
       "[tool.linter]\nline-length = 88\n\n[tool.formatter]\nindent = 4\n\n"
       "[build-system]\nrequires = [\"hatchling\"]\n",
       "",
       0},
  });
}

// Each misuse of --set, --remove and --in-place, as the manual lists it: the message,
// status 2, nothing read and nothing written.
TEST(Quorvin, RefusesAMisusedSetOrInPlaceWithStatusTwo) {
  // Status 2 marks a wrong command line, status 1 a document or file that failed. Rows that name
  // missing.toml prove that no file was opened, since opening it would give "cannot open" and
  // status 1. Order decides between --help and a malformed path: whichever comes first is
  // answered. Needs that depend on the whole line, such as --in-place without --set, give way to
  // --help on either side. In the row "--set= =1" the argument starts with a blank, hence the two
  // spaces after "not".
  run_cases({
      {"no '='", {"--set", "a"}, "", "", "ERROR: --set takes PATH=VALUE, not a\n", 2},
      {"an empty path",
       {"--set= =1"},
       "",
       "",
       "ERROR: --set takes PATH=VALUE, not  =1\n",
       2},
      {"no argument", {"--set"}, "", "", "ERROR: --set needs PATH=VALUE\n", 2},
      {"--in-place alone",
       {"--in-place"},
       "",
       "",
       "ERROR: --in-place needs --set or --remove\n",
       2},
      {"--in-place on standard input",
       {"--in-place", "--set", "a=2"},
       "a = 1\n",
       "",
       "ERROR: --in-place edits files, not standard input\n",
       2},
      {"--in-place on a dash among files, none of them edited",
       {"--in-place", "--set", "x=2", "second.toml", "-"},
       "a = 1\n",
       "",
       "ERROR: --in-place edits files, not standard input\n",
       2},
      {"--toml with --set",
       {"--set", "a=2", "--toml"},
       "a = 1\n",
       "",
       "ERROR: --toml and --set do not go together\n",
       2},
      {"--toml with --remove",
       {"--toml", "--remove", "a"},
       "a = 1\n",
       "",
       "ERROR: --toml and --remove do not go together\n",
       2},
      {"--remove with no argument",
       {"--remove"},
       "",
       "",
       "ERROR: --remove needs PATH\n",
       2},
      {"--remove with a blank path",
       {"--remove= "},
       "",
       "",
       "ERROR: --remove needs PATH\n",
       2},
      {"a malformed path to remove, before any file is opened",
       {"--remove", "a.", "missing.toml"},
       std::nullopt,
       "",
       "ERROR: --remove a.: malformed path: no key after the last '.'\n",
       2},
      {"[+] only at the end of the path, right after a key or an index",
       {"--set", "a[+].b=1"},
       "",
       "",
       "ERROR: --set a[+].b=1: malformed path: '[' without an index\n",
       2},
      {"[+] after a blank",
       {"--set", "a [+]=1"},
       "",
       "",
       "ERROR: --set a [+]=1: malformed path: after a key only '.', '[' or the end may "
       "come\n",
       2},
      {"a value to append that is not TOML",
       {"--set", "a[+]=x"},
       "a = []\n",
       "",
       "ERROR: --set a[+]=x: not a TOML value: invalid value (a string needs quotes: "
       "a[+]='\"x\"')\n",
       2},
      {"a misuse is found before any file is opened",
       {"--set", ".x=1", "missing.toml"},
       std::nullopt,
       "",
       "ERROR: --set .x=1: malformed path: '.' with no key before it\n",
       2},
      {"an option answered at once before a misused --set",
       {"--help", "--set", ".x=1"},
       std::nullopt,
       kUsage,
       "",
       0},
      {"a misused --set before an option answered at once",
       {"--set", ".x=1", "--help"},
       std::nullopt,
       "",
       "ERROR: --set .x=1: malformed path: '.' with no key before it\n",
       2},
      {"--help before --in-place alone",
       {"--help", "--in-place"},
       std::nullopt,
       kUsage,
       "",
       0},
      {"an unknown option before --set with no argument",
       {"--bogus", "--set"},
       std::nullopt,
       "",
       "ERROR: unknown option '--bogus'\n" + kUsage,
       2},
      {"an unknown TOML version before a misused --set",
       {"--strict=2.0", "--set", ".x=1"},
       std::nullopt,
       "",
       "ERROR: --strict=2.0: unknown TOML version\n" + kUsage,
       2},
      {"an unknown option with --in-place",
       {"--in-place", "--set", "a=1", "-x", "f.toml"},
       std::nullopt,
       "",
       "ERROR: unknown option '-x'\n" + kUsage,
       2},
      {"--help with --in-place is still answered",
       {"--in-place", "--set", "a=1", "--help"},
       std::nullopt,
       kUsage,
       "",
       0},
  });
}

// A path that is not one, refused with what is wrong in it before any
// input is read.
TEST(Quorvin, RefusesAMalformedPathNamingIt) {
  // One malformed path and the part of the message that follows "malformed path: ". The argument
  // and the full message are built from these two in the loop below.
  struct path_case {
    const char* path;
    const char* reason;
  };
  // The rows go by the kind of mistake: dots with no key, open quotes, bad indexes, stray
  // characters, and quoted keys that cannot be used. The greatest index allowed is 2147483647, so
  // 2147483648 is the first one refused. In "a\" the backslash escapes the second quote, which
  // leaves the key unclosed. A blank is allowed around a dot but not inside the brackets of an
  // index.
  const path_case cases[] = {
      {".x", "'.' with no key before it"},
      {"x.", "no key after the last '.'"},
      {"a..b", "'.' with no key before it"},
      {"a. .b", "'.' with no key before it"},
      {"a.b. ", "no key after the last '.'"},
      {"'a", "a quoted key without its closing '"},
      {"\"a.b", "a quoted key without its closing \""},
      {"\"a\\\"", "a quoted key without its closing \""},
      {"a[", "'[' without an index"},
      {"a[0", "'[' is not closed"},
      {"a[0][1", "'[' is not closed"},
      {"a[]", "'[' without an index"},
      {"a[x]", "'[' without an index"},
      {"a[-1]", "'[' without an index"},
      {"a[ 0]", "'[' without an index"},
      {"a[0 ]", "an index holds only digits"},
      {"a[1x]", "an index holds only digits"},
      {"a[2147483648]", "an index past 2147483647"},
      {"[0].x", "'[' with no key before it"},
      {"a.[0]", "'[' with no key before it"},
      {"a b", "after a key only '.', '[' or the end may come"},
      {"\"a\"b", "after a key only '.', '[' or the end may come"},
      {"a[0]b", "after a key only '.', '[' or the end may come"},
      {"a]", "a bare key holds only letters, digits, '_' and '-'"},
      {"a/b", "a bare key holds only letters, digits, '_' and '-'"},
      {"\xC3\xA9", "a bare key holds only letters, digits, '_' and '-'"},
      {"a.+", "a bare key holds only letters, digits, '_' and '-'"},
      {"\"\\q\"", "a quoted key that is not a TOML string: \"\\q\""},
      {"\"a\\nb\"", "a key holding a line break or U+0000"},
      {"\"a\\u0000\"", "a key holding a line break or U+0000"},
  };
  // The strings made for the rows live in args and errs, declared outside the loop so that they
  // last until run_cases has returned.
  std::vector<process_case> runs;
  std::vector<std::string> args, errs;
  // With the room reserved, push_back does not reallocate, so a reference or view taken of an
  // earlier string would stay valid while more are added. That matters even for short strings,
  // whose characters may lie inside the std::string object and would move with it.
  args.reserve(std::size(cases));
  errs.reserve(std::size(cases));
  for (const path_case& c : cases) {
    // The value 1 is valid TOML, so the path is the one thing left to complain about. For the path
    // 'a the argument becomes 'a=1, where the = falls inside the open quote; the expected message
    // is still the one about the missing quote, not one about a missing =.
    args.push_back(std::string(c.path) + "=1");
    errs.push_back("ERROR: --set " + args.back() + ": malformed path: " + c.reason +
                   "\n");
    // second.toml is a readable file that would be edited and printed if the path were accepted.
    // The empty output with status 2 shows that the refusal comes first.
    runs.push_back({c.path,
                    {"--set", args.back(), "second.toml"},
                    std::nullopt,
                    "",
                    errs.back(),
                    2});
  }
  run_cases(runs);
}

// Paths as keys are written: quoted segments, blanks around the dots, and
// indexes into arrays of tables and arrays of arrays.
TEST(Quorvin, FollowsPathsThroughQuotedKeysAndArrays) {
  // The = that ends the path is the first one outside quotes, so 'a.b'."c=d"=2 sets the key c=d of
  // the table a.b to 2. Failures tell two cases apart: "no table" where an index runs past the end
  // or a value stands in the way, and "no array" where an index is put on something that is not an
  // array. Tables missing under an inline table become dotted keys inside it, since TOML does not
  // let a header extend an inline table.
  run_cases({
      {"blanks around the dots and the path",
       {"--set", " t . x =2"},
       "[t]\nx = 1\n",
       "[t]\nx = 2\n",
       "",
       0},
      {"a quoted segment holding a dot and an '='",
       {"--set", "'a.b'.\"c=d\"=2"},
       "[\"a.b\"]\n\"c=d\" = 1\n",
       "[\"a.b\"]\n\"c=d\" = 2\n",
       "",
       0},
      {"an element of an array of tables",
       {"--set", "srv[1].port=9"},
       "[[srv]]\nport = 1\n[[srv]]\nport = 2\n",
       "[[srv]]\nport = 1\n[[srv]]\nport = 9\n",
       "",
       0},
      {"an element of an inline array",
       {"--set", "a[0].x=2"},
       "a = [{ x = 1 }]\n",
       "a = [{ x = 2 }]\n",
       "",
       0},
      {"an element of an array of arrays",
       {"--set", "a[0][0].x=2", "--set", "a[1][0][0].y=3"},
       "a = [[{ x = 1 }], [[{ y = 1 }]]]\n",
       "a = [[{ x = 2 }], [[{ y = 3 }]]]\n",
       "",
       0},
      {"an index past the end of an array of arrays",
       {"--set", "a[0][1].x=2"},
       "a = [[{ x = 1 }]]\n",
       "",
       "ERROR: <stdin>: cannot set a[0][1].x: no table at a[0][1]\n",
       1},
      {"an index into an element that is no array",
       {"--set", "a[0][0][0].x=2"},
       "a = [[{ x = 1 }]]\n",
       "",
       "ERROR: <stdin>: cannot set a[0][0][0].x: no array at a[0][0][0]\n",
       1},
      {"tables under an inline table made as dotted keys",
       {"--set", "t.u.v.k=1"},
       "t = { x = 1 }\n",
       "t = { x = 1, u.v.k = 1 }\n",
       "",
       0},
      {"a value is no table",
       {"--set", "t.x.k=1"},
       "[t]\nx = 1\n",
       "",
       "ERROR: <stdin>: cannot set t.x.k: no table at t.x\n",
       1},
  });
}

// A value that no TOML document holds is refused before any input is read,
// named with its path, as TOML reads it under the --strict of the command
// line (TOML 1.1 without one).
TEST(Quorvin, RefusesAValueThatIsNotTomlNamingThePath) {
  // The values are checked once the whole command line is known: --strict=1.0 behind --set still
  // forbids the trailing comma in { a = 1, }. One bad value refuses the command, so a=2 ahead of
  // b=[1 2] leaves no output at all. 01 is refused here with no --strict given, although documents
  // are read more leniently. A line break would let a second pair or a header in, hence the "more
  // than one value" rows.
  run_cases({
      {"a version without quotes",
       {"--set", "package.version=0.3.2", "second.toml"},
       std::nullopt,
       "",
       "ERROR: --set package.version=0.3.2: not a TOML value: unexpected character in "
       "number (a string needs quotes: package.version='\"0.3.2\"')\n",
       2},
      {"a bare word",
       {"--set", "package.name=tru"},
       kManifest,
       "",
       "ERROR: --set package.name=tru: not a TOML value: invalid value (a string needs "
       "quotes: package.name='\"tru\"')\n",
       2},
      {"a value that only the lenient reading takes",
       {"--set", "a=01"},
       "a = 1\n",
       "",
       "ERROR: --set a=01: not a TOML value: leading zero in integer (a string needs "
       "quotes: a='\"01\"')\n",
       2},
      {"two values",
       {"--set", "a=1\nb = 2"},
       "a = 1\n",
       "",
       "ERROR: --set a=1\nb = 2: not a TOML value: more than one value\n",
       2},
      {"a value and a table",
       {"--set", "a=1\n[t]"},
       "a = 1\n",
       "",
       "ERROR: --set a=1\n[t]: not a TOML value: more than one value\n",
       2},
      {"the first bad one of several, the good ones before it not applied",
       {"--set", "a=2", "--set", "b=[1 2]", "--set", "c=x"},
       "a = 1\n",
       "",
       "ERROR: --set b=[1 2]: not a TOML value: expected ',' or ']' after an array "
       "element, found '2'\n",
       2},
      {"a TOML 1.1 form without --strict",
       {"--set", "t={ a = 1, }"},
       "a = 1\n",
       "a = 1\nt = { a = 1, }\n",
       "",
       0},
      {"the same under --strict=1.0, which may come after --set",
       {"--set", "t={ a = 1, }", "--strict=1.0"},
       "a = 1\n",
       "",
       "ERROR: --set t={ a = 1, }: not a TOML value: trailing comma not allowed in "
       "inline table\n",
       2},
      {"--strict=1.0 after -- is a file, not the option",
       {"--set", "t={ a = 1, }", "--", "second.toml"},
       std::nullopt,
       "x = \"second\"\nt = { a = 1, }\n",
       "",
       0},
  });
}

// A refused value that quoted as a basic string would be valid is taken for
// a string whose quotes the shell took away: the message ends with the
// argument that sets the string, quoted for the shell. A value that quotes
// do not make valid, or that starts as a string, an array or an inline
// table, gets no such hint.
TEST(Quorvin, HintsAtTheQuotesOfAString) {
  struct hint_case {
    const char* arg;    // the argument of --set
    const char* reason; // the message after "ERROR: --set ARG: "
  };
  // The hint is written so that it can be pasted into a shell. A single quote inside single quotes
  // becomes '\'' (close, escaped quote, reopen), so it's turns into '"it'\''s"'. A path is quoted
  // just where it holds blanks or quotes: a-b.c_d stays bare. Blanks around the value are dropped,
  // as in 1.2.3. There is no hint for x\y, a"b or a control byte other than tab, because double
  // quotes would not make a valid TOML string of them.
  const hint_case cases[] = {
      {"v=abc", "not a TOML value: invalid value (a string needs quotes: v='\"abc\"')"},
      {"v=a b", "not a TOML value: invalid value (a string needs quotes: v='\"a b\"')"},
      {"v= 1.2.3 ",
       "not a TOML value: unexpected character in number (a string needs quotes: "
       "v='\"1.2.3\"')"},
      {"v=", "not a TOML value: syntax error (a string needs quotes: v='\"\"')"},
      {"v=it's",
       "not a TOML value: invalid value (a string needs quotes: v='\"it'\\''s\"')"},
      {"v=x'", "not a TOML value: invalid value (a string needs quotes: v='\"x'\\''\"')"},
      {"a-b.c_d=x",
       "not a TOML value: invalid value (a string needs quotes: a-b.c_d='\"x\"')"},
      {"'my key'.v=x", "not a TOML value: invalid value (a string needs quotes: "
                       "\\''my key'\\''.v'='\"x\"')"},
      {"\"a b\"=x",
       "not a TOML value: invalid value (a string needs quotes: '\"a b\"'='\"x\"')"},
      {"a . b=x",
       "not a TOML value: invalid value (a string needs quotes: 'a . b'='\"x\"')"},
      {"v=x\\y", "not a TOML value: invalid value"},
      {"v=a\"b", "not a TOML value: invalid value"},
      {"v=a\tb", "not a TOML value: invalid value (a string needs quotes: v='\"a\tb\"')"},
      {"v=a\x01b", "not a TOML value: invalid value"},
      {"v='x", "not a TOML value: unterminated s-quote"},
      {"v=\"x", "not a TOML value: unterminated quote"},
      {"v=[x", "not a TOML value: invalid value"},
      {"v={x", "not a TOML value: missing ="},
      {"v=1\nb",
       "not a TOML value: '1\\nb' has a comment or a line break after its value"},
  };
  // The loop starts the program itself, since the rows hold just the argument and the reason and
  // the rest of the message is the same for them. SCOPED_TRACE names the argument in a failure,
  // which would otherwise point at one line shared by the whole table.
  for (const hint_case& c : cases) {
    SCOPED_TRACE(c.arg);
    program_call call;
    call.path = built_program("quorvin");
    call.args = {"--set", c.arg};
    call.input = "";
    program_result r = run_program(call);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("ERROR: --set ") + c.arg + ": " + c.reason + "\n");
    EXPECT_EQ(r.status, 2);
  }
}

// --in-place replaces the file by its edited text, keeping its mode, and
// leaves it untouched when the edit fails.
TEST(Quorvin, ReplacesAFileInPlace) {
  std::string dir = ::testing::TempDir() + "quorvin-in-place";
  // Clears what an interrupted earlier run may have left. The test counts the files in this
  // directory at its end, so a stray one would fail it.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string path = dir + "/Cargo.toml";
  { std::ofstream(path, std::ios::binary) << kManifest; }
  // 0640 differs from the 0644 that a new file gets under a common umask, so the check after the
  // run shows that the mode was carried over and did not come about by itself.
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  // Opens the file by name on each call. The program may put a new file under that name, and a
  // stream kept open across a run would go on reading the old one.
  auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  program_call call;
  call.path = built_program("quorvin");
  call.args = {"--in-place", "--set", "package.version=\"1.0.0\"", path};
  program_result r = run_program(call);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read(),
            "# demo\n[package]\nname = \"demo\"  # the crate\nversion = \"1.0.0\"\n\n"
            "[dependencies]\nserde = { version = \"1.0\" }\n");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
  // Several edits, made in turn on the one text.
  call.args = {"--in-place",
               "--set=package.version=\"1.1.0\"",
               "--remove=dependencies.serde",
               "--set=dependencies.log=\"0.4\"",
               "--set=package.tags[+]=\"cli\"",
               "--set=dev-dependencies.rand=\"0.8\"",
               path};
  // This run starts from the result of the first one, version 1.0.0. The edits build on each
  // other: removing serde empties [dependencies], whose header stays, and setting log then fills
  // it again. The appended tag finds no array and makes one at the end of [package].
  r = run_program(call);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read(),
            "# demo\n[package]\nname = \"demo\"  # the crate\nversion = \"1.1.0\"\n"
            "tags = [\"cli\"]\n\n[dependencies]\nlog = \"0.4\"\n\n"
            "[dev-dependencies]\nrand = \"0.8\"\n");
  // Taken after the two successful runs, so the comparison below is with the text as it stood just
  // before the refused command.
  std::string before = read();
  call.args = {"--in-place", "--set", "package.version=bad", path};
  r = run_program(call);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ERROR: --set package.version=bad: not a TOML value: invalid value (a "
                   "string needs quotes: package.version='\"bad\"')\n");
  EXPECT_EQ(read(), before);
  // A file whose new text cannot be made beside it (its name leaves no room
  // for the new file's) stays as it was.
  std::string long_path = dir + "/" + std::string(250, 'c') + ".toml";
  { std::ofstream(long_path, std::ios::binary) << "a = 1\n"; }
  // 250 letters and ".toml" make 255 bytes, the longest name common file systems take. The file
  // itself can therefore be created, while a longer name made from it cannot. Unlike the bad value
  // above, this is a failure on a file, so the status is 1.
  call.args = {"--in-place", "--set", "a=2", long_path};
  r = run_program(call);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: cannot replace " + long_path + ": File name too long\n");
  {
    std::ifstream in(long_path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a = 1\n");
  }
  // The long-named file has to go before the count below, which expects Cargo.toml to be the one
  // regular file left.
  std::filesystem::remove(long_path);
  // Nothing is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  std::filesystem::remove_all(dir);
}

// ---- --in-place on what a name can stand for -----------------------------

namespace {

// A directory of the test's own under the temporary directory, removed at
// the end.
struct scratch_dir {
  // Held without a slash at its end; at() puts one in between.
  std::string path;
  explicit scratch_dir(const std::string& name) : path(::testing::TempDir() + name) {
    // A directory left by a run that was killed would bring old files into the names_in checks, so
    // it is removed before a fresh one is made.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~scratch_dir() {
    // The overload with an error code does not throw on a failed removal. An exception leaving a
    // destructor would end the whole test program, while a leftover directory is cleared by the
    // next constructor. The destructor also runs when an ASSERT or GTEST_SKIP leaves the test
    // early.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string at(const std::string& name) const { return path + "/" + name; }
};

// Reads in binary, so CR and LF bytes arrive as stored. A file that cannot be opened gives an
// empty string, which shows up as a failed comparison in the caller and not as an exception.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& text) {
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file. The text is thus handed over before a program started afterwards opens it. An
  // existing file is truncated first.
  std::ofstream(path, std::ios::binary) << text;
}

// The names in dir, sorted: a new file left beside an edited one shows.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // A directory iterator gives names in no particular order, so they are sorted to be comparable
  // with a fixed list, or with a list taken earlier.
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the program and its arguments and leaves the other settings of program_call at their
// defaults. No working directory is chosen, so callers pass full paths made with
// scratch_dir::at().
program_result run_quorvin(const std::vector<std::string>& args) {
  program_call call;
  call.path = built_program("quorvin");
  call.args = args;
  return run_program(call);
}

using names = std::vector<std::string>;

} // namespace

// The file a symbolic link names is edited, beside itself, and the link
// stays a link, through a chain of links and a relative one too.
TEST(QuorvinInPlace, EditsTheFileASymbolicLinkNames) {
  scratch_dir dir("quorvin-in-place-links");
  std::filesystem::create_directories(dir.at("real"));
  std::filesystem::create_directories(dir.at("links"));
  write_file(dir.at("real/conf.toml"), "a = 1  # kept\n");
  // A relative link is resolved from the directory that holds it, not from the working directory,
  // so this one leads from links/ to real/conf.toml. again.toml points at conf.toml beside it,
  // which makes a chain of two links to the same file.
  std::filesystem::create_symlink("../real/conf.toml", dir.at("links/conf.toml"));
  std::filesystem::create_symlink("conf.toml", dir.at("links/again.toml"));

  program_result r =
      run_quorvin({"--in-place", "--set", "a=2", dir.at("links/conf.toml")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.at("real/conf.toml")), "a = 2  # kept\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.at("links/conf.toml")));
  // The target text of the link is compared as well: a link made anew with a full path would still
  // be a link, but no longer the same one.
  EXPECT_EQ(std::filesystem::read_symlink(dir.at("links/conf.toml")),
            "../real/conf.toml");
  // The directory of the real file is where a new file is made before it takes the old one's
  // place, so a leftover would show here.
  EXPECT_EQ(names_in(dir.at("real")), names{"conf.toml"});

  r = run_quorvin({"--in-place", "--set", "b=3", dir.at("links/again.toml")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.at("real/conf.toml")), "a = 2  # kept\nb = 3\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.at("links/again.toml")));
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma between the two names would split the macro argument.
  EXPECT_EQ(names_in(dir.at("links")), (names{"again.toml", "conf.toml"}));
  EXPECT_EQ(names_in(dir.at("real")), names{"conf.toml"});

  // A link to nothing is a file that cannot be opened: the program stops.
  std::filesystem::create_symlink("gone.toml", dir.at("links/dangling.toml"));
  // The second argument is a file that could be edited. Its unchanged text below shows that a file
  // that cannot be opened ends the run, unlike a file of the wrong kind, after which the next one
  // is still edited.
  r = run_quorvin({"--in-place", "--set", "a=2", dir.at("links/dangling.toml"),
                   dir.at("real/conf.toml")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: cannot open " + dir.at("links/dangling.toml") +
                       ": No such file or directory\n");
  EXPECT_EQ(read_file(dir.at("real/conf.toml")), "a = 2  # kept\nb = 3\n");
}

// A FIFO, a directory or a link to either is refused before it is opened,
// left as it was, and the next file is still edited.
TEST(QuorvinInPlace, RefusesAnythingButARegularFile) {
  scratch_dir dir("quorvin-in-place-kinds");
  struct kind_case {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing. They
    // return void because ASSERT_EQ needs that, and a failed ASSERT leaves just the lambda, not
    // the test.
    void (*make)(const std::string& path);
    std::filesystem::file_type type; // of the name itself, after the run
  };
  const kind_case cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       std::filesystem::file_type::fifo},
      {"directory", [](const std::string& p) { std::filesystem::create_directory(p); },
       std::filesystem::file_type::directory},
      {"link to a fifo",
       [](const std::string& p) {
         // The FIFO gets the name of the link with ".target" added, so both stand in the scratch
         // directory and both appear in the listing taken before the run.
         ASSERT_EQ(mkfifo((p + ".target").c_str(), 0644), 0);
         std::filesystem::create_symlink(p + ".target", p);
       },
       std::filesystem::file_type::symlink},
  };
  std::string next = dir.at("next.toml");
  for (const kind_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.at(c.name);
    c.make(path);
    // Written again on each turn, because the turn before has edited it to a = 2. Without this the
    // check after the run would pass even if the program had stopped at the first argument.
    write_file(next, "a = 1\n");
    // Taken after the entry and next.toml are made, and holding the entries of earlier turns too,
    // so an equal listing afterwards means that nothing was added or removed.
    names before = names_in(dir.path);
    // Opening a FIFO for reading waits until something opens it for writing, and nothing here
    // does. A program that opened it before looking at its kind would hang at this point instead
    // of failing a check.
    program_result r = run_quorvin({"--in-place", "--set", "a=2", path, next});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ERROR: cannot replace " + path + ": not a regular file\n");
    // symlink_status looks at the name itself. status would follow the link and report a FIFO,
    // hiding whether the link is still a link.
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.type);
    EXPECT_EQ(read_file(next), "a = 2\n");
    EXPECT_EQ(names_in(dir.path), before);
  }
}

// A device is refused as a FIFO is; one of the test's own, made where the
// test may make one, so that nothing of the system is at stake.
TEST(QuorvinInPlace, RefusesADevice) {
  scratch_dir dir("quorvin-in-place-device");
  std::string path = dir.at("null");
  // Making a device node usually needs privileges, so a refusal skips the test instead of failing
  // it. errno is read in the same statement, before another call can change it.
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device here: " << std::strerror(errno);
  program_result r = run_quorvin({"--in-place", "--set", "a=2", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: cannot replace " + path + ": not a regular file\n");
  EXPECT_EQ(std::filesystem::symlink_status(path).type(),
            std::filesystem::file_type::character);
  // The node is still there under its name and no file was left next to it.
  EXPECT_EQ(names_in(dir.path), names{"null"});
}

// A new file renamed over one name of a file with several would separate that
// name from the others, so such a file is refused and every name keeps the
// one file.
TEST(QuorvinInPlace, RefusesAFileWithSeveralHardLinks) {
  scratch_dir dir("quorvin-in-place-hard-links");
  std::string a = dir.at("a.toml"), b = dir.at("b.toml");
  write_file(a, "a = 1\n");
  std::filesystem::create_hard_link(a, b);
  // The edit is asked for through b, the name made second. Neither name is special to the file
  // system, so the refusal cannot depend on which was there first.
  program_result r = run_quorvin({"--in-place", "--set", "a=2", b});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "ERROR: cannot replace " + b + ": the file has other names (hard links)\n");
  EXPECT_EQ(read_file(a), "a = 1\n");
  EXPECT_EQ(read_file(b), "a = 1\n");
  EXPECT_EQ(std::filesystem::hard_link_count(a), 2u);
  // Equal texts would not tell one file from two identical copies. equivalent compares the
  // identity of the files, so together with the link count it shows that the names were not
  // separated.
  EXPECT_TRUE(std::filesystem::equivalent(a, b));
  EXPECT_EQ(names_in(dir.path), (names{"a.toml", "b.toml"}));
  // With one name left, the file is edited.
  std::filesystem::remove(a);
  r = run_quorvin({"--in-place", "--set", "a=2", b});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(b), "a = 2\n");
}

// The new file takes the owner and the group of the old one, and then its
// mode, set-group-ID bit included (a change of owner clears it).
TEST(QuorvinInPlace, KeepsTheOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  scratch_dir dir("quorvin-in-place-owner");
  std::string path = dir.at("owned.toml");
  write_file(path, "a = 1\n");
  // The owner is set before the mode for the reason given above: the other way round, the change
  // of owner could clear the set-group-ID bit that the next line puts on, and the test would then
  // start from the wrong mode.
  ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0) << std::strerror(errno);
  ASSERT_EQ(chmod(path.c_str(), 02640), 0) << std::strerror(errno);
  program_result r = run_quorvin({"--in-place", "--set", "a=2", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(path), "a = 2\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
  // st_mode also holds the type of the file. The mask 07777 keeps the nine permission bits
  // together with the set-user-ID, set-group-ID and sticky bits, so 02640 can be compared
  // directly.
  EXPECT_EQ(st.st_mode & 07777, 02640u);
}

namespace {

// The soft file-size limit of this process (and so of the programs it
// starts) lowered for a while, then put back.
class file_size_limit {
public:
  explicit file_size_limit(rlim_t bytes) {
    // A soft limit may not exceed the hard one, so a hard limit below the wanted size counts as a
    // failure, and the limits are then left alone. RLIM_INFINITY is tested by itself instead of
    // relying on how it compares with a number.
    ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0 &&
          (old_.rlim_max == RLIM_INFINITY || old_.rlim_max >= bytes);
    if (!ok_) return;
    // The copy keeps the hard limit as it was. An unprivileged process may raise its soft limit up
    // to the hard one but cannot raise a lowered hard limit, so changing just rlim_cur is what
    // makes the restore possible.
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~file_size_limit() {
    // Restores only what was changed: after a failed constructor, old_ may not hold the real
    // limits.
    if (ok_) setrlimit(RLIMIT_FSIZE, &old_);
  }
  bool ok() const { return ok_; }

private:
  // The limits found by the constructor, soft and hard, put back by the destructor.
  rlimit old_{};
  // True once the limit has been lowered. A test has to ask ok() before relying on the limit.
  bool ok_ = false;
};

} // namespace

// A file-size limit met while the new file is written fails the write: the
// program reports it, removes the new file and leaves the old one, instead
// of dying of SIGXFSZ with the new file left behind.
TEST(QuorvinInPlace, ReportsAFileSizeLimitAndKeepsTheFile) {
  scratch_dir dir("quorvin-in-place-file-size");
  std::string path = dir.at("big.toml");
  std::string text = "a = 1\n";
  for (int i = 0; i < 400; i++)
    text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  // Written before the limit is lowered, which would otherwise strike this write too. The text is
  // 4186 bytes long, far above the 100 allowed below, so the edited copy cannot fit.
  write_file(path, text);
  program_result r;
  {
    // The limit is held for the one run and given back at the end of the block, so that the
    // checks, and whatever the test framework writes to files, work without it. r is declared
    // outside the block to outlive it. A skip also leaves through the destructor.
    file_size_limit limit(100);
    if (!limit.ok()) GTEST_SKIP() << "cannot lower the file-size limit";
    r = run_quorvin({"--in-place", "--set", "a=2", path});
  }
  // A process that exceeds the limit gets SIGXFSZ, whose default action ends it. No signal
  // together with status 1 shows that the program saw the failed write and ended by itself.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERROR: cannot replace " + path + ": File too large\n");
  EXPECT_EQ(read_file(path), text);
  EXPECT_EQ(names_in(dir.path), names{"big.toml"});
}

// A file that cannot be edited is reported and left as it was, with nothing
// beside it, and the file after it is still edited; "--" lets a file start
// with '-'.
TEST(QuorvinInPlace, LeavesAFileThatCannotBeEditedAndEditsTheNext) {
  struct edit_case {
    const char* name;
    std::vector<std::string> sets;
    std::string text;  // of the file that fails
    std::string err;   // its message, after its path ("" for a parse failure)
    std::string next;  // the text of the next file
    std::string after; // and what it becomes
  };
  // The same edits are applied to both files, so the second text is chosen to let them succeed
  // where the first does not: a.b=2 fails on a = 1, where a is a value, and makes a new [a] in a
  // document that has none. In the last row the first edit would work on the failing file and the
  // second does not.
  const edit_case cases[] = {
      {"does not parse", {"a=2"}, "a = 1\na = 3\n", "", "a = 1\n", "a = 2\n"},
      {"a value on the path",
       {"a.b=2"},
       "a = 1\n",
       ": cannot set a.b: no table at a\n",
       "[t]\n",
       "[t]\n\n[a]\nb = 2\n"},
      {"a table is no key/value entry",
       {"t=2"},
       "[t]\n",
       ": cannot set t: 't' is not a key/value entry\n",
       "t = 1\n",
       "t = 2\n"},
      {"the second of two edits fails",
       {"a=2", "t.b=3"},
       "a = 1\nt = 0\n",
       ": cannot set t.b: no table at t\n",
       "a = 1\n[t]\n",
       "a = 2\n[t]\nb = 3\n"},
  };
  scratch_dir dir("quorvin-in-place-failures");
  std::string bad = dir.at("-bad.toml"), next = dir.at("next.toml");
  for (const edit_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are written afresh on each turn, since the turn before has changed next.toml and
    // each row has texts of its own.
    write_file(bad, c.text);
    write_file(next, c.next);
    std::vector<std::string> args = {"--in-place"};
    for (const std::string& set : c.sets)
      args.insert(args.end(), {"--set", set});
    // "--" ends the options, so the two paths after it are taken as files whatever they start
    // with. The failing one comes first, to show that the second is still reached.
    args.insert(args.end(), {"--", bad, next});
    program_result r = run_quorvin(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // A parse failure is reported by line and without the path, so the empty err selects that
    // fixed text. The other messages start with the path, where runs on standard input have
    // <stdin>.
    EXPECT_EQ(r.err,
              c.err.empty() ? "ERROR: line 2: key exists\n" : "ERROR: " + bad + c.err);
    // In the row with two edits, a=2 has already succeeded when t.b=3 fails, and the file still
    // reads a = 1: the edits of a file are written together or not at all.
    EXPECT_EQ(read_file(bad), c.text);
    EXPECT_EQ(read_file(next), c.after);
    EXPECT_EQ(names_in(dir.path), (names{"-bad.toml", "next.toml"}));
  }
}
