// toml_parse on arbitrary bytes, then a full walk of the tree.
//
// Checked besides the walk: the text is not written to; a failed parse
// leaves one message of a known form, a successful one the empty text; a
// smaller error buffer receives the same message cut to its size and
// nothing beyond it; a second parse of the same text gives the same result,
// and so does a third, stored in chunks or one block per node at sizes that
// the input picks (see settings.h); in the first and the third every node's
// position agrees with the text (tests/support/position_check.h).
#include "position_check.h"
#include "settings.h"
#include "walk.h"

#include <cstdint>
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
    toml_free(third);
  } else {
    FUZZ_CHECK_MSG(msg == err, "other sizes give another message: " + std::string(err));
  }
  return 0;
}
