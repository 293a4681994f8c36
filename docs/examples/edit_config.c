/* edit_config.c - edit edit_config.toml: bump the version, add a
 * dependency, drop a setting. Every other byte of the file stays as it is.
 * Build: cc -std=c99 edit_config.c $(pkg-config --static --cflags --libs toml)
 * Run:   ./a.out edit_config.toml */
#include <toml.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Each edit makes a new text (len bytes) from a parsed tree: the tree of
 * that text for the next edit, or NULL after the edit's or the parse's
 * message. The text is released. */
static toml_table* reparse(char* text, size_t len, const toml_error* edit_err) {
  if (!text) {
    fprintf(stderr, "ERROR: %s\n", edit_err->message);
    return NULL;
  }
  toml_error err;
  toml_table* doc = toml_parse_ex(text, len, NULL, &err);
  if (!doc) fprintf(stderr, "ERROR: %s\n", err.message);
  free(text);
  return doc;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: edit_config FILE\n");
    return 2;
  }
  FILE* fp = fopen(argv[1], "r");
  if (!fp) {
    perror(argv[1]);
    return 1;
  }
  toml_error err;
  toml_table* doc = toml_parse_file_ex(fp, NULL, &err);
  fclose(fp);
  if (!doc) {
    fprintf(stderr, "ERROR: %s\n", err.message);
    return 1;
  }

  size_t len;
  char* text = toml_edit_set(doc, toml_table_in(doc, "package"), "version", "\"0.2.0\"",
                             &len, &err);
  toml_free(doc);
  if (!(doc = reparse(text, len, &err))) return 1;

  text = toml_edit_set(doc, toml_table_in(doc, "dependencies"), "log", "\"0.4\"", &len,
                       &err);
  toml_free(doc);
  if (!(doc = reparse(text, len, &err))) return 1;

  toml_table* release = toml_table_in(toml_table_in(doc, "profile"), "release");
  text = toml_edit_remove(doc, release, "strip", &len, &err);
  if (!text) {
    fprintf(stderr, "ERROR: %s\n", err.message);
    toml_free(doc);
    return 1;
  }
  fputs(text, stdout);
  free(text);

  /* A value must be one TOML value: a bare word is refused. */
  if (!toml_edit_set(doc, release, "opt-level", "fast", NULL, &err))
    printf("code %d: %s\n", (int)err.code, err.message);
  toml_free(doc);
  return 0;
}
