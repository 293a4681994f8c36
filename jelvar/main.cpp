// jelvar [option ...] [file ...] - print TOML documents as one line of typed
// JSON each.
//
// Reads each named file in turn ("-" is standard input), or standard input
// when none is named. A missing file, a document that does not parse, or a
// value of unknown type (a string that is not UTF-8 among them, which JSON
// cannot carry) ends the program with status 1. --strict also refuses a
// document that TOML declares invalid, and shows where as a compiler does.
#include "parse_mode.h"
#include "print.h"
#include "program_io.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr toml_cli::program_info kProgram = {
    "jelvar",
    "usage: jelvar [option ...] [file ...]\n",
    toml_cli::document_program_options,
};

// How documents are parsed: the defaults, or strict after --strict.
toml_options options{};

// Parse one stream and print its document.
bool cat(FILE* fp, const char* name) {
  toml_cli::parse_report report(options);
  toml_table* tab = toml_parse_file_ex(fp, &report.opts, &report.err);
  if (!tab) {
    toml_cli::report_parse_failure(report, name);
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
  return toml_cli::run_inputs(argc, argv, kProgram, cat, [](const char* arg) {
    return toml_cli::take_strict_option(kProgram, arg, &options);
  });
}
