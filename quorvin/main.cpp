// quorvin [file ...] - re-print TOML documents in one normal form.
//
// Reads each named file in turn, or standard input when none is named. A
// document that does not parse is reported and skipped; a missing file or
// a value that cannot be decoded ends the program with status 1.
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
    return;
  }
  quorvin::print_status status = quorvin::print_document(tab, stdout);
  if (status != quorvin::print_status::ok) {
    // What was printed of the document goes out before the message; the
    // tree is left to the exit.
    fflush(stdout);
    fputs(quorvin::status_message(status), stderr);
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
