// quorvin [option ...] [file ...] - re-print TOML documents in one normal
// form.
//
// Reads each named file in turn ("-" is standard input), or standard input
// when none is named. A document that does not parse is reported and
// skipped, and the program ends with status 1 after the last input; a
// missing file or a value that cannot be decoded ends it with status 1 at
// once. --strict also refuses, as not parsing, a document that TOML declares
// invalid, and shows where each failure lies as a compiler does.
#include "parse_mode.h"
#include "print.h"
#include "program_io.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr toml_cli::program_info kProgram = {
    "quorvin",
    "usage: quorvin [option ...] [file ...]\n",
    toml_cli::document_program_options,
};

// How documents are parsed: the defaults, or strict after --strict.
toml_options options{};

// Parse one stream and print its document; false when it does not parse.
bool cat(FILE* fp, const char* name) {
  toml_error err;
  toml_table* tab = toml_parse_file_ex(fp, &options, &err);
  if (!tab) {
    toml_cli::report_parse_failure(err, name, options);
    return false;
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
  return true;
}

} // namespace

int main(int argc, char** argv) {
  return toml_cli::run_inputs(argc, argv, kProgram, cat, [](const char* arg) {
    return toml_cli::strict_option(arg, &options);
  });
}
