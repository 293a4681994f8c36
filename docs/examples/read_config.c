/* read_config.c - print the settings of config.toml.
 * Build: cc -std=c99 read_config.c $(pkg-config --static --cflags --libs toml)
 * Run:   ./a.out config.toml */
#include <toml.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  char errbuf[200];
  if (argc != 2) {
    fprintf(stderr, "usage: read_config FILE\n");
    return 2;
  }
  FILE* fp = fopen(argv[1], "r");
  if (!fp) {
    perror(argv[1]);
    return 1;
  }
  toml_table* conf = toml_parse_file(fp, errbuf, sizeof errbuf);
  fclose(fp);
  if (!conf) {
    fprintf(stderr, "ERROR: %s\n", errbuf);
    return 1;
  }

  /* A decoded string is a new block: release it when done. */
  toml_value title = toml_string_in(conf, "title");
  if (title.ok) {
    printf("title = %s\n", title.u.s);
    free(title.u.s);
  }

  toml_table* server = toml_table_in(conf, "server");
  if (!server) {
    fprintf(stderr, "ERROR: missing [server]\n");
    toml_free(conf);
    return 1;
  }
  /* Read the payload only when ok is 1. */
  toml_value host = toml_string_in(server, "host");
  if (host.ok) {
    printf("host = %s\n", host.u.s);
    free(host.u.s);
  } else {
    printf("host = (none)\n");
  }

  /* Array elements by index; the loop stops at the first non-integer. */
  printf("ports =");
  toml_array* ports = toml_array_in(server, "port");
  for (int i = 0; ports; i++) {
    toml_value port = toml_int_at(ports, i);
    if (!port.ok) break;
    printf(" %" PRId64, port.u.i);
  }
  printf("\n");

  /* Numbers and booleans need no release; fall back when absent. */
  toml_value timeout = toml_double_in(server, "timeout");
  printf("timeout = %.1f\n", timeout.ok ? timeout.u.d : 30.0);
  toml_value debug = toml_bool_in(server, "debug");
  printf("debug = %s\n", debug.ok && debug.u.b ? "on" : "off");

  /* Every key of a table: key/value pairs first, then arrays, then
   * subtables, each in document order. */
  toml_table* db = toml_table_in(conf, "database");
  printf("database keys:");
  const char* key;
  for (int i = 0; db && (key = toml_key_in(db, i)) != NULL; i++)
    printf(" %s", key);
  printf("\n");

  /* A timestamp record is one new block; a part is present when its
   * pointer is set. */
  toml_value started = db ? toml_timestamp_in(db, "started") : (toml_value){0};
  if (started.ok) {
    toml_timestamp* ts = started.u.ts;
    if (ts->year) printf("started = %04d-%02d-%02d", *ts->year, *ts->month, *ts->day);
    if (ts->hour) printf(" %02d:%02d:%02d", *ts->hour, *ts->minute, *ts->second);
    printf(" %s\n", ts->z ? ts->z : "local");
    free(started.u.ts);
  }

  toml_free(conf);
  return 0;
}
