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
// it is written, and the next input is read. --set PATH=VALUE, --set
// PATH[+]=VALUE and --remove PATH (each repeatable, made in the order
// given) print each document edited, every other byte as it was; with
// --in-place each file is replaced by its edited text instead: the file a
// symbolic link names, and only a regular file of one name.
#include "parse_mode.h"
#include "print.h"
#include "program_io.h"
#include "set.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The options of the programs that read documents, with quorvin's own
// before "--".
const std::string kOptions = [] {
  std::string s = toml_cli::document_program_options;
  s.insert(
      s.find("  --  "),
      "  --toml        write each document as TOML text instead of the listing\n"
      "  --set PATH=VALUE\n"
      "                set the key at PATH (a.b, 'quoted key', list[0].key) to the\n"
      "                TOML value VALUE, making the tables it lacks\n"
      "  --set PATH[+]=VALUE\n"
      "                append VALUE to the array at PATH, making PATH = [VALUE]\n"
      "                where there is none\n"
      "  --remove PATH remove the key, table, array of tables or element (list[1])\n"
      "                at PATH\n"
      "                --set and --remove print the edited document, every other\n"
      "                byte as it was; repeatable, made in the order given\n"
      "  --in-place    with --set or --remove, replace each file by its edited text\n");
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

// The --set and --remove edits, in order, and whether files are replaced
// (--in-place).
std::vector<quorvin::edit> edits;
bool in_place = false;

// A misused --set or --in-place: the message, and usage_status.
int misuse(const std::string& message) {
  fprintf(stderr, "ERROR: %s\n", message.c_str());
  return toml_cli::usage_status;
}

// The document of fp with the edits made, handed to use: its text read
// once, parsed once into a document that every edit changes in turn, and
// used where the document holds it; false after a message, or when use
// gives false.
template <class Use> bool edited_text(FILE* fp, const char* name, Use use) {
  toml_cli::parse_report report(options);
  // The bytes read become the document's own text.
  toml_doc* doc = toml_doc_parse_file(fp, &report.opts, &report.err);
  if (!doc) {
    toml_cli::report_parse_failure(report, name);
    return false;
  }
  std::string error;
  bool ok = quorvin::apply_edits(doc, edits, &error);
  size_t n = 0;
  const char* edited = ok ? toml_doc_text(doc, &n, &report.err) : nullptr;
  if (ok && !edited) error = report.err.message;
  ok = edited != nullptr;
  if (!ok) fprintf(stderr, "ERROR: %s: %s\n", name, error.c_str());
  if (ok) ok = use(std::string_view(edited, n));
  toml_doc_free(doc);
  return ok;
}

// Why a file of status st cannot be replaced by a new one, or nullptr. A
// rename would put a regular file in the place of anything else, and would
// separate one name of a file with several hard links from the others.
const char* unreplaceable(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_nlink > 1) return "the file has other names (hard links)";
  return nullptr;
}

// --in-place on the file called name: the file it names, a symbolic link
// followed, is read, edited and replaced; false after a message. A file
// that cannot be opened ends the program, as for every input.
bool edit_in_place(const char* name) {
  auto cannot_open = [name] {
    fprintf(stderr, "ERROR: cannot open %s: %s\n", name, strerror(errno));
    exit(1);
  };
  auto refuse = [name](const char* why) {
    fprintf(stderr, "ERROR: cannot replace %s: %s\n", name, why);
    return false;
  };
  char* resolved = realpath(name, nullptr);
  if (!resolved) cannot_open();
  std::string real = resolved;
  free(resolved);
  // Checked before it is opened, so that no FIFO or device is opened, and
  // again on what was opened, in case the name changed in between.
  struct stat st;
  if (stat(real.c_str(), &st) != 0) cannot_open();
  if (const char* why = unreplaceable(st)) return refuse(why);
  int fd = open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) cannot_open();
  if (fstat(fd, &st) != 0) cannot_open();
  if (const char* why = unreplaceable(st)) {
    close(fd);
    return refuse(why);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* fp = fdopen(fd, "r");
  if (!fp) {
    int err = errno;
    close(fd);
    errno = err;
    cannot_open();
  }
  std::string error;
  bool replaced = false;
  bool ok = edited_text(fp, name, [&](std::string_view text) {
    replaced = quorvin::replace_file(real, st, text, &error);
    return true;
  });
  fclose(fp);
  if (!ok) return false;
  if (!replaced) return refuse(error.c_str());
  return true;
}

// Every file of --in-place in turn; standard input cannot be edited so.
bool edit_files(const std::vector<const char*>& files) {
  bool from_stdin = files.empty();
  for (const char* f : files)
    from_stdin = from_stdin || std::strcmp(f, "-") == 0;
  if (from_stdin) exit(misuse("--in-place edits files, not standard input"));
  bool ok = true;
  for (const char* f : files)
    ok = edit_in_place(f) && ok;
  return ok;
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
  if (!edits.empty()) {
    return edited_text(fp, name, [](std::string_view text) {
      fwrite(text.data(), 1, text.size(), stdout);
      return true;
    });
  }
  toml_cli::parse_report report(options);
  toml_table* tab = toml_parse_file_ex(fp, &report.opts, &report.err);
  if (!tab) {
    toml_cli::report_parse_failure(report, name);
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

// The option of an edit that arg is (before "--"), its argument in *value,
// the next argument taken when it is not joined by '=' (*i moved past it);
// nullptr when arg is no such option. *value is nullptr when the argument
// is missing.
const char* edit_option(int argc, char** argv, int* i, const char** value) {
  for (const char* name : {"--set", "--remove"}) {
    size_t n = std::strlen(name);
    const char* arg = argv[*i];
    if (std::strncmp(arg, name, n) != 0) continue;
    if (arg[n] == '=') {
      *value = arg + n + 1;
      return name;
    }
    if (arg[n] != 0) continue;
    *value = *i + 1 < argc ? argv[++*i] : nullptr;
    return name;
  }
  return nullptr;
}

// Take --set, --remove and --in-place out of argv (before "--"), into edits
// and in_place, each edit checked (its path, its value under the --strict
// of the command line); the arguments left, or a usage failure's status. As
// the first option that run_inputs answers at once (-h, --version, an
// unknown one) reads no input, a misuse after it is left for it to answer.
int take_edit_options(int argc, char** argv, std::vector<char*>* rest) {
  rest->push_back(argv[0]);
  bool options_end = false;
  toml_options strict{};  // the run's --strict, for the check of the values
  int answered_at = argc; // where the first option answered at once stands
  int in_place_at = 0;
  // Each edit's option, its argument and where it stands.
  struct given_edit {
    int at;
    const char* option;
    const char* value;
  };
  std::vector<given_edit> given;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (!options_end && std::strcmp(arg, "--") == 0) options_end = true;
    const char* value = nullptr;
    const char* option = options_end ? nullptr : edit_option(argc, argv, &i, &value);
    if (option && !value) {
      if (answered_at == argc)
        return misuse(std::strcmp(option, "--set") == 0 ? "--set needs PATH=VALUE"
                                                        : "--remove needs PATH");
      break;
    }
    if (option) {
      given.push_back({i, option, value});
    } else if (!options_end && std::strcmp(arg, "--in-place") == 0) {
      in_place = true;
      if (!in_place_at) in_place_at = i;
    } else {
      bool is_option = !options_end && arg[0] == '-' && arg[1] != 0;
      if (is_option && !toml_cli::strict_option(arg, &strict) &&
          std::strcmp(arg, "--toml") != 0 && answered_at == argc)
        answered_at = i;
      rest->push_back(argv[i]);
    }
  }
  rest->push_back(nullptr);
  if (in_place && given.empty())
    return answered_at < in_place_at ? 0 : misuse("--in-place needs --set or --remove");
  for (const given_edit& g : given) {
    quorvin::edit e;
    std::string reason;
    if (std::strcmp(g.option, "--set") != 0) {
      if (!quorvin::split_removal(g.value, &e)) reason = "--remove needs PATH";
    } else if (!quorvin::split_assignment(g.value, &e)) {
      reason = std::string("--set takes PATH=VALUE, not ") + g.value;
    }
    if (reason.empty() && !quorvin::check_edit(e, strict, &reason))
      reason = std::string(g.option) + " " + e.arg + ": " + reason;
    if (!reason.empty()) return answered_at < g.at ? 0 : misuse(reason);
    edits.push_back(std::move(e));
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  if (int status = take_edit_options(argc, argv, &rest)) return status;
  auto own = [](const char* arg) {
    if (std::strcmp(arg, "--toml") == 0) {
      if (!edits.empty())
        exit(misuse(edits.front().kind == quorvin::edit_kind::remove
                        ? "--toml and --remove do not go together"
                        : "--toml and --set do not go together"));
      return as_toml = true;
    }
    return toml_cli::take_strict_option(kProgram, arg, &options);
  };
  if (!in_place)
    return toml_cli::run_inputs(static_cast<int>(rest.size()) - 1, rest.data(), kProgram,
                                cat, own);
  // --in-place opens each file itself (a FIFO or a device is refused before
  // it is opened): run_inputs is given the options alone and, finding no
  // input, calls edit_files once, after the options were answered.
  std::vector<char*> opts{rest[0]};
  std::vector<const char*> files;
  bool options_end = false;
  for (size_t i = 1; i + 1 < rest.size(); i++) {
    char* arg = rest[i];
    if (!options_end && std::strcmp(arg, "--") == 0)
      options_end = true;
    else if (!options_end && arg[0] == '-' && arg[1] != 0)
      opts.push_back(arg);
    else
      files.push_back(arg);
  }
  opts.push_back(nullptr);
  return toml_cli::run_inputs(
      static_cast<int>(opts.size()) - 1, opts.data(), kProgram,
      [&files](FILE*, const char*) { return edit_files(files); }, own);
}
