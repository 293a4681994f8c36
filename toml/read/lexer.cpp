// lexer.cpp - parse errors, the tokenizer, and the date and time scanners.
//
// The tokenizer works in place: a token is a slice of the document text and
// nothing is copied or decoded here. Quoted strings are scanned only far
// enough to find their end, plus a check of the escapes of basic strings.
// Every character class is plain ASCII, whatever the process locale.
#include "internal.h"
#include "scan.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace toml::internal {

// ---- Error reporting ----------------------------------------------------
//
// Each routine replaces the buffer's content with one message, cut to
// errbufsz - 1 bytes plus a NUL; a size of 0 writes nothing. It also notes
// where the failure lies, and fills the caller's error record when there is
// one: the code, the position computed from the offending byte, the key.

namespace {

[[gnu::format(printf, 2, 3)]] void write_message(parse_context* ctx, const char* fmt,
                                                 ...) {
  if (ctx->errbufsz <= 0 || !ctx->errbuf) return;
  va_list args;
  va_start(args, fmt);
  vsnprintf(ctx->errbuf, static_cast<size_t>(ctx->errbufsz), fmt, args);
  va_end(args);
}

void note_failure(parse_context* ctx, toml_error_code code, const char* at,
                  std::string_view key) {
  ctx->note.at = at;
  if (toml_error_detail* d = ctx->note.detail) clear_detail(d);
  toml_error* rec = ctx->note.record;
  if (!rec) return;
  rec->code = code;
  locate_fault(rec, ctx->note.origin, ctx->stop, at);
  set_fault_key(rec, key);
}

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters in [p, end) as an editor counts them: a UTF-8 sequence is one,
// and so is every byte that belongs to none.
int count_chars(const char* p, const char* end) {
  int n = 0;
  while (p < end) {
    int len = utf8_length(p, end);
    p += len ? len : 1;
    n++;
  }
  return n;
}

} // namespace

void describe_token(const parse_context* ctx, const token& t, char* out, size_t n) {
  if (t.eof) {
    snprintf(out, n, "end of input");
  } else if (t.kind == token_kind::NEWLINE) {
    snprintf(out, n, "end of line");
  } else {
    auto c = static_cast<unsigned char>(*t.ptr);
    int len = utf8_length(t.ptr, ctx->stop);
    if (c > 0x20 && c < 0x7F)
      snprintf(out, n, "'%c'", c);
    else if (len > 1)
      snprintf(out, n, "'%.*s'", len, t.ptr);
    else
      snprintf(out, n, "byte 0x%02X", c);
  }
}

bool is_simple_escape(char c) {
  switch (c) {
  case 'b':
  case 't':
  case 'n':
  case 'f':
  case 'r':
  case 'e':
  case '"':
  case '\\': return true;
  default: return false;
  }
}

int line_of(const parse_context* ctx, const char* at) {
  int line = 1;
  for (const char* p = ctx->start; p < at;) {
    const void* lf = memchr(p, '\n', static_cast<size_t>(at - p));
    if (!lf) break;
    line++;
    p = static_cast<const char*>(lf) + 1;
  }
  return line;
}

void locate_fault(toml_error* rec, const char* origin, const char* stop, const char* at) {
  rec->line = 0;
  rec->column = 0;
  rec->offset = 0;
  rec->excerpt[0] = 0;
  rec->excerpt_column = 0;
  if (!at) return;
  const char* first = origin;
  if (stop - origin >= 3 && std::memcmp(origin, "\xEF\xBB\xBF", 3) == 0) first += 3;
  if (at < first) at = first;

  int line = 1;
  const char* line_start = first;
  for (const char* p = first; p < at;) {
    const void* lf = memchr(p, '\n', static_cast<size_t>(at - p));
    if (!lf) break;
    line++;
    p = line_start = static_cast<const char*>(lf) + 1;
  }
  const void* lf = memchr(at, '\n', static_cast<size_t>(stop - at));
  const char* line_end = lf ? static_cast<const char*>(lf) : stop;
  // The carriage return of a CRLF line end is not shown.
  if (lf && line_end > line_start && line_end[-1] == '\r') line_end--;
  const char* spot = at < line_end ? at : line_end;
  rec->line = line;
  rec->offset = static_cast<size_t>(at - origin);
  rec->column = count_chars(line_start, spot) + 1;

  // The excerpt: the whole line, or a window with a third of it before the
  // column, neither end inside a UTF-8 sequence.
  const char* from = line_start;
  const char* to = line_end;
  constexpr ptrdiff_t room = TOML_ERROR_EXCERPT_SIZE - 1;
  if (to - from > room) {
    if (spot - from > room / 3) {
      from = spot - room / 3;
      for (int i = 0; i < 3 && from < spot && is_continuation(*from); i++)
        from++;
    }
    if (to - from > room) {
      to = from + room;
      for (int i = 0; i < 3 && to > from && is_continuation(*to); i++)
        to--;
    }
  }
  size_t n = 0;
  for (const char* q = from; q < to;) {
    int len = utf8_length(q, to);
    if (len > 1) {
      std::memcpy(rec->excerpt + n, q, static_cast<size_t>(len));
      n += static_cast<size_t>(len);
      q += len;
      continue;
    }
    auto c = static_cast<unsigned char>(*q++);
    bool shown = c == '\t' || (len == 1 && c >= 0x20 && c != 0x7F);
    rec->excerpt[n++] = shown ? static_cast<char>(c) : '?';
  }
  rec->excerpt[n] = 0;
  rec->excerpt_column = count_chars(from, spot) + 1;
}

void set_fault_key(toml_error* rec, std::string_view key) {
  size_t n = key.size();
  if (n >= sizeof rec->key) {
    n = sizeof rec->key - 1;
    for (int i = 0; i < 3 && n > 0 && is_continuation(key[n]); i++)
      n--;
  }
  if (n) std::memcpy(rec->key, key.data(), n);
  rec->key[n] = 0;
}

int fail_out_of_memory(parse_context* ctx, const char* site) {
  // A request that the memory limit refused is the document's doing.
  if (tree_over_budget(&ctx->tree)) {
    write_message(ctx, "line %d: document needs more than %zu bytes of memory",
                  ctx->tok.lineno, ctx->mode.max_memory);
    note_failure(ctx, TOML_ERR_MEMORY_LIMIT, ctx->tok.ptr, {});
    return -1;
  }
  write_message(ctx, "out of memory (%s)", site);
  note_failure(ctx, TOML_ERR_OUT_OF_MEMORY, nullptr, {});
  return -1;
}

int fail_internal(parse_context* ctx, const char* site) {
  write_message(ctx, "internal error (%s)", site);
  note_failure(ctx, TOML_ERR_INTERNAL, ctx->tok.ptr, {});
  return -1;
}

int fail_at(parse_context* ctx, toml_error_code code, int lineno, const char* at,
            std::string_view key, const char* msg) {
  write_message(ctx, "line %d: %s", lineno, msg);
  note_failure(ctx, code, at ? at : ctx->tok.ptr, key);
  return -1;
}

int fail(parse_context* ctx, parse_message m, int lineno, const char* at,
         std::string_view key) {
  const message_entry& e = message_of(m);
  return fail_at(ctx, e.code, lineno, at, key, e.text);
}

int fail_syntax(parse_context* ctx, int lineno, parse_message m) {
  return fail(ctx, m, lineno);
}

int fail_syntax(parse_context* ctx, const token& at, parse_message m) {
  return fail(ctx, m, at.lineno, at.ptr);
}

int fail_bad_key(parse_context* ctx, int lineno, const char* at, std::string_view key) {
  return fail(ctx, parse_message::bad_key, lineno, at, key);
}

int fail_key_exists(parse_context* ctx, int lineno, const char* at,
                    std::string_view key) {
  return fail(ctx, parse_message::key_exists, lineno, at, key);
}

const char* message_text(const toml_error* err) {
  const char* message = err->message;
  if (err->line <= 0) return message;
  char head[48];
  snprintf(head, sizeof head, "line %d: ", err->line);
  size_t n = std::strlen(head);
  return std::strncmp(message, head, n) == 0 ? message + n : message;
}

void clear_detail(toml_error_detail* d) {
  std::memset(reinterpret_cast<char*>(d) + sizeof d->size, 0, sizeof *d - sizeof d->size);
}

void explain_failure(parse_context* ctx, const char* fmt, ...) {
  toml_error_detail* d = ctx->note.detail;
  if (!d) return;
  va_list args;
  va_start(args, fmt);
  vsnprintf(d->text, sizeof d->text, fmt, args);
  va_end(args);
}

void note_second_place(parse_context* ctx, uint32_t at, const char* msg) {
  toml_error_detail* d = ctx->note.detail;
  const char* origin = ctx->note.origin;
  if (!d || at == no_offset || at > static_cast<size_t>(ctx->stop - origin)) return;
  toml_error place;
  locate_fault(&place, origin, ctx->stop, origin + at);
  d->note_line = place.line;
  d->note_column = place.column;
  d->note_offset = place.offset;
  snprintf(d->note, sizeof d->note, "%s", msg);
  std::memcpy(d->note_excerpt, place.excerpt, sizeof d->note_excerpt);
  d->note_excerpt_column = place.excerpt_column;
}

uint32_t first_offset(const toml_keyval* kv, const toml_array* arr,
                      const toml_table* tab) {
  if (kv) return kv->line > 0 ? static_cast<uint32_t>(kv->offset()) : no_offset;
  if (arr) return arr->line > 0 ? arr->offset : no_offset;
  if (tab) return tab->line > 0 ? tab->offset : no_offset;
  return no_offset;
}

uint32_t defined_offset(const parse_context* ctx, const toml_keyval* kv,
                        const toml_array* arr, const toml_table* tab) {
  if (kv || arr || !tab || tab->line <= 0) return first_offset(kv, arr, tab);
  // A table placed at a header that only named it on the way ([a.b] for
  // the a defined by a later [a]) was not defined there, but at its own
  // header.
  toml_position at = toml_table_position(tab);
  const char* origin = ctx->note.origin;
  if (at.key_offset >= 0 && origin[at.offset] == '[') {
    const char* p = origin + at.key_offset + at.key_length;
    while (p < ctx->stop && (*p == ' ' || *p == '\t'))
      p++;
    if (p < ctx->stop && *p == '.') {
      // Its own header, when the tree notes late ones (it keeps its text).
      if (const kept_text* kept = kept_text_of(ctx->root))
        for (int32_t i = 0; i < kept->nlate; i++)
          if (kept->late[i].tab == tab) return kept->late[i].offset;
      return no_offset;
    }
  }
  return tab->offset;
}

int fail_defined_twice(parse_context* ctx, int lineno, const char* at,
                       std::string_view key, uint32_t first) {
  fail_key_exists(ctx, lineno, at, key);
  explain_failure(ctx, "key exists: '%.*s'", static_cast<int>(key.size()), key.data());
  note_second_place(ctx, first, "first defined here");
  return -1;
}

int fail_expected(parse_context* ctx, const token& found, const char* what) {
  char seen[16];
  describe_token(ctx, found, seen, sizeof seen);
  write_message(ctx, "line %d: expected %s, found %s", found.lineno, what, seen);
  note_failure(ctx, TOML_ERR_SYNTAX, found.ptr, {});
  return -1;
}

int fail_strict(parse_context* ctx, toml_error_code code, int lineno, const char* base,
                const strict_fault& fault, std::string_view key) {
  const char* at = base + fault.offset;
  for (const char* p = base; p < at; p++)
    lineno += *p == '\n';
  return fail_at(ctx, code, lineno, at, key, fault.message);
}

namespace {

// ---- Character classes --------------------------------------------------
//
// The classes that tokens run over are scan.h's; the hex digits of \x, \u
// and \U (0-9 A-F a-f) are checked one at a time.

struct hex_table {
  bool digit[256];
  constexpr hex_table() : digit() {
    for (const char* s = "0123456789ABCDEFabcdef"; *s; s++)
      digit[static_cast<unsigned char>(*s)] = true;
  }
};
constexpr hex_table hex_digits;

bool is_hex(char c) {
  return hex_digits.digit[static_cast<unsigned char>(c)];
}

// Number of hex digits after \x, \u or \U; 0 for any other letter.
int hex_escape_digits(char c) {
  switch (c) {
  case 'x': return 2;
  case 'u': return 4;
  case 'U': return 8;
  default: return 0;
  }
}

// ---- Token ends ---------------------------------------------------------
//
// Each scanner receives the token's first byte p (inside [.., stop)) and
// returns one past its last byte, or null after reporting the fault on line,
// the token's first line.

// A fault of the token at p, at byte at: the record points at that byte
// while it stands on the token's first line, the line that the message
// names, and at the token's first byte otherwise.
int fail_token(parse_context* ctx, int line, const char* p, const char* at,
               parse_message m) {
  if (memchr(p, '\n', static_cast<size_t>(at - p))) at = p;
  return fail(ctx, m, line, at);
}

int fail_token(parse_context* ctx, int line, const char* p, parse_message m) {
  return fail_token(ctx, line, p, p, m);
}

// "bad escape char" at the backslash at, before end; the fuller text shows
// the escape ("bad escape '\d'"), or the byte after the backslash that no
// message can show as it stands.
int fail_bad_escape(parse_context* ctx, int line, const char* p, const char* at,
                    const char* end) {
  fail_token(ctx, line, p, at, parse_message::bad_escape);
  const char* c = at + 1;
  int len = c < end ? utf8_length(c, end) : 0;
  auto b = c < end ? static_cast<unsigned char>(*c) : 0;
  if (len > 1 || (len == 1 && b >= 0x20 && b != 0x7F))
    explain_failure(ctx, "bad escape '\\%.*s'", len, c);
  else if (c < end)
    explain_failure(ctx, "bad escape: a backslash before byte 0x%02X", b);
  return -1;
}

// '''content''' : the first run of three or more apostrophes at or after
// p + 3 closes; the whole run belongs to the token, its last three are the
// delimiter.
const char* scan_ml_literal(parse_context* ctx, int line, const char* p) {
  const char* stop = ctx->stop;
  for (const char* q = p + 3; q < stop;) {
    q = static_cast<const char*>(memchr(q, '\'', static_cast<size_t>(stop - q)));
    if (!q) break;
    const char* run = q;
    while (q < stop && *q == '\'')
      q++;
    if (q - run >= 3) return q;
  }
  fail_token(ctx, line, p, parse_message::unterminated_triple_squote);
  return nullptr;
}

// Check the escapes of multi-line basic content [q, end) of the token at p.
int check_ml_basic_escapes(parse_context* ctx, int line, const char* p, const char* q,
                           const char* end) {
  while (q < end) {
    q = static_cast<const char*>(memchr(q, '\\', static_cast<size_t>(end - q)));
    if (!q) break;
    q++;
    // q is one past the backslash; content never ends in a lone backslash,
    // since a close needs an even run of backslashes before it.
    if (q == end) return fail_bad_escape(ctx, line, p, q - 1, end);
    char c = *q++;
    if (is_simple_escape(c)) continue;
    if (int digits = hex_escape_digits(c)) {
      for (int n = digits; n > 0; n--, q++) {
        if (q == end) return fail_token(ctx, line, p, q, parse_message::more_hex);
        if (!is_hex(*q)) return fail_token(ctx, line, p, q, parse_message::expect_hex);
      }
      continue;
    }
    // Line-ending backslash: blanks, then a line feed. The blanks hold no
    // backslash, so going on after the line feed checks the same bytes.
    const char* w = q - 1;
    while (w < end && (*w == ' ' || *w == '\t' || *w == '\r'))
      w++;
    if (w == end || *w != '\n') return fail_bad_escape(ctx, line, p, q - 2, end);
    q = w + 1;
  }
  return 0;
}

// """content""" : a run of three or more quotation marks closes unless an odd
// number of backslashes stands right before it, in which case its first mark
// is escaped and the rest of the run must still hold three. The whole run
// belongs to the token. One forward pass keeps the parity of the backslashes
// seen last, so long runs of either byte cost nothing extra.
const char* scan_ml_basic(parse_context* ctx, int line, const char* p) {
  const char* stop = ctx->stop;
  const char* end = nullptr;
  bool odd = false; // an odd run of backslashes ends right before q
  for (const char* q = p + 3; q < stop;) {
    // The bytes skipped are neither a mark nor a backslash.
    const char* at = scan::find_vector<scan::ML_BASIC_STOP>(q, stop);
    if (at != q) odd = false;
    q = at;
    if (q == stop) break;
    if (*q == '"') {
      const char* run = q;
      while (q < stop && *q == '"')
        q++;
      if (q - run - (odd ? 1 : 0) >= 3) {
        end = q;
        break;
      }
      odd = false;
      continue;
    }
    odd = !odd;
    q++;
  }
  if (!end) {
    fail_token(ctx, line, p, parse_message::unterminated_triple_dquote);
    return nullptr;
  }
  if (check_ml_basic_escapes(ctx, line, p, p + 3, end - 3) != 0) return nullptr;
  return end;
}

// 'content' on one line; nothing inside is examined.
[[gnu::always_inline]] inline const char* scan_literal(parse_context* ctx, int line,
                                                       const char* p) {
  const char* q = scan::find_vector<scan::LITERAL_STOP>(p + 1, ctx->stop);
  if (q < ctx->stop && *q == '\'') return q + 1;
  fail_token(ctx, line, p, parse_message::unterminated_squote);
  return nullptr;
}

// "content" on one line, with its escapes checked.
[[gnu::always_inline]] inline const char* scan_basic(parse_context* ctx, int line,
                                                     const char* p) {
  const char* stop = ctx->stop;
  for (const char* q = p + 1; q < stop;) {
    q = scan::find_vector<scan::BASIC_STOP>(q, stop);
    if (q == stop) break;
    char c = *q++;
    if (c == '"') return q;
    if (c == '\n') break;
    if (q == stop) break;
    c = *q++;
    if (is_simple_escape(c)) continue;
    int digits = hex_escape_digits(c);
    if (digits == 0) {
      fail_bad_escape(ctx, line, p, q - 2, stop);
      return nullptr;
    }
    for (int n = digits; n > 0; n--, q++) {
      if (q == stop) break;
      if (!is_hex(*q)) {
        fail_token(ctx, line, p, q, parse_message::expect_hex);
        return nullptr;
      }
    }
  }
  fail_token(ctx, line, p, parse_message::unterminated_quote);
  return nullptr;
}

// The two run scans below go a block at a time, which pays on words of
// unforeseeable length such as numbers. They stay out of line: inlined, their
// vector code slows every other token's path through next_token.

// A date or a time and what may follow it (fraction, time, zone), without
// trailing spaces. In key mode a full stop ends it, so date-like segments of
// a dotted key stay apart.
[[gnu::noinline]] const char* scan_datetime(const char* p, const char* stop,
                                            int keymode) {
  const char* q = keymode ? scan::run_end_vector<scan::DTIME_KEY>(p, stop)
                          : scan::run_end_vector<scan::DTIME>(p, stop);
  while (q > p && q[-1] == ' ')
    q--;
  return q;
}

// A bare key or word; may be empty at a byte that starts no token.
[[gnu::noinline]] const char* scan_bare(const char* p, const char* stop, int keymode) {
  return keymode ? scan::run_end_vector<scan::BARE_KEY>(p, stop)
                 : scan::run_end_vector<scan::BARE>(p, stop);
}

// In key mode a token that opens like a date or a time is a key, so it runs
// over the whole bare-key run (2000-01-01_x, 1979-05-27T07x). A date-time
// that reaches further, through a colon or an inner space, stays the token,
// and the key check then refuses it as before.
const char* longer_key(const char* p, const char* stop, int keymode,
                       const char* datetime_end) {
  if (!keymode) return datetime_end;
  const char* bare_end = scan_bare(p, stop, keymode);
  return bare_end > datetime_end ? bare_end : datetime_end;
}

token_kind punctuation_kind(char c) {
  return punctuation.kind[static_cast<unsigned char>(c)];
}

// Whether a token that opens with two digits is a date or a time (its
// seconds may be left out): the separators are tested first, since most such
// tokens are plain numbers. Reads stop at the first byte that does not fit;
// the text need not end in a NUL, so near its end the scanners read a copy
// that does.
[[gnu::always_inline]] inline bool opens_datetime(const char* p, const char* stop) {
  constexpr ptrdiff_t longest = 10; // "YYYY-MM-DD"; a clock is shorter
  char tail[longest + 1] = {};
  if (stop - p <= longest) {
    std::memcpy(tail, p, static_cast<size_t>(stop - p));
    p = tail;
  }
  if (p[2] == ':') return scan_clock(p, nullptr, nullptr, nullptr) >= 0;
  return is_digit(p[2]) && is_digit(p[3]) && p[4] == '-' &&
         scan_date(p, nullptr, nullptr, nullptr) == 0;
}

// Strict mode: the comment [p, end), its '#' first, up to its line feed
// (the carriage return of a CRLF is not part of it).
int check_comment(parse_context* ctx, int line, const char* p, const char* end) {
  if (end > p && end < ctx->stop && end[-1] == '\r') end--;
  strict_fault fault;
  if (strict_check_comment({p, static_cast<size_t>(end - p)}, &fault) == 0) return 0;
  return fail_strict(ctx, TOML_ERR_SYNTAX, line, p, fault, {});
}

bool starts_with3(const char* p, const char* stop, char c) {
  return stop - p >= 3 && p[0] == c && p[1] == c && p[2] == c;
}

} // namespace

namespace {

// scan_string_token, inline in the tokenizer's own path.
[[gnu::always_inline]] inline const char* string_token_end(parse_context* ctx, int line,
                                                           const char* p, int keymode) {
  const char* stop = ctx->stop;
  if (starts_with3(p, stop, '\'')) return scan_ml_literal(ctx, line, p);
  if (starts_with3(p, stop, '"')) return scan_ml_basic(ctx, line, p);
  if (*p == '\'') return scan_literal(ctx, line, p);
  if (*p == '"') return scan_basic(ctx, line, p);
  if (stop - p >= 2 && is_digit(p[0]) && is_digit(p[1]) && opens_datetime(p, stop))
    return longer_key(p, stop, keymode, scan_datetime(p, stop, keymode));
  return scan_bare(p, stop, keymode);
}

} // namespace

const char* scan_quoted_or_dated(parse_context* ctx, int line, const char* p,
                                 int keymode) {
  return string_token_end(ctx, line, p, keymode);
}

int scan_next_token(parse_context* ctx, int keymode) {
  const char* stop = ctx->stop;
  const token& cur = ctx->tok;

  // The line of the next token: the current one's plus its line feeds.
  // Blanks and comments skipped below never hold one, and of the tokens only
  // a line feed and a triple-quoted string can.
  int line = cur.lineno;
  const char* p = cur.ptr;
  const char* cur_end = cur.ptr + cur.len;
  if (cur.kind == token_kind::NEWLINE) {
    line += cur.len;
  } else if (cur.multi_line()) {
    while (p < cur_end) {
      const void* lf = memchr(p, '\n', static_cast<size_t>(cur_end - p));
      if (!lf) break;
      line++;
      p = static_cast<const char*>(lf) + 1;
    }
  }

  // Skip blanks and comments; a comment runs up to its line feed. Strict
  // mode checks each comment, and takes a carriage return only before a
  // line feed. Blanks come one or two at a time, where the plain loop is
  // faster than a block.
  p = cur_end;
  while (p < stop) {
    if (ctx->mode.strict) {
      p = scan::run_end_scalar<scan::SPACE_TAB>(p, stop);
      if (p < stop && *p == '\r') {
        if (!(p + 1 < stop && p[1] == '\n'))
          return fail_token(ctx, line, p, parse_message::lone_carriage_return);
        p++;
        continue;
      }
    } else {
      p = scan::run_end_scalar<scan::BLANK>(p, stop);
    }
    if (p == stop || *p != '#') break;
    const void* lf = memchr(p, '\n', static_cast<size_t>(stop - p));
    const char* end = lf ? static_cast<const char*>(lf) : stop;
    if (ctx->mode.strict && check_comment(ctx, line, p, end)) return -1;
    p = end;
  }

  token t{};
  t.lineno = line;
  t.ptr = p;
  if (p == stop) {
    t.kind = token_kind::NEWLINE;
    t.eof = 1;
    ctx->tok = t;
    return 0;
  }

  const char* end = nullptr;
  token_kind kind = keymode && *p == '.' ? token_kind::DOT : punctuation_kind(*p);
  if (kind != token_kind::INVALID) {
    end = p + 1;
  } else {
    kind = token_kind::STRING;
    end = string_token_end(ctx, line, p, keymode);
    if (!end) return -1;
  }

  // The driver keeps the text under 2 GiB, so a token always fits; refuse
  // rather than wrap if that ever fails to hold.
  ptrdiff_t len = end - p;
  if (len > INT32_MAX) return fail_token(ctx, line, p, parse_message::token_too_long);
  t.kind = kind;
  t.len = static_cast<int32_t>(len);
  ctx->tok = t;
  return 0;
}

// ---- Date and time scanners ---------------------------------------------

namespace {

// Read the fixed form "NN<sep>NN<sep>NN" where the first field has w digits,
// writing each completely read field (or -1) through its pointer.
int scan_fields(const char* p, int w, char sep, int* a, int* b, int* c) {
  int* out[3] = {a, b, c};
  int width[3] = {w, 2, 2};
  int val[3] = {-1, -1, -1};
  bool ok = true;
  for (int f = 0; f < 3 && ok; f++) {
    if (f > 0) {
      if (*p != sep) {
        ok = false;
        break;
      }
      p++;
    }
    int v = 0;
    for (int i = 0; i < width[f]; i++, p++) {
      if (!is_digit(*p)) {
        ok = false;
        break;
      }
      v = v * 10 + (*p - '0');
    }
    if (ok) val[f] = v;
  }
  for (int f = 0; f < 3; f++)
    if (out[f]) *out[f] = val[f];
  return ok ? 0 : -1;
}

} // namespace

int scan_date(const char* text, int* year, int* month, int* day) {
  return scan_fields(text, 4, '-', year, month, day);
}

int scan_time(const char* text, int* hour, int* minute, int* second) {
  return scan_fields(text, 2, ':', hour, minute, second);
}

int scan_clock(const char* text, int* hour, int* minute, int* second) {
  int h, m, s;
  int n = 8;
  if (scan_time(text, &h, &m, &s) != 0) {
    // "HH:MM" alone: a colon after it must start the seconds.
    if (h < 0 || m < 0 || text[5] == ':') return -1;
    s = 0;
    n = 5;
  }
  if (hour) *hour = h;
  if (minute) *minute = m;
  if (second) *second = s;
  return n;
}

// ---- Rendering an error record --------------------------------------------

namespace {

// Appends to a caller's buffer as snprintf writes: what fits before the
// last byte, which ends the text; the whole length counted.
struct render_sink {
  char* buf;
  size_t size;
  size_t len = 0;

  void put(const char* s, size_t n) {
    if (len + 1 < size) {
      size_t room = size - 1 - len;
      std::memcpy(buf + len, s, n < room ? n : room);
    }
    len += n;
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void finish() {
    if (size) buf[len < size ? len : size - 1] = 0;
  }
};

// "NAME:LINE:COLUMN: TEXT", the excerpt and a caret under its column, each
// followed by a line feed; the caret line copies the tabs before the
// column, so that it lines up.
void render_place(render_sink& out, const char* where, int line, int column,
                  const char* text, const char* excerpt, int excerpt_column) {
  char head[48];
  snprintf(head, sizeof head, ":%d:%d: ", line, column);
  out.put(where);
  out.put(head);
  out.put(text);
  out.put("\n", 1);
  out.put(excerpt);
  out.put("\n", 1);
  const char* p = excerpt;
  const char* end = p + std::strlen(p);
  for (int col = 1; col < excerpt_column && p < end; col++) {
    out.put(*p == '\t' ? "\t" : " ", 1);
    int len = utf8_length(p, end);
    p += len ? len : 1;
  }
  out.put("^\n", 2);
}

size_t render_error(const toml_error* err, const toml_error_detail* detail,
                    const char* name, char* buf, size_t size) {
  render_sink out{buf, buf ? size : 0};
  if (!err || err->code == TOML_OK) {
    out.finish();
    return 0;
  }
  const char* where = name ? name : "<input>";
  const char* message = message_text(err);
  if (err->line <= 0) {
    out.put(where);
    out.put(": ");
    out.put(message);
    out.put("\n", 1);
    out.finish();
    return out.len;
  }
  const bool full = detail && detail->size >= sizeof *detail && detail->text[0];
  render_place(out, where, err->line, err->column, full ? detail->text : message,
               err->excerpt, err->excerpt_column);
  if (full && detail->note_line > 0) {
    std::string_view note = detail->note;
    char text[sizeof detail->note + 8];
    snprintf(text, sizeof text, "note: %.*s", static_cast<int>(note.size()), note.data());
    render_place(out, where, detail->note_line, detail->note_column, text,
                 detail->note_excerpt, detail->note_excerpt_column);
  }
  out.finish();
  return out.len;
}

} // namespace

} // namespace toml::internal

using namespace toml::internal;

extern "C" size_t toml_error_render(const toml_error* err, const char* name, char* buf,
                                    size_t size) {
  return render_error(err, nullptr, name, buf, size);
}

extern "C" size_t toml_error_render_detail(const toml_error* err,
                                           const toml_error_detail* detail,
                                           const char* name, char* buf, size_t size) {
  return render_error(err, detail, name, buf, size);
}
