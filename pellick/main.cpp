// pellick [option] - print the host and the ports of the [server] table of
// the file sample.toml in the working directory.
#include "program_io.h"
#include "toml.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr toml_cli::program_info kProgram = {
    "pellick",
    "usage: pellick\n",
    "  -h, --help  print this help and exit\n"
    "  --version   print the program and library version and exit\n",
};

// "ERROR: <msg><detail>" on standard error, then status 1.
[[noreturn]] void fatal(const char* msg, const char* detail) {
  fprintf(stderr, "ERROR: %s%s\n", msg, detail ? detail : "");
  exit(1);
}

} // namespace

int main(int argc, char** argv) {
  // The first standard option is answered; every other argument is ignored.
  for (int i = 1; i < argc; i++) {
    toml_cli::option which = toml_cli::standard_option(argv[i]);
    if (which != toml_cli::option::none) return toml_cli::answer(kProgram, which);
  }

  FILE* fp = fopen("sample.toml", "r");
  if (!fp) fatal("cannot open sample.toml - ", strerror(errno));
  char errbuf[200];
  toml_table* conf = toml_parse_file(fp, errbuf, sizeof errbuf);
  fclose(fp);
  if (!conf) fatal("cannot parse - ", errbuf);

  toml_table* server = toml_table_in(conf, "server");
  if (!server) fatal("missing [server]", "");
  int host_len = 0;
  toml_value host = toml_string_len_in(server, "host", &host_len);
  if (!host.ok) fatal("cannot read server.host", "");
  toml_array* port = toml_array_in(server, "port");
  if (!port) fatal("cannot read server.port", "");

  // The host unchanged and whole: an escaped U+0000 is written as that byte,
  // and what follows it too.
  printf("host: ");
  fwrite(host.u.s, 1, static_cast<size_t>(host_len), stdout);
  printf("\n");
  printf("port: ");
  // Up to the end of the array or its first element that is not an integer;
  // each port in full, as a signed 64-bit number.
  for (int i = 0;; i++) {
    toml_value p = toml_int_at(port, i);
    if (!p.ok) break;
    printf("%" PRId64 " ", p.u.i);
  }
  printf("\n");
  free(host.u.s);
  toml_free(conf);
  // A failed write shows only when the buffer is flushed.
  if (fflush(stdout) != 0 || ferror(stdout))
    fatal("cannot write standard output: ", strerror(errno));
  return 0;
}
