/* toml.h - read TOML configuration text (TOML 1.0 and 1.1) into an
 * in-memory tree.
 *
 * One header for C (C99 and later) and C++. The tree keeps every scalar as
 * the raw text written in the document; convert it on demand with the
 * toml_rto* converters or with the typed accessors at the end of this file.
 *
 * Ownership in one sentence: a tree returned by toml_parse or
 * toml_parse_file belongs to the caller until toml_free; every pointer read
 * out of it (keys, raw texts, subtables, arrays) dies with it; strings and
 * timestamps handed out by toml_rtos and the accessors are new blocks that
 * the caller releases with the release hook (free() by default).
 *
 * Memory: every block comes from the allocation hook and goes back through
 * the release hook (malloc and free unless toml_set_memutil replaced them).
 * While they are malloc and free, a tree lives in a few large blocks owned
 * by its root, and toml_free releases those, through the release function
 * it was built under. Such a tree keeps one copy of its document (the
 * buffer toml_parse_file read it into, or a copy that toml_parse makes), and
 * the raw texts of most key/value lines point into it. While any other
 * hooks are installed, every record, list and text of the tree is a block
 * of its own (a key/value pair is one block with its key and raw text),
 * released one by one by toml_free: a caller counting blocks
 * through its hooks sees about one block per node (the tables of an array
 * of tables and the arrays of an array of arrays share a few blocks of
 * their array), and besides them, once a table holds 64 entries or more,
 * the three blocks of the key index that makes its lookups cost constant
 * time, which toml_free releases after the tree's own. A tree changed by
 * the calls of "Building and changing a tree" also holds, from its first
 * change on, the set of its tables and arrays (in its chunks, or two
 * blocks more: the set's, and the root's lists in one of their own), which
 * toml_free releases with it.
 *
 * The library never prints, never aborts and keeps no state besides the two
 * allocation hooks.
 *
 * Threads: distinct trees may be parsed, read and released on distinct
 * threads at once; one tree may be read from many threads at once (no call
 * of this header changes a tree but toml_free and those of "Building and
 * changing a tree", which no other thread may overlap); a tree may be released on
 * another thread than the one that parsed it, once no thread reads it. The
 * hooks are the exception: set them before any thread calls the library,
 * never while another thread is inside it.
 */
#ifndef TOML_H
#define TOML_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "toml_version.h" /* TOML_VERSION_MAJOR/MINOR/PATCH, TOML_VERSION */

#if defined(_WIN32) && defined(TOML_SHARED)
#define TOML_TREE_API __declspec(dllimport)
#elif defined(__GNUC__)
#define TOML_TREE_API __attribute__((visibility("default")))
#else
#define TOML_TREE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Deepest nesting of arrays, inline tables and dotted-key segments, counted
 * together, that a document may use: a dotted key counts one level per
 * segment (a.b.c three), a plain key none. Deeper input fails with
 * "line N: nesting too deep; max allowed is 64." */
#define TOML_MAX_NESTING 64

/* Largest header path: [a.b.c] has 3 segments. */
#define TOML_MAX_TABLE_PATH 10

typedef struct toml_table toml_table;
typedef struct toml_array toml_array;

/* The version of the library linked in, as "MAJOR.MINOR.PATCH": a static
 * text, never NULL and never released. Compare with TOML_VERSION, the
 * version of this header. */
TOML_TREE_API const char* toml_version(void);

/* ---- Parsing and memory ------------------------------------------------ */

/* Parse the NUL-terminated text conf, a TOML 1.0 or 1.1 document. Returns
 * the root table, owned by the caller (release with toml_free), or NULL
 * with a one-line message in errbuf (cut to errbufsz bytes; nothing is
 * written when errbuf is NULL or errbufsz < 1). On success errbuf holds the
 * empty text. conf may be released at once. */
TOML_TREE_API toml_table* toml_parse(const char* conf, char* errbuf, int errbufsz);

/* Read fp from its current position to its end and parse it as above. The
 * stream is neither rewound nor closed. A stream holding a NUL byte is
 * refused. Besides the parser's messages it reports "out of memory" and the
 * system's text for a read error. */
TOML_TREE_API toml_table* toml_parse_file(FILE* fp, char* errbuf, int errbufsz);

/* ---- Parsing with options and error records ---------------------------- */

/* Messages of a failed parse, as toml_parse writes them and as
 * toml_error.message holds them (N is the line, from 1):
 *   tokens        "line N: unterminated quote", "... unterminated s-quote",
 *                 "... unterminated triple-d-quote", "... unterminated
 *                 triple-s-quote", "... bad escape char", "... expect hex
 *                 char", "... expected more hex char"
 *   structure     "line N: syntax error", "... missing =", "... extra chars
 *                 after value", "... expect a string", "... invalid key",
 *                 "... invalid or missing key", "... expects ]]", "... extra
 *                 chars after ] or ]]", "line N: NUL byte not allowed",
 *                 "line N: expected ',' or ']' after an array element, found
 *                 X", "line N: expected ',' or '}' after an inline-table
 *                 entry, found X", "line N: expected a key after '.', found
 *                 X", where X is the first character of what stands there
 *                 in quotes ("byte 0xHH" for a control byte or one that is
 *                 not UTF-8), "end of line" or "end of input"
 *   keys          "line N: bad key" (also, in both modes, for a quoted key
 *                 holding a line break or U+0000, which the tree's
 *                 NUL-terminated keys cannot hold whole), "line N: key
 *                 exists", "line N: cannot insert new entry into existing
 *                 table", "line N: array
 *                 mismatch", "line N: expected a table or an array of tables
 *                 in the header path, found A" (A: "an empty array", "an
 *                 array of values", "an array of arrays", "an array of mixed
 *                 elements"), and the string decoder's messages for a
 *                 double-quoted key
 *   limits        "line N: nesting too deep; max allowed is 64.", "line N:
 *                 table path is too deep; max allowed is 10.", "document too
 *                 large; max allowed is 2147483646 bytes."; under the
 *                 max_memory option of toml_parse_ex, "line N: document
 *                 needs more than M bytes of memory" (without "line N: "
 *                 when toml_parse_file_ex's buffer of the text is over it)
 *   memory        "out of memory (toml.c:NNNN)", the number naming the site;
 *                 toml_parse_file's own "out of memory"
 *   reading       toml_parse_file: the system's text for a read error, or
 *                 "Error reading file"
 *   strict mode   "line N: " and the text of the check that refused a value,
 *                 a quoted key, a comment or a byte (such as "leading zero
 *                 in integer", "float out of range" for a float too large
 *                 for a double, "control character in comment", "invalid
 *                 UTF-8"), "line N: carriage return without line feed",
 *                 "... multi-line string not allowed as a key", "... dotted
 *                 keys cannot extend a table created by a header", "... a
 *                 header cannot extend an inline table", "... a header
 *                 cannot extend an array of tables written as a value",
 *                 "... an inline table cannot define a table created by a
 *                 header"; under TOML 1.0 also "... newline not allowed in
 *                 inline table", "... trailing comma not allowed in inline
 *                 table"
 *   arguments     toml_parse_ex and toml_parse_file_ex: "no text", "unknown
 *                 option", "unknown TOML version", "unknown error detail
 *                 size"
 * "internal error (toml.c:NNNN)" would name a state that no document
 * reaches. */

/* What a failed parse ran into. The values are stable. */
typedef enum toml_error_code {
  TOML_OK = 0,
  TOML_ERR_SYNTAX = 1,        /* malformed text; a NUL byte */
  TOML_ERR_BAD_KEY = 2,       /* a key that cannot be a key */
  TOML_ERR_DUPLICATE_KEY = 3, /* a key or a table defined twice, or extended where
                                 TOML forbids it */
  TOML_ERR_NESTING = 4,       /* deeper than TOML_MAX_NESTING or TOML_MAX_TABLE_PATH */
  TOML_ERR_TOO_LARGE = 5,     /* a document of 2 GiB or more */
  TOML_ERR_INVALID_VALUE = 6, /* strict mode: a value that TOML does not allow */
  TOML_ERR_INVALID_UTF8 = 7,  /* strict mode: bytes that are not UTF-8 */
  TOML_ERR_OUT_OF_MEMORY = 8,
  TOML_ERR_READ = 9,          /* the stream could not be read */
  TOML_ERR_ARGUMENT = 10,     /* a NULL text with a length, or unknown options */
  TOML_ERR_INTERNAL = 11,     /* a state no document reaches */
  TOML_ERR_MEMORY_LIMIT = 12, /* the tree would hold more than max_memory */
  TOML_ERR_UNWRITABLE = 13,   /* toml_write: a key or value that no TOML text holds */
  TOML_ERR_WRITE = 14         /* toml_write_file: the stream could not be written */
} toml_error_code;

#define TOML_ERROR_KEY_SIZE 128
#define TOML_ERROR_MESSAGE_SIZE 200
#define TOML_ERROR_EXCERPT_SIZE 256

/* Where and why a parse failed. Texts are NUL-terminated and cut to their
 * arrays (key and excerpt never inside a UTF-8 sequence). line is 0 for a failure that
 * has no place in the text (out of memory, a read error, a document too large, bad
 * arguments); column, offset and the excerpt are then 0 and empty. */
typedef struct toml_error {
  toml_error_code code;
  int line;      /* from 1, counted by line feeds */
  int column;    /* from 1, in characters (UTF-8 code points; a tab is one, and
                    so is each byte that is not UTF-8) */
  size_t offset; /* of the first offending byte, from the first byte of the text */
  char key[TOML_ERROR_KEY_SIZE]; /* the key concerned as written (quotes and escapes
                                    included), or empty */
  char message[TOML_ERROR_MESSAGE_SIZE]; /* the text toml_parse writes */
  /* The source line (or the part of a long line around the column), without
   * its line break; each control byte other than a tab and each byte that
   * is not UTF-8 shows as '?'. */
  char excerpt[TOML_ERROR_EXCERPT_SIZE];
  int excerpt_column; /* the column within excerpt, from 1 */
} toml_error;

/* More of a failed parse than toml_error holds, for a person to act on
 * (toml_options.detail): the failure's text in full, and a note at a second
 * place. Set size to sizeof(toml_error_detail) before the call; later
 * versions add fields at the end and fill only those that size covers, and
 * a size smaller than this version's is refused (TOML_ERR_ARGUMENT,
 * "unknown error detail size"). A parse clears the record; a failed one
 * fills it, texts NUL-terminated and cut to their arrays as in toml_error.
 * The fuller texts, besides the message's text without "line N: " where
 * there is nothing to add:
 *   "key exists: 'K'", "array mismatch: 'K' is A" (A as in the message of
 *   the header path), and every refusal of a key or table defined twice or
 *   extended where TOML forbids it, with the note "first defined here" at
 *   the first definition;
 *   "value expected after '=', found X", and ", found end of line (a value
 *   must start on the line of its key)" when the next line seems to hold
 *   the value;
 *   "expected ']' after key 'K', found X" and "expected '.' or ']' after
 *   key 'K', found X" in a header;
 *   "bad escape '\C'" for the escape at fault;
 *   "expected '=' after key 'K', found X" and, for a bare word after a bare
 *   key, "... found 'W' (a key holding spaces must be quoted)". */
typedef struct toml_error_detail {
  size_t size;                        /* set by the caller: sizeof(toml_error_detail) */
  char text[TOML_ERROR_MESSAGE_SIZE]; /* the failure in full, without a position */
  /* The note, at the place the failure concerns besides its own (where a
   * key was first defined); note_line 0 and the texts empty without one. */
  int note_line;
  int note_column;
  size_t note_offset;
  char note[TOML_ERROR_MESSAGE_SIZE];
  char note_excerpt[TOML_ERROR_EXCERPT_SIZE];
  int note_excerpt_column;
} toml_error_detail;

/* The TOML version a strict parse holds a document to. */
typedef enum toml_lang {
  TOML_LANG_1_1 = 0, /* the default */
  TOML_LANG_1_0 = 1
} toml_lang;

/* Options of toml_parse_ex. Zero-initialise the whole record ("toml_options
 * o = {0};" in C, "toml_options o{};" in C++), then set what you need: all
 * zero is the default, the lenient parse of toml_parse. Later versions add
 * options by taking room from reserved, where zero keeps today's behaviour,
 * so the record's size and the meaning of its fields never change; a
 * library that does not know an option set in reserved refuses the call
 * (TOML_ERR_ARGUMENT) rather than ignore it. */
typedef struct toml_options {
  /* Nonzero: refuse at parse time every document that TOML declares
   * invalid (bad values, comments, encoding, redefined tables, ...), with
   * the position of the first offending byte. A valid document gives the
   * same tree as without. */
  int strict;
  /* Under strict: a toml_lang value. TOML 1.0 also refuses the 1.1 forms:
   * inline tables over several lines or with a trailing comma, the escapes
   * \e and \xHH, and times without seconds. */
  int version;
  /* Nonzero: the most bytes the tree may hold while it is built (chunks,
   * records, texts, lists, key indexes and the copy of the document it
   * keeps, as taken from the allocation hook; toml_parse_file_ex counts its
   * buffer of the text, which the tree keeps, too; not counted are the
   * parse's short-lived copies of the keys of the header or key being
   * read). A parse that would need more fails with "line N: document
   * needs more than M bytes of memory" (TOML_ERR_MEMORY_LIMIT), everything
   * released. For documents from outside: the worst shapes need some 30
   * times their size. Under a limit the tree lives in a few large blocks
   * whatever the hooks, so that its bytes can be counted. */
  uint64_t max_memory;
  /* Nonzero: the tree keeps its document's text for the toml_edit_
   * functions whatever the hooks. A tree in a few large blocks keeps it
   * anyway; under hooks of the caller's own it is one more block, and one
   * more again for a document where a table's own [header] comes after a
   * header under it (the a of [a.b] then [a]), which the editor must know. */
  int editable;
  int reserved_int; /* zero */
  /* Non-NULL record: a failed parse fills it too (toml_error_detail). The
   * union keeps the record's size and layout on every machine. */
  union {
    toml_error_detail* record;
    uint64_t room;
  } detail;
  uint64_t reserved[3];
} toml_options;

/* Parse the len bytes at text (no NUL needed; a NUL byte among them is
 * refused with its position) under opts (NULL: the defaults). Returns the
 * root table, owned by the caller, or NULL with err filled (when err is not
 * NULL; on success err->code is TOML_OK and its texts are empty). text may
 * be NULL when len is 0. */
TOML_TREE_API toml_table* toml_parse_ex(const char* text, size_t len,
                                        const toml_options* opts, toml_error* err);

/* Read fp from its current position to its end and parse it as
 * toml_parse_ex does; the stream is neither rewound nor closed. A read
 * error gives TOML_ERR_READ with the message of toml_parse_file. */
TOML_TREE_API toml_table* toml_parse_file_ex(FILE* fp, const toml_options* opts,
                                             toml_error* err);

/* Render err as a compiler does, into buf (size bytes; at most size - 1
 * bytes and a NUL are written, nothing when size is 0): "NAME:LINE:COLUMN:
 * TEXT", the source line and a caret under the column, each followed by a
 * line feed, where TEXT is the message without its "line N: " (which the
 * position repeats); the caret line copies the tabs before the column, so
 * that it lines up. A failure without a place renders as "NAME: message"
 * and a line feed. name NULL stands for "<input>". Returns the length of
 * the whole rendering, as snprintf does; 0 for a NULL err or TOML_OK. */
TOML_TREE_API size_t toml_error_render(const toml_error* err, const char* name, char* buf,
                                       size_t size);

/* toml_error_render with the fuller text of detail in place of the
 * message's, followed, when the detail has a note, by "NAME:LINE:COLUMN:
 * note: NOTE", the note's source line and its caret, each followed by a
 * line feed. A NULL detail, or one of a parse that did not fill it, renders
 * as toml_error_render does. */
TOML_TREE_API size_t toml_error_render_detail(const toml_error* err,
                                              const toml_error_detail* detail,
                                              const char* name, char* buf, size_t size);

/* Release a root table and everything it owns. NULL does nothing. Only a
 * root may be released: for any other table of a tree built under malloc
 * and free this does nothing, and on one built under other hooks it is
 * outside the contract. */
TOML_TREE_API void toml_free(toml_table* tab);

/* Replace the allocation hooks (malloc and free at start). A NULL argument
 * leaves its hook unchanged. Set them before the first parse, and before
 * any other thread calls the library; release a tree under the pair that
 * built it. The release hook must accept NULL. */
TOML_TREE_API void toml_set_memutil(void* (*xxmalloc)(size_t), void (*xxfree)(void*));

/* Give a block that the library handed out (a string of the converters,
 * a text of toml_write or of the edits) to the release hook in use now;
 * NULL is ignored. */
TOML_TREE_API void toml_release(void* block);

/* ---- Lookup and enumeration -------------------------------------------- */
/* Every pointer returned points into the tree and lives until toml_free,
 * unless a change ends it first (see "Building and changing a tree").
 * Keys are compared byte for byte with the stored, decoded keys. Every
 * function of this section, of the next (entries, kinds, lines) and of the
 * typed accessors at the end accepts a NULL table, array or key and answers
 * "nothing": NULL, 0, TOML_ABSENT, ok == 0, *key NULL. So a chain needs no
 * test between its links: toml_int_in(toml_table_in(t, "missing"), "port")
 * has ok == 0. */

/* Key number keyidx of tab: key/value pairs first, then arrays, then
 * subtables, each in document order. NULL when keyidx is out of range. */
TOML_TREE_API const char* toml_key_in(const toml_table* tab, int keyidx);

/* 1 when tab has an entry of any sort under key, else 0. */
TOML_TREE_API int toml_key_exists(const toml_table* tab, const char* key);

/* Raw value text of the key/value pair key, or NULL (also when key names an
 * array or a subtable). */
TOML_TREE_API const char* toml_raw_in(const toml_table* tab, const char* key);

/* The array under key, or NULL. */
TOML_TREE_API toml_array* toml_array_in(const toml_table* tab, const char* key);

/* The subtable under key, or NULL. */
TOML_TREE_API toml_table* toml_table_in(const toml_table* tab, const char* key);

/* Raw text of element idx, or NULL when idx is out of range or the element
 * is an array or a table. */
TOML_TREE_API const char* toml_raw_at(const toml_array* arr, int idx);

/* Element idx when it is an array, else NULL. */
TOML_TREE_API toml_array* toml_array_at(const toml_array* arr, int idx);

/* Element idx when it is a table, else NULL. */
TOML_TREE_API toml_table* toml_table_at(const toml_array* arr, int idx);

/* What the elements are: 'v' values, 'a' arrays, 't' tables, 'm' mixed;
 * 0 for an empty array. */
TOML_TREE_API char toml_array_kind(const toml_array* arr);

/* For a non-empty array of values, the element type: 's' string, 'b' bool,
 * 'i' integer, 'd' double, 'T' date-time, 'D' date, 't' time, 'u' unknown,
 * 'm' mixed. 0 for every other array. */
TOML_TREE_API char toml_array_type(const toml_array* arr);

/* Number of elements. */
TOML_TREE_API int toml_array_nelem(const toml_array* arr);

/* The array's key, or NULL for NULL and for an element of another array. */
TOML_TREE_API const char* toml_array_key(const toml_array* arr);

/* Number of key/value pairs, arrays and subtables of tab. */
TOML_TREE_API int toml_table_nkval(const toml_table* tab);
TOML_TREE_API int toml_table_narr(const toml_table* tab);
TOML_TREE_API int toml_table_ntab(const toml_table* tab);

/* The table's key ("__anon__" for an element of an [[array]]), or NULL for
 * NULL, the root and an element of an inline array. */
TOML_TREE_API const char* toml_table_key(const toml_table* tab);

/* ---- Entries by position, kinds and lines ------------------------------ */
/* A table's entries form three groups, each in document order: key/value
 * pairs (0 <= i < toml_table_nkval), arrays (toml_table_narr) and subtables
 * (toml_table_ntab), the order of toml_key_in. Each call below costs O(1)
 * (a kind: at most the length of the text judged), except toml_kind_in,
 * toml_line_in and toml_entry_in, which search by key as toml_raw_in does
 * and take the first match in the order of toml_key_exists. */

/* Key/value pair i of tab: its raw value text, and its key in *key when key
 * is not NULL. NULL (and *key NULL) when i is out of range. */
TOML_TREE_API const char* toml_table_kval_at(const toml_table* tab, int i,
                                             const char** key);

/* Array i of tab, its key in *key when key is not NULL; NULL when out of range. */
TOML_TREE_API toml_array* toml_table_arr_at(const toml_table* tab, int i,
                                            const char** key);

/* Subtable i of tab, its key in *key when key is not NULL; NULL when out of range. */
TOML_TREE_API toml_table* toml_table_tab_at(const toml_table* tab, int i,
                                            const char** key);

/* What an entry is, without decoding it. For a scalar, the converters'
 * verdict: a quoted text is TOML_STRING (toml_rtos still checks its content),
 * else what toml_rtob, toml_rtoi, toml_rtod or toml_rtots accepts; a text of
 * integer form that toml_rtoi refuses (out of range) is TOML_UNDECODABLE. */
typedef enum toml_kind {
  TOML_ABSENT = 0,      /* no such entry */
  TOML_STRING,          /* "..." '...' and the multi-line forms */
  TOML_INTEGER,         /* toml_rtoi */
  TOML_FLOAT,           /* toml_rtod, and not of integer form */
  TOML_BOOLEAN,         /* toml_rtob */
  TOML_OFFSET_DATETIME, /* date, time and zone */
  TOML_LOCAL_DATETIME,  /* date and time */
  TOML_LOCAL_DATE,      /* date only */
  TOML_LOCAL_TIME,      /* time only */
  TOML_ARRAY,
  TOML_TABLE,
  TOML_UNDECODABLE /* a scalar that no converter accepts */
} toml_kind;

/* Kind of the entry key of tab (any of the three groups), or TOML_ABSENT. */
TOML_TREE_API toml_kind toml_kind_in(const toml_table* tab, const char* key);

/* Kind of element idx of arr, or TOML_ABSENT when idx is out of range. */
TOML_TREE_API toml_kind toml_kind_at(const toml_array* arr, int idx);

/* Kind of a raw scalar text as the converters judge it; TOML_ABSENT for NULL. */
TOML_TREE_API toml_kind toml_raw_kind(const char* raw);

/* Line (from 1) on which the entry key of tab was written, or 0 when absent.
 * A table created implicitly by a header path has the line of the header
 * that first named it. */
TOML_TREE_API int toml_line_in(const toml_table* tab, const char* key);

/* An entry found by key: what toml_raw_in, toml_array_in, toml_table_in
 * and toml_line_in would each give for it, and its place for
 * toml_entry_position. All NULL and 0 for an absent entry. */
typedef struct toml_entry toml_entry;
struct toml_entry {
  const char* key;  /* the stored key */
  char group;       /* 'v' key/value pair, 'a' array, 't' subtable; 0 when absent */
  int line;         /* as toml_line_in */
  const char* raw;  /* the pair's raw text, else NULL */
  toml_array* arr;  /* the array, else NULL */
  toml_table* tab;  /* the subtable, else NULL */
  const void* node; /* the entry's record; for toml_entry_position only */
};

/* The entry key of tab (any of the three groups), found with one search. */
TOML_TREE_API toml_entry toml_entry_in(const toml_table* tab, const char* key);

/* Line of element idx of arr (its first token), or 0 when out of range. */
TOML_TREE_API int toml_line_at(const toml_array* arr, int idx);

/* Line of key/value pair i of tab, or 0 when i is out of range. */
TOML_TREE_API int toml_table_kval_line(const toml_table* tab, int i);

/* Line of a table's key, header or '{'; 0 for NULL and for the root. */
TOML_TREE_API int toml_table_line(const toml_table* tab);

/* Line of an array's key, or of its '[' for an element of another array; 0 for NULL. */
TOML_TREE_API int toml_array_line(const toml_array* arr);

/* ---- Positions and the walk in document order -------------------------- */
/* Where an entry or element was written, measured in the text given to
 * toml_parse (or read by toml_parse_file): offsets count bytes from its
 * first byte, a UTF-8 byte order mark at the start included, so that they
 * index that text; lines count line feeds from 1; columns count characters
 * from 1, where every byte but a UTF-8 continuation byte (10xxxxxx) starts
 * one: a tab or a carriage return is one, a multi-byte character one, the
 * byte order mark none.
 *
 * The position of an entry is that of its key; of a table or an array of
 * tables made by a header, the header's first '['; of a table made
 * implicitly (the a of [a.b] or of a.b = 1), that of the header or dotted
 * key that first named it; of an array element, its first byte. The key
 * text is the key as written: a dotted key whole (a . "b" .c), and for a
 * header, or a table its path or a dotted key names on the way, the path up
 * to that table. The value text is a scalar's raw text, an array from '['
 * to ']', an inline table from '{' to '}'. A position's line is the line of
 * its offset; the line queries above give a dotted key's last segment's
 * line, which differs only when a segment is a multi-line string holding a
 * line break.
 *
 * NULL arguments answer nothing, as everywhere above. Each call costs O(1)
 * plus the lengths of the raw text and key involved, except
 * toml_position_in, which searches by key as toml_raw_in does. */
typedef struct toml_position toml_position;
struct toml_position {
  int line;         /* from 1; 0 for nothing (NULL, out of range, the root) */
  int column;       /* from 1; 0 for nothing */
  int offset;       /* from 0; -1 for nothing */
  int key_offset;   /* the key text; -1 for none (an element, but for a
                       table made by [[header]]; the root) */
  int key_length;   /* 0 for none */
  int value_offset; /* the value text; -1 for none (a header's table, an
                       implicit table, an array of tables) */
  int value_length; /* 0 for none */
};

/* Position of the entry key of tab (any of the three groups), first match
 * in the order of toml_key_exists; nothing when absent. */
TOML_TREE_API toml_position toml_position_in(const toml_table* tab, const char* key);

/* Position of an entry that toml_entry_in found, without a search, as
 * toml_position_in gives it; nothing for NULL and for an absent entry. */
TOML_TREE_API toml_position toml_entry_position(const toml_entry* e);

/* Position of element idx of arr; nothing when idx is out of range. An
 * element that is a table made by [[header]] has the header's position. */
TOML_TREE_API toml_position toml_position_at(const toml_array* arr, int idx);

/* Position of key/value pair i of tab; nothing when i is out of range. */
TOML_TREE_API toml_position toml_table_kval_position(const toml_table* tab, int i);

/* Position of a table; nothing for NULL and for the root. */
TOML_TREE_API toml_position toml_table_position(const toml_table* tab);

/* Position of an array; nothing for NULL. */
TOML_TREE_API toml_position toml_array_position(const toml_array* arr);

/* A walk over one table's entries in document order: its key/value pairs,
 * arrays and subtables interleaved by where each was first written. The
 * walk only reads the tree, and each step costs O(1). */
typedef struct toml_walk toml_walk;
struct toml_walk {
  /* The current entry, set by toml_walk_next; all NULL or 0 before the
   * first step and after the last. */
  const char* key;
  char group;      /* 'v' key/value pair, 'a' array, 't' subtable */
  int index;       /* in its group, as toml_table_kval_at, _arr_at, _tab_at take it */
  const char* raw; /* the pair's raw text, else NULL */
  toml_array* arr; /* the array, else NULL */
  toml_table* tab; /* the subtable, else NULL */
  /* Where the walk stands; for toml_walk_next only. */
  const toml_table* walked;
  int next[3];
};

/* A walk over the entries of tab, before its first entry; a NULL tab gives
 * an empty walk. */
TOML_TREE_API toml_walk toml_table_walk(const toml_table* tab);

/* Step w to the next entry in document order: 1 with the entry in w, or 0
 * after the last one (and for NULL). */
TOML_TREE_API int toml_walk_next(toml_walk* w);

/* ---- String decoding and UTF-8 ----------------------------------------- */

/* Decode the raw text of a string value (any of the four forms) into a new
 * NUL-terminated string stored in *ret, owned by the caller. Returns 0, or
 * -1 with *ret NULL (bad form, bad content, or out of memory). */
TOML_TREE_API int toml_rtos(const char* s, char** ret);

/* As toml_rtos; *len (when len is not NULL) receives the decoded length in
 * bytes, each U+0000 inside counted, or 0 on failure. */
TOML_TREE_API int toml_rtos_len(const char* s, char** ret, int* len);

/* Decode the UTF-8 sequence at orig, of which len bytes are available.
 * Returns its length (1 to 6) and stores the code point in *ret, or returns
 * -1 leaving *ret untouched. */
TOML_TREE_API int toml_utf8_to_ucs(const char* orig, int len, int64_t* ret);

/* Encode code as UTF-8 into buf (at least 6 bytes, no NUL written). Returns
 * the number of bytes (1 to 6), or -1 for a negative value, a surrogate, or
 * a value above 0x7FFFFFFF. */
TOML_TREE_API int toml_ucs_to_utf8(int64_t code, char buf[6]);

/* ---- Scalar and timestamp conversion ----------------------------------- */
/* Each returns 0 on success and -1 on failure (NULL text included) and
 * writes no message; a NULL output pointer asks for the verdict only. The
 * conversions do not depend on the process locale. */

/* A date, a time, or both; each part is present when its pointer is set,
 * and every set pointer points into the same record's store. A copy is
 * usable only after its set pointers are moved to the copy's store. */
typedef struct toml_timestamp toml_timestamp;
struct toml_timestamp {
  struct {
    int year, month, day;
    int hour, minute, second, millisec;
    char z[10]; /* "Z", "+05", "-07:00", or empty */
  } store;
  int *year, *month, *day;
  int *hour, *minute, *second, *millisec;
  char* z;
};

/* The fraction of seconds of s, a time or date-time text as toml_rtots
 * takes it, in nanoseconds: its first nine digits, the digits past them
 * cut (toml_rtots keeps three); 0 when s has no fraction. 0 with *ns set,
 * or -1 when s is no such text. */
TOML_TREE_API int toml_rtots_nanosec(const char* s, int* ns);

/* Fill ts for a setter, each part pointing into ts's own store: clear
 * leaves no part set; set_date sets the date (year, month, day);
 * set_time the time (millisec -1 for none: HH:MM:SS, second -1 too: HH:MM,
 * TOML 1.1); set_zone the zone ("Z", "+05:00"; NULL or "" for none), -1
 * and no change for a text longer than the store's 9 bytes. copy makes dst
 * a copy of src whose parts point into dst's own store (a struct copied
 * with = points into the original). No range checks: the setters refuse
 * what is not a TOML date or time. */
TOML_TREE_API void toml_timestamp_clear(toml_timestamp* ts);
TOML_TREE_API void toml_timestamp_set_date(toml_timestamp* ts, int year, int month,
                                           int day);
TOML_TREE_API void toml_timestamp_set_time(toml_timestamp* ts, int hour, int minute,
                                           int second, int millisec);
TOML_TREE_API int toml_timestamp_set_zone(toml_timestamp* ts, const char* z);
TOML_TREE_API void toml_timestamp_copy(toml_timestamp* dst, const toml_timestamp* src);

/* Exactly "true" (1) or "false" (0). */
TOML_TREE_API int toml_rtob(const char* s, int* ret);

/* A decimal, 0x, 0o or 0b integer with optional underscores. */
TOML_TREE_API int toml_rtoi(const char* s, int64_t* ret);

/* A float (or integer) text, inf and nan included. A subnormal result
 * converts; one that overflows to infinity or underflows to zero fails
 * (errno ERANGE, *ret the infinity or zero), as does a text of 100 bytes or
 * more once its underscores are left out. */
TOML_TREE_API int toml_rtod(const char* s, double* ret);

/* As toml_rtod; buf (buflen bytes, at least 1) receives the number text
 * without its underscores. */
TOML_TREE_API int toml_rtod_ex(const char* s, double* ret, char* buf, int buflen);

/* A date, a time, or a date and time (separated by T, t or a space) with
 * optional fraction and zone (Z, z, +HH or +HH:MM). A time may leave out
 * its seconds (07:32): they are then 0 and present. No range checks. The
 * record is cleared first (unless s is NULL); ret must not be NULL. */
TOML_TREE_API int toml_rtots(const char* s, toml_timestamp* ret);

/* ---- Typed accessors ---------------------------------------------------- */
/* Look a value up and convert it in one call. ok is 1 on success; read the
 * payload only then. u.s and u.ts are new blocks owned by the caller (one
 * release each); a timestamp points into itself. Nothing returned points
 * into the tree. ok is 0, with nothing allocated, when the entry is missing
 * (a NULL table, array or key included), does not convert (the two look
 * alike) or memory runs out. */

typedef struct toml_value toml_value;
struct toml_value {
  int ok;
  union {
    toml_timestamp* ts;
    char* s;
    int b;
    int64_t i;
    double d;
  } u;
};

TOML_TREE_API toml_value toml_string_at(const toml_array* arr, int idx);
TOML_TREE_API toml_value toml_bool_at(const toml_array* arr, int idx);
TOML_TREE_API toml_value toml_int_at(const toml_array* arr, int idx);
TOML_TREE_API toml_value toml_double_at(const toml_array* arr, int idx);
TOML_TREE_API toml_value toml_timestamp_at(const toml_array* arr, int idx);

TOML_TREE_API toml_value toml_string_in(const toml_table* tab, const char* key);
TOML_TREE_API toml_value toml_bool_in(const toml_table* tab, const char* key);
TOML_TREE_API toml_value toml_int_in(const toml_table* tab, const char* key);
TOML_TREE_API toml_value toml_double_in(const toml_table* tab, const char* key);
TOML_TREE_API toml_value toml_timestamp_in(const toml_table* tab, const char* key);

/* As toml_string_at and toml_string_in; *len (when len is not NULL) receives
 * the length of u.s in bytes, each U+0000 inside counted, or 0 when ok is 0.
 * A NULL table, key or array gives ok 0. */
TOML_TREE_API toml_value toml_string_len_at(const toml_array* arr, int idx, int* len);
TOML_TREE_API toml_value toml_string_len_in(const toml_table* tab, const char* key,
                                            int* len);

/* ---- Writing ----------------------------------------------------------- */
/* A tree written back as TOML 1.1 text (also TOML 1.0 unless a value is
 * written in a form only 1.1 has, which only its own raw text can be). What
 * parses back with toml_parse is the same tree: the same keys and raw
 * texts, in the same order, with the same kinds of tables and arrays, but
 * that the entries written as lines come before those under headers, and
 * the exceptions below. Its text written again is the same text.
 *   - Key/value pairs and values written inline come first in each table,
 *     then its subtables as [headers] and its arrays of tables as
 *     [[headers]], in the order of their headers in the document (a table
 *     with no header of its own, as one written inline or as dotted keys,
 *     where the first header below it stands; those of tables and arrays
 *     that changes made after the parsed ones, in the order they were
 *     made); a blank line comes before each header. A table made only by
 *     a header path gets no header of its own, nor does one that a change
 *     made and that holds only what is written as sections: it only names
 *     their path, and reads back as made by a header path.
 *   - Below a header path of 10 keys, the most a header may have, tables
 *     are written as dotted keys (an empty one as {}, read back as an
 *     inline table) and arrays of tables as arrays of inline tables.
 *   - A table written as an inline table stays one ({ a = 1, b = 2 }), as
 *     does an array of them; a table made by dotted keys stays dotted keys
 *     (but for one with no entry left, written as {}, read back as an
 *     inline table).
 *   - Keys are bare when they are made of A-Z a-z 0-9 _ - only, else basic
 *     strings with escapes.
 *   - A scalar keeps its raw text when TOML allows it as written (0x2A,
 *     6.626e-34, 'C:\temp', 1979-05-27 07:32:00); else it is written in
 *     the shortest TOML form of its value (a string decoded and quoted
 *     again, an integer in decimal, a float in the fewest digits that
 *     read back to the same double, a date-time with a full zone).
 * A value or key that no TOML text can hold (a raw text that no converter
 * accepts, such as the bare word tru that the lenient default keeps; a
 * string that is not UTF-8; a date out of range; a value of a built tree
 * nested deeper than TOML_MAX_NESTING allows under the deepest header)
 * makes the call fail with TOML_ERR_UNWRITABLE, its place in err (line, column, offset;
 * no excerpt), its path in err->key as in toml_tree::table::at_path (server.port,
 * ports[1]) and the message "line N: value of key 'K' is not valid TOML"
 * ("line N: key 'K' is not valid TOML" for a key, bytes that are not UTF-8
 * shown as '?'; without "line N: ", and line, column and offset 0, for a
 * node that a change made or changed, which has no place). Nothing is
 * written then. err may be NULL; on success its
 * code is TOML_OK and its texts are empty. A NULL tab is an empty table. */

/* tab as TOML text: a new NUL-terminated block from the allocation hook,
 * owned by the caller (release it with the release hook), its length in
 * *len when len is not NULL; NULL with err filled (TOML_ERR_UNWRITABLE, or
 * TOML_ERR_OUT_OF_MEMORY with "out of memory") on failure, *len then 0. */
TOML_TREE_API char* toml_write(const toml_table* tab, size_t* len, toml_error* err);

/* Write tab as toml_write does to fp, all at once after the whole text is
 * made, so that a failure before writes nothing. 0, or -1 with err filled:
 * toml_write's failures, TOML_ERR_ARGUMENT "no stream" for a NULL fp, and
 * TOML_ERR_WRITE with the system's text for the error (or "Error writing
 * file") when fp takes fewer bytes. fp is not flushed. */
TOML_TREE_API int toml_write_file(const toml_table* tab, FILE* fp, toml_error* err);

/* ---- Editing a document ------------------------------------------------ */
/* A tree keeps its document's text when it lives in a few large blocks
 * (see Memory above), or when it was parsed with the editable option of
 * toml_options. An edit makes a new text of that document in which every
 * byte outside the edited lines is the document's own: comments, blank
 * lines, indentation, key order, quoting, number forms and line endings
 * (a new line ends as the document's first line does, LF or CRLF). The
 * tree is not changed: parse the new text for a tree that shows the edit.
 *
 * root is the root of the tree, tab a table of it (root itself, or one
 * found from it), key a key of tab as the lookups take it (decoded), and
 * value a TOML value text (42, "text", 1979-05-27, [1, 2], { a = 1 }),
 * which must be one value that strict mode accepts, with no comment or line
 * break after it; the blanks around it are dropped. A key to write must be
 * one the parser takes (UTF-8, no line feed). A new key is written bare
 * when it can be, else as a basic string.
 *
 * Each returns the new text: a NUL-terminated block from the allocation
 * hook, owned by the caller (release it with the release hook), its length
 * in *len when len is not NULL. On failure NULL, *len 0, and err filled
 * when it is not NULL (on success its code is TOML_OK, its texts empty):
 * TOML_ERR_OUT_OF_MEMORY "out of memory", or TOML_ERR_ARGUMENT with
 *   "the tree keeps no text: parse it with the editable option"
 *   "not a table of this tree"
 *   "no key", "no value" (NULL arguments), "bad key 'K'"
 *   "not a TOML value: MESSAGE" (MESSAGE from the strict parse of
 *       "k = VALUE", without its line; "more than one value"; or "'VALUE'
 *       has a comment or a line break after its value", its line breaks
 *       and tabs shown as \n, \r, \t)
 *   "no key 'K'", "'K' is not a key/value entry" (a table or array of
 *       tables written with headers, or a table made by dotted keys)
 *   "key 'K' exists", "'K' is not an array of tables"
 *   "a header cannot name a table in an inline table", "a header path
 *       has at most 10 keys" (a new header under tables made by dotted
 *       keys, past TOML_MAX_TABLE_PATH)
 *   "nesting too deep; max allowed is 64." (a value that would open more
 *       levels where it goes than TOML_MAX_NESTING leaves)
 * with err->key set to K where the message names it. */

/* The document's text as it was written. */
TOML_TREE_API char* toml_edit_text(const toml_table* root, size_t* len, toml_error* err);

/* Set key of tab to value. An existing pair (or array or inline table
 * under a key) has only its value text replaced: its key, the spacing and
 * a comment after it stay. A new key goes on a line of its own after the
 * last key/value line of tab, indented as that line (after tab's header
 * when it has none; for the root with none, before its first header and
 * the comment lines above it), with the dotted prefix of a table whose
 * lines are dotted keys (one made by dotted keys, or by a header path and
 * then given pairs by dotted keys); in an inline table, after its last
 * entry (", key = value"); in a table made only by a header path, under a
 * new header of its own. */
TOML_TREE_API char* toml_edit_set(const toml_table* root, const toml_table* tab,
                                  const char* key, const char* value, size_t* len,
                                  toml_error* err);

/* Remove key of tab: a key/value line goes whole, its comment and line
 * break included; an entry of an inline table goes with the comma after it
 * (or, for its last entry, the one before it on the same line, else the
 * comma stays as a trailing one), and with its lines when it stands alone
 * on them. */
TOML_TREE_API char* toml_edit_remove(const toml_table* root, const toml_table* tab,
                                     const char* key, size_t* len, toml_error* err);

/* Add key to tab as an empty table under a new [header]: after the last
 * line of tab and of the tables under it (and of the section that holds
 * tab's lines when they are dotted keys), or at the end of the document
 * when tab is the root. A blank line comes before the header. */
TOML_TREE_API char* toml_edit_add_table(const toml_table* root, const toml_table* tab,
                                        const char* key, size_t* len, toml_error* err);

/* Add an element to the array of tables key of tab, as a new [[header]]
 * after the last line of its last element (a new array of tables, placed
 * as toml_edit_add_table places a table, when tab has no key key). */
TOML_TREE_API char* toml_edit_add_array_table(const toml_table* root,
                                              const toml_table* tab, const char* key,
                                              size_t* len, toml_error* err);

/* ---- A document edited in place --------------------------------------- */
/* A toml_doc holds a document's text and its tree, and every edit changes
 * both: the edits accumulate, each sees the ones before, and the text is
 * asked for once at the end. An edit keeps every byte outside the edited
 * statements, as the toml_edit_ calls do, and writes a new line with the
 * document's own line ending.
 *
 * The edit calls name what they edit by a path, never by a table or array
 * of the tree: keys separated by dots, each bare or quoted as a document
 * writes keys, blanks around the dots allowed, and array elements by index
 * after a key (server.port, "a.b".c, fruit[1].name, matrix[0][2]). A tree
 * from toml_doc_root, and every pointer into it, lives until the next edit
 * call of the document (or toml_doc_free); the text from toml_doc_text
 * until the next call of any kind.
 *
 * Cost: an edit costs about one lookup of its path and the length of what
 * it writes, and the tree is read again only when it must be: when the
 * tree is asked for or a comment read after edits, or when an edit reaches
 * what an earlier edit made, changed or removed (or the place where one
 * put its text), or changes several ranges (a table whose sections stand
 * apart). The first edit of a tree also restores a copy of its text.
 *
 * Each edit returns 0, or -1 with err filled when it is not NULL (on
 * success its code is TOML_OK), the document as it was: the refusals of
 * the toml_edit_ calls, TOML_ERR_ARGUMENT with
 *   "no path", "malformed path: REASON" (REASON as "'.' with no key
 *       before it", "a quoted key without its closing \"")
 *   "no table at P" (P the path up to a key or element that is not a
 *       table, or does not exist where tables are not made), "no array at
 *       P", "no element N", "not an array of values", "the path must end
 *       in a key" (for a table to make)
 *   "bad comment" (a control character other than tab, or not UTF-8),
 *   "a comment cannot stand inside an inline table", "'K' has no line of
 *       its own", "an array element has no comment of its own"
 * or TOML_ERR_OUT_OF_MEMORY "out of memory" (or TOML_ERR_MEMORY_LIMIT)
 * when the edited document cannot be read again, the text then edited
 * already and the tree read at the next call. */
typedef struct toml_doc toml_doc;

/* Parse text (len bytes) under opts (NULL: the lenient defaults) into a
 * document to edit: NULL with err filled as toml_parse_ex fills it. */
TOML_TREE_API toml_doc* toml_doc_parse(const char* text, size_t len,
                                       const toml_options* opts, toml_error* err);

/* Read fp from its current position to its end and parse it as
 * toml_doc_parse does, the text read kept by the tree without a copy; the
 * stream is neither rewound nor closed. Failures as toml_parse_file_ex's. */
TOML_TREE_API toml_doc* toml_doc_parse_file(FILE* fp, const toml_options* opts,
                                            toml_error* err);

/* Release doc and everything it holds; NULL is ignored. */
TOML_TREE_API void toml_doc_free(toml_doc* doc);

/* The tree of the document as it stands, every edit made; NULL with err
 * filled when it cannot be read again (memory). */
TOML_TREE_API const toml_table* toml_doc_root(toml_doc* doc, toml_error* err);

/* The text of the document as it stands, NUL-terminated, its length in
 * *len when len is not NULL; NULL with err filled when memory runs out. */
TOML_TREE_API const char* toml_doc_text(toml_doc* doc, size_t* len, toml_error* err);

/* Set the value at path to a TOML value text (42, "text", [1, 2],
 * { a = 1 }), as toml_edit_set takes one: an existing value's text is
 * replaced (also an element's, for a path ending in [N]); a new key is put
 * as toml_edit_set puts it. Tables on the path that do not exist are made:
 * under a table written with headers, one [header] of the whole path after
 * the last section of that table (at the end, under the root); where the
 * tables above are written inline or as dotted keys, dotted keys. */
TOML_TREE_API int toml_doc_set_raw(toml_doc* doc, const char* path, const char* value,
                                   toml_error* err);

/* As toml_doc_set_raw with the value that the toml_set_ calls write: a
 * string (len bytes, UTF-8) in its shortest quoted form, an integer, a
 * float in the fewest digits that read back to it, a boolean, a date or
 * time. */
TOML_TREE_API int toml_doc_set_string(toml_doc* doc, const char* path, const char* s,
                                      size_t len, toml_error* err);
TOML_TREE_API int toml_doc_set_int(toml_doc* doc, const char* path, int64_t v,
                                   toml_error* err);
TOML_TREE_API int toml_doc_set_double(toml_doc* doc, const char* path, double v,
                                      toml_error* err);
TOML_TREE_API int toml_doc_set_bool(toml_doc* doc, const char* path, int v,
                                    toml_error* err);
TOML_TREE_API int toml_doc_set_timestamp(toml_doc* doc, const char* path,
                                         const toml_timestamp* ts, toml_error* err);

/* Remove the entry at path with the comment lines right above it: a
 * key/value line, an entry of an inline table, a table with its header,
 * its lines and every section under it, an array of tables with all its
 * elements; for a path ending in [N], that element: one [[element]] with
 * its section and those under it, or one value of an array written inline,
 * its layout kept. */
TOML_TREE_API int toml_doc_remove(toml_doc* doc, const char* path, toml_error* err);

/* Insert a TOML value text as element index (0 to the number of elements)
 * of the array written inline at path, keeping its layout (one line, or
 * one element a line with its indentation and trailing comma); -1 appends.
 * Appending to a key that does not exist makes the array: key = [value]. */
TOML_TREE_API int toml_doc_insert_raw(toml_doc* doc, const char* path, int index,
                                      const char* value, toml_error* err);

/* Make the table at path, and the tables above it that do not exist, as
 * toml_doc_set_raw makes them (an empty [header] of the whole path, or
 * key = {} where the tables above are inline or dotted); 0 with no change
 * when a table is there already. */
TOML_TREE_API int toml_doc_add_table(toml_doc* doc, const char* path, toml_error* err);

/* Add an element to the array of tables at path: a new [[header]] after
 * the last line of its last element (a new array of tables, placed as
 * toml_doc_add_table places a table, when there is none). */
TOML_TREE_API int toml_doc_append_table(toml_doc* doc, const char* path, toml_error* err);

/* Where a comment stands: on the entry's own line, after its value or
 * header, or the block of comment lines right above it. */
typedef enum { TOML_COMMENT_LINE = 0, TOML_COMMENT_ABOVE = 1 } toml_comment_place;

/* The comment of the entry at path (a table's: of its header): each line's
 * text after its '#' and one blank, lines joined by a line feed; "" when
 * there is none. A new block from the allocation hook, owned by the caller
 * (release it with the release hook), its length in *len when len is not
 * NULL; NULL with err filled on failure. */
TOML_TREE_API char* toml_doc_comment(toml_doc* doc, const char* path,
                                     toml_comment_place where, size_t* len,
                                     toml_error* err);

/* Set the comment of the entry at path to text, as toml_doc_comment reads
 * it ("# " before each line); an empty text removes it. */
TOML_TREE_API int toml_doc_set_comment(toml_doc* doc, const char* path,
                                       toml_comment_place where, const char* text,
                                       toml_error* err);

/* The TOML texts that the setters write, for value texts made by a program
 * (an array or inline table of them): a string (len bytes, UTF-8) in its
 * shortest quoted form, or a key bare when it can be, else quoted, as a new
 * block from the allocation hook owned by the caller, its length in *len
 * when len is not NULL (NULL with err filled: "not UTF-8", "bad key 'K'",
 * "value too large", "out of memory"); a float in the fewest digits that
 * read back to it, or a date or time, into buf, with 0 (-1, buf empty, for
 * a timestamp that is not a TOML date or time). */
TOML_TREE_API char* toml_format_string(const char* s, size_t len, size_t* outlen,
                                       toml_error* err);
TOML_TREE_API char* toml_format_key(const char* key, size_t* outlen, toml_error* err);
TOML_TREE_API int toml_format_double(double v, char buf[40]);
TOML_TREE_API int toml_format_timestamp(const toml_timestamp* ts, char buf[80]);

/* ---- Building and changing a tree -------------------------------------- */
/* A new document, and changes of any tree: values set by key, new tables,
 * entries removed. root is the tree's root (from toml_new or a parse), tab
 * a table of it (root itself, or one found from it); the tree's records
 * are allocated as a parse allocates them (see Memory above). A key is as
 * the lookups take it (decoded); one holding a line break, or bytes that
 * are not UTF-8, is refused ("bad key 'K'"). A value is written as TOML
 * text by the library (a string in its shortest quoted form, a float in
 * the fewest digits that read back to it, a date-time with a full zone),
 * and toml_raw_in then gives that text. A new or changed node has no
 * position (line 0, no offsets), and the tree's document text no longer
 * shows it, so the toml_edit_ calls refuse a changed tree ("the tree was
 * changed after its parse: write it instead"); toml_write writes it.
 * A value's TOML text must be shorter than a document may be (2 GiB): a
 * string of len 2 GiB - 2 or more is refused by its length alone.
 * Pointers: setting an existing pair ends the pointers to its old raw text
 * (toml_raw_in, or an entry's raw text, read before), whose memory the new
 * text reuses or gives back; removing an entry ends those into what it
 * removes. Every other pointer into the tree lives on. A tree in a few
 * large blocks takes back, of what a removal removes, the key indexes, the
 * lists and the texts of changes, for reuse; its records, keys and parsed
 * texts stay until toml_free.
 * Cost: the first change of a tree walks it once, to make the set of its
 * tables and arrays by which every change checks its table or array (see
 * Memory above); after that a change costs about one lookup of its key. A
 * table added in a table written inline (or in one of its dotted tables),
 * and the tables of an array in one or in another array, are inline.
 * Each returns 0 (or the new table), or -1 (NULL) with err filled when it
 * is not NULL, the tree as it was: TOML_ERR_OUT_OF_MEMORY "out of memory",
 * TOML_ERR_MEMORY_LIMIT under a max_memory limit, or TOML_ERR_ARGUMENT with
 * "not a table of this tree" (also for a root that is not one), "no key",
 * "no value", "bad key 'K'", "'K' is not a key/value pair" (setting a table
 * or an array), "key 'K' exists" (adding a table), "no key 'K'" (removing),
 * "not UTF-8", "value too large", "not a TOML date or time", or "not a TOML
 * value: MESSAGE" (toml_set_raw). */

/* A new empty document, owned by the caller (toml_free); NULL when memory
 * runs out. */
TOML_TREE_API toml_table* toml_new(void);

/* Set key of tab to a string (len bytes, UTF-8; s may be NULL when len is
 * 0), an integer, a float, a boolean (nonzero: true) or a timestamp: a new
 * key/value pair after tab's others, or the new value of the pair key. */
TOML_TREE_API int toml_set_string(toml_table* root, toml_table* tab, const char* key,
                                  const char* s, size_t len, toml_error* err);
TOML_TREE_API int toml_set_int(toml_table* root, toml_table* tab, const char* key,
                               int64_t v, toml_error* err);
TOML_TREE_API int toml_set_double(toml_table* root, toml_table* tab, const char* key,
                                  double v, toml_error* err);
TOML_TREE_API int toml_set_bool(toml_table* root, toml_table* tab, const char* key, int v,
                                toml_error* err);
TOML_TREE_API int toml_set_timestamp(toml_table* root, toml_table* tab, const char* key,
                                     const toml_timestamp* ts, toml_error* err);

/* Set key of tab to raw, one scalar's TOML text (0x2A, 'text', 1e3) that
 * strict mode accepts, kept as written without the blanks around it. */
TOML_TREE_API int toml_set_raw(toml_table* root, toml_table* tab, const char* key,
                               const char* raw, toml_error* err);

/* A new empty table key of tab (inline when tab is): the table, or NULL. */
TOML_TREE_API toml_table* toml_add_table(toml_table* root, toml_table* tab,
                                         const char* key, toml_error* err);

/* A new empty array key of tab: the array, or NULL. Its first element
 * decides what it holds: values, or tables. */
TOML_TREE_API toml_array* toml_add_array(toml_table* root, toml_table* tab,
                                         const char* key, toml_error* err);

/* Append a value to arr, an empty array or one of values, as the setters
 * above write it ("not an array of values" for an array of tables or of
 * arrays; "not an array of this tree"). */
TOML_TREE_API int toml_append_string(toml_table* root, toml_array* arr, const char* s,
                                     size_t len, toml_error* err);
TOML_TREE_API int toml_append_int(toml_table* root, toml_array* arr, int64_t v,
                                  toml_error* err);
TOML_TREE_API int toml_append_double(toml_table* root, toml_array* arr, double v,
                                     toml_error* err);
TOML_TREE_API int toml_append_bool(toml_table* root, toml_array* arr, int v,
                                   toml_error* err);
TOML_TREE_API int toml_append_timestamp(toml_table* root, toml_array* arr,
                                        const toml_timestamp* ts, toml_error* err);
TOML_TREE_API int toml_append_raw(toml_table* root, toml_array* arr, const char* raw,
                                  toml_error* err);

/* Append an empty table to arr, an empty array or one of tables ("not an
 * array of tables"): written under a [[header]] as its last element is
 * (always, for an empty array of a table written as a section), or inline
 * as its last element is (always, in a table written inline or in an
 * array). The table, or NULL. */
TOML_TREE_API toml_table* toml_append_table(toml_table* root, toml_array* arr,
                                            toml_error* err);

/* Remove the entry key of tab (a pair, an array or a table, with all it
 * holds); pointers into it die. */
TOML_TREE_API int toml_remove(toml_table* root, toml_table* tab, const char* key,
                              toml_error* err);

#ifdef __cplusplus
}
#endif

#endif /* TOML_H */
