// The library on several threads at once, in the ways toml.h allows:
// distinct trees on distinct threads, one tree read from many threads, and
// trees released on another thread than the one that parsed them. In every
// build these check what the threads read; scripts/test.sh --thread runs
// them under ThreadSanitizer, which fails on any data race.
#include "toml.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 4;

// A document of every sort of entry, different for each n, whose root holds
// enough entries to answer from a key index (the scan stops at 64).
std::string document(int n) {
  std::string num = std::to_string(n);
  std::string doc = "title = \"doc " + num + " \\u00e9\"\n";
  for (int i = 0; i < 80; i++)
    doc += "k" + std::to_string(i) + " = " + std::to_string(i * n) + "\n";
  doc += "pi = 3.25\non = true\nwhen = 1979-05-27T07:32:00Z\n"
         "ports = [80, 443, " +
         num +
         "]\n"
         "nested = [[1, 2], ['a'], {x = " +
         num +
         "}]\n"
         "[server.tls]\ncert = 'c" +
         num +
         ".pem'\n"
         "[[srv]]\nname = 'a'\n[[srv]]\nname = 'b'\nsub.deep = " +
         num + "\n";
  return doc;
}

// How the release hook in force is called, for the accessors' strings.
void (*release)(void*) = std::free;

void walk(const toml_table* tab, std::string& out);

// A scalar through the accessor of its kind, as text.
template <class Get> void scalar(toml_kind kind, Get get, std::string& out) {
  switch (kind) {
  case TOML_STRING: {
    toml_value v = get(toml_string_at, toml_string_in);
    out += v.ok ? v.u.s : "?";
    release(v.u.s);
    break;
  }
  case TOML_INTEGER: out += std::to_string(get(toml_int_at, toml_int_in).u.i); break;
  case TOML_FLOAT: out += std::to_string(get(toml_double_at, toml_double_in).u.d); break;
  case TOML_BOOLEAN: out += get(toml_bool_at, toml_bool_in).u.b ? "true" : "false"; break;
  default: {
    toml_value v = get(toml_timestamp_at, toml_timestamp_in);
    out += v.ok && v.u.ts->year ? std::to_string(*v.u.ts->year) : "?";
    release(v.u.ts);
    break;
  }
  }
}

void walk(const toml_array* arr, std::string& out) {
  out += "[";
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    toml_kind kind = toml_kind_at(arr, i);
    out += std::to_string(toml_line_at(arr, i)) + ":";
    if (const toml_array* sub = toml_array_at(arr, i))
      walk(sub, out);
    else if (const toml_table* tab = toml_table_at(arr, i))
      walk(tab, out);
    else
      scalar(
          kind, [&](auto at, auto) { return at(arr, i); }, out);
    out += ",";
  }
  out += "]";
}

// Every entry of tab by enumeration and by key, with its kind, line and
// value, and the subtrees below it.
void walk(const toml_table* tab, std::string& out) {
  out += "{";
  for (int i = 0; const char* key = toml_key_in(tab, i); i++) {
    toml_kind kind = toml_kind_in(tab, key);
    out += std::string(key) + "@" + std::to_string(toml_line_in(tab, key)) + "=";
    if (const toml_array* arr = toml_array_in(tab, key))
      walk(arr, out);
    else if (const toml_table* sub = toml_table_in(tab, key))
      walk(sub, out);
    else
      scalar(
          kind, [&](auto, auto in) { return in(tab, key); }, out);
    out += ";";
  }
  out += "}";
}

std::string walk(const toml_table* tab) {
  std::string out;
  walk(tab, out);
  return out;
}

toml_table* parse(const std::string& text) {
  char err[200];
  toml_table* root = toml_parse(text.c_str(), err, sizeof err);
  EXPECT_NE(root, nullptr) << err;
  return root;
}

// Hooks that count live blocks from any thread; installed before the threads
// start, they make every tree one block per node.
std::atomic<long> live_blocks{0};
void* counting_malloc(size_t n) {
  void* p = std::malloc(n);
  if (p) live_blocks++;
  return p;
}
void counting_free(void* p) {
  if (p) live_blocks--;
  std::free(p);
}

// The hooks of one test, set before any thread starts and restored after
// they have all ended.
class hooks {
public:
  explicit hooks(bool counting) {
    if (counting) {
      toml_set_memutil(counting_malloc, counting_free);
      release = counting_free;
    }
  }
  ~hooks() {
    toml_set_memutil(std::malloc, std::free);
    release = std::free;
  }
  hooks(const hooks&) = delete;
  hooks& operator=(const hooks&) = delete;
};

} // namespace

// Each thread parses, reads and releases trees of its own, under the
// standard hooks (trees in chunks) and under hooks of the caller's (a block
// per node). The first parses on all threads draw the process's seed at once.
TEST(Threads, DistinctTreesOnDistinctThreads) {
  for (bool counting : {false, true}) {
    SCOPED_TRACE(counting ? "counting hooks" : "standard hooks");
    hooks h(counting);
    std::vector<std::string> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
      threads.emplace_back([t, &got] {
        std::string doc = document(t);
        for (int r = 0; r < kRounds; r++) {
          toml_table* root = parse(doc);
          got[t] = walk(root);
          toml_free(root);
        }
      });
    for (auto& th : threads)
      th.join();
    for (int t = 0; t < kThreads; t++) {
      toml_table* root = parse(document(t));
      EXPECT_EQ(got[t], walk(root)) << "thread " << t;
      toml_free(root);
    }
    EXPECT_EQ(live_blocks.load(), 0);
  }
}

// One tree, its key index included, read by every thread at the same time.
TEST(Threads, OneTreeReadFromManyThreads) {
  toml_table* root = parse(document(7));
  ASSERT_NE(root, nullptr);
  std::string expected = walk(root);
  EXPECT_NE(expected.find("cert@"), std::string::npos);
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([t, root, &got] {
      for (int r = 0; r < kRounds; r++)
        got[t] = walk(root);
    });
  for (auto& th : threads)
    th.join();
  for (int t = 0; t < kThreads; t++)
    EXPECT_EQ(got[t], expected) << "thread " << t;
  toml_free(root);
}

// Half of the threads parse and hand their trees over a queue to the other
// half, which read and release them.
TEST(Threads, TreesReleasedOnAnotherThread) {
  for (bool counting : {false, true}) {
    SCOPED_TRACE(counting ? "counting hooks" : "standard hooks");
    hooks h(counting);
    struct handed {
      int n;
      toml_table* root;
    };
    std::mutex m;
    std::condition_variable ready;
    std::deque<handed> queue;
    int producing = kThreads / 2;
    std::vector<std::string> got(kThreads / 2 * kRounds);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads / 2; t++)
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; r++) {
          int n = t * kRounds + r;
          toml_table* root = parse(document(n));
          std::lock_guard<std::mutex> lock(m);
          queue.push_back({n, root});
          ready.notify_one();
        }
        std::lock_guard<std::mutex> lock(m);
        if (--producing == 0) ready.notify_all();
      });
    for (int t = 0; t < kThreads / 2; t++)
      threads.emplace_back([&] {
        for (;;) {
          std::unique_lock<std::mutex> lock(m);
          ready.wait(lock, [&] { return !queue.empty() || producing == 0; });
          if (queue.empty()) return;
          handed item = queue.front();
          queue.pop_front();
          lock.unlock();
          got[item.n] = walk(item.root);
          toml_free(item.root);
        }
      });
    for (auto& th : threads)
      th.join();
    for (int n = 0; n < static_cast<int>(got.size()); n++) {
      toml_table* root = parse(document(n));
      EXPECT_EQ(got[n], walk(root)) << "document " << n;
      toml_free(root);
    }
    EXPECT_EQ(live_blocks.load(), 0);
  }
}
