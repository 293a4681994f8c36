// Run a program as a child process and capture what it writes.
#ifndef TOML_TEST_RUN_PROGRAM_H
#define TOML_TEST_RUN_PROGRAM_H

#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct program_call {
  std::string path;                 // the executable
  std::vector<std::string> args;    // arguments after the program name
  std::optional<std::string> input; // bytes for standard input; /dev/null when absent
  std::string cwd;                  // working directory of the child; empty: ours
  bool merge_stderr = false; // standard error into the same pipe as standard output
};

struct program_result {
  std::string out; // standard output (both streams, in order, when merged)
  std::string err; // standard error (empty when merged)
  int status = -1; // exit status, or -1 when the child did not exit normally
  int signal = 0;  // the signal that ended the child, or 0
};

// Start the program, feed its input, collect both streams until it ends, and
// wait for it. A program that cannot be started exits with status 127 and a
// message on its standard error.
program_result run_program(const program_call& call);

#ifdef TOML_BINARY_DIR
// Path of a program built in this build tree: built_program("quorvin") is
// <build>/quorvin/quorvin.
inline std::string built_program(const std::string& name) {
  return std::string(TOML_BINARY_DIR) + "/" + name + "/" + name;
}
#endif

} // namespace test_support

#endif
