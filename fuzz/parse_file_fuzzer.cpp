// toml_parse_file on a memory stream holding arbitrary bytes, then a full
// walk of the tree.
//
// A stream without NUL bytes must give exactly what toml_parse gives on the
// same text: the same tree (compared by its dump) or the same message. Some
// inputs (picked by a hash of the bytes) are read through a stream that
// reports a read error at a chosen offset instead; the parse must then fail
// with the system's text for the error, or "Error reading file" when the
// error number is 0. Some inputs (picked by the same hash) are repeated
// until they pass the reader's first buffer of 4096 bytes, so that short
// inputs reach its growth, and a NUL byte or a read error in a later block.
#include "walk.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/types.h>

using namespace toml_fuzz;

namespace {

constexpr int errbuf_size = 200;

// First capacity of the stream reader's buffer.
constexpr size_t first_read_capacity = 4096;

struct failing_source {
  const char* data;
  size_t size;
  size_t pos;
  size_t fail_at; // offset at which the read fails
  int error;      // errno set by the failing read
};

ssize_t failing_read(void* cookie, char* buf, size_t n) {
  auto* s = static_cast<failing_source*>(cookie);
  if (s->pos >= s->fail_at) {
    errno = s->error;
    return -1;
  }
  size_t left = s->fail_at - s->pos;
  if (n > left) n = left;
  std::memcpy(buf, s->data + s->pos, n);
  s->pos += n;
  return static_cast<ssize_t>(n);
}

uint64_t fnv1a(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++)
    h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

struct outcome {
  bool tree;
  std::string msg;
  std::string dump;
};

outcome finish(toml_table* root, const char* errbuf) {
  FUZZ_CHECK(std::memchr(errbuf, 0, errbuf_size) != nullptr);
  outcome o{root != nullptr, errbuf, {}};
  if (root) {
    FUZZ_CHECK_MSG(o.msg.empty(), "message after a successful parse: " + o.msg);
    o.dump = walk_tree(root, walk_options{});
    toml_free(root);
  }
  return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  uint64_t h = fnv1a(input, input_size);
  size_t copies = 1;
  if (input_size > 0 && input_size <= first_read_capacity && (h >> 16) % 4 == 0)
    copies = first_read_capacity / input_size + 1 + (h >> 20) % 2;
  const size_t size = input_size * copies;
  std::unique_ptr<char[]> bytes(new char[size + 1]);
  for (size_t i = 0; i < copies; i++)
    std::memcpy(bytes.get() + i * input_size, input, input_size);
  bytes[size] = 0;
  std::unique_ptr<char[]> pristine(new char[size + 1]);
  std::memcpy(pristine.get(), bytes.get(), size + 1);
  bool has_nul = std::memchr(bytes.get(), 0, size) != nullptr;
  char errbuf[errbuf_size];

  if (h % 4 == 0) {
    failing_source src{bytes.get(), size, 0, static_cast<size_t>((h >> 8) % (size + 1)),
                       (h >> 40) % 2 ? EIO : 0};
    cookie_io_functions_t io{failing_read, nullptr, nullptr, nullptr};
    FILE* fp = fopencookie(&src, "r", io);
    FUZZ_CHECK(fp != nullptr);
    std::memset(errbuf, 0x5a, sizeof errbuf);
    outcome o = finish(toml_parse_file(fp, errbuf, errbuf_size), errbuf);
    std::fclose(fp);
    std::string expected = src.error ? std::strerror(src.error) : "Error reading file";
    // A stream refused for a NUL byte may stop reading before the error.
    if (!has_nul || !o.tree)
      FUZZ_CHECK_MSG(!o.tree &&
                         (o.msg == expected || (has_nul && is_parse_message(o.msg))),
                     "after a read error: " + printable(o.msg.data(), o.msg.size()));
    return 0;
  }

  FILE* fp = fmemopen(bytes.get(), size, "r");
  FUZZ_CHECK(fp != nullptr);
  std::memset(errbuf, 0x5a, sizeof errbuf);
  outcome from_file = finish(toml_parse_file(fp, errbuf, errbuf_size), errbuf);
  FUZZ_CHECK_MSG(std::feof(fp) || !from_file.tree, "stream not read to its end");
  std::fclose(fp);
  FUZZ_CHECK_MSG(std::memcmp(bytes.get(), pristine.get(), size) == 0 || size == 0,
                 "the stream's bytes changed");

  if (has_nul) {
    // A stream holding a NUL byte is refused.
    FUZZ_CHECK_MSG(!from_file.tree, "a stream with a NUL byte was accepted");
    FUZZ_CHECK_MSG(is_parse_message(from_file.msg),
                   "unexpected message: " +
                       printable(from_file.msg.data(), from_file.msg.size()));
    return 0;
  }
  std::memset(errbuf, 0x5a, sizeof errbuf);
  outcome from_text = finish(toml_parse(bytes.get(), errbuf, errbuf_size), errbuf);
  FUZZ_CHECK_MSG(from_file.tree == from_text.tree && from_file.msg == from_text.msg &&
                     from_file.dump == from_text.dump,
                 "stream gives " + printable(from_file.msg.data(), from_file.msg.size()) +
                     ", text gives " +
                     printable(from_text.msg.data(), from_text.msg.size()));
  return 0;
}
