/* check_config.c - check the settings of check_config.toml, then list every
 * entry with its kind and line.
 * Build: cc -std=c99 check_config.c $(pkg-config --static --cflags --libs toml)
 * Run:   ./a.out check_config.toml */
#include <toml.h>

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

static const char* kind_name(toml_kind kind) {
  switch (kind) {
  case TOML_ABSENT: return "absent";
  case TOML_STRING: return "string";
  case TOML_INTEGER: return "integer";
  case TOML_FLOAT: return "float";
  case TOML_BOOLEAN: return "boolean";
  case TOML_OFFSET_DATETIME: return "offset date-time";
  case TOML_LOCAL_DATETIME: return "local date-time";
  case TOML_LOCAL_DATE: return "local date";
  case TOML_LOCAL_TIME: return "local time";
  case TOML_ARRAY: return "array";
  case TOML_TABLE: return "table";
  case TOML_UNDECODABLE: return "undecodable";
  }
  return "unknown";
}

/* An integer setting of tab: a missing key takes the fallback; a value of
 * another kind, or one that does not decode, is reported with its line. */
static int64_t integer_setting(const toml_table* tab, const char* key, const char* path,
                               int64_t fallback) {
  toml_kind kind = toml_kind_in(tab, key);
  if (kind == TOML_ABSENT) {
    printf("%s is missing: %" PRId64 "\n", path, fallback);
    return fallback;
  }
  if (kind == TOML_UNDECODABLE) {
    printf("%s: %s is not a valid value (line %d)\n", path, toml_raw_in(tab, key),
           toml_line_in(tab, key));
    return fallback;
  }
  if (kind != TOML_INTEGER) {
    printf("%s must be an integer (line %d)\n", path, toml_line_in(tab, key));
    return fallback;
  }
  return toml_int_in(tab, key).u.i;
}

static void walk_array(const toml_array* arr, const char* path);

/* Every entry of tab in toml_key_in's order: pairs, arrays, subtables. */
static void walk_table(const toml_table* tab, const char* prefix) {
  char path[256];
  const char* key;
  for (int i = 0; i < toml_table_nkval(tab); i++) {
    const char* raw = toml_table_kval_at(tab, i, &key);
    printf("%s%s: %s, line %d\n", prefix, key, kind_name(toml_raw_kind(raw)),
           toml_table_kval_line(tab, i));
  }
  for (int i = 0; i < toml_table_narr(tab); i++) {
    const toml_array* arr = toml_table_arr_at(tab, i, &key);
    snprintf(path, sizeof path, "%s%s", prefix, key);
    printf("%s: array, line %d\n", path, toml_array_line(arr));
    walk_array(arr, path);
  }
  for (int i = 0; i < toml_table_ntab(tab); i++) {
    const toml_table* sub = toml_table_tab_at(tab, i, &key);
    printf("%s%s: table, line %d\n", prefix, key, toml_table_line(sub));
    snprintf(path, sizeof path, "%s%s.", prefix, key);
    walk_table(sub, path);
  }
}

static void walk_array(const toml_array* arr, const char* path) {
  char item[256];
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    toml_kind kind = toml_kind_at(arr, i);
    printf("%s[%d]: %s, line %d\n", path, i, kind_name(kind), toml_line_at(arr, i));
    if (kind == TOML_TABLE) {
      snprintf(item, sizeof item, "%s[%d].", path, i);
      walk_table(toml_table_at(arr, i), item);
    } else if (kind == TOML_ARRAY) {
      snprintf(item, sizeof item, "%s[%d]", path, i);
      walk_array(toml_array_at(arr, i), item);
    }
  }
}

int main(int argc, char** argv) {
  char errbuf[200];
  if (argc != 2) {
    fprintf(stderr, "usage: check_config FILE\n");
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
  toml_table* server = toml_table_in(conf, "server");
  if (!server) {
    fprintf(stderr, "ERROR: missing [server]\n");
    toml_free(conf);
    return 1;
  }

  /* Missing, mistyped and undecodable settings. */
  integer_setting(server, "port", "server.port", 80);
  integer_setting(server, "retries", "server.retries", 3);
  integer_setting(server, "workers", "server.workers", 4);

  /* The float accessor takes an integer too. */
  toml_value timeout = toml_double_in(server, "timeout");
  printf("server.timeout = %.1f\n", timeout.ok ? timeout.u.d : 10.0);

  /* A path, one lookup at a time: a step that finds nothing gives NULL, and
   * the next lookup then answers "nothing" too. */
  toml_table* tls = toml_table_in(server, "tls");
  toml_value cert = toml_string_in(tls, "cert");
  printf("server.tls.cert = %s\n", cert.ok ? cert.u.s : "(none)");
  free(cert.u.s);
  toml_array* users = toml_array_in(conf, "users");
  toml_table* second = users ? toml_table_at(users, 1) : NULL;
  toml_value name = second ? toml_string_in(second, "name") : (toml_value){0};
  printf("users[1].name = %s\n", name.ok ? name.u.s : "(none)");
  free(name.u.s);

  walk_table(conf, "");
  toml_free(conf);
  return 0;
}
