/* report_error.c - parse report_error.toml leniently, then strictly, and
 * show where each parse fails and why.
 * Build: cc -std=c99 report_error.c $(pkg-config --static --cflags --libs toml)
 * Run:   ./a.out report_error.toml */
#include <toml.h>

#include <stdio.h>
#include <stdlib.h>

/* Parse path under opts; print the error record and its rendering, with
 * the fuller text and the note of the detail record. */
static int report(const char* path, toml_options opts) {
  FILE* fp = fopen(path, "r");
  if (!fp) {
    perror(path);
    return 1;
  }
  toml_error err;
  toml_error_detail detail;
  detail.size = sizeof detail;
  opts.detail.record = &detail;
  toml_table* conf = toml_parse_file_ex(fp, &opts, &err);
  fclose(fp);
  if (conf) {
    printf("%s: no mistake found\n", path);
    toml_free(conf);
    return 0;
  }
  printf("code %d, line %d, column %d, offset %zu, key \"%s\"\n", (int)err.code, err.line,
         err.column, err.offset, err.key);
  printf("message: %s\n", err.message);

  /* The renderer returns the length it needs, as snprintf does. */
  size_t n = toml_error_render_detail(&err, &detail, path, NULL, 0);
  char* text = malloc(n + 1);
  if (!text) {
    fprintf(stderr, "ERROR: out of memory\n");
    return 1;
  }
  toml_error_render_detail(&err, &detail, path, text, n + 1);
  fputs(text, stdout);
  free(text);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: report_error FILE\n");
    return 2;
  }
  /* All zero is the lenient default, the parse of toml_parse_file. */
  toml_options opts = {0};
  printf("default:\n");
  if (report(argv[1], opts) != 0) return 1;

  /* Strict mode refuses the date that the default keeps as text. */
  opts.strict = 1;
  opts.version = TOML_LANG_1_1;
  printf("strict:\n");
  return report(argv[1], opts);
}
