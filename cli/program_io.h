// program_io.h - the command-line plumbing that the programs share: the
// standard options, each named file in turn (or standard input), and the
// final check that standard output was really written.
#ifndef TOML_CLI_PROGRAM_IO_H
#define TOML_CLI_PROGRAM_IO_H

#include "toml.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace toml_cli {

// What a program answers to -h/--help and --version.
struct program_info {
  const char* name;    // as in "quorvin 1.0.0"
  const char* usage;   // the usage line
  const char* options; // the options, one line each
};

// Print the usage of program to out.
inline void put_usage(const program_info& program, FILE* out) {
  fputs(program.usage, out);
  fputs(program.options, out);
}

// Status of an unknown option, after the usage on standard error.
constexpr int usage_status = 2;

// A refused option on standard error: "ERROR: " and why, then the usage;
// usage_status.
inline int refuse_option(const program_info& program, const std::string& why) {
  fprintf(stderr, "ERROR: %s\n", why.c_str());
  put_usage(program, stderr);
  return usage_status;
}

// Standard output is buffered: a write that failed (a full disk, a closed
// pipe) shows only when it is flushed, and must not end in status 0.
inline int finish_output() {
  if (fflush(stdout) == 0 && !ferror(stdout)) return 0;
  fprintf(stderr, "ERROR: cannot write standard output: %s\n", strerror(errno));
  return 1;
}

enum class option { none, help, version };

// Which standard option arg is: -h or --help, --version, or neither.
inline option standard_option(const char* arg) {
  if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) return option::help;
  if (std::strcmp(arg, "--version") == 0) return option::version;
  return option::none;
}

// Answer a standard option on standard output; the exit status for main.
inline int answer(const program_info& program, option which) {
  if (which == option::help)
    put_usage(program, stdout);
  else
    printf("%s %s\n", program.name, toml_version());
  return finish_output();
}

// The name of standard input in messages.
constexpr const char* stdin_name = "<stdin>";

// Hand each file named by argv[1..] to cat(FILE*), or cat(FILE*, name) when
// it takes the input's name too ("<stdin>" for standard input), which
// returns false for an input that failed but lets the next one run; "-" and
// no file at all stand for standard input. Options come first: before "--",
// each argument that starts with '-' (other than "-" itself) goes to
// own(arg), which returns true when it is one of the program's own options
// and has taken it; the first that is not is answered at once, a standard
// one as such, an unknown one named ("unknown option '-x'") before the
// usage on standard error, with usage_status. A file that cannot be opened
// ends the program with status 1. The exit status for main: 1 when an input
// failed or standard output could not be written.
template <class Cat, class Own>
int run_inputs(int argc, char** argv, const program_info& program, Cat cat, Own own) {
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) break;
    if (arg[0] != '-' || arg[1] == 0) continue;
    if (own(arg)) continue;
    option which = standard_option(arg);
    if (which != option::none) return answer(program, which);
    return refuse_option(program, std::string("unknown option '") + arg + "'");
  }

  setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  auto read = [&cat](FILE* fp, const char* name) {
    if constexpr (std::is_invocable_v<Cat, FILE*, const char*>)
      return cat(fp, name);
    else
      return cat(fp);
  };
  bool ok = true;
  bool options = true; // until "--"
  int inputs = 0;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
      continue;
    }
    // Every option left before "--" is one of the program's own.
    if (options && arg[0] == '-' && arg[1] != 0) continue;
    inputs++;
    if (std::strcmp(arg, "-") == 0) {
      ok = read(stdin, stdin_name) && ok;
      continue;
    }
    FILE* fp = fopen(arg, "r");
    if (!fp) {
      fprintf(stderr, "ERROR: cannot open %s: %s\n", arg, strerror(errno));
      exit(1);
    }
    ok = read(fp, arg) && ok;
    fclose(fp);
  }
  if (inputs == 0) ok = read(stdin, stdin_name);
  int status = finish_output();
  return status != 0 ? status : ok ? 0 : 1;
}

// run_inputs for a program without options of its own.
template <class Cat>
int run_inputs(int argc, char** argv, const program_info& program, Cat cat) {
  return run_inputs(argc, argv, program, cat, [](const char*) { return false; });
}

} // namespace toml_cli

#endif
