// toml_parse_ex and toml_parse_file_ex (on a memory stream) under the
// options that the input picks: strict mode, its TOML version and a memory
// limit.
//
// Input layout: byte 0 holds flags, bytes 1 and 2 pick the limit, the rest
// is the document (NUL bytes included).
//   bit 0     strict mode
//   bit 1     with bit 0: TOML 1.0 (else 1.1)
//   bit 2     read the document through toml_parse_file_ex on fmemopen
//   bit 3     parse under the tests' recording hooks: the limited parse
//             holds no more than max_memory bytes at once, but for the
//             parser's own keys of the moment, and every block is released
//             exactly once
//   bits 4-6  the limit: 0 none; 1 the pick in bytes, small enough to stop
//             a parse at every stage; 2 the text's size plus or minus the
//             pick; 3 just over the stream reader's buffer, so that the
//             buffer fits and the tree does not; 4 the text's size times
//             1 to 64; 5-7 a power of two up to 2^27 plus the pick
// A failure has a code, a message of the parser's forms and a place within
// the text (none for a failure without one). A strict success gives the
// lenient tree, and a TOML 1.0 success the 1.1 tree. A success under a limit
// gives the tree without one; a failure under a limit is the limit's own or
// the one without it.
#include "alloc_hooks.h"
#include "internal.h"
#include "walk.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace toml_fuzz;
using test_support::alloc_recorder;

namespace {

// First capacity of the stream reader's buffer; it doubles from there.
constexpr size_t first_read_capacity = 4096;

struct outcome {
  bool tree = false;
  toml_error err{};
  std::string dump;
};

std::string describe(const outcome& o) {
  if (o.tree) return "a tree";
  return "code " + std::to_string(o.err.code) + " at " + std::to_string(o.err.line) +
         ":" + std::to_string(o.err.column) + ": " +
         printable(o.err.message, std::strlen(o.err.message));
}

bool same_failure(const outcome& a, const outcome& b) {
  return !a.tree && !b.tree && a.err.code == b.err.code &&
         std::strcmp(a.err.message, b.err.message) == 0 && a.err.line == b.err.line &&
         a.err.column == b.err.column && a.err.offset == b.err.offset &&
         std::strcmp(a.err.key, b.err.key) == 0 &&
         std::strcmp(a.err.excerpt, b.err.excerpt) == 0;
}

bool terminated(const char* text, size_t size) {
  return std::memchr(text, 0, size) != nullptr;
}

// The checks on one parse's record, whatever the options.
void check_record(const outcome& o, const std::string& doc, uint64_t limit) {
  const toml_error& e = o.err;
  FUZZ_CHECK(terminated(e.message, sizeof e.message));
  FUZZ_CHECK(terminated(e.key, sizeof e.key));
  FUZZ_CHECK(terminated(e.excerpt, sizeof e.excerpt));
  if (o.tree) {
    FUZZ_CHECK_MSG(e.code == TOML_OK && e.message[0] == 0 && e.line == 0,
                   "a record after a tree: " + describe(o));
    return;
  }
  const std::string msg = e.message;
  FUZZ_CHECK_MSG(e.code != TOML_OK && !msg.empty(), "a failure without its record");
  FUZZ_CHECK_MSG(e.code != TOML_ERR_OUT_OF_MEMORY && e.code != TOML_ERR_INTERNAL &&
                     e.code != TOML_ERR_ARGUMENT && e.code != TOML_ERR_TOO_LARGE &&
                     e.code != TOML_ERR_READ,
                 "unexpected failure: " + describe(o));
  FUZZ_CHECK_MSG(e.line >= 0 && e.offset <= doc.size(), "a place outside the text");
  if (e.line == 0) {
    FUZZ_CHECK_MSG(e.column == 0 && e.offset == 0 && e.excerpt[0] == 0,
                   "a place without a line: " + describe(o));
  } else {
    FUZZ_CHECK_MSG(e.column >= 1 && e.excerpt_column >= 1,
                   "a line without a column: " + describe(o));
  }
  const std::string over =
      "document needs more than " + std::to_string(limit) + " bytes of memory";
  if (e.code == TOML_ERR_MEMORY_LIMIT) {
    FUZZ_CHECK_MSG(limit != 0, "a memory limit without one: " + describe(o));
    // Without a line only when the stream reader's buffer alone is over.
    if (e.line == 0)
      FUZZ_CHECK_MSG(msg == over, "memory limit message: " + describe(o));
    else
      FUZZ_CHECK_MSG(is_parse_message(msg) && msg.size() > over.size() &&
                         msg.compare(msg.size() - over.size(), over.size(), over) == 0,
                     "memory limit message: " + describe(o));
  } else {
    FUZZ_CHECK_MSG(is_parse_message(msg) && e.line >= 1,
                   "unexpected message: " + describe(o));
  }
}

// One parse of doc under opts, through the file reader when from_file,
// under the recording hooks when recorded; the tree's dump, or the record.
outcome parse(const std::string& doc, const toml_options& opts, bool from_file,
              bool recorded) {
  std::unique_ptr<alloc_recorder> rec;
  if (recorded) rec = std::make_unique<alloc_recorder>();
  outcome o;
  std::memset(&o.err, 0x5a, sizeof o.err);
  toml_table* root;
  if (from_file) {
    // fmemopen of no bytes is refused on some C libraries; an empty file
    // reads as one.
    std::unique_ptr<char[]> bytes(new char[doc.size() + 1]);
    std::memcpy(bytes.get(), doc.data(), doc.size());
    FILE* fp = doc.empty() ? std::tmpfile() : fmemopen(bytes.get(), doc.size(), "r");
    FUZZ_CHECK(fp != nullptr);
    root = toml_parse_file_ex(fp, &opts, &o.err);
    std::fclose(fp);
  } else {
    // A block of exactly the text's size, so that a read past it is caught.
    std::unique_ptr<char[]> bytes(new char[doc.size() ? doc.size() : 1]);
    std::memcpy(bytes.get(), doc.data(), doc.size());
    root = toml_parse_ex(bytes.get(), doc.size(), &opts, &o.err);
  }
  // The limit bounds the tree and the stream reader's buffer. Besides them
  // the parser holds keys of its own for a moment (a header's path, a key
  // looked up or decoded), each no longer than its text; and a limit that
  // leaves less than the arena's least first chunk (some hundreds of bytes)
  // refuses that chunk only once it is made.
  constexpr uint64_t least_first_chunk_bound = 1024;
  if (rec && opts.max_memory) {
    const uint64_t peak = rec->peak_bytes();
    uint64_t allowed = opts.max_memory + 2 * uint64_t{doc.size()} + 64;
    if (!root && o.err.code == TOML_ERR_MEMORY_LIMIT) allowed += least_first_chunk_bound;
    FUZZ_CHECK_MSG(peak <= allowed, std::to_string(peak) +
                                        " bytes held under a limit of " +
                                        std::to_string(opts.max_memory));
  }
  o.tree = root != nullptr;
  if (root) {
    walk_options w;
    if (rec) w.release = alloc_recorder::hook_free;
    o.dump = walk_tree(root, w);
    toml_free(root);
  }
  if (rec) {
    FUZZ_CHECK_MSG(rec->bad_releases() == 0, "release of a block that is not live");
    FUZZ_CHECK_MSG(rec->live_blocks() == 0, std::to_string(rec->live_blocks()) +
                                                " blocks left after " + describe(o));
  }
  return o;
}

// The limit of the flags' choice for a document of size bytes.
uint64_t pick_limit(unsigned choice, unsigned pick, size_t size) {
  switch (choice) {
  case 0: return 0;
  case 1: return pick;
  case 2: {
    int64_t l = static_cast<int64_t>(size) + static_cast<int16_t>(pick);
    return l > 0 ? static_cast<uint64_t>(l) : 1;
  }
  case 3: {
    // The reader's buffer: its first capacity, doubled until the text and
    // the test for its end fit, and the room before the text.
    size_t cap = first_read_capacity;
    while (cap <= size)
      cap *= 2;
    return toml::internal::text_room + cap + pick % 2048;
  }
  case 4: return static_cast<uint64_t>(size) * (1 + pick % 64) + 1;
  default: return (uint64_t{1} << (pick % 28)) + (pick >> 5);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const unsigned flags = data[0];
  const unsigned pick = data[1] | (unsigned{data[2]} << 8);
  const std::string doc(reinterpret_cast<const char*>(data + 3), size - 3);
  const bool from_file = flags & 4;
  const bool recorded = flags & 8;

  toml_options opts{};
  opts.strict = flags & 1;
  opts.version = opts.strict && (flags & 2) ? TOML_LANG_1_0 : TOML_LANG_1_1;
  opts.max_memory = pick_limit((flags >> 4) & 7, pick, doc.size());

  outcome o = parse(doc, opts, from_file, recorded);
  check_record(o, doc, opts.max_memory);

  // Without the limit: the same tree, or the same failure unless the limit
  // refused the parse.
  toml_options unlimited = opts;
  unlimited.max_memory = 0;
  outcome u = opts.max_memory ? parse(doc, unlimited, from_file, false) : o;
  if (opts.max_memory) {
    check_record(u, doc, 0);
    if (o.tree)
      FUZZ_CHECK_MSG(u.tree && o.dump == u.dump,
                     "a different tree under a memory limit; without: " + describe(u));
    else if (o.err.code != TOML_ERR_MEMORY_LIMIT)
      FUZZ_CHECK_MSG(same_failure(o, u),
                     "under a memory limit " + describe(o) + ", without " + describe(u));
  }

  if (!opts.strict || !u.tree) return 0;
  // A strict success is the lenient tree, and a TOML 1.0 one the 1.1 tree.
  outcome lenient = parse(doc, toml_options{}, from_file, false);
  FUZZ_CHECK_MSG(lenient.tree && lenient.dump == u.dump,
                 "strict mode reads a tree the default parse does not: " +
                     describe(lenient));
  if (opts.version == TOML_LANG_1_0) {
    toml_options v11 = unlimited;
    v11.version = TOML_LANG_1_1;
    outcome newer = parse(doc, v11, from_file, false);
    FUZZ_CHECK_MSG(newer.tree && newer.dump == u.dump,
                   "TOML 1.1 refuses a TOML 1.0 document: " + describe(newer));
  }
  return 0;
}
