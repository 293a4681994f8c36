// quorvin [file ...] - re-print TOML documents in one normal form.
//
// Reads each named file in turn, or standard input when none is named. A
// document that does not parse is reported and skipped; a missing file or
// a value that cannot be decoded ends the program with status 1.
#include "print.h"
#include "program_io.h"

#include <cstdio>
#include <cstdlib>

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

} // namespace

int main(int argc, char** argv) {
  return toml_cli::run_inputs(argc, argv, cat);
}
