// program_io.h - the command-line plumbing that jelvar and quorvin share:
// each named file in turn, or standard input when none is named, and the
// final check that standard output was really written.
#ifndef TOML_CLI_PROGRAM_IO_H
#define TOML_CLI_PROGRAM_IO_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace toml_cli {

// Standard output is buffered: a write that failed (a full disk, a closed
// pipe) shows only when it is flushed, and must not end in status 0.
inline int finish_output() {
  if (fflush(stdout) == 0 && !ferror(stdout)) return 0;
  fprintf(stderr, "ERROR: cannot write standard output: %s\n", strerror(errno));
  return 1;
}

// Hand each file named by argv[1..] to cat(FILE*), or standard input when
// none is named; a file that cannot be opened ends the program with status
// 1. The exit status for main.
template <class Cat> int run_inputs(int argc, char** argv, Cat cat) {
  setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  if (argc < 2) {
    cat(stdin);
    return finish_output();
  }
  for (int i = 1; i < argc; i++) {
    FILE* fp = fopen(argv[i], "r");
    if (!fp) {
      fprintf(stderr, "ERROR: cannot open %s: %s\n", argv[i], strerror(errno));
      exit(1);
    }
    cat(fp);
    fclose(fp);
  }
  return finish_output();
}

} // namespace toml_cli

#endif
