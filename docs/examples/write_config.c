/* write_config.c - read write_config.toml and write it back as TOML, then
 * show how a value that no TOML text holds is refused.
 * Build: cc -std=c99 write_config.c $(pkg-config --static --cflags --libs toml)
 * Run:   ./a.out write_config.toml */
#include <toml.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: write_config FILE\n");
    return 2;
  }
  FILE* fp = fopen(argv[1], "r");
  if (!fp) {
    perror(argv[1]);
    return 1;
  }
  toml_error err;
  toml_table* conf = toml_parse_file_ex(fp, NULL, &err);
  fclose(fp);
  if (!conf) {
    fprintf(stderr, "ERROR: %s\n", err.message);
    return 1;
  }

  /* The text is a new block: release it when done. */
  size_t len;
  char* text = toml_write(conf, &len, &err);
  toml_free(conf);
  if (!text) {
    fprintf(stderr, "ERROR: %s\n", err.message);
    return 1;
  }
  printf("%zu bytes:\n%s", len, text);
  free(text);

  /* The lenient parse keeps the bare word localhost as a raw text; no TOML
   * text holds it, so writing fails and the stream gets nothing. */
  const char* doc = "port = 8080\nhost = localhost\n";
  toml_table* bad = toml_parse_ex(doc, strlen(doc), NULL, &err);
  if (!bad) {
    fprintf(stderr, "ERROR: %s\n", err.message);
    return 1;
  }
  if (toml_write_file(bad, stdout, &err) != 0)
    printf("code %d, line %d, column %d, key \"%s\"\nmessage: %s\n", (int)err.code,
           err.line, err.column, err.key, err.message);
  toml_free(bad);
  return 0;
}
