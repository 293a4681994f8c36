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
// it is written, and the next input is read. --set PATH=VALUE (repeatable)
// prints each document with those keys set, every other byte as it was;
// with --in-place each file is replaced by its edited text instead.
#include "parse_mode.h"
#include "print.h"
#include "program_io.h"
#include "set.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The options of the programs that read documents, with quorvin's own
// before "--".
const std::string kOptions = [] {
  std::string s = toml_cli::document_program_options;
  s.insert(s.find("  --  "),
           "  --toml        write each document as TOML text instead of the listing\n"
           "  --set PATH=VALUE\n"
           "                set the key at PATH (a.b, 'quoted key', list[0].key) to the\n"
           "                TOML value VALUE and print the edited document, every\n"
           "                other byte as it was; repeatable, applied in turn\n"
           "  --in-place    with --set, replace each file by its edited text\n");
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

// The --set edits, in order, and whether files are replaced (--in-place).
std::vector<quorvin::assignment> sets;
bool in_place = false;

// Apply the --set edits to the document of fp and print or store the text;
// false after a message.
bool edit(FILE* fp, const char* name) {
  toml_options opts = options;
  opts.editable = 1;
  toml_error err;
  toml_table* tab = toml_parse_file_ex(fp, &opts, &err);
  if (!tab) {
    toml_cli::report_parse_failure(err, name, options);
    return false;
  }
  size_t n = 0;
  char* kept = toml_edit_text(tab, &n, &err);
  toml_free(tab);
  if (!kept) {
    fprintf(stderr, "ERROR: %s: %s\n", name, err.message);
    return false;
  }
  std::string text(kept, n);
  free(kept);
  std::string edited, error;
  if (!quorvin::apply_assignments(text, sets, options, &edited, &error)) {
    fprintf(stderr, "ERROR: %s: %s\n", name, error.c_str());
    return false;
  }
  if (!in_place) {
    fwrite(edited.data(), 1, edited.size(), stdout);
    return true;
  }
  if (std::strcmp(name, toml_cli::stdin_name) == 0) {
    fputs("ERROR: --in-place edits files, not standard input\n", stderr);
    return false;
  }
  if (!quorvin::replace_file(name, edited, &error)) {
    fprintf(stderr, "ERROR: cannot replace %s: %s\n", name, error.c_str());
    return false;
  }
  return true;
}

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
  if (!sets.empty()) return edit(fp, name);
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

// Take --set and --in-place out of argv (before "--"), into sets and
// in_place; the arguments left, or a usage failure's status.
int take_edit_options(int argc, char** argv, std::vector<char*>* rest) {
  rest->push_back(argv[0]);
  bool options_end = false;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (!options_end && std::strcmp(arg, "--") == 0) options_end = true;
    const char* assignment = nullptr;
    if (!options_end && std::strcmp(arg, "--set") == 0) {
      if (i + 1 == argc) {
        fputs("ERROR: --set needs PATH=VALUE\n", stderr);
        return toml_cli::usage_status;
      }
      assignment = argv[++i];
    } else if (!options_end && std::strncmp(arg, "--set=", 6) == 0) {
      assignment = arg + 6;
    } else if (!options_end && std::strcmp(arg, "--in-place") == 0) {
      in_place = true;
      continue;
    } else {
      rest->push_back(argv[i]);
      continue;
    }
    quorvin::assignment a;
    if (!quorvin::parse_assignment(assignment, &a)) {
      fprintf(stderr, "ERROR: --set takes PATH=VALUE, not %s\n", assignment);
      return toml_cli::usage_status;
    }
    sets.push_back(a);
  }
  rest->push_back(nullptr);
  if (in_place && sets.empty()) {
    fputs("ERROR: --in-place needs --set\n", stderr);
    return toml_cli::usage_status;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  if (int status = take_edit_options(argc, argv, &rest)) return status;
  int status = toml_cli::run_inputs(
      static_cast<int>(rest.size()) - 1, rest.data(), kProgram, cat, [](const char* arg) {
        if (std::strcmp(arg, "--toml") == 0) {
          if (!sets.empty()) {
            fputs("ERROR: --toml and --set do not go together\n", stderr);
            exit(toml_cli::usage_status);
          }
          return as_toml = true;
        }
        return toml_cli::strict_option(arg, &options);
      });
  return status;
}
