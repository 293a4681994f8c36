// pellick as a process: a sample.toml written into a fresh working
// directory, and the exact output, message and status.
#include "run_program.h"
#include "toml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using test_support::built_program;
using test_support::program_call;
using test_support::program_result;
using test_support::run_program;

namespace {

// Runs the built pellick program on small TOML samples and compares its output, error text and
// exit status exactly. The fixture gives each test a temporary directory, writes the sample there,
// starts the program in it and returns the captured result. Rows of a table-driven test go through
// that same path one after another in one directory. The final test does without the fixture and
// runs in the examples directory.
struct pellick_case {
  const char* name;
  std::optional<std::string> sample; // contents of sample.toml; none: no file
  std::string out;
  std::string err;
  int status;
};

// A working directory of its own for each run, removed afterwards.
class Pellick : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char tmpl[] = "/tmp/pellick_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the sample has to go first. After a run without a
    // sample this removal fails, and the result is ignored.
    std::remove(sample_path().c_str());
    rmdir(dir_.c_str());
  }

  std::string sample_path() const { return dir_ + "/sample.toml"; }

  program_result run(const std::optional<std::string>& sample,
                     std::vector<std::string> args = {}) {
    // Rows share dir_, so a sample left by the previous row would otherwise be found by a row that
    // wants no file.
    std::remove(sample_path().c_str());
    if (sample) {
      FILE* f = std::fopen(sample_path().c_str(), "w");
      // ASSERT_NE returns without a value and cannot be used in a function that returns a result,
      // hence EXPECT_NE and the separate check.
      EXPECT_NE(f, nullptr);
      if (f) {
        std::fwrite(sample->data(), 1, sample->size(), f);
        // Closing flushes the buffered text, which must reach the file before the program starts.
        std::fclose(f);
      }
    }
    program_call call;
    call.path = built_program("pellick");
    call.args = std::move(args);
    call.cwd = dir_;
    return run_program(call);
  }

  void run_cases(const std::vector<pellick_case>& cases) {
    for (const pellick_case& c : cases) {
      SCOPED_TRACE(c.name);
      program_result r = run(c.sample);
      // These checks are not fatal, so one failing row does not hide the rows after it.
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.status, c.status);
    }
  }

  std::string dir_;
};

} // namespace

TEST_F(Pellick, PrintsTheHostAndThePorts) {
  // Each port is followed by a space, the last one too, so an empty array leaves just "port: ".
  // Expected text holding U+0000 needs an explicit length, as a plain literal would end at the
  // first zero byte: "host: h", the zero byte, "x" and the line feed make 10, and "port: 1 " with
  // its line feed 9, giving 19.
  run_cases({
      {"host and three ports", "[server]\nhost = \"alpha\"\nport = [ 21, 80, 443 ]\n",
       "host: alpha\nport: 21 80 443 \n", "", 0},
      {"empty port array", "[server]\nhost = 'h'\nport = []\n", "host: h\nport: \n", "",
       0},
      {"stops at the first port that is not an integer",
       "[server]\nhost = 'h'\nport = [80, 'x', 443]\n", "host: h\nport: 80 \n", "", 0},
      // Ports in full as signed 64-bit numbers, not their low 32 bits.
      {"ports beyond 32 bits in full",
       "[server]\nhost = 'h'\nport = [4294967297, -1, 9223372036854775807, "
       "-9223372036854775808]\n",
       "host: h\nport: 4294967297 -1 9223372036854775807 -9223372036854775808 \n", "", 0},
      {"server as an inline table", "server = { host = 'i', port = [1] }\n",
       "host: i\nport: 1 \n", "", 0},
      {"host printed decoded and unescaped",
       "[server]\nhost = \"a\\tb\\\"c\"\nport = [1]\n", "host: a\tb\"c\nport: 1 \n", "",
       0},
      // Unchanged and whole: an escaped U+0000 is written as that byte, and
      // what follows it too.
      {"host holding U+0000 written whole",
       "[server]\nhost = \"h\\u0000x\"\nport = [1]\n",
       std::string("host: h\0x\nport: 1 \n", 19), "", 0},
      {"host of U+0000 bytes only", "[server]\nhost = \"\\x00\\U00000000\"\nport = []\n",
       std::string("host: \0\0\nport: \n", 16), "", 0},
      {"everything else ignored",
       "title = 'x'\n[other]\nport = 5\n[server]\nextra = abc\nhost = 'h'\nport = [2]\n"
       "[server.sub]\nq = 1\n",
       "host: h\nport: 2 \n", "", 0},
  });
}

// Every row of the failure handling, in the order of the checks.
TEST_F(Pellick, ReportsTheFirstMissingItem) {
  // Output stays empty even where the host is valid and only the port fails, so nothing may be
  // printed before both are checked.
  run_cases({
      {"no sample.toml", std::nullopt, "",
       "ERROR: cannot open sample.toml - No such file or directory\n", 1},
      {"document does not parse", "[server]\nhost = 'a'\nhost = 'b'\n", "",
       "ERROR: cannot parse - line 3: key exists\n", 1},
      {"no server table", "host = 'h'\nport = [1]\n", "", "ERROR: missing [server]\n", 1},
      {"server as an array of tables", "[[server]]\nhost = 'h'\nport = [1]\n", "",
       "ERROR: missing [server]\n", 1},
      {"no host, no port: host first", "[server]\n", "",
       "ERROR: cannot read server.host\n", 1},
      {"host an integer", "[server]\nhost = 1\nport = [1]\n", "",
       "ERROR: cannot read server.host\n", 1},
      {"host a table", "[server]\nport = [1]\n[server.host]\n", "",
       "ERROR: cannot read server.host\n", 1},
      {"port a single integer", "[server]\nhost = 'h'\nport = 80\n", "",
       "ERROR: cannot read server.port\n", 1},
      {"no port", "[server]\nhost = 'h'\n", "", "ERROR: cannot read server.port\n", 1},
  });
}

// "--helpx" checks that an option must match whole, not by its beginning.
TEST_F(Pellick, IgnoresArgumentsAndStandardInput) {
  program_result r = run(std::string("[server]\nhost = 'h'\nport = [7]\n"),
                         {"other.toml", "-x", "--", "--helpx"});
  EXPECT_EQ(r.out, "host: h\nport: 7 \n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The standard options are answered without reading sample.toml; the first
// of them decides, other arguments are ignored.
TEST_F(Pellick, AnswersTheStandardOptions) {
  const std::string usage =
      "usage: pellick\n"
      "  -h, --help  print this help and exit\n"
      "  --version   print the program and library version and exit\n";
  // Taken from the library the test links, so a version change needs no edit here.
  const std::string version = std::string("pellick ") + toml_version() + "\n";
  struct option_case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-h"}, usage},
      {{"--help"}, usage},
      {{"--version"}, version},
      {{"other.toml", "--help", "--version"}, usage},
      {{"-x", "--version", "-h"}, version},
  };
  for (const option_case& c : cases) {
    // Needs at least one argument in each row.
    SCOPED_TRACE(c.args[0] + " ...");
    // With no sample present, a run that tried to read it would fail with status 1.
    program_result r = run(std::nullopt, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(PellickExample, ReadsTheBundledSample) {
  program_call call;
  call.path = built_program("pellick");
  call.cwd = TOML_TEST_DATA_DIR "/../../examples";
  program_result r = run_program(call);
  // Tied to the contents of the bundled sample, so the two must change together.
  EXPECT_EQ(r.out, "host: www.example.com\nport: 8080 8181 8282 \n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}
