/* The public header compiled as strict C99 and linked to the library. */
#include "toml.h"

#include <stdlib.h>
#include <string.h>

/* Calls the library from plain C and reports through the exit status: 1 at the first result that
   differs, 0 when all hold. Null arguments come first, then two parses that must fail, each with
   its error rendered into a local buffer. */
int main(void) {
  toml_value v;
  toml_timestamp ts;
  memset(&v, 0, sizeof v);
  memset(&ts, 0, sizeof ts);
  toml_set_memutil(malloc, free);
  toml_free(NULL);
  if (toml_table_key(NULL) != NULL || toml_array_key(NULL) != NULL) return 1;
  {
    toml_position p = toml_table_position(NULL);
    toml_walk w = toml_table_walk(NULL);
    if (p.line != 0 || p.offset != -1 || toml_walk_next(&w) != 0) return 1;
  }
  {
    toml_entry e = toml_entry_in(NULL, "a");
    toml_position p = toml_entry_position(&e);
    if (e.group != 0 || e.raw != NULL || p.line != 0) return 1;
  }
  {
    /* Options zero-initialised as the header says, then strict TOML 1.0. */
    toml_options opts = {0};
    toml_error err;
    char shown[512];
    opts.strict = 1;
    opts.version = TOML_LANG_1_0;
    /* The value 01 starts at the fifth of the six bytes, hence column 5; TOML forbids its leading
       zero. */
    if (toml_parse_ex("a = 01", 6, &opts, &err) != NULL) return 1;
    if (err.code != TOML_ERR_INVALID_VALUE || err.line != 1 || err.column != 5) return 1;
    if (toml_error_render(&err, "c.toml", shown, sizeof shown) != strlen(shown)) return 1;
  }
  {
    /* The detail record, reached through the options. */
    toml_options opts = {0};
    toml_error err;
    toml_error_detail detail;
    char shown[1024];
    detail.size = sizeof detail;
    opts.detail.record = &detail;
    if (toml_parse_ex("a = 1\na = 2", 11, &opts, &err) != NULL) return 1;
    if (strcmp(detail.text, "key exists: 'a'") != 0 || detail.note_line != 1) return 1;
    if (toml_error_render_detail(&err, &detail, "c.toml", shown, sizeof shown) !=
        strlen(shown))
      return 1;
  }
  /* Still 0 from the memset, as nothing writes v after it. */
  return v.ok;
}
