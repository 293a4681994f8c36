/* read_sample.c - print the host and the ports of the [server] table of
 * sample.toml in the working directory. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include "toml.h"

int main(void) {
  /* Strict: a value that TOML declares invalid (a bare word as the host,
   * 08181 as a port) is refused here, with its line, rather than skipped
   * by the lookups below. */
  toml_options opts = {0};
  toml_error err;
  FILE* fp = fopen("sample.toml", "r");
  toml_table* conf;
  opts.strict = 1;
  if (!fp) {
    perror("sample.toml");
    return 1;
  }
  conf = toml_parse_file_ex(fp, &opts, &err);
  fclose(fp);
  if (!conf) {
    fprintf(stderr, "ERROR: %s\n", err.message);
    return 1;
  }

  toml_table* server = toml_table_in(conf, "server");
  if (!server) {
    fprintf(stderr, "ERROR: missing [server]\n");
    toml_free(conf);
    return 1;
  }
  /* A decoded string is a new block: release it when done. */
  toml_value host = toml_string_in(server, "host");
  if (host.ok) {
    printf("host: %s\n", host.u.s);
    free(host.u.s);
  }
  /* server.port is an array of integers. */
  toml_array* ports = toml_array_in(server, "port");
  for (int i = 0; ports && i < toml_array_nelem(ports); i++) {
    toml_value port = toml_int_at(ports, i);
    if (port.ok) printf("port: %" PRId64 "\n", port.u.i);
  }
  toml_free(conf);
  return 0;
}
