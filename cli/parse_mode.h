// parse_mode.h - the parse options that quorvin and jelvar share (--strict)
// and how they report a document that does not parse.
#ifndef TOML_CLI_PARSE_MODE_H
#define TOML_CLI_PARSE_MODE_H

#include "program_io.h"
#include "toml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace toml_cli {

// The options of the programs that read documents: the standard ones, the
// strict ones and the file arguments.
constexpr const char* document_program_options =
    "  -h, --help    print this help and exit\n"
    "  --version     print the program and library version and exit\n"
    "  --strict      refuse a document that TOML 1.1 declares invalid, showing\n"
    "                where as a compiler does\n"
    "  --strict=1.0  the same for TOML 1.0 (--strict=1.1 is --strict)\n"
    "  --            end the options; every later argument is a file\n"
    "  -             read standard input in this place\n";

// --strict and --strict=1.1 (TOML 1.1), --strict=1.0 (TOML 1.0): true when
// arg is one of them, with opts set for it.
inline bool strict_option(const char* arg, toml_options* opts) {
  int version;
  if (std::strcmp(arg, "--strict") == 0 || std::strcmp(arg, "--strict=1.1") == 0)
    version = TOML_LANG_1_1;
  else if (std::strcmp(arg, "--strict=1.0") == 0)
    version = TOML_LANG_1_0;
  else
    return false;
  opts->strict = 1;
  opts->version = version;
  return true;
}

// strict_option for the own options of run_inputs: a --strict=VERSION of a
// version it does not know ends the program, named before the usage
// ("--strict=2.0: unknown TOML version") rather than as an unknown option.
inline bool take_strict_option(const program_info& program, const char* arg,
                               toml_options* opts) {
  if (strict_option(arg, opts)) return true;
  if (std::strncmp(arg, "--strict=", 9) == 0)
    exit(refuse_option(program, std::string(arg) + ": unknown TOML version"));
  return false;
}

// A parse's record and its fuller detail, and the options that ask for it.
struct parse_report {
  toml_error err{};
  toml_error_detail detail{};
  toml_options opts;
  explicit parse_report(const toml_options& o) : opts(o) {
    detail.size = sizeof detail;
    opts.detail.record = &detail;
  }
  parse_report(const parse_report&) = delete;
  parse_report& operator=(const parse_report&) = delete;
};

// A document that did not parse, on standard error: under strict options as
// a compiler shows an error (name, line, column, the line and a caret, with
// the fuller text and its note), else "ERROR: " and the one-line message.
inline void report_parse_failure(const parse_report& r, const char* name) {
  if (!r.opts.strict) {
    fprintf(stderr, "ERROR: %s\n", r.err.message);
    return;
  }
  std::string out(toml_error_render_detail(&r.err, &r.detail, name, nullptr, 0), '\0');
  if (!out.empty())
    toml_error_render_detail(&r.err, &r.detail, name, &out[0], out.size() + 1);
  fputs(out.c_str(), stderr);
}

} // namespace toml_cli

#endif
