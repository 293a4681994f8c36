// internal.h - records and routines shared by the library's sources.
//
// Nothing here is installed. Everything but the public toml_ functions lives
// in namespace toml::internal, so a user's own next_token or STRDUP never
// collides with ours. Internal status returns are 0 or -1 (or a pointer or
// null); the failing site writes the one message, callers pass -1 up.
#ifndef TOML_INTERNAL_H
#define TOML_INTERNAL_H

#include "strict.h"
#include "toml.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace toml::internal {
struct key_index; // duplicate-key index of big tables (keys.cpp)
}

// The tree records. Plain data, allocated through the hooks; a new record of
// any type starts all zero.

struct toml_keyval {
  char* key;    // normalised key
  char* val;    // raw value text
  int32_t line; // line of the key, from 1
};

// One element of an array: a raw text, an array or a table, behind one
// pointer whose sort says which (16 bytes, as arrays hold many of them).
struct toml_arritem {
  int32_t line;    // line of the element's first token, from 1
  uint8_t valtype; // type letter of a scalar element, 0 for an array or table
  uint8_t sort;    // 'v', 'a' or 't' once the element is set, else 0
  void* node;      // the raw text, array or table; may be null after a failed copy

  // The element as each sort; null when it is of another sort.
  char* val() const { return sort == 'v' ? static_cast<char*>(node) : nullptr; }
  toml_array* arr() const {
    return sort == 'a' ? static_cast<toml_array*>(node) : nullptr;
  }
  toml_table* tab() const {
    return sort == 't' ? static_cast<toml_table*>(node) : nullptr;
  }
  void set_val(char* p) {
    sort = 'v';
    node = p;
  }
  void set_arr(toml_array* p) {
    sort = 'a';
    node = p;
  }
  void set_tab(toml_table* p) {
    sort = 't';
    node = p;
  }
};
static_assert(sizeof(toml_arritem) == 16);

struct toml_array {
  char* key;     // normalised key, or null for an element of another array
  int32_t kind;  // 0, 'v', 'a', 't', 'm'
  int32_t type;  // common element type letter of an array of values
  int32_t nelem; // number of elements
  int32_t line;  // line of its key, or of its '[' for an element; from 1
  toml_arritem* item;
};

struct toml_table {
  char* key; // normalised key; null for the root and inline-array elements
  toml_keyval** kval;
  toml_array** arr;
  toml_table** tab;
  // The tree's key index when this table's entries are in it and the index
  // outlives the parse (chunked trees); null otherwise.
  const toml::internal::key_index* index;
  int32_t nkval;
  int32_t narr;
  int32_t ntab;
  int32_t line;     // line of the key, header or '{' that first named it; 0 for the root
  uint8_t implicit; // created only as an intermediate header segment
  uint8_t readonly; // closed inline table: no more key/value pairs
  uint8_t storage;  // how the record is held: a toml::internal::storage value
  uint8_t dotted;   // created by a dotted key; strict mode lets only such
                    // tables take further dotted keys
};

namespace toml::internal {

// ---- Characters ---------------------------------------------------------

// An ASCII digit, whatever the locale.
constexpr bool is_digit(char c) {
  return '0' <= c && c <= '9';
}

// Value of c as an ASCII digit of base (2 to 36), or -1.
constexpr int digit_value(char c, int base) {
  int v = 99;
  if (is_digit(c))
    v = c - '0';
  else if ('a' <= c && c <= 'z')
    v = c - 'a' + 10;
  else if ('A' <= c && c <= 'Z')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

// ---- Memory (model.cpp) -------------------------------------------------

// The two process-wide allocation hooks; every block goes through them.
extern void* (*ppmalloc)(size_t);
extern void (*ppfree)(void*);

// New copy of s; null when the allocation fails.
char* STRDUP(const char* s);
// New copy of the first n bytes of s (stopping early at a NUL) plus a NUL.
char* STRNDUP(const char* s, size_t n);

// Capacity that a list or vector of n entries carries: 0 for 0, else the
// next power of two at or above n. Derived from the count, so the records
// need no capacity field.
int32_t list_capacity(int32_t n);

// Whether a list of n > 0 entries has room for one more: its capacity is
// the next power of two, so exactly when n is not a power of two.
inline bool has_room(int32_t n) {
  return n > 0 && (n & (n - 1)) != 0;
}

// Make room for entry n of a list of n pointers (slot n set to null). Grows
// geometrically: returns the same list when it has spare capacity, else a
// new list with the old one released (null released too). Null when the
// allocation fails or n is too large; the old list is then untouched.
void** expand_ptrarr(void** p, int32_t n);

// Typed form of expand_ptrarr for the three lists of a table.
template <class T> T** expand_list(T** list, int32_t n) {
  return reinterpret_cast<T**>(expand_ptrarr(reinterpret_cast<void**>(list), n));
}

// Make room for element n of a vector of n records, record n zeroed; same
// growth and failure rules as expand_ptrarr.
toml_arritem* expand_arritem(toml_arritem* p, int32_t n);

// Release a table or an array with everything it owns. Null does nothing.
void xfree_tab(toml_table* p);
void xfree_arr(toml_array* p);

// A new record of type T with every field zero, or null.
template <class T> T* new_record() {
  void* p = ppmalloc(sizeof(T));
  if (p) *static_cast<T*>(p) = T{};
  return static_cast<T*>(p);
}

// ---- Chunked trees (model.cpp) -------------------------------------------
//
// While the hooks are the standard pair, a parse carves its tree from a few
// large chunks instead of one block per node: records, key and value texts,
// lists and element vectors, and the key index. The chunks belong to the
// root; toml_free releases them and nothing else. Under any other hooks
// every node is a block of its own, exactly as a caller counting blocks
// expects to see them.

// toml_table::storage: how a table record is held.
enum storage : uint8_t {
  per_block = 0,  // a block of its own; toml_free walks and releases the tree
  chunk_root = 1, // the root of a chunked tree; toml_free releases the chunks
  in_chunk = 2,   // any other table of a chunked tree; toml_free ignores it
};

// How a parse stores its tree: chunked exactly under the standard hooks,
// unless a test forces one way.
enum class tree_mode { automatic, blocks, chunks };

// Whether the hooks are malloc and free.
bool standard_hooks();

constexpr int spare_classes = 15;

// A key that the arena has copied, with its hash and length, so that a
// probe reads the key itself only when it is most likely the one sought.
struct key_slot {
  const char* key;
  uint32_t hash;
  uint32_t len;
};

// The allocator of one chunked tree. It lives at the start of the first
// chunk, right before the root record.
struct tree_arena {
  char* next;             // free room of the newest chunk: [next, end); aligned blocks
  char* end;              // are carved from its bottom, texts from its top
  void* chunks;           // newest chunk; chunks are linked both ways
  size_t next_size;       // size of the next ordinary chunk
  void (*release)(void*); // the release hook the chunks came from
  void* spare[spare_classes]; // given-up list blocks of 8 << k bytes, for reuse
  struct key_slot* key_cache; // recent keys by hash, or null; shared copies
  uint32_t key_cache_slots;   // a power of two; 0 for a document too small to share
};

// A new chunked tree: the first chunk, sized from the document's length,
// holding the arena and a zeroed root record (storage chunk_root). Null when
// the chunk cannot be allocated.
toml_table* new_chunked_root(size_t doc_len, tree_arena** arena);

// Release every chunk of the tree that arena belongs to, arena included.
void release_chunks(tree_arena* arena);

// n bytes aligned to align (a power of two at most 16) from the arena; null
// when a new chunk is needed and the hook refuses it.
void* arena_alloc(tree_arena* a, size_t n, size_t align);

// Give back p, n bytes from arena_alloc: reclaimed when it is the newest
// allocation, else left in place.
void arena_unalloc(tree_arena* a, void* p, size_t n);

// n bytes aligned for pointers, reusing a given-up block of that size when
// there is one: for lists and the key index. Null as arena_alloc.
void* arena_take(tree_arena* a, size_t n);

// Give up p, n bytes from arena_take (null does nothing): a block with a
// chunk of its own is released at once, one of a spare-list size is kept
// for reuse, any other is reclaimed only when it is the newest.
void arena_give_up(tree_arena* a, void* p, size_t n);

// Room for entry n of a list of n entries of elem bytes held in the arena,
// with the same growth as expand_ptrarr (the old block is given up). Null
// when the allocation fails; the old list is then untouched.
void* arena_grow(tree_arena* a, void* old, int32_t n, size_t elem);

// A key of n bytes (no NUL among them) for a chunked tree: the copy that an
// earlier key with the same bytes got, when the arena still knows it, else
// a new copy. Keys of a chunked tree are never released one by one, so they
// may be shared. Null when the allocation fails.
char* arena_key(tree_arena* a, const char* s, size_t n);

// Owns one block until released or handed over; for temporaries such as a
// normalised key that must go on every path. A block of a chunked tree
// stays in its chunks (it may be a shared key), any other goes to the
// release hook.
class block_guard {
public:
  explicit block_guard(char* p = nullptr, tree_arena* arena = nullptr) noexcept
      : p_(p), arena_(arena) {}
  ~block_guard() {
    // A handed-over block leaves nothing to release.
    if (p_ && !arena_) ppfree(p_);
  }
  block_guard(const block_guard&) = delete;
  block_guard& operator=(const block_guard&) = delete;
  char* get() const noexcept { return p_; }
  char* release() noexcept {
    char* p = p_;
    p_ = nullptr;
    return p;
  }

private:
  char* p_;
  tree_arena* arena_;
};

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
};

// What the failure routines fill besides the message, and where the failure
// lies. Zero when no record is asked for and nothing has failed.
struct failure_note {
  toml_error* record;        // the caller's record, or null (toml_parse)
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
int utf8_length(const char* p, const char* end);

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
};

// Key path of the table header being read.
struct table_path {
  int32_t top;
  char* key[TOML_MAX_TABLE_PATH];
  token tok[TOML_MAX_TABLE_PATH];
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
  key_index* index;  // of this parse; a chunked tree keeps it, else it goes
  tree_arena* arena; // the chunks of the tree, or null for a per-block tree
  int32_t depth;     // current nesting of arrays, inline tables, dotted keys
  parse_settings mode;
  failure_note note;
};

// ---- Tree storage of a parse (model.cpp) --------------------------------
// The parser's allocations of tree parts: from the arena when the tree is
// chunked, else through the hooks as single blocks (STRNDUP, new_record,
// expand_ptrarr, expand_arritem). Null when the allocation fails.

// In a chunked tree s holds n bytes, none of them NUL (slices of the
// document, which ends at its first NUL); else STRNDUP's rule holds.
char* tree_strndup(parse_context* ctx, const char* s, size_t n);
// A key for the tree: arena_key in a chunked tree, else STRDUP.
char* tree_key(parse_context* ctx, const char* s);

template <class T> T* new_node(parse_context* ctx) {
  if (!ctx->arena) return new_record<T>();
  void* p = arena_alloc(ctx->arena, sizeof(T), alignof(T));
  if (!p) return nullptr;
  T* rec = static_cast<T*>(p);
  *rec = T{};
  if constexpr (std::is_same_v<T, toml_table>) rec->storage = in_chunk;
  return rec;
}

template <class T> T** expand_list(parse_context* ctx, T** list, int32_t n) {
  if (!ctx->arena) return expand_list(list, n);
  if (list && has_room(n)) {
    list[n] = nullptr;
    return list;
  }
  T** q = static_cast<T**>(arena_grow(ctx->arena, list, n, sizeof(T*)));
  if (q) q[n] = nullptr;
  return q;
}

toml_arritem* expand_arritem(parse_context* ctx, toml_arritem* p, int32_t n);

// The common case of expand_arritem inline: a chunked vector with room.
inline toml_arritem* next_arritem(parse_context* ctx, toml_arritem* p, int32_t n) {
  if (ctx->arena && p && has_room(n)) {
    p[n] = toml_arritem{};
    return p;
  }
  return expand_arritem(ctx, p, n);
}

// Error routines: each writes one message into errbuf (bounded, replacing
// what was there), notes the failure's code, place and key for the error
// record, and returns -1. A place given as null is the current token.
int fail_out_of_memory(parse_context* ctx, const char* site);
int fail_internal(parse_context* ctx, const char* site);
int fail_syntax(parse_context* ctx, int lineno, const char* msg);
int fail_syntax(parse_context* ctx, const token& at, const char* msg);
int fail_bad_key(parse_context* ctx, int lineno, const char* at = nullptr,
                 std::string_view key = {});
int fail_key_exists(parse_context* ctx, int lineno, const char* at = nullptr,
                    std::string_view key = {});
// "line N: msg" with the code, the offending byte and the key concerned.
int fail_at(parse_context* ctx, toml_error_code code, int lineno, const char* at,
            std::string_view key, const char* msg);
// "line N: expected <what>, found <the token's first character>", at the token.
int fail_expected(parse_context* ctx, const token& found, const char* what);
// A strict check's refusal of the text that starts at base on line lineno:
// the fault's line and byte, with the check's message.
int fail_strict(parse_context* ctx, toml_error_code code, int lineno, const char* base,
                const strict_fault& fault, std::string_view key);

// Read the token after the current one into ctx->tok. keymode 1: a full stop
// is a DOT token; 0: it is part of a word. 0, or -1 with a message and tok
// unchanged.
[[nodiscard]] int next_token(parse_context* ctx, int keymode);

// "YYYY-MM-DD" / "HH:MM:SS" at the start of text, no range checks. 0 with the
// outputs written, or -1 with every fully read output set and the rest -1.
int scan_date(const char* text, int* year, int* month, int* day);
int scan_time(const char* text, int* hour, int* minute, int* second);

// "HH:MM:SS", or "HH:MM" not followed by a colon (second then 0), at the
// start of text, no range checks: the bytes read (8 or 5) with each given
// output written, or -1 with the outputs untouched.
int scan_clock(const char* text, int* hour, int* minute, int* second);

// ---- Keys and insertion (keys.cpp) --------------------------------------

// Normalised form of the key token [p, p+n): a new block the caller owns, or
// null after writing a message. into_tree: the key is to be stored in the
// tree, so in a chunked tree it comes from the chunks (release it with a
// block_guard on ctx->arena); otherwise it is a block from the hooks.
char* normalize_key(parse_context* ctx, int lineno, const char* p, int32_t n,
                    bool into_tree = false);

// A key's hash in the duplicate-key index, carried from check_key to the
// insertion of the same key into the same table, so that it is computed once.
struct known_hash {
  bool set = false;
  uint32_t value = 0;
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
toml_keyval* create_keyval_in_table(parse_context* ctx, toml_table* tab, int lineno,
                                    const char* p, int32_t n);
// A new table appended to arr, first written on line lineno.
toml_table* create_table_in_array(parse_context* ctx, toml_array* arr, int lineno = 0);

// Record the entry just added to tab (key set, counted) in the parse's
// duplicate-key index, with its key's hash when check_key gave one.
// 0, or -1 after an out-of-memory message.
[[nodiscard]] int index_new_entry(parse_context* ctx, toml_table* tab, int what,
                                  void* node, const known_hash* hash = nullptr);

// What key names in tab, a table with an index ('v', 'a', 't' or 0), with
// the entry's record in *node when found.
int find_in_index(const toml_table* tab, const char* key, void** node);

// The first entry of tab named key, in the order of toml_key_exists (pairs,
// then arrays, then subtables): its group ('v', 'a', 't', or 0 when there is
// none) and its record. A table with an index answers from it.
struct found_entry {
  int group;
  void* node;
};
found_entry find_entry(const toml_table* tab, const char* key);

// Release the parse's duplicate-key index (null does nothing).
void free_key_index(key_index* index);

// ---- Values (values.cpp) ------------------------------------------------

// Type letter of a scalar element's raw text: 's', 'b', 'i', 'd', 'T', 'D',
// 't', or 'u' when no converter accepts it; the converters' verdict, in the
// order string, boolean, integer, float, timestamp.
int classify_scalar(const char* raw);

// Whether a scalar's raw text is of a plain form that TOML allows in every
// version, so that strict mode need not check it further: a one-line string
// without escapes of printable ASCII, tabs and bytes from 0x80 up (whose
// UTF-8 strict mode checks over the whole document), or a decimal integer
// of at most 18 digits without a leading zero. False says nothing.
bool is_plain_scalar(std::string_view raw);

// Strict mode: a key segment token is a bare key or a one-line quoted string
// that TOML allows; 0, or -1 after a message. Only a quoted key needs it.
[[nodiscard]] int check_key_token(parse_context* ctx, const token& key);
inline bool is_quoted(const token& t) {
  return t.len > 0 && (t.ptr[0] == '"' || t.ptr[0] == '\'');
}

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
// under any hooks.
toml_table* parse_document(const char* conf, char* errbuf, int errbufsz, size_t limit,
                           tree_mode mode = tree_mode::automatic);
toml_table* parse_stream(FILE* fp, char* errbuf, int errbufsz, size_t limit,
                         tree_mode mode = tree_mode::automatic,
                         const parse_settings& settings = {},
                         toml_error* record = nullptr);
// toml_parse_ex and toml_parse_file_ex with the size limit as a parameter.
toml_table* parse_buffer(const char* text, size_t len, const toml_options* opts,
                         toml_error* err, size_t limit,
                         tree_mode mode = tree_mode::automatic);
toml_table* parse_file_with(FILE* fp, const toml_options* opts, toml_error* err,
                            size_t limit, tree_mode mode = tree_mode::automatic);

// ---- String decoding (strings.cpp) --------------------------------------

// Why a string decoder refused its content.
enum class decode_error : int32_t {
  none = 0,
  out_of_memory = 1, // the allocation hook refused a block
  bad_content = 2,   // a refused byte or a malformed escape
};

// What a string decoder gives back.
struct decoded {
  char* text;         // a new NUL-terminated block the caller owns, or null
  int32_t len;        // bytes before the terminating NUL; more than strlen(text)
                      // when an escape wrote U+0000
  decode_error error; // none exactly when text is set
};

// Decode basic / literal string content [src, src+srclen). On failure text
// is null and a message is in errbuf (bounded; nothing written when errbufsz
// is 0 or errbuf is null).
decoded norm_basic_str(const char* src, int32_t srclen, int multiline, char* errbuf,
                       int errbufsz);
decoded norm_lit_str(const char* src, int32_t srclen, int multiline, char* errbuf,
                     int errbufsz);

// The control-character rule of both decoders: 0x00-0x08, 0x0A-0x1F and
// 0x7F are refused, except CR and LF in multi-line content.
constexpr bool is_refused_control(unsigned char c, int multiline) {
  if (c == '\t') return false;
  if (multiline && (c == '\r' || c == '\n')) return false;
  return c < 0x20 || c == 0x7F;
}

} // namespace toml::internal

#endif // TOML_INTERNAL_H
