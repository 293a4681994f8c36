/* A C99 program using the installed library through toml.h. */
#include <toml.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char document[] = "title = \"consumer\"\n"
                               "[server]\n"
                               "host = \"example.org\"\n"
                               "port = [ 8080, 8081 ]\n";

int main(void) {
  char err[200];
  char macro_version[32];
  toml_table* root;
  toml_table* server;
  toml_array* ports;
  toml_value host;
  int i;

  snprintf(macro_version, sizeof macro_version, "%d.%d.%d", TOML_VERSION_MAJOR,
           TOML_VERSION_MINOR, TOML_VERSION_PATCH);
  if (strcmp(macro_version, TOML_VERSION) != 0) return 2;
  printf("version %s %s\n", TOML_VERSION, toml_version());

  root = toml_parse(document, err, sizeof err);
  if (!root) {
    fprintf(stderr, "ERROR: %s\n", err);
    return 1;
  }
  server = toml_table_in(root, "server");
  host = toml_string_in(server, "host");
  if (!host.ok) return 3;
  printf("host %s\n", host.u.s);
  free(host.u.s);
  ports = toml_array_in(server, "port");
  for (i = 0; i < toml_array_nelem(ports); i++) {
    toml_value port = toml_int_at(ports, i);
    printf("port %" PRId64 "\n", port.u.i);
  }
  toml_free(root);

  if (toml_parse("a = 1\na = 2\n", err, sizeof err) != NULL) return 4;
  printf("error %s\n", err);
  return 0;
}
