// changes.cpp - the cost of changing a tree: time, and the memory the tree
// holds after the changes, for the cases whose growth or whose time a
// change once made worse than its size: a pair set over and over, a big
// table's key removed and set again, one key set in each of many tables.
// Each case runs in a child process, under the standard hooks (a chunked
// tree) and under hooks of the caller's own (one block per node), for this
// library and, when given, an earlier build of it.
#include "changes.h"

#include "toml.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace bench {
namespace {

// The calls a case makes, from this build or from an earlier one.
struct change_api {
  const char* name;
  toml_table* (*parse)(const char*, char*, int);
  void (*release)(toml_table*);
  void (*set_memutil)(void* (*)(size_t), void (*)(void*));
  int (*set_string)(toml_table*, toml_table*, const char*, const char*, size_t,
                    toml_error*);
  int (*set_int)(toml_table*, toml_table*, const char*, int64_t, toml_error*);
  int (*remove)(toml_table*, toml_table*, const char*, toml_error*);
  toml_table* (*table_in)(const toml_table*, const char*);
};

const change_api ours = {"ours",          toml_parse,   toml_free,   toml_set_memutil,
                         toml_set_string, toml_set_int, toml_remove, toml_table_in};

template <class F> bool look_up(void* lib, const char* name, F*& f) {
  f = reinterpret_cast<F*>(dlsym(lib, name));
  return f != nullptr;
}

bool load(void* lib, change_api& api) {
  api.name = "before";
  return look_up(lib, "toml_parse", api.parse) &&
         look_up(lib, "toml_free", api.release) &&
         look_up(lib, "toml_set_memutil", api.set_memutil) &&
         look_up(lib, "toml_set_string", api.set_string) &&
         look_up(lib, "toml_set_int", api.set_int) &&
         look_up(lib, "toml_remove", api.remove) &&
         look_up(lib, "toml_table_in", api.table_in);
}

// Hooks of the caller's own that pass straight to malloc and free.
void* pass_malloc(size_t n) {
  return malloc(n);
}
void pass_free(void* p) {
  free(p);
}

// Bytes of malloc's heap in use, mapped blocks included.
size_t heap_in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

double now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct outcome {
  bool ok;
  double seconds; // of the changes, the parse apart
  size_t held;    // heap bytes that the tree holds after them
};

// One case: a document, and the changes made to its tree.
struct change_case {
  std::string name;
  std::string doc;
  bool (*changes)(const change_api&, toml_table*);
};

outcome run_in_child(const change_api& api, const change_case& c, bool blocks) {
  outcome r{};
  fflush(stdout);
  int fd[2];
  if (pipe(fd) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    if (blocks) api.set_memutil(pass_malloc, pass_free);
    size_t before = heap_in_use();
    char err[200];
    toml_table* root = api.parse(c.doc.c_str(), err, sizeof err);
    outcome o{};
    if (root) {
      double start = now();
      o.ok = c.changes(api, root);
      o.seconds = now() - start;
      size_t after = heap_in_use();
      o.held = after > before ? after - before : 0;
      api.release(root);
    }
    ssize_t n = write(fd[1], &o, sizeof o);
    _exit(n == static_cast<ssize_t>(sizeof o) ? 0 : 1);
  }
  close(fd[1]);
  if (pid > 0) {
    ssize_t n = read(fd[0], &r, sizeof r);
    if (n != static_cast<ssize_t>(sizeof r)) r.ok = false;
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(fd[0]);
  return r;
}

std::string human(double bytes) {
  char buf[32];
  if (bytes >= 1e6)
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1e6);
  else if (bytes >= 1e3)
    std::snprintf(buf, sizeof buf, "%.1f kB", bytes / 1e3);
  else
    std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  return buf;
}

std::string numbered(const char* before, int i, const char* after) {
  return before + std::to_string(i) + after;
}

// One pair set 50,000 times to a string of 1,000 bytes.
bool set_one_pair(const change_api& api, toml_table* root) {
  std::string value(1000, 'x');
  for (int i = 0; i < 50000; i++) {
    value[static_cast<size_t>(i % 1000)] = static_cast<char>('a' + i % 26);
    if (api.set_string(root, root, "a", value.data(), value.size(), nullptr) != 0)
      return false;
  }
  return true;
}

// A key of a table of 10,000 removed and set again, 300 rounds.
bool remove_and_set(const change_api& api, toml_table* root) {
  for (int i = 0; i < 300; i++) {
    std::string key = numbered("k", i * 7 % 10000, "");
    if (api.remove(root, root, key.c_str(), nullptr) != 0 ||
        api.set_int(root, root, key.c_str(), i, nullptr) != 0)
      return false;
  }
  return true;
}

// One key set in each of the document's tables t0, t1, ...
bool set_in_each_table(const change_api& api, toml_table* root) {
  for (int i = 0;; i++) {
    std::string name = numbered("t", i, "");
    toml_table* t = api.table_in(root, name.c_str());
    if (!t) return i > 0;
    if (api.set_int(root, t, "y", i, nullptr) != 0) return false;
  }
}

std::vector<change_case> cases() {
  std::vector<change_case> out;
  out.push_back({"1 pair set 50000 times, 1000 B", "a = 1\n", set_one_pair});
  std::string big;
  for (int i = 0; i < 10000; i++)
    big += numbered("k", i, " = 1\n");
  out.push_back({"10000-key table: remove+set x300", big, remove_and_set});
  for (int n : {8000, 32000}) {
    std::string doc;
    for (int i = 0; i < n; i++)
      doc += numbered("[t", i, "]\nx = 1\n");
    out.push_back({"1 key set in each of " + std::to_string(n) + " tables", doc,
                   set_in_each_table});
  }
  return out;
}

} // namespace

void run_changes(void* before_lib) {
  std::vector<change_api> apis = {ours};
  change_api earlier{};
  if (before_lib && load(before_lib, earlier)) apis.push_back(earlier);
  std::printf("\nChanges of a tree: seconds of the changes (the parse apart), and the\n");
  std::printf(
      "heap bytes the tree holds after them (malloc's in-use count). chunks: the\n");
  std::printf(
      "standard hooks; blocks: hooks of the caller's own, one block per node.\n\n");
  std::printf("%-36s %-7s %-7s %10s %10s\n", "change", "reader", "storage", "time",
              "held");
  for (const change_case& c : cases()) {
    for (const change_api& api : apis) {
      for (bool blocks : {false, true}) {
        outcome r = run_in_child(api, c, blocks);
        if (!r.ok) {
          std::printf("%-36s %-7s %-7s %10s\n", c.name.c_str(), api.name,
                      blocks ? "blocks" : "chunks", "failed");
          continue;
        }
        std::printf("%-36s %-7s %-7s %7.1f ms %10s\n", c.name.c_str(), api.name,
                    blocks ? "blocks" : "chunks", r.seconds * 1e3,
                    human(static_cast<double>(r.held)).c_str());
      }
    }
  }
}

} // namespace bench
