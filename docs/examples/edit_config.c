/* edit_config.c - edit edit_config.toml in place: bump the version, add a
 * dependency with a comment, add a feature, make a table, drop a setting.
 * Every other byte of the file stays as it is.
 * Build: cc -std=c99 edit_config.c $(pkg-config --static --cflags --libs toml)
 * Run:   ./a.out edit_config.toml */
#include <toml.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The file's bytes, NUL-terminated, in *len; NULL when it cannot be read. */
static char* read_file(const char* path, size_t* len) {
  FILE* fp = fopen(path, "rb");
  char* text = NULL;
  long n;
  if (!fp) return NULL;
  if (fseek(fp, 0, SEEK_END) == 0 && (n = ftell(fp)) >= 0 &&
      fseek(fp, 0, SEEK_SET) == 0 && (text = malloc((size_t)n + 1)) != NULL) {
    *len = fread(text, 1, (size_t)n, fp);
    text[*len] = 0;
  }
  fclose(fp);
  return text;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: edit_config FILE\n");
    return 2;
  }
  size_t len = 0;
  char* text = read_file(argv[1], &len);
  if (!text) {
    perror(argv[1]);
    return 1;
  }
  toml_error err;
  toml_doc* doc = toml_doc_parse(text, len, NULL, &err);
  free(text);
  if (!doc) {
    fprintf(stderr, "ERROR: %s\n", err.message);
    return 1;
  }

  /* Each edit changes the document itself; the next one sees it. Tables on
   * a path that do not exist are made. */
  if (toml_doc_set_string(doc, "package.version", "0.2.0", 5, &err) != 0 ||
      toml_doc_set_raw(doc, "dependencies.log", "\"0.4\"", &err) != 0 ||
      toml_doc_set_comment(doc, "dependencies.log", TOML_COMMENT_LINE, "for the CLI",
                           &err) != 0 ||
      toml_doc_insert_raw(doc, "dependencies.serde.features", -1, "\"rc\"", &err) != 0 ||
      toml_doc_set_bool(doc, "package.metadata.docs.all-features", 1, &err) != 0 ||
      toml_doc_remove(doc, "profile.release.strip", &err) != 0) {
    fprintf(stderr, "ERROR: %s\n", err.message);
    toml_doc_free(doc);
    return 1;
  }
  fputs(toml_doc_text(doc, NULL, &err), stdout);

  /* A value must be one TOML value: a bare word is refused, and the
   * document stays as it was. */
  if (toml_doc_set_raw(doc, "profile.release.opt-level", "fast", &err) != 0)
    printf("code %d: %s\n", (int)err.code, err.message);
  toml_doc_free(doc);
  return 0;
}
