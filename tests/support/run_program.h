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
  std::string out_file;      // a file opened for standard output instead of the pipe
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

// One run of a program in a table of cases: its arguments (relative to the
// working directory) or standard input, and what must come out.
struct process_case {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> input;
  std::string out;
  std::string err;
  int status;
};

// Run the program at path on the case's arguments and input, in cwd.
program_result run_case(const std::string& path, const std::string& cwd,
                        const process_case& c);

// Run every case (each under a trace of its name) and expect its output,
// messages and status exactly; on_success, when given, checks the result
// of each case that exits with status 0 too.
void expect_cases(const std::string& path, const std::string& cwd,
                  const std::vector<process_case>& cases,
                  void (*on_success)(const program_result&) = nullptr);

// The standard options of quorvin and jelvar, which share their command
// line: program is the name its --version gives, usage its usage text,
// second_out its output for the file second.toml and x_out for "x = 1".
std::vector<process_case> option_cases(const std::string& program,
                                       const std::string& usage,
                                       const std::string& second_out,
                                       const std::string& x_out);

// The strict options that quorvin and jelvar share, with the same inputs:
// usage as above, second_out and x_out the outputs for second.toml and for
// "x = 1". A refused document prints nothing of itself and shows its error
// as a compiler does.
std::vector<process_case> strict_option_cases(const std::string& usage,
                                              const std::string& second_out,
                                              const std::string& x_out);

#ifdef TOML_BINARY_DIR
// Path of a program built in this build tree: built_program("quorvin") is
// <build>/quorvin/quorvin.
inline std::string built_program(const std::string& name) {
  return std::string(TOML_BINARY_DIR) + "/" + name + "/" + name;
}
#endif

} // namespace test_support

#endif
