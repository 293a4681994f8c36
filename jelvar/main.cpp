// jelvar [file ...] - print TOML documents as one line of typed JSON each.
//
// Reads each named file in turn, or standard input when none is named. A
// missing file, a document that does not parse, or a value of unknown type
// ends the program with status 1.
#include "print.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Parse one stream and print its document.
void cat(FILE* fp) {
  char errbuf[200];
  toml_table* tab = toml_parse_file(fp, errbuf, sizeof errbuf);
  if (!tab) {
    fprintf(stderr, "ERROR: %s\n", errbuf);
    exit(1);
  }
  if (jelvar::print_document(tab, stdout) != jelvar::print_status::ok) {
    // The incomplete JSON reaches standard output only through the exit.
    fputs("unknown type\n", stderr);
    exit(1);
  }
  toml_free(tab);
}

// Standard output is buffered: a write that failed (a full disk, a closed
// pipe) shows only when it is flushed, and must not end in status 0.
int finish_output() {
  if (fflush(stdout) == 0 && !ferror(stdout)) return 0;
  fprintf(stderr, "ERROR: cannot write standard output: %s\n", strerror(errno));
  return 1;
}

} // namespace

int main(int argc, char** argv) {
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
