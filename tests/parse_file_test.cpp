// toml_parse_file on real files, pipes and made-up streams: every size
// around the buffer's growth, read errors, reads cut short by signals, NUL
// bytes, the size limit, and the reader's own memory failures.
#include "alloc_hooks.h"
#include "internal.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

  // A file of size bytes, all zero but for tail at its very end; sparse,
  // so that a file of gigabytes costs no room on disk.
  std::string sparse_file(const std::string& name, off_t size, const std::string& tail) {
    std::string path = dir + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    if (fd < 0) return path;
    files.push_back(path);
    EXPECT_EQ(ftruncate(fd, size), 0);
    off_t at = size - static_cast<off_t>(tail.size());
    EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), at),
              static_cast<ssize_t>(tail.size()));
    close(fd);
    return path;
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

// The record of a NUL byte in a stream is the one of the same bytes as a
// text, excerpt included, wherever the reads stopped: around the end of the
// first 4096-byte read, the excerpt's line goes on past it.
TEST_F(ParseFileTest, ANulByteHasTheExcerptOfTheWholeTextWhereverTheReadsStopped) {
  std::vector<std::string> texts;
  for (size_t at : {size_t{10}, size_t{3900}, size_t{4000}, size_t{4010}, size_t{4095},
                    size_t{4096}, size_t{4100}}) {
    // a = 1, then a comment line from offset 6 well past 4096, with a NUL
    std::string text = "a = 1\n#" + std::string(4400, 'c') + "\nb = 2\n";
    text[at] = '\0';
    texts.push_back(text);
  }
  // the line ends within the excerpt's reach past the first read; multi-byte
  // characters around the NUL
  std::string ends = "#" + std::string(4000, 'c') + "\xC3\xA9\xC3\xA9" +
                     std::string(145, 'd') + "\n" + std::string(300, 'e');
  ends[4003] = '\0';
  texts.push_back(ends);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.find('\0'));
    toml_error expected;
    ASSERT_EQ(toml_parse_ex(text.data(), text.size(), nullptr, &expected), nullptr);
    ASSERT_EQ(expected.code, TOML_ERR_SYNTAX);
    for (bool recorded : {false, true}) {
      SCOPED_TRACE(recorded ? "under the recording hooks" : "under malloc and free");
      std::unique_ptr<alloc_recorder> rec;
      if (recorded) rec = std::make_unique<alloc_recorder>();
      FILE* fp = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
      ASSERT_NE(fp, nullptr);
      toml_error e;
      EXPECT_EQ(toml_parse_file_ex(fp, nullptr, &e), nullptr);
      fclose(fp);
      EXPECT_EQ(e.code, expected.code);
      EXPECT_STREQ(e.message, expected.message);
      EXPECT_EQ(e.line, expected.line);
      EXPECT_EQ(e.column, expected.column);
      EXPECT_EQ(e.offset, expected.offset);
      EXPECT_STREQ(e.excerpt, expected.excerpt);
      EXPECT_EQ(e.excerpt_column, expected.excerpt_column);
      if (rec) {
        EXPECT_EQ(rec->live_blocks(), 0u);
      }
    }
  }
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
    // The first growth releases the absent buffer; every later one, until
    // the text is read, a real buffer of text_room bytes and then room for
    // the text twice as large as the one before.
    const auto& r = rec.releases();
    ASSERT_GE(r.size(), 6u);
    EXPECT_EQ(r[0].ptr, nullptr);
    for (size_t i = 1; i <= 5; i++) {
      ASSERT_GT(r[i].size, text_room);
      if (i > 1) {
        EXPECT_EQ(r[i].size - text_room, 2 * (r[i - 1].size - text_room));
      }
    }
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

// A regular file whose rest, from the stream's position on, is over the
// limit is refused before anything is allocated or read: the position
// stays where it was. A rest within the limit is read and parsed.
TEST_F(ParseFileTest, ARegularFileOverTheLimitIsRefusedBeforeItIsRead) {
  for (size_t limit : {size_t{100}, size_t{5000}}) {
    std::string doc = document_of_size(limit);
    std::string expected = parse_to_dump(doc);
    ASSERT_EQ(expected.substr(0, 1), "{") << expected;
    const std::string too_large =
        "document too large; max allowed is " + std::to_string(limit) + " bytes.";
    struct {
      size_t pad; // line feeds before the document
      long at;    // the stream's position
      bool refused;
    } cases[] = {
        {0, 0, false}, {1, 0, true},        {1, 1, false}, {7, 6, true},
        {7, 7, false}, {3, 1000000, false}, // past the end: nothing to read
    };
    for (const auto& c : cases) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", pad " + std::to_string(c.pad) +
                   ", at " + std::to_string(c.at));
      std::string path = write("doc.toml", std::string(c.pad, '\n') + doc);
      FILE* fp = fopen(path.c_str(), "rb");
      ASSERT_NE(fp, nullptr);
      ASSERT_EQ(fseek(fp, c.at, SEEK_SET), 0);
      alloc_recorder rec;
      char err[200];
      toml_table* root = parse_stream(fp, err, sizeof err, limit);
      if (c.refused) {
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(err, too_large);
        EXPECT_EQ(rec.allocations(), 0);
        EXPECT_EQ(ftell(fp), c.at);
      } else if (static_cast<size_t>(c.at) > c.pad + limit) {
        ASSERT_NE(root, nullptr) << err;
        EXPECT_EQ(dump_tree(root), "{}");
      } else {
        ASSERT_NE(root, nullptr) << err;
        EXPECT_EQ(dump_tree(root), expected);
      }
      toml_free(root);
      fclose(fp);
    }
  }
}

// A file of 2.2 GB is refused at once under the real limit, with nothing
// allocated; so is one whose rest is a byte over the limit. Read from
// near its end, the same file parses. Its places are file offsets, 64-bit
// on a 32-bit target too (the build asks for them), where a long is not.
TEST_F(ParseFileTest, AFileOfMoreThanTwoGigabytesIsRefusedUnread) {
  static_assert(sizeof(off_t) == 8, "the build asks for 64-bit file offsets");
  const off_t size = 2200000000;
  const std::string tail = "a = 1\n";
  std::string path = sparse_file("big.toml", size, tail);
  const off_t over_by_one = size - static_cast<off_t>(max_document_size) - 1;
  struct {
    off_t at;
    std::string expected;
  } cases[] = {
      {0, "document too large; max allowed is 2147483646 bytes."},
      {over_by_one, "document too large; max allowed is 2147483646 bytes."},
      {size - static_cast<off_t>(tail.size()), "{a=1}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(fseeko(fp, c.at, SEEK_SET), 0);
    alloc_recorder rec;
    EXPECT_EQ(parse_stream_dump(fp), c.expected);
    if (c.expected[0] != '{') {
      EXPECT_EQ(rec.allocations(), 0);
      EXPECT_EQ(ftello(fp), c.at);
    }
    EXPECT_LT(rec.peak_bytes(), size_t{1} << 20);
    fclose(fp);
  }
}

// A file of 4 GiB and six bytes, measured the same: its rest from the start
// (which a 32-bit size_t would take for six bytes) and from 2 GiB on (a place
// past what a 32-bit long holds) are refused at once, and its last line
// parses.
TEST_F(ParseFileTest, AFileOfMoreThanFourGigabytesIsMeasuredInFull) {
  const std::string tail = "a = 1\n";
  const off_t size = (off_t{1} << 32) + static_cast<off_t>(tail.size());
  std::string path = sparse_file("bigger.toml", size, tail);
  const std::string too_large = "document too large; max allowed is 2147483646 bytes.";
  struct {
    off_t at;
    std::string expected;
  } cases[] = {
      {0, too_large},
      {off_t{1} << 31, too_large},
      {size - static_cast<off_t>(tail.size()), "{a=1}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    FILE* fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(fseeko(fp, c.at, SEEK_SET), 0);
    alloc_recorder rec;
    EXPECT_EQ(parse_stream_dump(fp), c.expected);
    if (c.expected[0] != '{') {
      EXPECT_EQ(rec.allocations(), 0);
      EXPECT_EQ(ftello(fp), c.at);
    }
    fclose(fp);
  }
}

namespace {

// Interruptions counted by the handler below.
std::atomic<int> interruptions{0};
static_assert(std::atomic<int>::is_always_lock_free);

void count_interruption(int) {
  interruptions++;
}

// Installs count_interruption for SIGALRM without SA_RESTART, so that a
// blocking read that the signal interrupts fails with EINTR, and ignores
// SIGPIPE; both are restored at the end.
class interrupting_handler {
public:
  interrupting_handler() {
    struct sigaction sa {};
    sa.sa_handler = count_interruption;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGALRM, &sa, &old_alarm_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_pipe_);
  }
  ~interrupting_handler() {
    sigaction(SIGALRM, &old_alarm_, nullptr);
    sigaction(SIGPIPE, &old_pipe_, nullptr);
  }
  interrupting_handler(const interrupting_handler&) = delete;
  interrupting_handler& operator=(const interrupting_handler&) = delete;

private:
  struct sigaction old_alarm_ {};
  struct sigaction old_pipe_ {};
};

// Whether thread tid of this process sleeps in read(2): interruptible sleep,
// and, where the system shows it, the read system call. Under the emulator
// of a cross build the system shows the calls that the emulator makes for
// the program, numbered as the host numbers them, not as SYS_read is here,
// so only the sleep is looked at there.
#ifdef TOML_TEST_EMULATOR
constexpr bool emulated = true;
#else
constexpr bool emulated = false;
#endif
bool sleeps_in_read(pid_t tid) {
  std::string task = "/proc/self/task/" + std::to_string(tid);
  char text[512] = {0};
  if (FILE* f = emulated ? nullptr : fopen((task + "/syscall").c_str(), "r")) {
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    // A number, or "running"
    if (!is_digit(text[0]) || std::atol(text) != SYS_read) return false;
  }
  FILE* f = fopen((task + "/stat").c_str(), "r");
  if (!f) return false;
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  // "tid (name) S ...": the state follows the name's last parenthesis.
  const char* close = std::strrchr(text, ')');
  return close && close[1] == ' ' && close[2] == 'S';
}

// Poll until done() holds, for at most ten seconds.
template <class F> bool wait_for(F done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

} // namespace

// A pipe's writer sends the document in pieces. Before each piece it waits
// until the reading thread is blocked in read on the empty pipe, interrupts
// it with a signal whose handler was installed without SA_RESTART (the read
// then fails with EINTR), and waits for the handler to have run. The
// document still parses whole. Every wait is bounded, so a reader that
// gives up early ends the test instead of hanging it.
TEST_F(ParseFileTest, AReadInterruptedByASignalIsResumed) {
  std::string text = document_of_size(12000);
  std::string expected = parse_to_dump(text);
  ASSERT_EQ(expected.substr(0, 1), "{") << expected;
  // Pieces that end inside the first buffer, exactly at its end, and past
  // its growth.
  const size_t cuts[] = {0, 1, 100, 4096, 4097, 9000, text.size()};

  interrupting_handler handler;
  interruptions = 0;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t reader_tid = static_cast<pid_t>(syscall(SYS_gettid));
  const pthread_t reader = pthread_self();
  std::atomic<bool> reader_done{false};
  int sent = 0;         // signals the writer sent
  bool stalled = false; // a wait ran out of time
  std::thread writer([&] {
    for (size_t i = 0; i + 1 < std::size(cuts) && !stalled; i++) {
      auto blocked = [&] {
        int unread = -1;
        return reader_done || (ioctl(fds[1], FIONREAD, &unread) == 0 && unread == 0 &&
                               sleeps_in_read(reader_tid));
      };
      if (!wait_for(blocked)) stalled = true;
      if (stalled || reader_done) break;
      pthread_kill(reader, SIGALRM);
      sent++;
      if (!wait_for([&] { return interruptions == sent; })) stalled = true;
      std::string_view piece(text.data() + cuts[i], cuts[i + 1] - cuts[i]);
      while (!piece.empty()) {
        ssize_t n = ::write(fds[1], piece.data(), piece.size());
        if (n <= 0) break;
        piece.remove_prefix(static_cast<size_t>(n));
      }
    }
    close(fds[1]);
  });
  FILE* fp = fdopen(fds[0], "rb");
  std::string out = fp ? parse_stream_dump(fp) : "no stream";
  reader_done = true;
  writer.join();
  if (fp) fclose(fp);
  EXPECT_FALSE(stalled);
  EXPECT_EQ(sent, static_cast<int>(std::size(cuts)) - 1);
  EXPECT_EQ(interruptions, sent);
  EXPECT_EQ(out, expected);
}

// The same through a made-up stream whose reads fail with EINTR here and
// there: every byte arrives, nothing is left allocated, and a real error
// after an interruption is still reported.
TEST_F(ParseFileTest, InterruptedReadsOfAnyStreamAreRetried) {
  // A script of reads: a text is returned (over several reads when they ask
  // for less), "EINTR" and "EIO" fail with that error number; after the
  // script the stream ends. Unbuffered, so that each read reaches it.
  struct script {
    std::vector<std::string> steps;
    size_t next = 0;  // the step under way
    size_t taken = 0; // bytes of it already returned
  };
  auto scripted_read = [](void* cookie, char* buf, size_t size) -> ssize_t {
    auto* s = static_cast<script*>(cookie);
    if (s->next == s->steps.size()) return 0;
    const std::string& step = s->steps[s->next];
    if (step == "EINTR" || step == "EIO") {
      s->next++;
      errno = step == "EINTR" ? EINTR : EIO;
      return -1;
    }
    size_t n = std::min(size, step.size() - s->taken);
    std::memcpy(buf, step.data() + s->taken, n);
    s->taken += n;
    if (s->taken == step.size()) {
      s->next++;
      s->taken = 0;
    }
    return static_cast<ssize_t>(n);
  };
  using namespace std::string_literals;
  std::vector<std::string> many(100, "EINTR");
  many.push_back("a = 1\n");
  struct {
    std::vector<std::string> steps;
    std::string expected;
  } cases[] = {
      {{"EINTR", "a = 1\n"}, "{a=1}"},
      {{"a = ", "EINTR", "1\n"}, "{a=1}"},
      {{"a = 1\n", "EINTR"}, "{a=1}"},
      {{"a", "EINTR", "EINTR", " = ", "EINTR", "1\nb = 2"}, "{a=1, b=2}"},
      {many, "{a=1}"},
      {{"EINTR"}, "{}"},
      {{"a = 1\n", "EINTR", "EIO", "b = 2\n"}, "Input/output error"},
      {{"a = 1\n", "EINTR", "\0"s}, "line 2: NUL byte not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected + " after " + std::to_string(c.steps.size()) + " steps");
    script s{c.steps};
    FILE* fp = function_stream(scripted_read, &s);
    ASSERT_NE(fp, nullptr);
    setvbuf(fp, nullptr, _IONBF, 0);
    alloc_recorder rec;
    EXPECT_EQ(parse_stream_dump(fp), c.expected);
    EXPECT_EQ(rec.live_blocks(), 0u);
    fclose(fp);
  }
}
