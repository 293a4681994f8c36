// The programs report a standard output that cannot be written (here a full
// device) with status 1, instead of ending as if all was printed.
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <utility>

using test_support::built_program;
using test_support::program_call;
using test_support::run_program;

namespace {

// Run `program args...` with its standard output on /dev/full.
test_support::program_result run_into_full_device(const std::string& program,
                                                  std::vector<std::string> args,
                                                  const std::string& cwd = "") {
  // Only standard output goes to the full device; standard error still comes back in the result,
  // where the tests read the message. An empty cwd is the default for callers that do not depend
  // on the directory.
  program_call call;
  call.path = built_program(program);
  call.args = std::move(args);
  call.out_file = "/dev/full";
  call.cwd = cwd;
  return run_program(call);
}

const std::string kExample = TOML_TEST_DATA_DIR "/../../examples/all-values.toml";

} // namespace

TEST(OutputErrors, EveryProgramReportsAFullDevice) {
  // The device is a feature of the system, so its absence skips the test instead of failing it.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no /dev/full";
  // Writes to /dev/full fail with ENOSPC, and the end of the message is the system's text for that
  // error.
  const std::string message =
      "ERROR: cannot write standard output: No space left on device\n";
  for (const char* prog : {"quorvin", "jelvar"}) {
    SCOPED_TRACE(prog);
    auto r = run_into_full_device(prog, {kExample});
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.status, 1);
  }
  // This program gets no file argument and is run from the examples directory instead.
  auto r = run_into_full_device("pellick", {}, TOML_TEST_DATA_DIR "/../../examples");
  EXPECT_EQ(r.err, message);
  EXPECT_EQ(r.status, 1);
}

// Such output is short, and if buffered it may reach the device only at the last flush, so a
// failure there has to count as well.
TEST(OutputErrors, TheStandardOptionsReportAFullDevice) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "this system has no /dev/full";
  for (const char* prog : {"quorvin", "jelvar", "pellick"}) {
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(prog) + " " + option);
      auto r = run_into_full_device(prog, {option});
      EXPECT_EQ(r.err, "ERROR: cannot write standard output: No space left on device\n");
      EXPECT_EQ(r.status, 1);
    }
  }
}
