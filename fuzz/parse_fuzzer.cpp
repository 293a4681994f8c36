// toml_parse on arbitrary bytes, then a full walk of the tree; then
// toml_parse_ex on the same bytes, leniently and in strict mode.
//
// Checked besides the walk: the text is not written to; a failed parse
// leaves one message of a known form, a successful one the empty text; a
// smaller error buffer receives the same message cut to its size and
// nothing beyond it; a second parse of the same text gives the same result,
// and so does a third, stored in chunks or one block per node at sizes that
// the input picks (see settings.h); in the first and the third every node's
// position agrees with the text (tests/support/position_check.h).
// toml_parse_ex gives toml_parse's outcome and message, with an error record
// whose line is the message's and whose position lies in the text; its
// rendering has the length it announces. Strict mode never gives a tree
// where the lenient parse gives none, and gives the same tree where it
// does; what strict TOML 1.0 reads, strict TOML 1.1 reads too.
#include "position_check.h"
#include "settings.h"
#include "text.h"
#include "walk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace toml_fuzz;

namespace {

constexpr int errbuf_size = 200;
constexpr char canary = 0x5a;

// Parse text into a buffer of bufsz bytes inside a larger one, checking that
// nothing is written past bufsz. Returns the tree; *msg gets the message.
toml_table* parse(const char* text, int bufsz, std::string* msg) {
  char buf[errbuf_size + 16];
  std::memset(buf, canary, sizeof buf);
  toml_table* root = toml_parse(text, buf, bufsz);
  for (size_t i = bufsz > 0 ? static_cast<size_t>(bufsz) : 0; i < sizeof buf; i++)
    FUZZ_CHECK_MSG(buf[i] == canary,
                   "write past the error buffer of size " + std::to_string(bufsz));
  if (bufsz <= 0) {
    msg->clear();
    return root;
  }
  const void* nul = std::memchr(buf, 0, static_cast<size_t>(bufsz));
  FUZZ_CHECK_MSG(nul != nullptr, "error buffer not terminated");
  msg->assign(buf);
  return root;
}

// The detail of a failed toml_parse_ex on text [p, p + n), beside its
// record: a text, a note that lies in the text and before the failure, and
// a rendering that holds the record's own.
void check_detail(const toml_error& err, const toml_error_detail& d, const char* p,
                  size_t n) {
  FUZZ_CHECK(std::memchr(d.text, 0, sizeof d.text) != nullptr && d.text[0]);
  FUZZ_CHECK(std::memchr(d.note_excerpt, 0, sizeof d.note_excerpt) != nullptr);
  if (d.note_line > 0) {
    FUZZ_CHECK(err.line > 0 && d.note_offset <= err.offset && d.note_offset < n);
    FUZZ_CHECK(d.note_line <= err.line && d.note_column >= 1 && d.note[0]);
    long lines = 1;
    for (size_t i = 0; i < d.note_offset; i++)
      lines += p[i] == '\n';
    FUZZ_CHECK(lines == d.note_line);
  }
  size_t len = toml_error_render_detail(&err, &d, "f", nullptr, 0);
  std::string out(len + 1, '\0');
  FUZZ_CHECK(toml_error_render_detail(&err, &d, "f", &out[0], out.size()) == len);
  FUZZ_CHECK(std::strlen(out.c_str()) == len && len > 0 && out[len - 1] == '\n');
}

// The record of a failed toml_parse_ex on text [p, p + n) is consistent.
void check_record(const toml_error& err, const char* p, size_t n) {
  FUZZ_CHECK(err.code != TOML_OK && err.code != TOML_ERR_INTERNAL);
  std::string msg = err.message;
  FUZZ_CHECK_MSG(is_parse_message(msg),
                 "unexpected message: " + printable(msg.data(), msg.size()));
  if (msg.compare(0, 5, "line ") == 0)
    FUZZ_CHECK_MSG(err.line == std::atoi(msg.c_str() + 5),
                   "record line " + std::to_string(err.line) + " for " + msg);
  if (err.code == TOML_ERR_OUT_OF_MEMORY) FUZZ_CHECK(err.line == 0);
  if (err.line > 0) {
    FUZZ_CHECK(err.column >= 1 && err.excerpt_column >= 1);
    FUZZ_CHECK(err.offset <= n);
    FUZZ_CHECK(err.excerpt_column <= err.column);
    long lines = 1;
    for (size_t i = 0; i < err.offset; i++)
      lines += p[i] == '\n';
    FUZZ_CHECK_MSG(lines == err.line, "line " + std::to_string(err.line) + " at offset " +
                                          std::to_string(err.offset));
  }
  FUZZ_CHECK(std::memchr(err.key, 0, sizeof err.key) != nullptr);
  FUZZ_CHECK(std::memchr(err.excerpt, 0, sizeof err.excerpt) != nullptr);
  size_t len = toml_error_render(&err, "f", nullptr, 0);
  std::string out(len + 1, '\0');
  FUZZ_CHECK(toml_error_render(&err, "f", &out[0], out.size()) == len);
  FUZZ_CHECK(std::strlen(out.c_str()) == len && len > 0 && out[len - 1] == '\n');
}

// toml_parse_ex on [p, p + n) under opts: the walk's dump, or the record
// checked and the empty text.
bool parse_ex(const char* p, size_t n, const toml_options* opts, std::string* dump,
              std::string* msg) {
  toml_error err;
  toml_error_detail detail;
  detail.size = sizeof detail;
  toml_options with_detail = opts ? *opts : toml_options{};
  with_detail.detail.record = &detail;
  toml_table* root = toml_parse_ex(p, n, &with_detail, &err);
  if (!root) {
    check_record(err, p, n);
    check_detail(err, detail, p, n);
    *msg = err.message;
    return false;
  }
  FUZZ_CHECK(err.code == TOML_OK && err.message[0] == 0);
  *dump = walk_tree(root, walk_options{});
  toml_free(root);
  return true;
}

// Whether a chunked tree gives back the text it was parsed from byte for
// byte (a per-block tree keeps none).
bool keeps_text(const toml_table* root, const char* text, size_t len) {
  using namespace toml::internal;
  if (root->storage != chunk_root) return true;
  const kept_text* kept = text_of(arena_of_root(root));
  if (!kept || kept->len != len) return false;
  std::string back(len, '\0');
  restore_text(*kept, back.data());
  return std::memcmp(back.data(), text, len) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A NUL-terminated copy in a block of its own size, so that a read past
  // the terminator is caught.
  std::unique_ptr<char[]> text(new char[size + 1]);
  if (size) std::memcpy(text.get(), data, size);
  text[size] = 0;

  std::string msg;
  toml_table* root = parse(text.get(), errbuf_size, &msg);
  FUZZ_CHECK_MSG(size == 0 || std::memcmp(text.get(), data, size) == 0,
                 "the parser wrote into the text");
  std::string dump;
  // The parser reads the text up to its first NUL.
  const size_t parsed_size = std::strlen(text.get());
  if (root) {
    FUZZ_CHECK_MSG(msg.empty(), "message after a successful parse: " + msg);
    dump = walk_tree(root, walk_options{});
    std::string placed = test_support::check_positions(root, text.get(), parsed_size);
    FUZZ_CHECK_MSG(placed.empty(), placed);
    FUZZ_CHECK_MSG(keeps_text(root, text.get(), parsed_size),
                   "the kept text does not come back whole");
    toml_free(root);
  } else {
    FUZZ_CHECK_MSG(is_parse_message(msg),
                   "unexpected message: " + printable(msg.data(), msg.size()));
  }

  // The same parse with a small error buffer, its size picked by the input.
  static constexpr int small_sizes[] = {0, 1, 2, 8, 17};
  int small = small_sizes[size % (sizeof small_sizes / sizeof small_sizes[0])];
  std::string cut;
  toml_table* again = parse(text.get(), small, &cut);
  FUZZ_CHECK_MSG((again != nullptr) == (root != nullptr), "a second parse differs");
  if (again) {
    FUZZ_CHECK(small <= 0 || cut.empty());
    FUZZ_CHECK(walk_tree(again, walk_options{}) == dump);
    toml_free(again);
  } else if (small > 0) {
    FUZZ_CHECK_MSG(cut == msg.substr(0, static_cast<size_t>(small - 1)),
                   "cut message " + printable(cut.data(), cut.size()) + " of " +
                       printable(msg.data(), msg.size()));
  }

  // The same text at other sizes and in a storage mode picked by its hash.
  uint64_t h = input_hash(data, size);
  toml::internal::tree_settings settings =
      settings_for(static_cast<unsigned>(h % 4), h >> 8);
  char err[errbuf_size];
  toml_table* third = toml::internal::parse_document(
      text.get(), err, sizeof err, toml::internal::max_document_size,
      (h >> 2) & 1 ? toml::internal::tree_mode::chunks
                   : toml::internal::tree_mode::blocks,
      &settings);
  FUZZ_CHECK_MSG((third != nullptr) == (root != nullptr),
                 "other sizes give another result");
  if (third) {
    FUZZ_CHECK(walk_tree(third, walk_options{}) == dump);
    std::string placed = test_support::check_positions(third, text.get(), parsed_size);
    FUZZ_CHECK_MSG(placed.empty(), placed);
    FUZZ_CHECK_MSG(keeps_text(third, text.get(), parsed_size),
                   "the kept text does not come back whole");
    toml_free(third);
  } else {
    FUZZ_CHECK_MSG(msg == err, "other sizes give another message: " + std::string(err));
  }

  // The same text through toml_parse_ex: the bytes toml_parse read, without
  // a terminating NUL after them.
  const size_t len = std::strlen(text.get());
  std::unique_ptr<char[]> exact(new char[len ? len : 1]);
  std::memcpy(exact.get(), text.get(), len);
  std::string ex_dump, ex_msg;
  bool ex_ok = parse_ex(exact.get(), len, nullptr, &ex_dump, &ex_msg);
  FUZZ_CHECK_MSG(ex_ok == (root != nullptr), "toml_parse_ex differs from toml_parse");
  if (ex_ok)
    FUZZ_CHECK(ex_dump == dump);
  else
    FUZZ_CHECK_MSG(ex_msg == msg, "toml_parse_ex's message " + ex_msg + " for " + msg);
  // All the bytes: a NUL among them is refused.
  if (len < size) {
    FUZZ_CHECK(
        !parse_ex(reinterpret_cast<const char*>(data), size, nullptr, &ex_dump, &ex_msg));
    FUZZ_CHECK_MSG(ex_msg.find(": NUL byte not allowed") != std::string::npos, ex_msg);
  }

  bool strict_read[2] = {false, false};
  for (int version : {TOML_LANG_1_0, TOML_LANG_1_1}) {
    toml_options opts{};
    opts.strict = 1;
    opts.version = version;
    std::string strict_dump, strict_msg;
    bool ok = parse_ex(exact.get(), len, &opts, &strict_dump, &strict_msg);
    strict_read[version == TOML_LANG_1_0 ? 0 : 1] = ok;
    if (!ok) continue;
    FUZZ_CHECK_MSG(root != nullptr, "strict mode reads what the default refuses: " + msg);
    FUZZ_CHECK_MSG(strict_dump == dump, "strict mode gives another tree");
  }
  FUZZ_CHECK_MSG(!strict_read[0] || strict_read[1], "TOML 1.0 reads what 1.1 refuses");
  return 0;
}
