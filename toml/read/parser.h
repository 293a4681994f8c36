// parser.h - the parse context, the tokenizer, insertion of keys, values
// and the document driver (lexer.cpp, keys.cpp, values.cpp, document.cpp).
#ifndef TOML_PARSER_H
#define TOML_PARSER_H

#include "arena.h"
#include "errors.h"
#include "key_index.h"
#include "tree.h"
#include "records.h"
#include "scan.h"
#include "strict.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <type_traits>

namespace toml::internal {

// ---- Error records and strict mode (lexer.cpp, values.cpp, document.cpp) --
//
// A parse may fill a toml_error besides its message: the failing site names
// the failure's code, its first offending byte and the key concerned; the
// position fields are computed from that byte when the failure is written.
// Strict mode adds the checks of strict.h and TOML's rules on redefined
// tables to the lenient parse, each refusal at its first offending byte.

// How a parse judges a document.
struct parse_settings {
  bool strict = false;
  toml_version version = toml_version::v1_1;
  size_t max_memory = 0;               // 0: no limit
  size_t buffer_bytes = 0;             // of max_memory, what the buffer of the text holds
  bool editable = false;               // a per-block tree keeps its text too
  toml_error_detail* detail = nullptr; // the caller's fuller record, or null
};

// What the failure routines fill besides the message, and where the failure
// lies. Zero when no record is asked for and nothing has failed.
struct failure_note {
  toml_error* record;        // the caller's record, or null (toml_parse)
  toml_error_detail* detail; // the caller's fuller record, or null
  const char* origin;        // the caller's first byte, from which offsets count
  const char* at;            // the failure's first offending byte; null without a place
  std::string_view pair_key; // the key of the value being read, as written
};

// Fill the position fields of rec (line, column, offset, excerpt) for the
// byte at of the text [origin, stop); a text that opens with a UTF-8 byte
// order mark counts its first line's columns after it.
void locate_fault(toml_error* rec, const char* origin, const char* stop, const char* at);

// Length of the well-formed UTF-8 sequence at p (before end): 1 for ASCII,
// 2 to 4, or 0 when the bytes there are no such sequence (overlong forms,
// surrogates and values above U+10FFFF included).
inline int utf8_length(const char* p, const char* end) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  unsigned char c = s[0];
  if (c < 0x80) return 1;
  int n;
  unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
  if (c < 0xC2)
    return 0;
  else if (c < 0xE0)
    n = 2;
  else if (c < 0xF0)
    n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c < 0xF5)
    n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  else
    return 0;
  if (end - p < n || s[1] < lo || s[1] > hi) return 0;
  for (int i = 2; i < n; i++)
    if ((s[i] & 0xC0) != 0x80) return 0;
  return n;
}
// Whether c, after a backslash, makes one of the simple escapes: \b \t \n
// \f \r \e \" and two backslashes.
bool is_simple_escape(char c);

// The key text of rec, cut to its array on a character boundary.
void set_fault_key(toml_error* rec, std::string_view key);

// The line of byte at of the document: the lines of the text before it.
int line_of(const struct parse_context* ctx, const char* at);

// ---- Parse context and tokenizer (lexer.cpp) ----------------------------

enum class token_kind : int32_t {
  INVALID = 0,
  DOT = 1,
  COMMA = 2,
  EQUAL = 3,
  LBRACE = 4,
  RBRACE = 5,
  NEWLINE = 6,
  LBRACKET = 7,
  RBRACKET = 8,
  STRING = 9,
};

struct token {
  token_kind kind;
  int32_t lineno;  // line of the first byte, from 1
  const char* ptr; // first byte in the document text
  int32_t len;
  int32_t eof; // 1 on the end-of-input token only

  std::string_view text() const noexcept { return {ptr, static_cast<size_t>(len)}; }
  // Whether it may hold line feeds: a triple-quoted string.
  bool multi_line() const noexcept {
    return len >= 6 && (ptr[0] == '"' || ptr[0] == '\'') && ptr[1] == ptr[0] &&
           ptr[2] == ptr[0];
  }
};

// Where the node about to be created was written (position.h).
struct node_place {
  const char* at;      // the node's first byte: its key, '[' of its header, '[' or '{'
  int32_t line;        // line of `at`
  const char* key;     // first byte of the key text, or null for none
  const char* key_end; // one past its last byte: set by the create_* function
                       // from the key segment it is given, when there is a key
  const char* value;   // first byte of the value text, or null for none
};

// Key path of the table header being read.
struct table_path {
  int32_t top;
  // Each segment's key, normalised: a short bare one in its room in small,
  // any other in a block of its own.
  char* key[TOML_MAX_TABLE_PATH];
  token tok[TOML_MAX_TABLE_PATH];
  char small[TOML_MAX_TABLE_PATH][24];
};

struct parse_context {
  const char* start; // first byte of the document
  const char* stop;  // its terminating NUL
  char* errbuf;
  int32_t errbufsz; // 0 when the caller passed less than 1
  token tok;        // current token
  toml_table* root;
  toml_table* curtab; // receives the key/value lines that follow
  table_path tpath;
  tree_store tree; // where the tree's records go (tree.h)
  char* text;      // the text a chunked tree keeps (text.h), from note.origin
  int32_t depth;   // current nesting of arrays, inline tables, dotted keys
  parse_settings mode;
  failure_note note;

  // Positions (position.h), counted from note.origin: the place of the node
  // about to be created, and the last column counted, from which the next
  // one on the same line is counted on.
  node_place place;
  struct {
    int32_t line; // 0 before the first count
    const char* at;
    int32_t column;
  } counted;
};

// The settings of a parse: its own, or the defaults when it has none.
inline const tree_settings& settings_of(const parse_context* ctx) {
  return settings_of(&ctx->tree);
}

// Record the entry just added to tab in the table's index (index_new_entry
// on the parse's tree): 0, or -1 after an out-of-memory message.
[[nodiscard]] inline int index_entry(parse_context* ctx, toml_table* tab, int what,
                                     void* node, const known_hash* hash = nullptr);

// Error routines: each writes one message into errbuf (bounded, replacing
// what was there), notes the failure's code, place and key for the error
// record, and returns -1. A place given as null is the current token.
int fail_out_of_memory(parse_context* ctx, const char* site);
int fail_internal(parse_context* ctx, const char* site);
int fail_syntax(parse_context* ctx, int lineno, parse_message m);
int fail_syntax(parse_context* ctx, const token& at, parse_message m);
int fail_bad_key(parse_context* ctx, int lineno, const char* at = nullptr,
                 std::string_view key = {});
int fail_key_exists(parse_context* ctx, int lineno, const char* at = nullptr,
                    std::string_view key = {});
// "line N: msg" with the code, the offending byte and the key concerned.
int fail_at(parse_context* ctx, toml_error_code code, int lineno, const char* at,
            std::string_view key, const char* msg);
// fail_at with one of the messages of the table (errors.h) and its code.
int fail(parse_context* ctx, parse_message m, int lineno, const char* at = nullptr,
         std::string_view key = {});
// "line N: expected <what>, found <the token's first character>", at the token.
int fail_expected(parse_context* ctx, const token& found, const char* what);
// The text of err's message without the "line N: " that its position
// repeats (the whole message when it has none or names another line).
const char* message_text(const toml_error* err);
// Clear the fields of d after its size, which the caller set.
void clear_detail(toml_error_detail* d);
// The fuller text of the failure just reported (toml_error_detail), for a
// caller that asked for it; the message's own text stands otherwise.
[[gnu::format(printf, 2, 3)]] void explain_failure(parse_context* ctx, const char* fmt,
                                                   ...);
// The note of the failure just reported: msg at byte offset `at` of the
// caller's text.
void note_second_place(parse_context* ctx, uint32_t at, const char* msg);
// The first character of a token for a message: quoted, or "byte 0xHH" for
// a control byte or one that begins no UTF-8 sequence; "end of line" and
// "end of input" for the two line ends.
void describe_token(const parse_context* ctx, const token& t, char* out, size_t n);
// The offset of an entry's place in the caller's text: of a pair's key, of
// a table's or array's header or key, of the header or dotted key that
// named a table on the way; no_offset when it has none (made by the
// caller, not parsed).
constexpr uint32_t no_offset = UINT32_MAX;
uint32_t first_offset(const toml_keyval* kv, const toml_array* arr,
                      const toml_table* tab);
// first_offset of an entry defined there; for a table whose place is a
// header that only named it on the way, the offset of its own later header
// when the tree notes late headers (it keeps its text), else no_offset.
uint32_t defined_offset(const parse_context* ctx, const toml_keyval* kv,
                        const toml_array* arr, const toml_table* tab);
// fail_key_exists with the key text in the fuller text and a note at the
// first definition (defined_offset of the entry found).
int fail_defined_twice(parse_context* ctx, int lineno, const char* at,
                       std::string_view key, uint32_t first);
// A strict check's refusal of the text that starts at base on line lineno:
// the fault's line and byte, with the check's message.
int fail_strict(parse_context* ctx, toml_error_code code, int lineno, const char* base,
                const strict_fault& fault, std::string_view key);

// The token of each byte that is a token by itself; INVALID for the rest.
struct punctuation_table {
  token_kind kind[256];
  constexpr punctuation_table() : kind() {
    kind[static_cast<unsigned char>('\n')] = token_kind::NEWLINE;
    kind[static_cast<unsigned char>(',')] = token_kind::COMMA;
    kind[static_cast<unsigned char>('=')] = token_kind::EQUAL;
    kind[static_cast<unsigned char>('[')] = token_kind::LBRACKET;
    kind[static_cast<unsigned char>(']')] = token_kind::RBRACKET;
    kind[static_cast<unsigned char>('{')] = token_kind::LBRACE;
    kind[static_cast<unsigned char>('}')] = token_kind::RBRACE;
  }
};
inline constexpr punctuation_table punctuation{};

// next_token in full: every token, comments, strict mode.
[[nodiscard]] int scan_next_token(parse_context* ctx, int keymode);
// scan_string_token of a token that a quote or two digits open: a string,
// or a date or time.
const char* scan_quoted_or_dated(parse_context* ctx, int line, const char* p,
                                 int keymode);

// The end of the string token (a quoted string, a date or time, a bare word
// or key) that starts at p, a byte that is no punctuation, on line line:
// one past its last byte (p itself for a byte that starts no token), or
// null after reporting its fault. Inline for the bare words and keys, most
// of a document's tokens.
inline const char* scan_string_token(parse_context* ctx, int line, const char* p,
                                     int keymode) {
  const char* stop = ctx->stop;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (*p == '"' || *p == '\'' || (digit(*p) && stop - p >= 2 && digit(p[1])))
    return scan_quoted_or_dated(ctx, line, p, keymode);
  return keymode ? scan::run_end_vector<scan::BARE_KEY>(p, stop)
                 : scan::run_end_vector<scan::BARE>(p, stop);
}

// Read the token after the current one into ctx->tok. keymode 1: a full stop
// is a DOT token; 0: it is part of a word. 0, or -1 with a message and tok
// unchanged. A token after a few blanks on the same line is read here, one
// byte of punctuation or a word or string by the string scanner; comments,
// line feeds in strings and strict mode's carriage returns go through
// scan_next_token.
[[nodiscard]] inline int next_token(parse_context* ctx, int keymode) {
  const token& cur = ctx->tok;
  if (!cur.multi_line()) {
    const char* p = cur.ptr + cur.len;
    const char* stop = ctx->stop;
    // Strict mode takes a carriage return only before a line feed, which
    // scan_next_token checks.
    if (ctx->mode.strict) {
      while (p < stop && scan::in_class(*p, scan::SPACE_TAB))
        p++;
    } else {
      while (p < stop && scan::in_class(*p, scan::BLANK))
        p++;
    }
    if (p < stop && *p != '#' && *p != '\r') {
      int line = cur.kind == token_kind::NEWLINE ? cur.lineno + cur.len : cur.lineno;
      token_kind kind = keymode && *p == '.'
                            ? token_kind::DOT
                            : punctuation.kind[static_cast<unsigned char>(*p)];
      if (kind != token_kind::INVALID) {
        ctx->tok = token{kind, line, p, 1, 0};
        return 0;
      }
      const char* end = scan_string_token(ctx, line, p, keymode);
      if (!end) return -1;
      if (end - p <= INT32_MAX) {
        ctx->tok = token{token_kind::STRING, line, p, static_cast<int32_t>(end - p), 0};
        return 0;
      }
    }
  }
  return scan_next_token(ctx, keymode);
}

// "YYYY-MM-DD" / "HH:MM:SS" at the start of text, no range checks. 0 with the
// outputs written, or -1 with every fully read output set and the rest -1.
int scan_date(const char* text, int* year, int* month, int* day);
int scan_time(const char* text, int* hour, int* minute, int* second);

// "HH:MM:SS", or "HH:MM" not followed by a colon (second then 0), at the
// start of text, no range checks: the bytes read (8 or 5) with each given
// output written, or -1 with the outputs untouched.
int scan_clock(const char* text, int* hour, int* minute, int* second);

// ---- Keys (keys.cpp) and the builder (builder.cpp) ----------------------

// What a decoded key is to the tree: one it can hold and TOML text can
// write; one of bytes that are not UTF-8, which the lenient parse keeps
// but no TOML text holds; or one holding a line feed or U+0000, which no
// NUL-terminated key can hold whole. The one key rule of the parser, the
// builder, the editor and the writer.
enum class key_verdict { ok, not_utf8, unholdable };
key_verdict judge_key(std::string_view key);

// Normalised form of the key token [p, p+n): a new block the caller owns, or
// null after writing a message. into_tree: the key is to be stored in the
// tree, so in a chunked tree it comes from the chunks (release it with a
// block_guard on &ctx->tree); otherwise it is a block from the hooks.
// A bare key shorter than small_size may be written into small instead, which
// is then what comes back and is not to be released.
// Inline, as every key of a document comes here: a bare key costs the check
// of its bytes and its copy (or shared key); the rest is keys.cpp's.
inline char* normalize_key(parse_context* ctx, int lineno, const char* p, int32_t n,
                           bool into_tree = false, char* small = nullptr,
                           size_t small_size = 0);
// normalize_key of a quoted key (n > 0), which tree makes when given.
char* normalize_quoted_key(parse_context* ctx, int lineno, const char* p, int32_t n,
                           tree_store* tree);
// The refusal of the unquoted key [p, p+n), which holds a byte that no bare
// key has: null.
char* refuse_bare_key(parse_context* ctx, int lineno, const char* p, int32_t n);
// A key normalised to be looked up (normalize_key, not into the tree): a
// short bare one in the guard's own buffer, any other in a block it releases.
class lookup_key {
public:
  lookup_key(parse_context* ctx, int lineno, const char* p, int32_t n)
      : p_(normalize_key(ctx, lineno, p, n, false, small_, sizeof small_)) {}
  ~lookup_key() {
    if (p_ && p_ != small_) ppfree(p_);
  }
  lookup_key(const lookup_key&) = delete;
  lookup_key& operator=(const lookup_key&) = delete;
  char* get() const noexcept { return p_; }

private:
  char small_[64];
  char* p_;
};

// What key names in tab: 'v', 'a', 't' or 0; each given place receives the
// matching entry (the others null). When tab is indexed and hash is given,
// it receives the key's hash.
int check_key(parse_context* ctx, const toml_table* tab, const char* key,
              toml_keyval** ret_val, toml_array** ret_arr, toml_table** ret_tab,
              known_hash* hash = nullptr);

toml_table* create_keytable_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                     const char* p, int32_t n);
toml_array* create_keyarray_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                     const char* p, int32_t n, int kind);
// A new pair of tab, its key the n bytes at p, its raw text the token value.
toml_keyval* create_keyval_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                    const char* p, int32_t n, const token& value);
// A new table appended to arr, first written on line lineno.
toml_table* create_table_in_array(parse_context* ctx, toml_array* arr, int lineno = 0);

// The elements of an array being read, each at the current token: a new
// array (its line and place set, its elements for the caller to read), a
// table (for an inline table's entries); null after a message; a scalar is
// builder.h's add_scalar_element. An element of another sort than those
// before it moves any held records out (records.h).
toml_array* add_array_element(parse_context* ctx, toml_array* arr);
toml_table* add_table_element(parse_context* ctx, toml_array* arr);
// The tables of a pair's key: the table that the dotted segment key names
// in tab, made (dotted) when there is none, or one that dotted keys may
// still define; the inline table that key names in tab; null after a
// message. fail_closed_table refuses key in tab, a closed inline table.
toml_table* enter_dotted_table(parse_context* ctx, toml_table* tab, const token& key);
toml_table* open_inline_table(parse_context* ctx, toml_table* tab, const token& key);
int fail_closed_table(parse_context* ctx, const toml_table* tab, const token& key);
// The tables of a header whose path ctx->tpath holds, the last segment
// taken out as target: the table its parent segments name (made implicit
// where there is none); the table a [header] at open names in it; a new
// table of the array of tables a [[header]] names (the array made when
// there is none); null after a message.
toml_table* walk_header_path(parse_context* ctx);
toml_table* open_header_table(parse_context* ctx, toml_table* t, const token& target,
                              const char* open);
toml_table* open_header_element(parse_context* ctx, toml_table* t, const token& target);
// The array's ']' read: its value runs from open to the byte before end,
// and its vector gives back the room it will not use.
void close_array(parse_context* ctx, toml_array* arr, const char* open, const char* end);

// ---- Values (values.cpp) ------------------------------------------------

// Type letter of a scalar element's raw text: 's', 'b', 'i', 'd', 'T', 'D',
// 't', or 'u' when no converter accepts it; the converters' verdict, in the
// order string, boolean, integer, float, timestamp.
int classify_scalar(const char* raw);
// classify_scalar of a text that is neither quoted nor a plain number.
int classify_other_scalar(const char* raw);

// Whether a scalar's raw text is of a plain form that TOML allows in every
// version, so that strict mode need not check it further: a one-line string
// without escapes of printable ASCII, tabs and bytes from 0x80 up (whose
// UTF-8 strict mode checks over the whole document), a boolean, or a decimal
// integer of at most 18 digits without a leading zero. False says nothing.
bool is_plain_scalar(std::string_view raw);

// Strict mode: a key segment token is a bare key or a one-line quoted string
// that TOML allows; 0, or -1 after a message. Only a quoted key needs it.
[[nodiscard]] int check_key_token(parse_context* ctx, const token& key);
inline bool is_quoted(const token& t) {
  return t.len > 0 && (t.ptr[0] == '"' || t.ptr[0] == '\'');
}

// The common pair `bare-key = value` of tab, its value one scalar token, read
// in one pass without the token stream: on a document's line with its line
// feed right after it, or in an inline table with its ',' or '}' after at
// most one space. 1 when the pair is one (made, the current token what ends
// it), 0 when it is another (nothing read), -1 after a message.
[[nodiscard]] int parse_plain_pair(parse_context* ctx, toml_table* tab,
                                   bool in_inline_table);
[[nodiscard]] int parse_keyval(parse_context* ctx, toml_table* tab);
[[nodiscard]] int parse_array(parse_context* ctx, toml_array* arr);
[[nodiscard]] int parse_inline_table(parse_context* ctx, toml_table* tab);

// ---- Document driver (document.cpp) -------------------------------------

// Largest document, in bytes, that toml_parse and toml_parse_file accept:
// every count and token length is 32-bit, the terminating NUL included.
constexpr size_t max_document_size = INT32_MAX - 1;

// toml_parse and toml_parse_file with the size limit as a parameter, so that
// the limit can be tested without gigabytes of text.
// mode forces how the tree is stored, so that tests can run either way
// under any hooks; settings (null for the defaults) set the sizes that
// choose the storage's paths.
toml_table* parse_document(const char* conf, char* errbuf, int errbufsz, size_t limit,
                           tree_mode mode = tree_mode::automatic,
                           const tree_settings* settings = nullptr);
toml_table* parse_stream(FILE* fp, char* errbuf, int errbufsz, size_t limit,
                         tree_mode mode = tree_mode::automatic,
                         const tree_settings* settings = nullptr,
                         const parse_settings& judging = {},
                         toml_error* record = nullptr);
// toml_parse_ex and toml_parse_file_ex with the size limit as a parameter.
toml_table* parse_buffer(const char* text, size_t len, const toml_options* opts,
                         toml_error* err, size_t limit,
                         tree_mode mode = tree_mode::automatic);
toml_table* parse_file_with(FILE* fp, const toml_options* opts, toml_error* err,
                            size_t limit, tree_mode mode = tree_mode::automatic);

// key -> bare-key | basic-string | literal-string | ml-basic | ml-literal
inline char* normalize_key(parse_context* ctx, int lineno, const char* p, int32_t n,
                           bool into_tree, char* small, size_t small_size) {
  // A key that goes into the tree is made by it.
  tree_store* tree = into_tree ? &ctx->tree : nullptr;
  if (n > 0 && (p[0] == '\'' || p[0] == '"'))
    return normalize_quoted_key(ctx, lineno, p, n, tree);
  // Every byte is looked at without a branch on each, the faulty one
  // searched for only when there is one.
  bool bare = true;
  for (int32_t i = 0; i < n; i++)
    bare &= scan::in_class(p[i], scan::KEY_BYTE);
  if (!bare) return refuse_bare_key(ctx, lineno, p, n);
  auto len = static_cast<size_t>(n);
  if (!tree && len < small_size) {
    std::memcpy(small, p, len);
    small[n] = 0;
    return small;
  }
  char* key = tree ? tree_key(tree, p, len) : STRNDUP(p, len);
  if (!key) fail_out_of_memory(ctx, "toml.c:675");
  return key;
}

inline int index_entry(parse_context* ctx, toml_table* tab, int what, void* node,
                       const known_hash* hash) {
  if (const char* site = index_new_entry(&ctx->tree, tab, what, node, hash))
    return fail_out_of_memory(ctx, site);
  return 0;
}

} // namespace toml::internal

#endif // TOML_PARSER_H
