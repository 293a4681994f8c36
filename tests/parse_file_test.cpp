// toml_parse_file on real files, pipes and made-up streams: every size
// around the buffer's growth, read errors, NUL bytes, the size limit, and
// the reader's own memory failures.
#include "alloc_hooks.h"
#include "internal.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace toml::internal;
using test_support::alloc_recorder;
using test_support::dump_tree;
using test_support::parse_to_dump;

namespace {

// A scratch directory of the test's own, removed with its files at the end.
class ParseFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/toml-parse-file-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    for (const auto& f : files)
      unlink(f.c_str());
    rmdir(dir.c_str());
  }

  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    FILE* fp = fopen(path.c_str(), "wb");
    EXPECT_NE(fp, nullptr);
    if (!fp) return path;
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
    files.push_back(path);
    return path;
  }

  // Dump of the parsed stream, or the message.
  static std::string parse_stream_dump(FILE* fp) {
    char err[200];
    toml_table* root = toml_parse_file(fp, err, sizeof err);
    if (!root) return err;
    std::string out = dump_tree(root);
    toml_free(root);
    return out;
  }

  std::string parse_file_dump(const std::string& bytes) {
    std::string path = write("doc.toml", bytes);
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) return "cannot open";
    std::string out = parse_stream_dump(fp);
    fclose(fp);
    return out;
  }

  // The bytes written into a pipe by a thread of their own.
  static std::string parse_pipe_dump(const std::string& bytes) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    std::thread writer([&] {
      size_t off = 0;
      while (off < bytes.size()) {
        ssize_t n = ::write(fds[1], bytes.data() + off, bytes.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      close(fds[1]);
    });
    FILE* fp = fdopen(fds[0], "rb");
    std::string out = fp ? parse_stream_dump(fp) : "no stream";
    if (fp) fclose(fp);
    writer.join();
    return out;
  }

  std::string dir;
  std::vector<std::string> files;
};

// A document of exactly n bytes: key/value lines, then a comment filling up
// to the size (an empty document for 0, a line feed for 1).
std::string document_of_size(size_t n) {
  std::string s;
  for (int i = 0; s.size() + 40 < n; i++)
    s += "key" + std::to_string(i) + " = [" + std::to_string(i) + ", 'v']\n";
  if (s.size() < n) {
    s += "#";
    s.resize(n - 1, 'c');
    s += "\n";
  }
  s.resize(n);
  return s;
}

// A read-only stream over a function that makes its bytes.
FILE* function_stream(cookie_read_function_t* fn, void* cookie) {
  cookie_io_functions_t io{};
  io.read = fn;
  return fopencookie(cookie, "r", io);
}

} // namespace

TEST_F(ParseFileTest, ReadsFilesOfEverySizeAroundTheBufferGrowth) {
  for (size_t n :
       {size_t{0}, size_t{1}, size_t{1000}, size_t{1001}, size_t{2500}, size_t{4095},
        size_t{4096}, size_t{4097}, size_t{8192}, size_t{100000}}) {
    SCOPED_TRACE(n);
    std::string text = document_of_size(n);
    ASSERT_EQ(text.size(), n);
    std::string expected = parse_to_dump(text);
    ASSERT_EQ(expected.substr(0, 1), "{") << expected;
    EXPECT_EQ(parse_file_dump(text), expected);
    EXPECT_EQ(parse_pipe_dump(text), expected);
  }
}

TEST_F(ParseFileTest, AnEmptyStreamGivesAnEmptyRoot) {
  EXPECT_EQ(parse_file_dump(""), "{}");
  EXPECT_EQ(parse_pipe_dump(""), "{}");
}

TEST_F(ParseFileTest, ALargeFileCrossingManyGrowthsIsReadWhole) {
  std::string text = document_of_size(3 * 1024 * 1024 + 17);
  std::string expected = parse_to_dump(text);
  ASSERT_EQ(expected.substr(0, 1), "{");
  EXPECT_EQ(parse_file_dump(text), expected);
  EXPECT_EQ(parse_pipe_dump(text), expected);
}

TEST_F(ParseFileTest, TheStreamIsReadFromItsPositionAndLeftOpen) {
  std::string path = write("doc.toml", "a = = =\nb = 2\n");
  FILE* fp = fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(fseek(fp, 8, SEEK_SET), 0);
  EXPECT_EQ(parse_stream_dump(fp), "{b=2}");
  EXPECT_NE(feof(fp), 0);
  EXPECT_EQ(fclose(fp), 0);
}

TEST_F(ParseFileTest, ParseErrorsAreThoseOfTheText) {
  EXPECT_EQ(parse_file_dump("a = 1\na = 2\n"), "line 2: key exists");
  EXPECT_EQ(parse_file_dump("\xEF\xBB\xBF[t]\r\nx = 1\r\n"), "{t={x=1}}");
}

TEST_F(ParseFileTest, AReadErrorGivesTheSystemsText) {
  FILE* fp = fopen(dir.c_str(), "rb"); // a directory: fread fails with EISDIR
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(parse_stream_dump(fp), std::string(strerror(EISDIR)));
  EXPECT_EQ(parse_stream_dump(fp), "Is a directory");
  fclose(fp);
}

TEST_F(ParseFileTest, AReadErrorWithoutAnErrorNumberSaysSo) {
  struct source {
    int err;
    int calls;
  };
  auto failing_read = [](void* cookie, char* buf, size_t size) -> ssize_t {
    auto* s = static_cast<source*>(cookie);
    if (s->calls++ == 0 && size >= 6) {
      std::memcpy(buf, "a = 1\n", 6);
      return 6;
    }
    errno = s->err;
    return -1;
  };
  for (int e : {0, EIO}) {
    SCOPED_TRACE(e);
    source s{e, 0};
    FILE* fp = function_stream(failing_read, &s);
    ASSERT_NE(fp, nullptr);
    alloc_recorder rec;
    EXPECT_EQ(parse_stream_dump(fp), e ? "Input/output error" : "Error reading file");
    EXPECT_EQ(rec.live_blocks(), 0u);
    fclose(fp);
  }
}

TEST_F(ParseFileTest, ANulByteInTheStreamIsRefusedWithItsLine) {
  using namespace std::string_literals;
  EXPECT_EQ(parse_file_dump("\0a = 1"s), "line 1: NUL byte not allowed");
  EXPECT_EQ(parse_file_dump("a = 1\nb = 2\n\0c = 3\n"s), "line 3: NUL byte not allowed");
  EXPECT_EQ(parse_file_dump("a = 1\nb = '\0'\n"s), "line 2: NUL byte not allowed");
  EXPECT_EQ(parse_pipe_dump("a = 1\n\0"s), "line 2: NUL byte not allowed");
  // far past the first read, after lines that would not even parse
  std::string text = document_of_size(50000) + "= = =\n\n";
  text += '\0';
  text += "x = 1\n";
  int line = 1;
  for (char c : text.substr(0, text.find('\0')))
    line += c == '\n';
  std::string expected = "line " + std::to_string(line) + ": NUL byte not allowed";
  EXPECT_EQ(parse_file_dump(text), expected);
  EXPECT_EQ(parse_pipe_dump(text), expected);
}

TEST_F(ParseFileTest, AStreamOverTheSizeLimitIsRefused) {
  auto parse_limited = [&](const std::string& bytes, size_t limit) {
    std::string path = write("limited.toml", bytes);
    FILE* fp = fopen(path.c_str(), "rb");
    char err[200];
    toml_table* root = parse_stream(fp, err, sizeof err, limit);
    fclose(fp);
    std::string out = root ? dump_tree(root) : err;
    toml_free(root);
    return out;
  };
  for (size_t limit : {size_t{20}, size_t{4095}, size_t{4096}, size_t{10000}}) {
    SCOPED_TRACE(limit);
    std::string fits = document_of_size(limit);
    EXPECT_EQ(parse_limited(fits, limit).substr(0, 1), "{");
    EXPECT_EQ(parse_limited(fits + "\n", limit),
              "document too large; max allowed is " + std::to_string(limit) + " bytes.");
  }
}

// An endless stream ends in the size message once the limit is passed, with
// no more than the limit and one byte read.
TEST_F(ParseFileTest, AnEndlessStreamEndsAtTheSizeLimit) {
  size_t produced = 0;
  auto endless = [](void* cookie, char* buf, size_t size) -> ssize_t {
    std::memset(buf, '\n', size);
    *static_cast<size_t*>(cookie) += size;
    return static_cast<ssize_t>(size);
  };
  FILE* fp = function_stream(endless, &produced);
  ASSERT_NE(fp, nullptr);
  setvbuf(fp, nullptr, _IONBF, 0);
  alloc_recorder rec;
  char err[200];
  EXPECT_EQ(parse_stream(fp, err, sizeof err, 100000), nullptr);
  EXPECT_STREQ(err, "document too large; max allowed is 100000 bytes.");
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_LE(rec.peak_bytes(), size_t{2 * 100001});
  EXPECT_LE(produced, size_t{100001});
  fclose(fp);
}

TEST_F(ParseFileTest, TheReadBufferGrowsGeometricallyAndItsFailureIsReported) {
  std::string text = document_of_size(100000);
  std::string path = write("doc.toml", text);
  {
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    alloc_recorder rec;
    char err[200];
    toml_table* root = toml_parse_file(fp, err, sizeof err);
    fclose(fp);
    ASSERT_NE(root, nullptr) << err;
    toml_free(root);
    // The first growth releases the absent buffer; every later one a real
    // buffer, twice as large as the one before.
    ASSERT_FALSE(rec.releases().empty());
    EXPECT_EQ(rec.releases()[0].ptr, nullptr);
    std::vector<size_t> buffers;
    for (const auto& r : rec.releases())
      if (r.head.rfind("key0 = [0, 'v']", 0) == 0) buffers.push_back(r.size);
    ASSERT_GE(buffers.size(), 5u);
    for (size_t i = 1; i < buffers.size(); i++)
      EXPECT_EQ(buffers[i], 2 * buffers[i - 1]);
  }
  // The buffer allocations are the first ones; fail each of the first few.
  for (long n = 1; n <= 6; n++) {
    SCOPED_TRACE(n);
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    alloc_recorder rec;
    rec.fail_nth(n);
    char err[200];
    EXPECT_EQ(toml_parse_file(fp, err, sizeof err), nullptr);
    EXPECT_STREQ(err, "out of memory");
    EXPECT_EQ(rec.live_blocks(), 0u);
    EXPECT_EQ(rec.bad_releases(), 0);
    fclose(fp);
  }
}

// A stream already at its end gets a buffer of one byte for the NUL.
TEST_F(ParseFileTest, AStreamAlreadyAtItsEndGivesAnEmptyRoot) {
  std::string path = write("doc.toml", "a = = =\n");
  for (long fail : {0L, 1L}) {
    SCOPED_TRACE(fail);
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char skip[64];
    while (fread(skip, 1, sizeof skip, fp) > 0) {
    }
    ASSERT_NE(feof(fp), 0);
    alloc_recorder rec;
    rec.fail_nth(fail);
    EXPECT_EQ(parse_stream_dump(fp), fail ? "out of memory" : "{}");
    EXPECT_EQ(rec.live_blocks(), 0u);
    fclose(fp);
  }
}

TEST_F(ParseFileTest, NothingIsWrittenToABufferOfSizeZero) {
  char err[8];
  std::memset(err, 'x', sizeof err);
  FILE* fp = fopen(dir.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(toml_parse_file(fp, err, 0), nullptr);
  fclose(fp);
  using namespace std::string_literals;
  std::string path = write("nul.toml", "a\0"s);
  fp = fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(toml_parse_file(fp, err, 0), nullptr);
  fclose(fp);
  for (char c : err)
    EXPECT_EQ(c, 'x');
}
