// values.cpp - key/value pairs, arrays and inline tables.
//
// Scalars are stored as the raw text of their token; only scalar array
// elements are classified here, to give the array its kind and element type.
// Arrays, inline tables and dotted-key segments share one nesting limit,
// TOML_MAX_NESTING, which bounds the recursion and so the stack.
//
// Site tag of this file besides the fixed ones of the parse:
//   toml.c:1504  no memory for the body that keeps a long inline table's length
#include "builder.h"
#include "internal.h"
#include "text_out.h"

namespace toml::internal {

namespace {

// One level deeper, refused at the line of the token that opens it.
int enter_level(parse_context* ctx, int lineno) {
  if (ctx->depth >= TOML_MAX_NESTING)
    return fail(ctx, parse_message::nesting_too_deep, lineno);
  ctx->depth++;
  return 0;
}

} // namespace

// The type letter of a raw text that is neither quoted nor a plain number.
// A text that starts as a date ("DDDD-") or a time ("DD:") goes to the
// timestamp form at once: no other converter takes it, as its digits end
// before the text does. Out of line: the parse's array loop calls it only
// for the forms that plain_number_letter does not tell.
[[gnu::noinline]] int classify_other_scalar(const char* raw) {
  bool date_or_time =
      is_digit(raw[0]) && is_digit(raw[1]) &&
      (raw[2] == ':' || (is_digit(raw[2]) && is_digit(raw[3]) && raw[4] == '-'));
  if (!date_or_time) {
    if (toml_rtob(raw, nullptr) == 0) return 'b';
    if (toml_rtoi(raw, nullptr) == 0) return 'i';
    if (toml_rtod(raw, nullptr) == 0) return 'd';
  }
  switch (timestamp_form(raw)) {
  case 0: return 'u';
  case 'D': return 'D';
  case 't': return 't';
  default: return 'T';
  }
}

int classify_scalar(const char* raw) {
  if (raw[0] == '\'' || raw[0] == '"') return 's';
  if (int letter = plain_number_letter(raw)) return letter;
  return classify_other_scalar(raw);
}

namespace {

// The bytes that a one-line string may hold as they are, whatever the TOML
// version: printable ASCII and the tab, but for its own quote and, in a
// basic string, the backslash of an escape; and the bytes from 0x80 up,
// which the check of the whole document's UTF-8 judges. Bit 1: literal,
// bit 2: basic.
struct plain_byte_table {
  uint8_t in[256];
  constexpr plain_byte_table() : in() {
    in[static_cast<unsigned char>('\t')] = 3;
    for (int c = 0x20; c < 0x7F; c++)
      in[c] = 3;
    for (int c = 0x80; c < 0x100; c++)
      in[c] = 3;
    in[static_cast<unsigned char>('\'')] = 2;
    in[static_cast<unsigned char>('"')] = 1;
    in[static_cast<unsigned char>('\\')] = 1;
  }
};
constexpr plain_byte_table plain_bytes;

} // namespace

bool is_plain_scalar(std::string_view raw) {
  size_t n = raw.size();
  if (n >= 2 && (raw[0] == '\'' || raw[0] == '"')) {
    char q = raw[0];
    if (raw[n - 1] != q || (n >= 3 && raw[1] == q)) return false; // "" and multi-line
    const uint8_t kind = q == '"' ? 2 : 1;
    for (size_t i = 1; i + 1 < n; i++)
      if (!(plain_bytes.in[static_cast<unsigned char>(raw[i])] & kind)) return false;
    return true;
  }
  if (raw == "true" || raw == "false") return true;
  // [+-] digits, with no leading zero and at most 18 digits, so that it fits.
  size_t i = n > 0 && (raw[0] == '+' || raw[0] == '-') ? 1 : 0;
  size_t digits = n - i;
  if (digits == 0 || digits > 18 || (raw[i] == '0' && digits > 1)) return false;
  for (; i < n; i++)
    if (!is_digit(raw[i])) return false;
  return true;
}

namespace {

// Skip line feeds (and so comments) inside an array (value mode) or an
// inline table (key mode), stopping at the end of input.
int skip_newlines(parse_context* ctx, int keymode) {
  while (ctx->tok.kind == token_kind::NEWLINE && !ctx->tok.eof)
    if (next_token(ctx, keymode)) return -1;
  return 0;
}

// The same inside an inline table, where strict TOML 1.0 allows none.
int skip_table_newlines(parse_context* ctx) {
  if (ctx->mode.strict && ctx->mode.version == toml_version::v1_0 &&
      ctx->tok.kind == token_kind::NEWLINE && !ctx->tok.eof)
    return fail_syntax(ctx, ctx->tok, parse_message::newline_in_inline_table);
  return skip_newlines(ctx, 1);
}

// The key of the value being read, for the error record, until the value
// has been read.
class pair_key_scope {
public:
  pair_key_scope(parse_context* ctx, std::string_view key)
      : ctx_(ctx), saved_(ctx->note.pair_key) {
    ctx->note.pair_key = key;
  }
  ~pair_key_scope() { ctx_->note.pair_key = saved_; }
  pair_key_scope(const pair_key_scope&) = delete;
  pair_key_scope& operator=(const pair_key_scope&) = delete;

private:
  parse_context* ctx_;
  std::string_view saved_;
};

} // namespace

// "missing =" after the key whose last segment is last, the current token
// what stands in the place of '='. The fuller text names the key read so
// far, and a bare word after a bare key as a key with a space.
int fail_missing_equal(parse_context* ctx, const token& last) {
  const token& found = ctx->tok;
  fail_syntax(ctx, found.lineno, parse_message::missing_equal);
  const char* key = ctx->place.key ? ctx->place.key : last.ptr;
  const int key_len = static_cast<int>(last.ptr + last.len - key);
  if (found.kind == token_kind::STRING && !is_quoted(found) && !is_quoted(last) &&
      found.lineno == last.lineno) {
    explain_failure(ctx,
                    "expected '=' after key '%.*s', found '%.*s' (a key holding spaces "
                    "must be quoted)",
                    key_len, key, static_cast<int>(found.len), found.ptr);
    return -1;
  }
  char seen[16];
  describe_token(ctx, found, seen, sizeof seen);
  explain_failure(ctx, "expected '=' after key '%.*s', found %s", key_len, key, seen);
  return -1;
}

// Whether the line after the line end at or after nl seems to hold the value of a
// key whose '=' ended the line before: it holds something, but no '=' and
// no table header.
bool value_on_next_line(const char* nl, const char* stop) {
  nl = static_cast<const char*>(std::memchr(nl, '\n', static_cast<size_t>(stop - nl)));
  if (!nl) return false;
  const char* p = nl + 1;
  while (p < stop && (*p == ' ' || *p == '\t'))
    p++;
  if (p == stop || *p == '\n' || *p == '\r' || *p == '#') return false;
  if (*p == '[' && p + 1 < stop &&
      (is_bare_key_char(static_cast<unsigned char>(p[1])) || p[1] == '['))
    return false;
  const void* lf = std::memchr(p, '\n', static_cast<size_t>(stop - p));
  const char* end = lf ? static_cast<const char*>(lf) : stop;
  return !std::memchr(p, '=', static_cast<size_t>(end - p));
}

// "syntax error" where a pair's value should start, the current token.
int fail_no_value(parse_context* ctx) {
  const token& found = ctx->tok;
  fail_syntax(ctx, found.lineno, parse_message::syntax_error);
  char seen[16];
  describe_token(ctx, found, seen, sizeof seen);
  if (found.kind == token_kind::NEWLINE && !found.eof &&
      value_on_next_line(found.ptr, ctx->stop))
    explain_failure(ctx,
                    "value expected after '=', found end of line (a value must start on "
                    "the line of its key)");
  else
    explain_failure(ctx, "value expected after '=', found %s", seen);
  return -1;
}

namespace {

// The nodes of a pair whose key (of one segment) is key and whose value
// starts at value are placed at the key.
void place_pair(parse_context* ctx, const token& key, const char* value) {
  ctx->place.at = ctx->place.key = key.ptr;
  ctx->place.line = key.lineno;
  ctx->place.value = value;
}

// The array or inline table that the current token opens, the value of
// tab's key whose last segment is key: 0, or -1 after a message.
int parse_compound_value(parse_context* ctx, toml_table* tab, const token& key) {
  if (ctx->tok.kind == token_kind::LBRACKET) {
    toml_array* arr = create_keyarray_in_table(ctx, tab, key.lineno, key.ptr, key.len, 0);
    return !arr || parse_array(ctx, arr) ? -1 : 0;
  }
  toml_table* sub = open_inline_table(ctx, tab, key);
  return !sub || parse_inline_table(ctx, sub) ? -1 : 0;
}

// parse_plain_pair of a pair whose value, at v, is an array or an inline
// table: read on from its first token. Out of line, so that the scalars'
// path keeps a small frame.
[[gnu::noinline]] int parse_plain_compound(parse_context* ctx, toml_table* tab,
                                           const token& key, const char* v) {
  place_pair(ctx, key, v);
  ctx->tok =
      token{*v == '[' ? token_kind::LBRACKET : token_kind::LBRACE, key.lineno, v, 1, 0};
  pair_key_scope scope(ctx, key.text());
  return parse_compound_value(ctx, tab, key) ? -1 : 1;
}

} // namespace

int parse_plain_pair(parse_context* ctx, toml_table* tab, bool in_inline_table) {
  const token key = ctx->tok;
  const char* stop = ctx->stop;
  const char* v = key.ptr + key.len;
  // A bare key, " = " and a value that opens no array or inline table.
  if (is_quoted(key) || tab->readonly || stop - v < 5 || v[0] != ' ' || v[1] != '=' ||
      v[2] != ' ')
    return 0;
  v += 3;
  if (punctuation.kind[static_cast<unsigned char>(*v)] != token_kind::INVALID ||
      *v == ' ' || *v == '\t' || *v == '#' || *v == '\r')
    return *v == '[' || *v == '{' ? parse_plain_compound(ctx, tab, key, v) : 0;
  // A multi-line string may hold line feeds: the token stream counts them.
  if (stop - v >= 3 && (*v == '"' || *v == '\'') && v[1] == *v && v[2] == *v) return 0;
  const char* end = scan_string_token(ctx, key.lineno, v, 0);
  if (!end) return -1;
  if (end == v || end == stop) return 0;
  // What ends the pair: the line feed right after the value, or in an
  // inline table its ',' or '}' after at most one space.
  token next{token_kind::NEWLINE, key.lineno, end, 1, 0};
  if (in_inline_table) {
    if (*end == ' ' && end + 1 < stop) next.ptr++;
    if (*next.ptr == ',')
      next.kind = token_kind::COMMA;
    else if (*next.ptr == '}')
      next.kind = token_kind::RBRACE;
    else
      return 0;
  } else if (*end != '\n') {
    return 0;
  }

  place_pair(ctx, key, v);
  ctx->tok = token{token_kind::STRING, key.lineno, v, static_cast<int32_t>(end - v), 0};
  pair_key_scope scope(ctx, key.text());
  if (add_pair(ctx, tab, key, ctx->tok)) return -1;
  ctx->tok = next;
  return 1;
}

// keyval -> key-segment { '.' key-segment } '=' value
// value  -> STRING | array | inline-table
//
// Every segment of a dotted key but the last selects or creates a subtable.
// A dotted key counts one nesting level per segment, the last included,
// until the value has been read (a plain key counts none); the segments are
// walked in a loop, not by recursion.
int parse_keyval(parse_context* ctx, toml_table* tab) {
  int32_t levels = 0;
  token key;
  // Every node that the pair makes is placed where its key, dotted or not,
  // starts.
  ctx->place.at = ctx->place.key = ctx->tok.ptr;
  ctx->place.line = ctx->tok.lineno;
  for (;;) {
    key = ctx->tok;
    if (tab->readonly) return fail_closed_table(ctx, tab, key);
    if (key.kind != token_kind::STRING) return fail_expected(ctx, key, "a key after '.'");
    if (check_key_segment(ctx, key)) return -1;
    if (next_token(ctx, 1)) return -1;
    if (ctx->tok.kind != token_kind::DOT) break;

    // The first full stop enters the levels of the segments on both sides
    // of it, each later one the level of the segment after it.
    for (int n = levels ? 1 : 2; n > 0; n--) {
      if (enter_level(ctx, ctx->tok.lineno)) return -1;
      levels++;
    }
    toml_table* sub = enter_dotted_table(ctx, tab, key);
    if (!sub) return -1;
    if (next_token(ctx, 1)) return -1;
    tab = sub;
  }

  if (ctx->tok.kind != token_kind::EQUAL) return fail_missing_equal(ctx, key);
  if (next_token(ctx, 0)) return -1;

  pair_key_scope scope(ctx, key.text());
  ctx->place.value = ctx->tok.ptr;
  switch (ctx->tok.kind) {
  case token_kind::LBRACKET:
  case token_kind::LBRACE:
    if (parse_compound_value(ctx, tab, key)) return -1;
    break;
  case token_kind::STRING:
    if (add_pair(ctx, tab, key, ctx->tok)) return -1;
    if (next_token(ctx, 1)) return -1;
    break;
  default: return fail_no_value(ctx);
  }
  ctx->depth -= levels;
  return 0;
}

namespace {

// After a scalar element of arr, the current token: the elements that follow
// it on its line as `, scalar` (spaces after the comma) are read in one
// pass without the token stream, each added to arr. What ends the run (a
// line break, a comment, a bracket, a triple-quoted string, ...) is left to
// the token stream: the current token is the last element read. 0, or -1
// after a message.
int read_scalar_run(parse_context* ctx, toml_array* arr) {
  const char* stop = ctx->stop;
  while (!ctx->tok.multi_line()) {
    const char* p = ctx->tok.ptr + ctx->tok.len;
    if (p == stop || *p != ',') return 0;
    p++;
    while (p < stop && *p == ' ')
      p++;
    if (p == stop ||
        punctuation.kind[static_cast<unsigned char>(*p)] != token_kind::INVALID ||
        *p == '#' || *p == '\t' || *p == '\r')
      return 0;
    const char* end = scan_string_token(ctx, ctx->tok.lineno, p, 0);
    if (!end) return -1;
    if (end == p || end - p > INT32_MAX) return 0;
    ctx->tok =
        token{token_kind::STRING, ctx->tok.lineno, p, static_cast<int32_t>(end - p), 0};
    if (add_scalar_element(ctx, arr)) return -1;
  }
  return 0;
}

} // namespace

// array -> '[' { NL } [ value { NL } { ',' { NL } value { NL } } [ ',' { NL } ] ] ']'
int parse_array(parse_context* ctx, toml_array* arr) {
  const char* open = ctx->tok.ptr;
  if (enter_level(ctx, ctx->tok.lineno)) return -1;
  if (next_token(ctx, 0)) return -1;
  for (;;) {
    if (skip_newlines(ctx, 0)) return -1;
    switch (ctx->tok.kind) {
    case token_kind::RBRACKET:
      close_array(ctx, arr, open, ctx->tok.ptr + 1);
      if (next_token(ctx, 1)) return -1;
      ctx->depth--;
      return 0;

    case token_kind::LBRACKET: {
      toml_array* sub = add_array_element(ctx, arr);
      if (!sub || parse_array(ctx, sub)) return -1;
      break;
    }

    case token_kind::STRING:
      if (add_scalar_element(ctx, arr)) return -1;
      if (read_scalar_run(ctx, arr) || next_token(ctx, 0)) return -1;
      break;

    case token_kind::LBRACE: {
      toml_table* sub = add_table_element(ctx, arr);
      if (!sub || parse_inline_table(ctx, sub)) return -1;
      break;
    }

    default: return fail_syntax(ctx, ctx->tok.lineno, parse_message::syntax_error);
    }

    if (skip_newlines(ctx, 0)) return -1;
    if (ctx->tok.kind == token_kind::RBRACKET) {
      close_array(ctx, arr, open, ctx->tok.ptr + 1);
      if (next_token(ctx, 1)) return -1;
      ctx->depth--;
      return 0;
    }
    if (ctx->tok.kind != token_kind::COMMA)
      return fail_expected(ctx, ctx->tok, "',' or ']' after an array element");
    if (next_token(ctx, 0)) return -1;
  }
}

// inline-table -> '{' { NL } [ keyval { NL } { ',' { NL } keyval { NL } }
//                   [ ',' { NL } ] ] '}'
//
// Line feeds and comments may stand around the pairs and commas (they may
// not inside a pair); a comma needs a pair before it and, but for one
// trailing comma, a pair after it.
int parse_inline_table(parse_context* ctx, toml_table* tab) {
  const char* open = ctx->tok.ptr;
  if (enter_level(ctx, ctx->tok.lineno)) return -1;
  const bool strict_1_0 = ctx->mode.strict && ctx->mode.version == toml_version::v1_0;
  token comma{};
  for (;;) {
    if (next_token(ctx, 1) || skip_table_newlines(ctx)) return -1;
    if (ctx->tok.kind == token_kind::RBRACE) {
      if (strict_1_0 && comma.ptr)
        return fail_syntax(ctx, comma, parse_message::trailing_comma_in_inline_table);
      break;
    }
    if (ctx->tok.kind != token_kind::STRING)
      return fail_syntax(ctx, ctx->tok.lineno, parse_message::expect_string);
    if (int plain = parse_plain_pair(ctx, tab, true)) {
      if (plain < 0) return -1;
    } else if (parse_keyval(ctx, tab)) {
      return -1;
    }
    if (skip_table_newlines(ctx)) return -1;
    if (ctx->tok.kind == token_kind::RBRACE) break;
    if (ctx->tok.kind != token_kind::COMMA)
      return fail_expected(ctx, ctx->tok, "',' or '}' after an inline-table entry");
    comma = ctx->tok;
  }
  if (note_value_end(ctx, tab, open, ctx->tok.ptr + 1))
    return fail_out_of_memory(ctx, "toml.c:1504");
  if (next_token(ctx, 1)) return -1;
  tab->readonly = 1;
  shrink_pairs(&ctx->tree, tab);
  ctx->depth--;
  return 0;
}

} // namespace toml::internal
