// quorvin [option ...] [file ...] - re-print TOML documents in one normal
// form.
//
// Reads each named file in turn ("-" is standard input), or standard input
// when none is named. A document that does not parse is reported and
// skipped, and the program ends with status 1 after the last input; a
// missing file or a value that cannot be decoded ends it with status 1 at
// once. --strict also refuses, as not parsing, a document that TOML declares
// invalid, and shows where each failure lies as a compiler does. --toml
// writes each document as TOML text (toml_write) instead of the listing; a
// document holding a value that no TOML text holds is reported, nothing of
// it is written, and the next input is read.
#include "parse_mode.h"
#include "print.h"
#include "program_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The options of the programs that read documents, with quorvin's own
// before "--".
const std::string kOptions = [] {
  std::string s = toml_cli::document_program_options;
  s.insert(s.find("  --  "),
           "  --toml        write each document as TOML text instead of the listing\n");
  return s;
}();

const toml_cli::program_info kProgram = {
    "quorvin",
    "usage: quorvin [option ...] [file ...]\n",
    kOptions.c_str(),
};

// How documents are parsed: the defaults, or strict after --strict.
toml_options options{};

// Whether documents are written as TOML (--toml) rather than listed.
bool as_toml = false;

// Write the document of tab as TOML; false, with the message on standard
// error and nothing written, when it cannot be.
bool write_toml(const toml_table* tab) {
  toml_error err;
  if (toml_write_file(tab, stdout, &err) == 0) return true;
  fprintf(stderr, "ERROR: %s\n", err.message);
  return false;
}

// Parse one stream and print its document; false when it does not parse.
bool cat(FILE* fp, const char* name) {
  toml_error err;
  toml_table* tab = toml_parse_file_ex(fp, &options, &err);
  if (!tab) {
    toml_cli::report_parse_failure(err, name, options);
    return false;
  }
  if (as_toml) {
    bool ok = write_toml(tab);
    toml_free(tab);
    return ok;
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
    if (std::strcmp(arg, "--toml") == 0) return as_toml = true;
    return toml_cli::strict_option(arg, &options);
  });
}
