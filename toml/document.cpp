// document.cpp - the document driver: the top-level loop, table headers, and
// reading a whole stream into memory.
#include "internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#define TOML_STRINGIFY_(x) #x
#define TOML_STRINGIFY(x) TOML_STRINGIFY_(x)

namespace toml::internal {

namespace {

constexpr const char path_too_deep[] =
    "table path is too deep; max allowed is " TOML_STRINGIFY(TOML_MAX_TABLE_PATH) ".";

// First capacity of the stream reader's buffer; it doubles from there.
constexpr size_t first_read_capacity = 4096;

// A message of the driver's own (no line number, no site tag).
void write_message(char* errbuf, int errbufsz, const char* msg) {
  if (errbufsz > 0 && errbuf) snprintf(errbuf, static_cast<size_t>(errbufsz), "%s", msg);
}

void write_too_large(char* errbuf, int errbufsz, size_t limit) {
  if (errbufsz > 0 && errbuf)
    snprintf(errbuf, static_cast<size_t>(errbufsz),
             "document too large; max allowed is %zu bytes.", limit);
}

void clear_path(table_path* path) {
  for (int32_t i = 0; i < path->top; i++) {
    ppfree(path->key[i]);
    path->key[i] = nullptr;
  }
  path->top = 0;
}

// A new implicit subtable of t under key, for a header path segment that
// names nothing yet.
toml_table* create_implicit_table(parse_context* ctx, toml_table* t, const char* key,
                                  int lineno) {
  toml_table** list = expand_list(ctx, t->tab, t->ntab);
  if (!list) {
    fail_out_of_memory(ctx, "toml.c:1265");
    return nullptr;
  }
  t->tab = list;
  toml_table* sub = new_placed_node<toml_table>(ctx, lineno);
  if (!sub) {
    fail_out_of_memory(ctx, "toml.c:1270");
    return nullptr;
  }
  sub->line = lineno;
  t->tab[t->ntab++] = sub;
  sub->key = tree_key(ctx, key);
  if (!sub->key) {
    fail_out_of_memory(ctx, "toml.c:1273");
    return nullptr;
  }
  sub->implicit = 1;
  if (index_new_entry(ctx, t, 't', sub)) return nullptr;
  return sub;
}

// Walk the parent segments of the header path from the root, creating the
// missing ones as implicit tables. The table the walk ends at, or null.
toml_table* walk_path(parse_context* ctx) {
  table_path* path = &ctx->tpath;
  toml_table* t = ctx->root;
  for (int32_t i = 0; i < path->top; i++) {
    toml_array* arr;
    toml_table* sub;
    switch (check_key(ctx, t, path->key[i], nullptr, &arr, &sub)) {
    case 't': t = sub; break;
    case 'a':
      if (arr->kind != 't') {
        fail_internal(ctx, "toml.c:1249");
        return nullptr;
      }
      if (arr->nelem == 0) {
        fail_internal(ctx, "toml.c:1252");
        return nullptr;
      }
      t = arr->item[arr->nelem - 1].tab();
      break;
    case 'v': fail_key_exists(ctx, path->tok[i].lineno); return nullptr;
    default:
      // Placed at the header, with the path up to this segment as its key.
      ctx->place.key_end = path->tok[i].ptr + path->tok[i].len;
      t = create_implicit_table(ctx, t, path->key[i], path->tok[i].lineno);
      if (!t) return nullptr;
      break;
    }
  }
  return t;
}

// The array of tables under the header's target in t, created when absent.
toml_array* find_table_array(parse_context* ctx, toml_table* t, const token& target) {
  toml_array* arr;
  {
    block_guard key(normalize_key(ctx, target.lineno, target.ptr, target.len));
    if (!key.get()) return nullptr;
    check_key(ctx, t, key.get(), nullptr, &arr, nullptr);
  }
  if (!arr) {
    arr = create_keyarray_in_table(ctx, t, target.lineno, target.ptr, target.len, 't');
    if (!arr) return nullptr;
  }
  if (arr->kind != 't') {
    fail_syntax(ctx, target.lineno, "array mismatch");
    return nullptr;
  }
  return arr;
}

// header -> '[' key { '.' key } ']' NL | '[[' key { '.' key } ']]' NL
//
// On entry the current token is the opening '['. On success curtab is the
// header's table and the current token is the line end after the header.
int parse_header(parse_context* ctx) {
  const token open = ctx->tok;
  bool double_bracket = open.ptr + 1 < ctx->stop && open.ptr[1] == '[';
  if (next_token(ctx, 1)) return -1;
  if (double_bracket && next_token(ctx, 1)) return -1;

  const int header_line = ctx->tok.lineno;
  table_path* path = &ctx->tpath;
  clear_path(path);
  for (;;) {
    if (ctx->tok.kind != token_kind::STRING)
      return fail_syntax(ctx, header_line, "invalid or missing key");
    char* key = normalize_key(ctx, ctx->tok.lineno, ctx->tok.ptr, ctx->tok.len);
    if (!key) return -1;
    path->key[path->top] = key;
    path->tok[path->top] = ctx->tok;
    path->top++;
    if (next_token(ctx, 1)) return -1;
    if (ctx->tok.kind == token_kind::RBRACKET) break;
    if (ctx->tok.kind != token_kind::DOT)
      return fail_syntax(ctx, header_line, "invalid key");
    if (next_token(ctx, 1)) return -1;
    if (path->top >= TOML_MAX_TABLE_PATH)
      return fail_syntax(ctx, header_line, path_too_deep);
  }

  path->top--;
  const token target = path->tok[path->top];
  ppfree(path->key[path->top]);
  path->key[path->top] = nullptr;

  // Every table and array this header makes is placed at its '[', with its
  // path as key text.
  ctx->place = node_place{open.ptr, open.lineno, path->tok[0].ptr, nullptr, nullptr};
  toml_table* t = walk_path(ctx);
  if (!t) return -1;

  if (!double_bracket) {
    toml_table* sub =
        create_keytable_in_table(ctx, t, target.lineno, target.ptr, target.len);
    if (!sub) return -1;
    ctx->curtab = sub;
  } else {
    toml_array* arr = find_table_array(ctx, t, target);
    if (!arr) return -1;
    ctx->place.key_end = target.ptr + target.len;
    toml_table* elem = create_table_in_array(ctx, arr, target.lineno);
    if (!elem) return -1;
    elem->key = tree_key(ctx, "__anon__");
    if (!elem->key) return fail_out_of_memory(ctx, "toml.c:1350");
    ctx->curtab = elem;
    const char* after = ctx->tok.ptr + 1;
    if (!(after < ctx->stop && *after == ']'))
      return fail_syntax(ctx, ctx->tok.lineno, "expects ]]");
    if (next_token(ctx, 1)) return -1;
  }

  if (next_token(ctx, 1)) return -1;
  if (ctx->tok.kind != token_kind::NEWLINE)
    return fail_syntax(ctx, ctx->tok.lineno, "extra chars after ] or ]]");
  return 0;
}

// document -> { NL | keyval NL | header }
int parse_lines(parse_context* ctx) {
  for (;;) {
    if (ctx->tok.eof) return 0;
    switch (ctx->tok.kind) {
    case token_kind::LBRACKET:
      if (parse_header(ctx)) return -1;
      if (ctx->tok.eof) return 0;
      break;
    case token_kind::STRING:
      if (parse_keyval(ctx, ctx->curtab)) return -1;
      if (ctx->tok.kind != token_kind::NEWLINE)
        return fail_syntax(ctx, ctx->tok.lineno, "extra chars after value");
      break;
    case token_kind::NEWLINE: break;
    default: return fail_syntax(ctx, ctx->tok.lineno, "syntax error");
    }
    if (next_token(ctx, 1)) return -1;
  }
}

} // namespace

toml_table* parse_document(const char* conf, char* errbuf, int errbufsz, size_t limit,
                           tree_mode mode, const tree_settings* settings) {
  // Without a buffer nothing is written, whatever size comes with it.
  if (errbufsz >= 1 && errbuf)
    errbuf[0] = 0;
  else
    errbufsz = 0;

  // strnlen stops looking one byte past the limit.
  size_t len = strnlen(conf, limit + 1);
  if (len > limit) {
    write_too_large(errbuf, errbufsz, limit);
    return nullptr;
  }
  // A UTF-8 byte order mark at the very start is not part of the text.
  const char* start = conf;
  if (len >= 3 && std::memcmp(conf, "\xEF\xBB\xBF", 3) == 0) start += 3;

  parse_context ctx{};
  ctx.origin = conf;
  ctx.start = start;
  ctx.stop = conf + len;
  ctx.errbuf = errbuf;
  ctx.errbufsz = errbufsz;
  ctx.tok.kind = token_kind::NEWLINE;
  ctx.tok.lineno = 1;
  ctx.tok.ptr = start;
  ctx.tok.len = 0;
  ctx.tok.eof = 0;

  bool chunked =
      mode == tree_mode::automatic ? standard_hooks() : mode == tree_mode::chunks;
  ctx.settings = settings;
  if (chunked) {
    ctx.root = static_cast<toml_table*>(
        new_arena_root(len, settings_of(&ctx).arena, sizeof(toml_table), &ctx.arena));
    if (ctx.root) ctx.root->storage = chunk_root;
  } else {
    ctx.root = new_record<toml_table>();
  }
  if (!ctx.root) {
    fail_out_of_memory(&ctx, "toml.c:1405");
    return nullptr;
  }
  ctx.curtab = ctx.root;

  int rc = parse_lines(&ctx);
  clear_path(&ctx.tpath);
  if (!ctx.arena) free_key_index(ctx.index); // a chunked tree keeps its index
  if (rc) {
    toml_free(ctx.root);
    return nullptr;
  }
  return ctx.root;
}

// Bytes left in fp when it is a regular file positioned at a known offset,
// else 0. Only a first guess: the file may grow or shrink while it is read.
size_t bytes_left(FILE* fp) {
  struct stat st;
  int fd = fileno(fp);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  long at = ftell(fp);
  if (at < 0 || st.st_size <= at) return 0;
  return static_cast<size_t>(st.st_size - at);
}

toml_table* parse_stream(FILE* fp, char* errbuf, int errbufsz, size_t limit,
                         tree_mode mode, const tree_settings* settings) {
  if (errbufsz < 1 || !errbuf) errbufsz = 0;
  // A regular file whose rest is already too large is refused before any of
  // it is read or a buffer is allocated for it.
  const size_t left = bytes_left(fp);
  if (left > limit) {
    write_too_large(errbuf, errbufsz, limit);
    return nullptr;
  }
  // The buffer never holds more than limit + 1 bytes: one byte past the
  // limit is enough to know that the document is too large.
  const size_t max_capacity = limit + 1;
  char* buf = nullptr;
  size_t cap = 0;
  size_t held = 0;
  // Move what is held into a buffer of n bytes; on failure report it and
  // release everything.
  auto regrow = [&](size_t n) {
    char* fresh = static_cast<char*>(ppmalloc(n));
    if (!fresh) {
      write_message(errbuf, errbufsz, "out of memory");
      ppfree(buf);
      return false;
    }
    if (held) std::memcpy(fresh, buf, held);
    ppfree(buf);
    buf = fresh;
    cap = n;
    return true;
  };

  while (!feof(fp)) {
    if (held == cap) {
      if (held > limit) {
        ppfree(buf);
        write_too_large(errbuf, errbufsz, limit);
        return nullptr;
      }
      size_t grown = cap ? cap * 2 : first_read_capacity;
      // Under the standard hooks a regular file is read in one go, into a
      // buffer of its size plus the NUL's byte (and the test for its end).
      if (!cap && standard_hooks() && left >= first_read_capacity) grown = left + 1;
      if (!regrow(grown > max_capacity ? max_capacity : grown)) return nullptr;
    }
    errno = 0;
    size_t got = fread(buf + held, 1, cap - held, fp);
    int err = errno;
    // A read cut short by a signal handler is no fault of the stream: keep
    // what arrived and read on.
    if (ferror(fp) && err == EINTR) clearerr(fp);
    if (ferror(fp)) {
      write_message(errbuf, errbufsz, err ? strerror(err) : "Error reading file");
      ppfree(buf);
      return nullptr;
    }
    if (const void* nul = std::memchr(buf + held, 0, got)) {
      size_t at = static_cast<size_t>(static_cast<const char*>(nul) - buf);
      long line = 1;
      for (size_t i = 0; i < at; i++)
        line += buf[i] == '\n';
      ppfree(buf);
      if (errbufsz > 0 && errbuf)
        snprintf(errbuf, static_cast<size_t>(errbufsz), "line %ld: NUL byte not allowed",
                 line);
      return nullptr;
    }
    held += got;
  }
  if (held > limit) {
    ppfree(buf);
    write_too_large(errbuf, errbufsz, limit);
    return nullptr;
  }
  if (held == cap && !regrow(cap + 1)) return nullptr;
  buf[held] = 0;
  toml_table* root = parse_document(buf, errbuf, errbufsz, limit, mode, settings);
  ppfree(buf);
  return root;
}

} // namespace toml::internal

using namespace toml::internal;

extern "C" {

toml_table* toml_parse(const char* conf, char* errbuf, int errbufsz) {
  return parse_document(conf, errbuf, errbufsz, max_document_size);
}

toml_table* toml_parse_file(FILE* fp, char* errbuf, int errbufsz) {
  return parse_stream(fp, errbuf, errbufsz, max_document_size);
}

} // extern "C"
