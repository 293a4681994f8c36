// jelvar [option ...] [file ...] - print TOML documents as one line of typed
// JSON each.
//
// Reads each named file in turn ("-" is standard input), or standard input
// when none is named. A missing file, a document that does not parse, or a
// value of unknown type ends the program with status 1.
#include "print.h"
#include "program_io.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr toml_cli::program_info kProgram = {
    "jelvar",
    "usage: jelvar [file ...]\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the program and library version and exit\n"
    "  --          end the options; every later argument is a file\n"
    "  -           read standard input in this place\n",
};

// Parse one stream and print its document.
bool cat(FILE* fp) {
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
  return true;
}

} // namespace

int main(int argc, char** argv) {
  return toml_cli::run_inputs(argc, argv, kProgram, cat);
}
