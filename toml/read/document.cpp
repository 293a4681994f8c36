// document.cpp - the document driver: the top-level loop, table headers, and
// reading a whole stream into memory.
#include "builder.h"
#include "internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>

namespace toml::internal {

namespace {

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

// "line N: NUL byte not allowed" for the NUL at nul of the text [text,
// text + len), with its place in record.
void write_nul_refusal(char* errbuf, int errbufsz, toml_error* record, const char* text,
                       size_t len, const char* nul) {
  long line = 1;
  for (const char* p = text; p < nul; p++)
    line += *p == '\n';
  if (errbufsz > 0 && errbuf)
    snprintf(errbuf, static_cast<size_t>(errbufsz), "line %ld: NUL byte not allowed",
             line);
  if (record) {
    record->code = TOML_ERR_SYNTAX;
    locate_fault(record, text, text + len, nul);
  }
}

// The NUL refusal of a stream, the NUL at nul of the len bytes read to buf.
// The excerpt is the one of the whole text, wherever the reads stopped:
// when the line does not end in buf, the bytes after the NUL that the
// excerpt can reach are read on from fp into a copy of the line's end.
void refuse_stream_nul(FILE* fp, char* errbuf, int errbufsz, toml_error* record,
                       const char* buf, size_t len, const char* nul) {
  write_nul_refusal(errbuf, errbufsz, record, buf, len, nul);
  const char* stop = buf + len;
  if (!record || std::memchr(nul, '\n', static_cast<size_t>(stop - nul))) return;
  // The excerpt reaches less than its size before and after the NUL.
  constexpr size_t reach = TOML_ERROR_EXCERPT_SIZE;
  const char* from = nul;
  while (from > buf && from[-1] != '\n' && static_cast<size_t>(nul - from) < reach)
    from--;
  // A copy from inside the text starts with a line feed of its own, so that
  // it never opens with what locate_fault takes for a byte order mark.
  char line[2 * reach + 1];
  size_t n = 0;
  if (from > buf) line[n++] = '\n';
  const size_t before = n + static_cast<size_t>(nul - from);
  const size_t want = before + reach;
  size_t copied = std::min(static_cast<size_t>(stop - from), want - n);
  std::memcpy(line + n, from, copied);
  n += copied;
  while (n < want) {
    size_t got = fread(line + n, 1, want - n, fp);
    if (got == 0) break;
    bool ends = std::memchr(line + n, '\n', got) != nullptr;
    n += got;
    if (ends) break;
  }
  toml_error local;
  locate_fault(&local, line, line + n, line + before);
  std::memcpy(record->excerpt, local.excerpt, sizeof record->excerpt);
  record->excerpt_column = local.excerpt_column;
}

void clear_path(table_path* path) {
  for (int32_t i = 0; i < path->top; i++) {
    if (path->key[i] != path->small[i]) ppfree(path->key[i]);
    path->key[i] = nullptr;
  }
  path->top = 0;
}

// header -> '[' key { '.' key } ']' NL | '[[' key { '.' key } ']]' NL
//
// On entry the current token is the opening '['. On success curtab is the
// header's table and the current token is the line end after the header.
int parse_header(parse_context* ctx) {
  const token open = ctx->tok;
  // The lines of the header before are over: its table most likely takes no
  // more pairs.
  shrink_pairs(&ctx->tree, ctx->curtab);
  bool double_bracket = open.ptr + 1 < ctx->stop && open.ptr[1] == '[';
  if (next_token(ctx, 1)) return -1;
  if (double_bracket && next_token(ctx, 1)) return -1;

  const token first = ctx->tok;
  const int header_line = first.lineno;
  // The header's faults are reported on its line: at the token at fault
  // when it stands there, else at the header's first token.
  auto fail_header = [&](parse_message m) {
    const char* at = ctx->tok.lineno == header_line ? ctx->tok.ptr : first.ptr;
    return fail(ctx, m, header_line, at);
  };
  table_path* path = &ctx->tpath;
  clear_path(path);
  for (;;) {
    if (ctx->tok.kind != token_kind::STRING)
      return fail_header(parse_message::invalid_or_missing_key);
    if (check_key_segment(ctx, ctx->tok)) return -1;
    char* key = normalize_key(ctx, ctx->tok.lineno, ctx->tok.ptr, ctx->tok.len, false,
                              path->small[path->top], sizeof path->small[path->top]);
    if (!key) return -1;
    path->key[path->top] = key;
    path->tok[path->top] = ctx->tok;
    path->top++;
    if (next_token(ctx, 1)) return -1;
    if (ctx->tok.kind == token_kind::RBRACKET) break;
    if (ctx->tok.kind != token_kind::DOT) {
      fail_header(parse_message::invalid_key);
      const token& last = path->tok[path->top - 1];
      const char* read = path->tok[0].ptr;
      const int key_len = static_cast<int>(last.ptr + last.len - read);
      char seen[16];
      describe_token(ctx, ctx->tok, seen, sizeof seen);
      const bool line_ends = ctx->tok.eof || ctx->tok.kind == token_kind::NEWLINE;
      explain_failure(ctx, "expected %s after key '%.*s', found %s",
                      line_ends ? "']'" : "'.' or ']'", key_len, read, seen);
      return -1;
    }
    if (next_token(ctx, 1)) return -1;
    if (path->top >= TOML_MAX_TABLE_PATH)
      return fail_header(parse_message::table_path_too_deep);
  }

  path->top--;
  const token target = path->tok[path->top];
  if (path->key[path->top] != path->small[path->top]) ppfree(path->key[path->top]);
  path->key[path->top] = nullptr;

  // Every table and array this header makes is placed at its '[', with its
  // path as key text.
  ctx->place = node_place{open.ptr, open.lineno, path->tok[0].ptr, nullptr, nullptr};
  toml_table* t = walk_header_path(ctx);
  if (!t) return -1;

  if (!double_bracket) {
    toml_table* sub = open_header_table(ctx, t, target, open.ptr);
    if (!sub) return -1;
    ctx->curtab = sub;
  } else {
    toml_table* elem = open_header_element(ctx, t, target);
    if (!elem) return -1;
    ctx->curtab = elem;
    const char* after = ctx->tok.ptr + 1;
    if (!(after < ctx->stop && *after == ']'))
      return fail_syntax(ctx, ctx->tok.lineno, parse_message::expects_double_bracket);
    if (next_token(ctx, 1)) return -1;
  }

  if (next_token(ctx, 1)) return -1;
  if (ctx->tok.kind != token_kind::NEWLINE)
    return fail_syntax(ctx, ctx->tok.lineno, parse_message::extra_after_header);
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
      if (int plain = parse_plain_pair(ctx, ctx->curtab, false)) {
        if (plain < 0) return -1;
      } else if (parse_keyval(ctx, ctx->curtab)) {
        return -1;
      }
      if (ctx->tok.kind != token_kind::NEWLINE)
        return fail_syntax(ctx, ctx->tok.lineno, parse_message::extra_after_value);
      break;
    case token_kind::NEWLINE: break;
    default: return fail_syntax(ctx, ctx->tok.lineno, parse_message::syntax_error);
    }
    if (next_token(ctx, 1)) return -1;
  }
}

} // namespace

namespace {

// Whether the 8 bytes at p are all ASCII.
bool ascii8(const char* p) {
  return (scan::word_at(p) & scan::byte_highs) == 0;
}

// The first bytes of [p, stop) that are not UTF-8, as strict_check_utf8
// finds them (offset from p, -1 for none). An ASCII byte ends every
// sequence, so only the runs of other bytes need the check, and the ASCII
// between them is skipped eight bytes at a time; strict_check_utf8 judges a
// run that is not plainly well-formed.
strict_fault first_bad_utf8(const char* p, const char* stop) {
  const char* q = p;
  for (;;) {
    while (stop - q >= 8 && ascii8(q))
      q += 8;
    while (q < stop && static_cast<unsigned char>(*q) < 0x80)
      q++;
    if (q == stop) return {-1, nullptr};
    const char* run = q;
    bool sound = true; // each sequence of the run well-formed, as utf8_length sees it
    while (q < stop && static_cast<unsigned char>(*q) >= 0x80) {
      int len = utf8_length(q, stop);
      sound = sound && len > 1;
      q += len > 1 ? len : 1;
    }
    strict_fault fault;
    if (!sound && strict_check_utf8({run, static_cast<size_t>(q - run)}, &fault) != 0) {
      fault.offset += static_cast<int32_t>(run - p);
      return fault;
    }
  }
}

// The parse of the len bytes at text, which hold no NUL and are within the
// size limit; the message goes to errbuf (record->message when there is a
// record), the rest of the failure to record. owned, when given, is the
// block of owned_bytes from the hooks that holds text and its NUL at owned
// + text_room: the parse takes it over, and a tree that keeps its text
// keeps it.
toml_table* parse_text(const char* text, size_t len, const parse_settings& settings,
                       char* errbuf, int errbufsz, toml_error* record, tree_mode mode,
                       const tree_settings* sizes = nullptr, char* owned = nullptr,
                       size_t owned_bytes = 0) {
  parse_context ctx{};
  ctx.errbuf = errbuf;
  ctx.errbufsz = errbufsz;
  ctx.tok.kind = token_kind::NEWLINE;
  ctx.tok.lineno = 1;
  ctx.mode = settings;
  ctx.note.record = record;
  ctx.note.detail = settings.detail;
  // The caller's text until the tree keeps its own.
  ctx.start = text;
  ctx.stop = text + len;
  ctx.tok.ptr = text;
  ctx.note.origin = text;

  // What the tree may take under a memory limit: the limit, less the
  // buffer of the text that the stream reader made.
  tree_plan plan;
  plan.mode = mode;
  plan.budget = settings.max_memory ? settings.max_memory - settings.buffer_bytes : 0;
  plan.limited = settings.max_memory != 0;
  plan.editable = settings.editable;
  plan.sizes = sizes;
  // A failure's record is filled from the text, so owned goes after it.
  auto no_memory = [&](const char* site) { fail_out_of_memory(&ctx, site); };
  ctx.root = make_tree(
      &ctx.tree, text, len, plan, &owned, owned_bytes, &ctx.text,
      [](void* report, const char* site) {
        (*static_cast<decltype(no_memory)*>(report))(site);
      },
      &no_memory);
  if (!ctx.root) {
    if (owned) ppfree(owned);
    return nullptr;
  }
  // A chunked tree reads the copy of the text it keeps.
  if (ctx.text) text = ctx.text;

  // A UTF-8 byte order mark at the very start is not part of the text.
  const char* start = text;
  if (len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) start += 3;
  ctx.start = start;
  ctx.stop = text + len;
  ctx.tok.ptr = start;
  ctx.tok.len = 0;
  ctx.tok.eof = 0;
  ctx.note.origin = text;
  ctx.curtab = ctx.root;

  // Strict mode refuses the first byte that is not UTF-8, unless the parse
  // fails before it. A refusal of the memory limit stays one: it stands at
  // the current token, which may be past the construct that was being read
  // and past a fault of that construct before the byte.
  strict_fault bad_utf8{-1, nullptr};
  if (settings.strict) bad_utf8 = first_bad_utf8(start, ctx.stop);

  int rc = parse_lines(&ctx);
  if (rc == 0) shrink_pairs(&ctx.tree, ctx.curtab);
  const bool limit_refused = tree_over_budget(&ctx.tree);
  if (bad_utf8.offset >= 0 && (rc == 0 || (!limit_refused && ctx.note.at &&
                                           ctx.note.at >= start + bad_utf8.offset)))
    rc = fail_strict(&ctx, TOML_ERR_INVALID_UTF8, 1, start, bad_utf8, {});
  clear_path(&ctx.tpath);
  if (rc == 0 && !tree_seal(&ctx.tree)) rc = fail_out_of_memory(&ctx, "toml.c:1406");
  if (owned) ppfree(owned);
  if (rc) {
    toml_free(ctx.root);
    return nullptr;
  }
  return ctx.root;
}

// Set the code of a failure that has no place in the text.
void note_code(toml_error* record, toml_error_code code) {
  if (record) record->code = code;
}

// The settings of opts (null: the defaults), or a message in record and
// false for options this library does not know.
bool read_options(const toml_options* opts, parse_settings* settings,
                  toml_error* record) {
  *settings = parse_settings{};
  if (!opts) return true;
  const char* refusal = nullptr;
  for (uint64_t r : opts->reserved)
    if (r) refusal = "unknown option";
  if (opts->reserved_int) refusal = "unknown option";
  toml_error_detail* detail = opts->detail.record;
  if (detail && detail->size < sizeof(toml_error_detail))
    refusal = "unknown error detail size";
  else if (detail)
    clear_detail(detail);
  if (opts->version != TOML_LANG_1_1 && opts->version != TOML_LANG_1_0)
    refusal = "unknown TOML version";
  if (refusal) {
    if (record) {
      write_message(record->message, sizeof record->message, refusal);
      record->code = TOML_ERR_ARGUMENT;
    }
    return false;
  }
  settings->detail = detail;
  settings->strict = opts->strict != 0;
  settings->editable = opts->editable != 0;
  settings->max_memory =
      opts->max_memory > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(opts->max_memory);
  settings->version =
      opts->version == TOML_LANG_1_0 ? toml_version::v1_0 : toml_version::v1_1;
  return true;
}

// Start a record: no failure, empty texts.
void clear_record(toml_error* record) {
  if (record) std::memset(record, 0, sizeof *record);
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
  return parse_text(conf, len, parse_settings{}, errbuf, errbufsz, nullptr, mode,
                    settings);
}

namespace {

// parse_buffer once the options are read.
toml_table* parse_checked(const char* text, size_t len, const parse_settings& settings,
                          toml_error* err, size_t limit, tree_mode mode) {
  char* errbuf = err ? err->message : nullptr;
  const int errbufsz = err ? static_cast<int>(sizeof err->message) : 0;
  if (!text && len > 0) {
    write_message(errbuf, errbufsz, "no text");
    note_code(err, TOML_ERR_ARGUMENT);
    return nullptr;
  }
  if (len > limit) {
    write_too_large(errbuf, errbufsz, limit);
    note_code(err, TOML_ERR_TOO_LARGE);
    return nullptr;
  }
  if (!text) text = "";
  if (const void* nul = std::memchr(text, 0, len)) {
    write_nul_refusal(errbuf, errbufsz, err, text, len, static_cast<const char*>(nul));
    return nullptr;
  }
  return parse_text(text, len, settings, errbuf, errbufsz, err, mode);
}

// Run parse(record) with a record of its own when the caller asked for the
// detail alone, and give a detail that no fuller text was written to the
// message's text, without the "line N: " that the position repeats.
template <class Parse>
toml_table* with_detail(const parse_settings& settings, toml_error* err, Parse parse) {
  toml_error_detail* detail = settings.detail;
  if (!detail) return parse(err);
  toml_error own;
  if (!err) err = &own;
  toml_table* root = parse(err);
  if (!root && !detail->text[0]) {
    snprintf(detail->text, sizeof detail->text, "%s", message_text(err));
  }
  return root;
}

} // namespace

toml_table* parse_buffer(const char* text, size_t len, const toml_options* opts,
                         toml_error* err, size_t limit, tree_mode mode) {
  clear_record(err);
  parse_settings settings;
  if (!read_options(opts, &settings, err)) return nullptr;
  return with_detail(settings, err, [&](toml_error* record) {
    clear_record(record);
    return parse_checked(text, len, settings, record, limit, mode);
  });
}

// Bytes left in fp when it is a regular file positioned at a known offset,
// else 0. Only a first guess: the file may grow or shrink while it is read.
// The place is a file offset (past 2 GiB a 32-bit long cannot hold it), and
// a rest of more than a size_t holds is SIZE_MAX, over any limit.
size_t bytes_left(FILE* fp) {
  struct stat st;
  int fd = fileno(fp);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  off_t at = ftello(fp);
  if (at < 0 || st.st_size <= at) return 0;
  return static_cast<size_t>(
      std::min<uint64_t>(static_cast<uint64_t>(st.st_size - at), SIZE_MAX));
}

toml_table* parse_stream(FILE* fp, char* errbuf, int errbufsz, size_t limit,
                         tree_mode mode, const tree_settings* sizes,
                         const parse_settings& settings, toml_error* record) {
  if (errbufsz < 1 || !errbuf) errbufsz = 0;
  // A regular file whose rest is already too large is refused before any of
  // it is read or a buffer is allocated for it.
  const size_t left = bytes_left(fp);
  if (left > limit) {
    write_too_large(errbuf, errbufsz, limit);
    note_code(record, TOML_ERR_TOO_LARGE);
    return nullptr;
  }
  // Under a memory limit the buffer of the text counts too: the tree gets
  // what the buffer leaves.
  const size_t max_memory = settings.max_memory;
  auto over_memory = [&](size_t n) {
    if (!max_memory || n < max_memory) return false;
    if (errbufsz > 0)
      snprintf(errbuf, static_cast<size_t>(errbufsz),
               "document needs more than %zu bytes of memory", max_memory);
    note_code(record, TOML_ERR_MEMORY_LIMIT);
    return true;
  };
  if (over_memory(left)) return nullptr;
  // The buffer never holds more than limit + 1 bytes: one byte past the
  // limit is enough to know that the document is too large.
  const size_t max_capacity = limit + 1;
  // The text is read to buf, text_room bytes into its block (text.h).
  char* buf = nullptr;
  size_t cap = 0;
  size_t held = 0;
  auto release = [&] { ppfree(buf ? buf - text_room : nullptr); };
  // Move what is held into a buffer of n bytes; on failure report it and
  // release everything. Under a limit the old block and the new one are
  // both held while the text moves, so the new one is cut to what the limit
  // leaves beside the old, as long as that is still more than the old holds.
  auto regrow = [&](size_t n) {
    const size_t old_bytes = buf ? text_room + cap : 0;
    if (buf && max_memory && old_bytes + text_room + n >= max_memory &&
        max_memory > old_bytes + text_room + cap + 1)
      n = max_memory - old_bytes - text_room - 1;
    if (over_memory(old_bytes + text_room + n)) {
      release();
      return false;
    }
    char* fresh = static_cast<char*>(ppmalloc(text_room + n));
    if (!fresh) {
      write_message(errbuf, errbufsz, "out of memory");
      note_code(record, TOML_ERR_OUT_OF_MEMORY);
      release();
      return false;
    }
    if (held) std::memcpy(fresh + text_room, buf, held);
    release();
    buf = fresh + text_room;
    cap = n;
    return true;
  };

  while (!feof(fp)) {
    if (held == cap) {
      if (held > limit) {
        release();
        write_too_large(errbuf, errbufsz, limit);
        note_code(record, TOML_ERR_TOO_LARGE);
        return nullptr;
      }
      size_t grown = cap ? cap * 2 : first_read_capacity;
      // Under the standard hooks a regular file is read in one go, into a
      // buffer of its size plus the NUL's byte (and the test for its end).
      bool whole = !cap && standard_hooks() && left >= first_read_capacity;
      if (whole) grown = left + 1;
      if (!regrow(grown > max_capacity ? max_capacity : grown)) return nullptr;
      if (whole && cap >= (size_t{256} << 10)) make_pages(buf, cap);
    }
    errno = 0;
    size_t got = fread(buf + held, 1, cap - held, fp);
    int err = errno;
    // A read cut short by a signal handler is no fault of the stream: keep
    // what arrived and read on.
    if (ferror(fp) && err == EINTR) clearerr(fp);
    if (ferror(fp)) {
      write_message(errbuf, errbufsz, err ? strerror(err) : "Error reading file");
      note_code(record, TOML_ERR_READ);
      release();
      return nullptr;
    }
    if (const void* nul = std::memchr(buf + held, 0, got)) {
      refuse_stream_nul(fp, errbuf, errbufsz, record, buf, held + got,
                        static_cast<const char*>(nul));
      release();
      return nullptr;
    }
    held += got;
  }
  if (held > limit) {
    release();
    write_too_large(errbuf, errbufsz, limit);
    note_code(record, TOML_ERR_TOO_LARGE);
    return nullptr;
  }
  if (held == cap && !regrow(cap + 1)) return nullptr;
  buf[held] = 0;
  if (errbufsz > 0) errbuf[0] = 0;
  parse_settings judged = settings;
  judged.buffer_bytes = text_room + cap;
  return parse_text(buf, held, judged, errbuf, errbufsz, record, mode, sizes,
                    buf - text_room, text_room + cap);
}

toml_table* parse_file_with(FILE* fp, const toml_options* opts, toml_error* err,
                            size_t limit, tree_mode mode) {
  clear_record(err);
  parse_settings settings;
  if (!read_options(opts, &settings, err)) return nullptr;
  return with_detail(settings, err, [&](toml_error* record) {
    clear_record(record);
    if (!record)
      return parse_stream(fp, nullptr, 0, limit, mode, nullptr, settings, nullptr);
    return parse_stream(fp, record->message, static_cast<int>(sizeof record->message),
                        limit, mode, nullptr, settings, record);
  });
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

toml_table* toml_parse_ex(const char* text, size_t len, const toml_options* opts,
                          toml_error* err) {
  return parse_buffer(text, len, opts, err, max_document_size);
}

toml_table* toml_parse_file_ex(FILE* fp, const toml_options* opts, toml_error* err) {
  return parse_file_with(fp, opts, err, max_document_size);
}

} // extern "C"
