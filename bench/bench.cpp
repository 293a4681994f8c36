// bench.cpp - speed and memory of parsing with this library, side by side
// with toml++ and toml11 when they were found at configure time, and the
// programs jelvar and quorvin end to end.
//
//   toml_bench [--data DIR] [--jelvar PATH] [--quorvin PATH] [--quick]
//              [--check] [--no-memory] [--no-e2e] [--before LIB] [NAME ...]
//   toml_bench [--data DIR] --loop SECONDS [--reader NAME] [NAME ...]
//
// NAME restricts the run to the documents whose file names contain it.
// --before loads the shared library of an earlier build and measures it as
// one more reader, so that a change is measured before and after in one run.
//
// Every measurement runs in a child process forked from a parent that never
// loads a document, so each one starts from the same small heap:
//   - speed: parse plus release, the best of several samples, each sample a
//     batch of parses long enough to take a fraction of a second;
//   - peak live bytes of this library, counted by allocation hooks;
//   - peak RSS growth: a meter process forks a worker that loads the
//     document and parses it once, and reads the worker's peak resident size
//     with getrusage(RUSAGE_CHILDREN); a second worker that only loads the
//     document (and makes what the reader's API needs besides the text) is
//     the baseline that is subtracted;
//   - this library's parse and release timed apart, on the realistic
//     documents;
//   - parse plus a walk that decodes every value, against the parse alone,
//     on the realistic documents of 1 to 20 MB;
//   - toml_edit_set of one value of the realistic 10 MB document, beside one
//     parse of it;
//   - toml_write of the realistic 10 MB document's tree, beside toml++'s
//     operator<< of its own tree of the same document;
//   - each program end to end, as a fresh process, against parse plus
//     release measured again just before it, so that a change in the
//     machine's load between the two does not skew their ratio.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "changes.h"
#include "documents.h"
#include "peers.h"
#include "toml.h"

#ifndef BENCH_JELVAR_PATH
#define BENCH_JELVAR_PATH ""
#endif
#ifndef BENCH_QUORVIN_PATH
#define BENCH_QUORVIN_PATH ""
#endif

namespace {

using bench::document;
using bench::reader;
using bench::shape;

// ---- Options ---------------------------------------------------------------

struct options {
  std::string data = "data";
  std::string jelvar = BENCH_JELVAR_PATH;
  std::string quorvin = BENCH_QUORVIN_PATH;
  bool quick = false;
  bool check = false;
  bool memory = true;
  bool e2e = true;
  bool changes = true;       // the rows of changes of a tree (changes.cpp)
  bool only_changes = false; // those rows alone
  double loop = -1;          // seconds of in-process parsing per document (0: one parse)
  std::string before;        // libtoml.so of an earlier build, measured as "before"
  int rounds = 3;            // speed and whole-process samples alternate over readers
  std::string loop_reader = "toml";
  std::vector<std::string> names;
};

options opt;

// ---- Small helpers -----------------------------------------------------------

double now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The fastest of several samples. The machines this runs on are shared:
// other work only ever adds time to a sample, so the minimum is the figure
// that moves least from run to run, and it is taken on both sides of every
// ratio below.
double best(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Reads a whole file with read(2), as cat does. Empty on failure.
bool load(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = read(fd, &out[got], out.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  out.resize(got);
  return got == static_cast<size_t>(st.st_size);
}

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string human_size(double bytes) {
  char buf[32];
  if (bytes >= 1e6)
    snprintf(buf, sizeof buf, "%.2f MB", bytes / 1e6);
  else
    snprintf(buf, sizeof buf, "%.1f KB", bytes / 1e3);
  return buf;
}

void copy_message(char* dst, size_t size, const char* src) {
  snprintf(dst, size, "%s", src);
}

// The first line of a message (toml11 draws a picture of the place below it).
std::string first_line(const char* msg) {
  return std::string(msg, strcspn(msg, "\n"));
}

bool write_full(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = write(fd, c, n);
    if (w <= 0) return false;
    c += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool read_full(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    ssize_t r = read(fd, c, n);
    if (r <= 0) return false;
    c += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Runs job in a child process and hands back the record it filled. False
// when the child died before it could report (a crash, for instance).
template <typename T> bool in_child(const std::function<void(T&)>& job, T& result) {
  fflush(stdout);
  fflush(stderr);
  int fd[2];
  if (pipe(fd) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return false;
  }
  if (pid == 0) {
    close(fd[0]);
    T r{};
    job(r);
    _exit(write_full(fd[1], &r, sizeof r) ? 0 : 1);
  }
  close(fd[1]);
  bool ok = read_full(fd[0], &result, sizeof result);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- This library as a reader, and the counting hooks ------------------------

void* ours_prepare(const char* text, size_t) {
  return const_cast<char*>(text);
}

int ours_run(void* state, char* err, size_t errsz) {
  toml_table* root =
      toml_parse(static_cast<const char*>(state), err, static_cast<int>(errsz));
  if (!root) return -1;
  toml_free(root);
  return 0;
}

void ours_finish(void*) {}

// A file read with toml_parse_file, parsed with parse (null: toml_parse_file
// itself), released with release.
int parse_path(const char* path, char* err, size_t errsz,
               toml_table* (*parse)(FILE*, char*, int), void (*release)(toml_table*)) {
  FILE* fp = fopen(path, "rb");
  if (!fp) {
    snprintf(err, errsz, "cannot open %s", path);
    return -1;
  }
  toml_table* root = parse(fp, err, static_cast<int>(errsz));
  fclose(fp);
  if (!root) return -1;
  release(root);
  return 0;
}

int ours_run_file(const char* path, char* err, size_t errsz) {
  return parse_path(path, err, errsz, toml_parse_file, toml_free);
}

const reader ours = {"toml", ours_prepare, ours_run, ours_finish, ours_run_file};

// This library in strict mode (TOML 1.1), through toml_parse_ex.
struct strict_state {
  const char* text;
  size_t len;
};
void* strict_prepare(const char* text, size_t len) {
  return new strict_state{text, len};
}
int strict_run(void* state, char* err, size_t errsz) {
  auto* st = static_cast<strict_state*>(state);
  toml_options opts{};
  opts.strict = 1;
  toml_error e;
  toml_table* root = toml_parse_ex(st->text, st->len, &opts, &e);
  if (!root) {
    snprintf(err, errsz, "%s", e.message);
    return -1;
  }
  toml_free(root);
  return 0;
}
void strict_finish(void* state) {
  delete static_cast<strict_state*>(state);
}
int strict_run_file(const char* path, char* err, size_t errsz) {
  FILE* fp = fopen(path, "rb");
  if (!fp) {
    snprintf(err, errsz, "cannot open %s", path);
    return -1;
  }
  toml_options opts{};
  opts.strict = 1;
  toml_error e;
  toml_table* root = toml_parse_file_ex(fp, &opts, &e);
  fclose(fp);
  if (!root) {
    snprintf(err, errsz, "%s", e.message);
    return -1;
  }
  toml_free(root);
  return 0;
}
const reader strict_reader = {"strict", strict_prepare, strict_run, strict_finish,
                              strict_run_file};

// This library with hooks of its own, which pass straight to malloc and free:
// the tree is then one block per node, as any caller that installs hooks
// sees it. Every measurement runs in a child, so the hooks stay there.
void* pass_malloc(size_t n) {
  return malloc(n);
}
void pass_free(void* p) {
  free(p);
}

void* blocks_prepare(const char* text, size_t) {
  toml_set_memutil(pass_malloc, pass_free);
  return const_cast<char*>(text);
}

void blocks_finish(void*) {
  toml_set_memutil(malloc, free);
}

int blocks_run_file(const char* path, char* err, size_t errsz) {
  toml_set_memutil(pass_malloc, pass_free);
  int rc = ours_run_file(path, err, errsz);
  toml_set_memutil(malloc, free);
  return rc;
}

const reader blocks = {"blocks", blocks_prepare, ours_run, blocks_finish,
                       blocks_run_file};

// The floor of a whole process: read the file and count its lines with
// memchr, which any reader must at least do.
struct floor_state {
  const char* text;
  size_t len;
};
void* floor_prepare(const char* text, size_t len) {
  return new floor_state{text, len};
}
volatile size_t floor_lines;
int floor_run(void* state, char*, size_t) {
  auto* f = static_cast<floor_state*>(state);
  size_t lines = 0;
  const char* p = f->text;
  const char* end = p + f->len;
  while (const void* nl = memchr(p, '\n', static_cast<size_t>(end - p))) {
    lines++;
    p = static_cast<const char*>(nl) + 1;
  }
  floor_lines = lines;
  return 0;
}
void floor_finish(void* state) {
  delete static_cast<floor_state*>(state);
}
const reader floor_reader = {"floor", floor_prepare, floor_run, floor_finish, nullptr};

// An earlier build of this library, loaded from its shared library with
// dlopen: its own copy of every function and of the hooks, so that both
// builds are measured in one run, sample for sample.
toml_table* (*before_parse)(const char*, char*, int) = nullptr;
toml_table* (*before_parse_file)(FILE*, char*, int) = nullptr;
void (*before_free)(toml_table*) = nullptr;
void (*before_set_memutil)(void* (*)(size_t), void (*)(void*)) = nullptr;

void* before_lib = nullptr; // its dlopen handle

bool load_before(const std::string& path) {
  void* lib = before_lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    printf("cannot load %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  before_parse = reinterpret_cast<toml_table* (*)(const char*, char*, int)>(
      dlsym(lib, "toml_parse"));
  before_parse_file =
      reinterpret_cast<toml_table* (*)(FILE*, char*, int)>(dlsym(lib, "toml_parse_file"));
  before_free = reinterpret_cast<void (*)(toml_table*)>(dlsym(lib, "toml_free"));
  before_set_memutil = reinterpret_cast<void (*)(void* (*)(size_t), void (*)(void*))>(
      dlsym(lib, "toml_set_memutil"));
  return before_parse && before_parse_file && before_free && before_set_memutil;
}

int before_run(void* state, char* err, size_t errsz) {
  toml_table* root =
      before_parse(static_cast<const char*>(state), err, static_cast<int>(errsz));
  if (!root) return -1;
  before_free(root);
  return 0;
}

int before_run_file(const char* path, char* err, size_t errsz) {
  return parse_path(path, err, errsz, before_parse_file, before_free);
}

const reader before = {"before", ours_prepare, before_run, ours_finish, before_run_file};

// The earlier build with hooks of its own, one block per node, as blocks
// measures this one.
void* before_blocks_prepare(const char* text, size_t) {
  before_set_memutil(pass_malloc, pass_free);
  return const_cast<char*>(text);
}
void before_blocks_finish(void*) {
  before_set_memutil(malloc, free);
}
int before_blocks_run_file(const char* path, char* err, size_t errsz) {
  before_set_memutil(pass_malloc, pass_free);
  int rc = before_run_file(path, err, errsz);
  before_set_memutil(malloc, free);
  return rc;
}
const reader before_blocks = {"bblocks", before_blocks_prepare, before_run,
                              before_blocks_finish, before_blocks_run_file};

// Live bytes and blocks through the hooks; each block carries its size in a
// header of 16 bytes, which keeps malloc's alignment.
struct hook_counts {
  long long live_bytes, peak_bytes, live_blocks, peak_blocks, allocs, largest;
} counts;

constexpr size_t header = 16;

void* counting_malloc(size_t n) {
  void* raw = malloc(n + header);
  if (!raw) return nullptr;
  *static_cast<size_t*>(raw) = n;
  counts.live_bytes += static_cast<long long>(n);
  counts.peak_bytes = std::max(counts.peak_bytes, counts.live_bytes);
  counts.peak_blocks = std::max(counts.peak_blocks, ++counts.live_blocks);
  ++counts.allocs;
  counts.largest = std::max(counts.largest, static_cast<long long>(n));
  return static_cast<char*>(raw) + header;
}

void counting_free(void* p) {
  if (!p) return;
  void* raw = static_cast<char*>(p) - header;
  counts.live_bytes -= static_cast<long long>(*static_cast<size_t*>(raw));
  --counts.live_blocks;
  free(raw);
}

// ---- Measurements ------------------------------------------------------------

struct timing {
  int ok;
  double seconds; // best time of one parse plus release
  double cold;    // the first parse plus release of a fresh process
  int batch, samples;
  char err[200];
};

// Times parse plus release of the document at path with reader rd.
timing measure_speed(const std::string& path, const reader* rd) {
  timing t{};
  std::function<void(timing&)> job = [&](timing& r) {
    std::string text;
    if (!load(path, text)) {
      copy_message(r.err, sizeof r.err, "cannot read the document");
      return;
    }
    void* state = rd->prepare(text.c_str(), text.size());
    double start = now();
    if (rd->run(state, r.err, sizeof r.err) != 0) return;
    double first = now() - start;
    r.cold = first;
    const double sample_time = opt.quick ? 0.02 : 0.15;
    int samples = opt.quick ? 3 : first > 1.0 ? 3 : 7;
    int batch = first >= sample_time
                    ? 1
                    : static_cast<int>(std::ceil(sample_time / std::max(first, 1e-7)));
    std::vector<double> v;
    if (first > 1.0) v.push_back(first); // too slow to spend a warm-up run
    while (static_cast<int>(v.size()) < samples) {
      start = now();
      for (int i = 0; i < batch; ++i) {
        if (rd->run(state, r.err, sizeof r.err) != 0) return;
      }
      v.push_back((now() - start) / batch);
    }
    rd->finish(state);
    r.seconds = best(v);
    r.batch = batch;
    r.samples = samples;
    r.ok = 1;
  };
  if (!in_child(job, t) && !t.err[0])
    copy_message(t.err, sizeof t.err, "the child process died");
  return t;
}

// This library's parse and release timed apart: the release walks every
// block of the tree in a fixed order through the release hook, so its rate
// bounds parse plus release however fast the parse is.
struct split_timing {
  int ok;
  double parse, release; // best seconds of each
  char err[200];
};

split_timing measure_split(const std::string& path) {
  split_timing t{};
  std::function<void(split_timing&)> job = [&](split_timing& r) {
    std::string text;
    if (!load(path, text)) {
      copy_message(r.err, sizeof r.err, "cannot read the document");
      return;
    }
    std::vector<double> parse, release;
    for (int i = 0; i < (opt.quick ? 3 : 7); ++i) {
      double start = now();
      toml_table* root = toml_parse(text.c_str(), r.err, sizeof r.err);
      double mid = now();
      if (!root) return;
      toml_free(root);
      parse.push_back(mid - start);
      release.push_back(now() - mid);
    }
    r.parse = best(parse);
    r.release = best(release);
    r.ok = 1;
  };
  if (!in_child(job, t) && !t.err[0])
    copy_message(t.err, sizeof t.err, "the child process died");
  return t;
}

// Parse plus release alone against parse, a walk of the whole tree that
// decodes every scalar with the converter of its kind, plus release: what a
// caller pays to read every value of a document, as a multiple of the parse.
struct decode_timing {
  int ok;
  double parse, decode; // best seconds of each, release included
  long values;          // the scalars decoded by one walk
  char err[200];
};

// Decodes one scalar as its kind asks; false when the converter refuses it.
bool decode_scalar(const char* raw, toml_kind kind) {
  switch (kind) {
  case TOML_STRING: {
    char* s = nullptr;
    if (toml_rtos(raw, &s) != 0) return false;
    free(s);
    return true;
  }
  case TOML_INTEGER: {
    int64_t i;
    return toml_rtoi(raw, &i) == 0;
  }
  case TOML_FLOAT: {
    double d;
    return toml_rtod(raw, &d) == 0;
  }
  case TOML_BOOLEAN: {
    int b;
    return toml_rtob(raw, &b) == 0;
  }
  case TOML_OFFSET_DATETIME:
  case TOML_LOCAL_DATETIME:
  case TOML_LOCAL_DATE:
  case TOML_LOCAL_TIME: {
    toml_timestamp ts;
    return toml_rtots(raw, &ts) == 0;
  }
  default: return false;
  }
}

long decode_array(const toml_array* arr);

// The scalars of tab and of everything below it decoded; -1 on a refusal.
long decode_table(const toml_table* tab) {
  long n = 0;
  for (int i = 0; i < toml_table_nkval(tab); i++) {
    const char* raw = toml_table_kval_at(tab, i, nullptr);
    if (!decode_scalar(raw, toml_raw_kind(raw))) return -1;
    n++;
  }
  for (int i = 0; i < toml_table_narr(tab); i++) {
    long k = decode_array(toml_table_arr_at(tab, i, nullptr));
    if (k < 0) return -1;
    n += k;
  }
  for (int i = 0; i < toml_table_ntab(tab); i++) {
    long k = decode_table(toml_table_tab_at(tab, i, nullptr));
    if (k < 0) return -1;
    n += k;
  }
  return n;
}

long decode_array(const toml_array* arr) {
  long n = 0;
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    long k = 1;
    if (const toml_table* t = toml_table_at(arr, i))
      k = decode_table(t);
    else if (const toml_array* a = toml_array_at(arr, i))
      k = decode_array(a);
    else if (!decode_scalar(toml_raw_at(arr, i), toml_kind_at(arr, i)))
      k = -1;
    if (k < 0) return -1;
    n += k;
  }
  return n;
}

decode_timing measure_decode(const std::string& path) {
  decode_timing t{};
  std::function<void(decode_timing&)> job = [&](decode_timing& r) {
    std::string text;
    if (!load(path, text)) {
      copy_message(r.err, sizeof r.err, "cannot read the document");
      return;
    }
    std::vector<double> parse, decode;
    for (int i = 0; i < (opt.quick ? 3 : 7); ++i) {
      double start = now();
      toml_table* root = toml_parse(text.c_str(), r.err, sizeof r.err);
      if (!root) return;
      toml_free(root);
      parse.push_back(now() - start);
      start = now();
      root = toml_parse(text.c_str(), r.err, sizeof r.err);
      if (!root) return;
      r.values = decode_table(root);
      toml_free(root);
      decode.push_back(now() - start);
      if (r.values < 0) {
        copy_message(r.err, sizeof r.err, "a converter refused a value of its kind");
        return;
      }
    }
    r.parse = best(parse);
    r.decode = best(decode);
    r.ok = 1;
  };
  if (!in_child(job, t) && !t.err[0])
    copy_message(t.err, sizeof t.err, "the child process died");
  return t;
}

struct write_timing {
  int ok;
  double write;      // best seconds of toml_write
  long bytes;        // length of its text
  double tomlpp;     // best seconds of toml++'s operator<<, or 0
  long tomlpp_bytes; // length of its text
  double edit;       // best seconds of toml_edit_set of one value, new text made
  double parse;      // best seconds of one parse plus release of the document
  double doc_parse;  // best seconds of toml_doc_parse plus toml_doc_free
  double doc_edit;   // best seconds of one toml_doc scalar set and its text
  double doc_edits;  // best seconds of 100 toml_doc scalar sets and the text
  int npaths;        // the sets made of those 100 (fewer on a small document)
  char err[200];
};

// The paths of every scalar key/value pair under tab (prefix its own path),
// in the tables and arrays of tables below it too, keys quoted as needed.
void scalar_paths(const toml_table* tab, const std::string& prefix,
                  std::vector<std::string>* out) {
  auto key_text = [](const char* key) {
    size_t n = 0;
    char* q = toml_format_key(key, &n, nullptr);
    std::string s = q ? std::string(q, n) : std::string();
    free(q);
    return s;
  };
  for (int i = 0;; i++) {
    const char* key = toml_key_in(tab, i);
    if (!key) break;
    std::string path = prefix + key_text(key);
    if (toml_raw_in(tab, key)) {
      out->push_back(path);
    } else if (const toml_table* sub = toml_table_in(tab, key)) {
      scalar_paths(sub, path + ".", out);
    } else if (const toml_array* arr = toml_array_in(tab, key)) {
      for (int j = 0; j < toml_array_nelem(arr); j++)
        if (const toml_table* t = toml_table_at(arr, j))
          scalar_paths(t, path + "[" + std::to_string(j) + "].", out);
    }
  }
}

// toml_write of the document's tree, best of several, beside toml++'s
// operator<< of its own tree of the same text; in a child, as the parse.
write_timing measure_write(const std::string& path) {
  write_timing t{};
  std::function<void(write_timing&)> job = [&](write_timing& r) {
    std::string text;
    if (!load(path, text)) {
      copy_message(r.err, sizeof r.err, "cannot read the document");
      return;
    }
    toml_table* root = toml_parse(text.c_str(), r.err, sizeof r.err);
    if (!root) return;
    int samples = opt.quick ? 3 : 7;
    std::vector<double> write;
    for (int i = 0; i < samples; ++i) {
      toml_error err;
      size_t len = 0;
      double start = now();
      char* out = toml_write(root, &len, &err);
      write.push_back(now() - start);
      if (!out) {
        copy_message(r.err, sizeof r.err, err.message);
        toml_free(root);
        return;
      }
      free(out);
      r.bytes = static_cast<long>(len);
    }
    // One value set in the text: the new text of the whole document.
    std::vector<double> edit, parse;
    for (int i = 0; i < samples; ++i) {
      toml_error err;
      size_t len = 0;
      double start = now();
      char* out = toml_edit_set(root, root, "title", "\"Edited fleet\"", &len, &err);
      edit.push_back(now() - start);
      if (!out) {
        copy_message(r.err, sizeof r.err, err.message);
        toml_free(root);
        return;
      }
      free(out);
      start = now();
      toml_table* again = toml_parse(text.c_str(), nullptr, 0);
      toml_free(again);
      parse.push_back(now() - start);
    }
    // A document edited in place: one scalar set and its text, then 100
    // sets spread over the document and the text once.
    std::vector<std::string> paths;
    scalar_paths(root, "", &paths);
    std::vector<std::string> chosen;
    size_t step = std::max<size_t>(1, paths.size() / 100);
    for (size_t i = 0; i < paths.size() && chosen.size() < 100; i += step)
      chosen.push_back(paths[i]);
    toml_free(root);
    std::vector<double> doc_parse, doc_edit, doc_edits;
    for (int i = 0; i < samples; ++i) {
      toml_error err;
      double start = now();
      toml_doc* d = toml_doc_parse(text.data(), text.size(), nullptr, &err);
      double parsed = now();
      if (!d) {
        copy_message(r.err, sizeof r.err, err.message);
        return;
      }
      size_t len = 0;
      if (toml_doc_set_raw(d, "title", "\"Edited fleet\"", &err) != 0 ||
          !toml_doc_text(d, &len, &err)) {
        copy_message(r.err, sizeof r.err, err.message);
        toml_doc_free(d);
        return;
      }
      double edited = now();
      for (size_t k = 0; k < chosen.size(); k++)
        if (toml_doc_set_int(d, chosen[k].c_str(), static_cast<int64_t>(k), &err) != 0) {
          copy_message(r.err, sizeof r.err, err.message);
          toml_doc_free(d);
          return;
        }
      if (!toml_doc_text(d, &len, &err)) {
        copy_message(r.err, sizeof r.err, err.message);
        toml_doc_free(d);
        return;
      }
      double all = now();
      toml_doc_free(d);
      doc_parse.push_back(parsed - start + (now() - all));
      doc_edit.push_back(edited - parsed);
      doc_edits.push_back(all - edited);
    }
    r.doc_parse = best(doc_parse);
    r.doc_edit = best(doc_edit);
    r.doc_edits = best(doc_edits);
    r.npaths = static_cast<int>(chosen.size());
    r.write = best(write);
    r.edit = best(edit);
    r.parse = best(parse);
#ifdef BENCH_HAVE_TOMLPP
    r.tomlpp_bytes = bench::tomlpp_write(text.data(), text.size(), samples, &r.tomlpp);
#endif
    r.ok = 1;
  };
  if (!in_child(job, t) && !t.err[0])
    copy_message(t.err, sizeof t.err, "the child process died");
  return t;
}

struct peak_rss {
  int ok;
  long maxrss_kb;
  char err[200];
};

// What the worker of measure_rss does: load the document and prepare rd;
// then parse once and release; or read the file with rd's file reader
// (parse, when it has none).
enum class rss_work { load, parse, parse_file };

// Peak RSS of a worker that does work with rd.
peak_rss measure_rss(const std::string& path, const reader* rd, rss_work work) {
  peak_rss m{};
  std::function<void(peak_rss&)> meter = [&](peak_rss& r) {
    struct report {
      int ok;
      char err[200];
    } w{};
    int fd[2];
    if (pipe(fd) != 0) return;
    pid_t pid = fork();
    if (pid < 0) return;
    if (pid == 0) {
      close(fd[0]);
      std::string text;
      const bool parse = work != rss_work::load;
      if (work == rss_work::parse_file && rd->run_file) {
        w.ok = rd->run_file(path.c_str(), w.err, sizeof w.err) == 0;
      } else if (!load(path, text)) {
        copy_message(w.err, sizeof w.err, "cannot read the document");
      } else {
        void* state = rd->prepare(text.c_str(), text.size());
        w.ok = !parse || rd->run(state, w.err, sizeof w.err) == 0;
        rd->finish(state);
      }
      _exit(write_full(fd[1], &w, sizeof w) ? 0 : 1);
    }
    close(fd[1]);
    bool got = read_full(fd[0], &w, sizeof w);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    struct rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    r.maxrss_kb = ru.ru_maxrss;
    r.ok = got && w.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    copy_message(r.err, sizeof r.err, got ? w.err : "the worker died");
  };
  if (!in_child(meter, m) && !m.err[0])
    copy_message(m.err, sizeof m.err, "the meter process died");
  return m;
}

// Best wall time of a whole process that reads the document, parses it with
// rd and releases it: fork to exit, page faults and all.
double measure_process(const std::string& path, const reader* rd) {
  std::vector<double> v;
  int samples = opt.quick ? 3 : 7;
  for (int i = 0; i < samples; ++i) {
    fflush(stdout);
    double start = now();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      char err[200];
      if (rd->run_file) _exit(rd->run_file(path.c_str(), err, sizeof err) == 0 ? 0 : 1);
      std::string text;
      if (!load(path, text)) _exit(1);
      void* state = rd->prepare(text.c_str(), text.size());
      int rc = rd->run(state, err, sizeof err);
      rd->finish(state);
      _exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    v.push_back(now() - start);
    if (v.back() > 1.0) samples = std::min(samples, 2);
  }
  return best(v);
}

// Peak RSS of a worker that does nothing: what every worker starts from.
long empty_worker_rss_kb() {
  struct result {
    int ok;
    long kb;
  } res{};
  std::function<void(result&)> meter = [&](result& r) {
    pid_t pid = fork();
    if (pid < 0) return;
    if (pid == 0) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    struct rusage ru;
    getrusage(RUSAGE_CHILDREN, &ru);
    r.kb = ru.ru_maxrss;
    r.ok = 1;
  };
  return in_child(meter, res) && res.ok ? res.kb : -1;
}

struct lookup_timing {
  int ok;
  double parse, lookups; // best seconds of each
  double tomlpp;         // best seconds of toml++'s lookups, or 0
};

// A table of n keys: the best parse plus release, and the best time of
// toml_raw_in on every key by name, in an order unrelated to the
// document's; with per_block, under hooks of the caller's own (one block
// per node). toml++ looks up the same keys in the same order.
lookup_timing measure_lookups(int n, bool per_block = false) {
  lookup_timing t{};
  std::function<void(lookup_timing&)> job = [&](lookup_timing& r) {
    if (per_block) toml_set_memutil(pass_malloc, pass_free);
    std::string doc;
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) {
      keys.push_back("key" + std::to_string(i * 7919 % n));
      doc += keys.back() + " = " + std::to_string(i) + "\n";
    }
    std::mt19937 shuffle(12345);
    std::shuffle(keys.begin(), keys.end(), shuffle);
    const int samples = opt.quick ? 2 : 5;
    char err[200];
    std::vector<double> parse, look;
    for (int s = 0; s < samples; ++s) {
      double start = now();
      toml_table* root = toml_parse(doc.c_str(), err, sizeof err);
      if (!root) return;
      toml_free(root);
      parse.push_back(now() - start);
    }
    toml_table* root = toml_parse(doc.c_str(), err, sizeof err);
    if (!root) return;
    long found = 0;
    for (int s = 0; s < samples; ++s) {
      double start = now();
      for (const auto& k : keys)
        found += toml_raw_in(root, k.c_str()) != nullptr;
      look.push_back(now() - start);
    }
    toml_free(root);
    r.ok = found == static_cast<long>(keys.size()) * samples;
    r.parse = best(parse);
    r.lookups = best(look);
#ifdef BENCH_HAVE_TOMLPP
    double theirs = 0;
    if (!per_block &&
        bench::tomlpp_lookups(doc.data(), doc.size(), keys.data(), keys.size(), samples,
                              &theirs) == static_cast<long>(keys.size()) * samples)
      r.tomlpp = theirs;
#endif
  };
  if (!in_child(job, t)) t.ok = 0;
  return t;
}

struct hook_peak {
  int ok;
  hook_counts counts;
  char err[200];
};

// Peak bytes live through this library's hooks while it parses the document.
hook_peak measure_hooks(const std::string& path) {
  hook_peak h{};
  std::function<void(hook_peak&)> job = [&](hook_peak& r) {
    std::string text;
    if (!load(path, text)) {
      copy_message(r.err, sizeof r.err, "cannot read the document");
      return;
    }
    toml_set_memutil(counting_malloc, counting_free);
    r.ok = ours_run(const_cast<char*>(text.c_str()), r.err, sizeof r.err) == 0;
    r.counts = counts;
    if (r.ok && counts.live_blocks != 0) {
      snprintf(r.err, sizeof r.err, "%lld blocks still live after toml_free",
               counts.live_blocks);
      r.ok = 0;
    }
  };
  if (!in_child(job, h) && !h.err[0])
    copy_message(h.err, sizeof h.err, "the child process died");
  return h;
}

// Best time of a cat-like read of the file into memory.
double measure_read(const std::string& path) {
  struct result {
    int ok;
    double seconds;
  } res{};
  std::function<void(result&)> job = [&](result& r) {
    std::vector<double> v;
    std::string text;
    load(path, text); // warms the page cache
    int runs = opt.quick ? 3 : 7;
    for (int i = 0; i < runs; ++i) {
      std::string fresh;
      double start = now();
      r.ok = load(path, fresh);
      v.push_back(now() - start);
    }
    r.seconds = best(v);
  };
  return in_child(job, res) && res.ok ? res.seconds : -1;
}

struct program_run {
  bool ok;
  double seconds;
  long maxrss_kb;
  std::string err;
};

// One run of prog on the document with stdout to /dev/null.
bool run_program(const std::string& prog, const std::string& path, program_run& p,
                 double& seconds, const std::vector<std::string>& args = {}) {
  fflush(stdout);
  fflush(stderr);
  double start = now();
  pid_t pid = fork();
  if (pid < 0) {
    p.err = "fork failed";
    return false;
  }
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(prog.c_str())};
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  seconds = now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    char buf[64];
    if (WIFEXITED(status))
      snprintf(buf, sizeof buf, "exit status %d", WEXITSTATUS(status));
    else
      snprintf(buf, sizeof buf, "killed by signal %d", WTERMSIG(status));
    p.err = buf;
    return false;
  }
  p.maxrss_kb = std::max(p.maxrss_kb, ru.ru_maxrss);
  return true;
}

// Best wall time of prog on the document; the number of runs is scaled to
// the program's speed, and the first run only warms the caches unless it is
// slow.
program_run measure_program(const std::string& prog, const std::string& path,
                            const std::vector<std::string>& args = {}) {
  program_run p{false, 0, 0, ""};
  double first = 0;
  if (!run_program(prog, path, p, first, args)) return p;
  std::vector<double> v;
  int runs =
      opt.quick ? 0
      : first > 1.0
          ? 2
          : std::min(21, std::max(5, static_cast<int>(1.0 / std::max(first, 1e-4))));
  if (runs == 0 || first > 1.0) v.push_back(first);
  for (int i = 0; i < runs; ++i) {
    double t = 0;
    if (!run_program(prog, path, p, t, args)) return p;
    v.push_back(t);
  }
  p.ok = true;
  p.seconds = best(v);
  return p;
}

// ---- The run ---------------------------------------------------------------

struct doc_result {
  const document* doc;
  std::string path;
  long size;
  std::map<std::string, timing> speed;
  std::map<std::string, double> rss_growth; // bytes; < 0 when unknown
  std::map<std::string, double> rss_whole;  // text and tree, bytes; < 0 when unknown
  hook_peak hooks;
};

const char* shape_name(shape s) {
  switch (s) {
  case shape::realistic: return "realistic";
  case shape::keys: return "table keys";
  case shape::ints: return "integer array";
  case shape::strings: return "string array";
  case shape::tables: return "array of tables";
  }
  return "";
}

bool selected(const document& d) {
  if (opt.names.empty()) return true;
  for (const auto& n : opt.names) {
    if (strstr(d.file, n.c_str())) return true;
  }
  return false;
}

double mbps(const doc_result& r, const std::string& reader_name) {
  auto it = r.speed.find(reader_name);
  if (it == r.speed.end() || !it->second.ok || it->second.seconds <= 0) return -1;
  return static_cast<double>(r.size) / it->second.seconds / 1e6;
}

void usage() {
  fprintf(stderr,
          "usage: toml_bench [--data DIR] [--jelvar PATH] [--quorvin PATH] [--quick]\n"
          "                  [--check] [--no-memory] [--no-e2e] [--no-changes] [--before "
          "LIB]\n"
          "                  [NAME ...]\n"
          "       toml_bench [--data DIR] --loop SECONDS [--reader NAME] [NAME ...]\n"
          "       toml_bench --changes [--before LIB]\n");
  exit(2);
}

void parse_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (a == "--data")
      opt.data = value();
    else if (a == "--jelvar")
      opt.jelvar = value();
    else if (a == "--quorvin")
      opt.quorvin = value();
    else if (a == "--quick")
      opt.quick = true;
    else if (a == "--check")
      opt.check = true;
    else if (a == "--no-memory")
      opt.memory = false;
    else if (a == "--no-e2e")
      opt.e2e = false;
    else if (a == "--no-changes")
      opt.changes = false;
    else if (a == "--changes")
      opt.only_changes = true;
    else if (a == "--loop")
      opt.loop = atof(value().c_str());
    else if (a == "--reader")
      opt.loop_reader = value();
    else if (a == "--before")
      opt.before = value();
    else if (!a.empty() && a[0] == '-')
      usage();
    else
      opt.names.push_back(a);
  }
}

// Parses every document once with every reader and says which accept it.
int check_all(const std::vector<const reader*>& readers) {
  int failures = 0;
  for (const auto& d : bench::documents) {
    if (!selected(d)) continue;
    std::string path = opt.data + "/" + d.file;
    for (const reader* rd : readers) {
      timing t{};
      std::function<void(timing&)> job = [&](timing& r) {
        std::string text;
        if (!load(path, text)) {
          copy_message(r.err, sizeof r.err, "cannot read the document");
          return;
        }
        void* state = rd->prepare(text.c_str(), text.size());
        r.ok = rd->run(state, r.err, sizeof r.err) == 0;
        rd->finish(state);
      };
      bool alive = in_child(job, t);
      printf("%-22s %-7s %s%s\n", d.file, rd->name,
             alive && t.ok ? "accepted" : "REFUSED: ",
             alive && t.ok
                 ? ""
                 : (t.err[0] ? first_line(t.err).c_str() : "the child process died"));
      failures += !(alive && t.ok);
    }
  }
  return failures ? 1 : 0;
}

// Parses each document in this process, over and over for opt.loop seconds,
// with one reader: a workload for perf or callgrind.
int loop_all(const std::vector<const reader*>& readers) {
  const reader* rd = nullptr;
  for (const reader* r : readers) {
    if (opt.loop_reader == r->name) rd = r;
  }
  if (!rd) {
    fprintf(stderr, "toml_bench: no reader named %s\n", opt.loop_reader.c_str());
    return 2;
  }
  for (const auto& d : bench::documents) {
    if (!selected(d)) continue;
    std::string path = opt.data + "/" + d.file;
    std::string text;
    if (!load(path, text)) continue;
    void* state = rd->prepare(text.c_str(), text.size());
    char err[200] = "";
    long runs = 0;
    double start = now();
    do {
      if (rd->run(state, err, sizeof err) != 0) {
        printf("%s: %s\n", d.file, err);
        break;
      }
      ++runs;
    } while (now() - start < opt.loop);
    double t = (now() - start) / static_cast<double>(runs);
    printf("%-21s %-7s %ld runs, %.2f ms each, %.1f MB/s\n", d.file, rd->name, runs,
           t * 1e3, static_cast<double>(text.size()) / t / 1e6);
    rd->finish(state);
  }
  return 0;
}

void print_target(const char* what, bool met, const std::string& figures) {
  printf("  %-7s %s: %s\n", met ? "met" : "MISSED", what, figures.c_str());
}

} // namespace

int main(int argc, char** argv) {
  parse_options(argc, argv);
  setvbuf(stdout, nullptr, _IOLBF, 0);

  std::vector<const reader*> readers = {&ours, &blocks, &strict_reader};
  if (!opt.before.empty()) {
    if (!load_before(opt.before)) return 1;
    readers.push_back(&before);
    readers.push_back(&before_blocks);
    printf("before: %s, the same documents, in the same run (bblocks: the same under\n"
           "hooks of the caller's own, one block per node).\n",
           opt.before.c_str());
  }
#ifdef BENCH_HAVE_TOMLPP
  readers.push_back(&bench::tomlpp_reader);
#else
  printf("toml++ was not found at configure time: not measured.\n");
#endif
#ifdef BENCH_HAVE_TOML11
  readers.push_back(&bench::toml11_reader);
#else
  printf("toml11 was not found at configure time: not measured.\n");
#endif
  if (readers.size() == 1) printf("Measuring this library alone.\n");

  if (opt.check) return check_all(readers);
  if (opt.loop >= 0) return loop_all(readers);
  if (opt.only_changes) {
    bench::run_changes(before_lib);
    return 0;
  }

  printf(
      "\nParse plus release. MB/s: the best of several samples (1 MB = 10^6 bytes).\n");
  printf("Memory, as a multiple of the document size: hooks = peak bytes live through\n");
  printf("this library's allocation hooks; RSS = peak resident-size growth of a child\n");
  printf("process while parsing (glibc's per-block overhead included). allocs: blocks\n");
  printf("allocated by one parse; largest: the largest of them. The RSS of a small "
         "document\n");
  printf("mostly shows the granularity of malloc's heap, not the parser.\n\n");
  printf("blocks: this library with hooks installed, one block per node. proc RSS:\n");
  printf(
      "peak resident size of the whole parsing process beyond an empty one, reading\n");
  printf("the file with its own file reader (text and tree together).\n\n");
  printf("%-21s %10s  %-7s %9s  %9s %9s  %7s %7s %9s  %10s %10s\n", "document", "size",
         "reader", "MB/s", "x toml++", "x toml11", "hooks", "RSS", "proc RSS", "allocs",
         "largest");

  const long empty_rss_kb = opt.memory ? empty_worker_rss_kb() : -1;
  std::vector<doc_result> results;
  for (const auto& d : bench::documents) {
    if (!selected(d)) continue;
    doc_result r;
    r.doc = &d;
    r.path = opt.data + "/" + d.file;
    r.size = file_size(r.path);
    r.hooks = hook_peak{};
    if (r.size < 0) {
      printf("%-21s missing (run toml_gen %s)\n", d.file, opt.data.c_str());
      continue;
    }
    // Rounds over the readers, each keeping its best: a change in the
    // machine's load then reaches every reader alike.
    for (int round = 0; round < (opt.quick ? 1 : opt.rounds); ++round) {
      for (const reader* rd : readers) {
        auto it = r.speed.find(rd->name);
        if (it != r.speed.end() && it->second.ok && it->second.seconds > 2) continue;
        timing t = measure_speed(r.path, rd);
        it = r.speed.find(rd->name);
        if (it == r.speed.end() ||
            (t.ok && (!it->second.ok || t.seconds < it->second.seconds)))
          r.speed[rd->name] = t;
      }
    }
    for (const reader* rd : readers) {
      double growth = -1, whole = -1;
      if (opt.memory && r.speed[rd->name].ok) {
        peak_rss base = measure_rss(r.path, rd, rss_work::load);
        peak_rss full = measure_rss(r.path, rd, rss_work::parse);
        peak_rss file = measure_rss(r.path, rd, rss_work::parse_file);
        if (base.ok && full.ok)
          growth = std::max(0.0, (static_cast<double>(full.maxrss_kb) - base.maxrss_kb) *
                                     1024.0);
        if (file.ok && empty_rss_kb >= 0)
          whole = std::max(0.0,
                           (static_cast<double>(file.maxrss_kb) - empty_rss_kb) * 1024.0);
      }
      r.rss_growth[rd->name] = growth;
      r.rss_whole[rd->name] = whole;
    }
    if (opt.memory) r.hooks = measure_hooks(r.path);

    bool first = true;
    for (const reader* rd : readers) {
      const timing& t = r.speed[rd->name];
      printf("%-21s %10s  %-7s ", first ? d.file : "",
             first ? human_size(static_cast<double>(r.size)).c_str() : "", rd->name);
      first = false;
      if (!t.ok) {
        printf("failed: %s\n", first_line(t.err).c_str());
        continue;
      }
      printf("%9.1f  ", mbps(r, rd->name));
      if (rd == &ours || rd == &blocks || rd == &before || rd == &before_blocks ||
          rd == &strict_reader) {
        for (const char* peer : {"toml++", "toml11"}) {
          double p = mbps(r, peer);
          if (p > 0)
            printf("%8.1fx ", mbps(r, rd->name) / p);
          else
            printf("%9s ", "-");
        }
      } else {
        printf("%9s %9s ", "", "");
      }
      double size = static_cast<double>(r.size);
      if (rd == &ours && r.hooks.ok)
        printf(" %6.2fx", static_cast<double>(r.hooks.counts.peak_bytes) / size);
      else
        printf(" %7s", rd == &ours && opt.memory ? "err" : "");
      double g = r.rss_growth[rd->name];
      if (g >= 0)
        printf(" %6.2fx", g / size);
      else
        printf(" %7s", "-");
      double w = r.rss_whole[rd->name];
      if (w >= 0)
        printf(" %8.2fx", w / size);
      else
        printf(" %9s", "-");
      if (rd == &ours && r.hooks.ok)
        printf("  %10lld %10s", r.hooks.counts.allocs,
               human_size(static_cast<double>(r.hooks.counts.largest)).c_str());
      printf("\n");
      if (rd == &ours && opt.memory && !r.hooks.ok)
        printf("%42s hooks: %s\n", "", first_line(r.hooks.err).c_str());
    }
    results.push_back(r);
  }

  // Parse and release apart, on the realistic documents.
  bool split_header = false;
  for (const auto& r : results) {
    if (r.doc->kind != shape::realistic) continue;
    split_timing st = measure_split(r.path);
    if (!split_header) {
      printf(
          "\nThis library, parse and release timed apart (MB/s, best of 7; the release\n"
          "rate bounds parse plus release):\n\n");
      printf("%-21s %10s %10s %10s\n", "document", "parse", "release", "both");
      split_header = true;
    }
    if (!st.ok) {
      printf("%-21s failed: %s\n", r.doc->file, first_line(st.err).c_str());
      continue;
    }
    double mb = static_cast<double>(r.size) / 1e6;
    printf("%-21s %10.1f %10.1f %10.1f\n", r.doc->file, mb / st.parse, mb / st.release,
           mb / (st.parse + st.release));
  }

  // Every value decoded after the parse, on the realistic documents of 1 to
  // 20 MB.
  bool decode_header = false;
  std::map<std::string, double> decode_ratio; // document -> decode / parse
  for (const auto& r : results) {
    if (r.doc->kind != shape::realistic || r.size < 1000000 || r.size > 20000000)
      continue;
    decode_timing dt = measure_decode(r.path);
    if (!decode_header) {
      printf("\nEvery scalar decoded by the converter of its kind (toml_raw_kind, "
             "toml_kind_at)\nafter the parse, against the parse alone; both with the "
             "release, best of %d:\n\n",
             opt.quick ? 3 : 7);
      decode_header = true;
    }
    if (!dt.ok) {
      printf("%-21s failed: %s\n", r.doc->file, first_line(dt.err).c_str());
      continue;
    }
    printf("%-21s parse %8.2f ms  decode %8.2f ms  (%ld values)  decode / parse %5.2fx\n",
           r.doc->file, dt.parse * 1e3, dt.decode * 1e3, dt.values, dt.decode / dt.parse);
    decode_ratio[r.doc->file] = dt.decode / dt.parse;
  }

  // Writing the tree back as TOML, on the realistic documents of 10 MB.
  for (const auto& r : results) {
    if (r.doc->kind != shape::realistic || r.size < 10000000 || r.size > 20000000)
      continue;
    write_timing wt = measure_write(r.path);
    printf("\nWriting the tree as TOML (best of %d; MB/s of the document read):\n\n",
           opt.quick ? 3 : 7);
    if (!wt.ok) {
      printf("%-21s failed: %s\n", r.doc->file, first_line(wt.err).c_str());
      continue;
    }
    double mb = static_cast<double>(r.size) / 1e6;
    printf("%-21s %-22s %9.2f ms %8.1f MB/s  text %s\n", r.doc->file, "toml_write",
           wt.write * 1e3, mb / wt.write,
           human_size(static_cast<double>(wt.bytes)).c_str());
    if (wt.tomlpp > 0 && wt.tomlpp_bytes >= 0)
      printf("%-21s %-22s %9.2f ms %8.1f MB/s  text %s  (toml/toml++ %.3f)\n", "",
             "toml++ operator<<", wt.tomlpp * 1e3, mb / wt.tomlpp,
             human_size(static_cast<double>(wt.tomlpp_bytes)).c_str(),
             wt.write / wt.tomlpp);
    else
      printf("%-21s toml++ operator<<: not measured\n", "");
    printf("%-21s %-22s %9.2f ms  (one parse + release %.2f ms; edit/parse %.3f)\n", "",
           "toml_edit_set, 1 value", wt.edit * 1e3, wt.parse * 1e3, wt.edit / wt.parse);
    printf("%-21s %-22s %9.2f ms  (toml_doc_parse + free %.2f ms; edit/parse %.3f)\n", "",
           "toml_doc, 1 value+text", wt.doc_edit * 1e3, wt.doc_parse * 1e3,
           wt.doc_edit / wt.parse);
    printf("%-21s %-22s %9.2f ms  (%d values, then the text once; %.2f parses)\n", "",
           "toml_doc, 100 values", wt.doc_edits * 1e3, wt.npaths,
           wt.doc_edits / wt.parse);
    if (!opt.quorvin.empty() && access(opt.quorvin.c_str(), X_OK) == 0) {
      program_run p =
          measure_program(opt.quorvin, r.path, {"--set", "title=\"Edited fleet\""});
      double lib = wt.doc_parse + wt.doc_edit;
      if (p.ok)
        printf(
            "%-21s %-22s %9.2f ms  (the library's parse + edit + text %.2f ms; %.2fx)\n",
            "", "quorvin --set, 1 value", p.seconds * 1e3, lib * 1e3, p.seconds / lib);
      else
        printf("%-21s quorvin --set: failed: %s\n", "", p.err.c_str());
    }
  }

  // Whole processes: read, parse and release, against toml++ and the floor.
  std::map<std::string, double> process_ratio; // document -> ours / toml++ wall
  {
    std::vector<const reader*> process_readers = readers;
    process_readers.push_back(&floor_reader);
    bool header = false;
    for (const auto& r : results) {
      if (r.doc->kind != shape::realistic || r.size < 1000000) continue;
      if (!header) {
        printf("\nWhole process: fork, read the file with the reader's own file reader, "
               "parse,\n"
               "release, exit; best wall time (ms). floor: the same process reading the "
               "file\n"
               "and counting its lines with memchr.\n\n");
        printf("%-21s", "document");
        for (const reader* rd : process_readers)
          printf(" %10s", rd->name);
        printf(" %12s %11s\n", "toml/toml++", "toml/floor");
        header = true;
      }
      printf("%-21s", r.doc->file);
      std::map<std::string, double> wall;
      for (int round = 0; round < (opt.quick ? 1 : opt.rounds); ++round) {
        for (const reader* rd : process_readers) {
          auto it = wall.find(rd->name);
          if (it != wall.end() && it->second > 2) continue; // slow enough to be clear
          double w = measure_process(r.path, rd);
          it = wall.find(rd->name);
          if (it == wall.end() || (w > 0 && (it->second <= 0 || w < it->second)))
            wall[rd->name] = w;
        }
      }
      for (const reader* rd : process_readers) {
        if (wall[rd->name] > 0)
          printf(" %10.2f", wall[rd->name] * 1e3);
        else
          printf(" %10s", "failed");
      }
      if (wall.count("toml++") && wall["toml++"] > 0 && wall["toml"] > 0) {
        process_ratio[r.doc->file] = wall["toml"] / wall["toml++"];
        printf(" %12.3f", process_ratio[r.doc->file]);
      } else {
        printf(" %12s", "-");
      }
      if (wall["floor"] > 0 && wall["toml"] > 0)
        printf(" %11.2f", wall["toml"] / wall["floor"]);
      printf("\n");
    }
  }

  // Lookups by name against the parse of the same table.
  double lookup_ratio = -1, per_block_lookups = -1, tomlpp_lookup_ratio = -1;
  {
    lookup_timing lt = measure_lookups(200000);
    if (lt.ok) {
      lookup_ratio = lt.lookups / lt.parse;
      printf(
          "\nOne table of 200,000 keys: parse plus release %.2f ms; toml_raw_in of every "
          "key\nby name, in an order unrelated to the document's, %.2f ms (%.3fx the "
          "parse; %.0f ns a lookup).\n",
          lt.parse * 1e3, lt.lookups * 1e3, lookup_ratio, lt.lookups / 200000 * 1e9);
      if (lt.tomlpp > 0) {
        tomlpp_lookup_ratio = lt.lookups / lt.tomlpp;
        printf("toml++'s table::get of the same keys: %.2f ms (ours/toml++ %.3f).\n",
               lt.tomlpp * 1e3, tomlpp_lookup_ratio);
      }
      lookup_timing pb = measure_lookups(200000, true);
      if (pb.ok) {
        per_block_lookups = pb.lookups / lt.lookups;
        printf("The same lookups under hooks of the caller's own (one block per node): "
               "%.2f ms\n(%.2fx those under the default hooks).\n",
               pb.lookups * 1e3, per_block_lookups);
      }
    }
  }

  // Time per byte across sizes, per shape.
  printf(
      "\nTime per byte, per shape: ns/byte at each size and 10^6 relative to 10^4.\n\n");
  printf("%-15s %-7s %10s %10s %10s %9s\n", "shape", "reader", "10^4", "10^5", "10^6",
         "10^6/10^4");
  std::map<shape, double> scaling; // this library's ratio per shape
  for (shape s : {shape::keys, shape::ints, shape::strings}) {
    for (const reader* rd : readers) {
      double per_byte[3] = {-1, -1, -1};
      for (const auto& r : results) {
        if (r.doc->kind != s) continue;
        int slot = r.doc->n == 10000     ? 0
                   : r.doc->n == 100000  ? 1
                   : r.doc->n == 1000000 ? 2
                                         : -1;
        auto it = r.speed.find(rd->name);
        if (slot >= 0 && it != r.speed.end() && it->second.ok)
          per_byte[slot] = it->second.seconds / static_cast<double>(r.size) * 1e9;
      }
      printf("%-15s %-7s", shape_name(s), rd->name);
      for (double v : per_byte) {
        if (v >= 0)
          printf(" %10.3f", v);
        else
          printf(" %10s", "-");
      }
      if (per_byte[0] > 0 && per_byte[2] > 0) {
        printf(" %8.2fx", per_byte[2] / per_byte[0]);
        if (rd == &ours) scaling[s] = per_byte[2] / per_byte[0];
      }
      printf("\n");
    }
  }

  // End to end.
  struct e2e_row {
    std::string doc, prog;
    double ratio;
  };
  std::vector<e2e_row> e2e;
  if (opt.e2e) {
    printf("\nEnd to end: each program on one document, stdout to /dev/null, best wall "
           "time,\n");
    printf("against a cat-like read of the file and against parse plus release (parse: "
           "the\n");
    printf("best, measured again right before the programs so that both sides of the\n");
    printf("ratio see the same machine load; cold: the first parse of a fresh process, "
           "page\n");
    printf("faults included).\n");
    printf(
        "RSS: the program's peak resident size as a multiple of the document size.\n\n");
    printf("%-21s %9s %9s %9s  %-8s %9s %8s %8s %8s %7s\n", "document", "read ms",
           "parse ms", "cold ms", "program", "ms", "x parse", "x cold", "x read", "RSS");
    for (const auto& r : results) {
      if (r.size < 1000000) continue;
      timing ref = measure_speed(r.path, &ours);
      if (!ref.ok) continue;
      double parse = ref.seconds;
      double cold = ref.cold;
      double read = measure_read(r.path);
      bool first = true;
      for (const auto& prog : {std::make_pair("jelvar", opt.jelvar),
                               std::make_pair("quorvin", opt.quorvin)}) {
        if (first)
          printf("%-21s %9.2f %9.2f %9.2f  %-8s ", r.doc->file, read * 1e3, parse * 1e3,
                 cold * 1e3, prog.first);
        else
          printf("%-21s %9s %9s %9s  %-8s ", "", "", "", "", prog.first);
        first = false;
        if (prog.second.empty() || access(prog.second.c_str(), X_OK) != 0) {
          printf("not built%s%s\n", prog.second.empty() ? "" : ": ", prog.second.c_str());
          continue;
        }
        program_run p = measure_program(prog.second, r.path);
        if (!p.ok) {
          printf("failed: %s\n", p.err.c_str());
          e2e.push_back({r.doc->file, prog.first, -1});
          continue;
        }
        printf("%9.2f %7.2fx %7.2fx %7.1fx %6.2fx\n", p.seconds * 1e3, p.seconds / parse,
               p.seconds / cold, read > 0 ? p.seconds / read : 0,
               static_cast<double>(p.maxrss_kb) * 1024.0 / static_cast<double>(r.size));
        e2e.push_back({r.doc->file, prog.first, p.seconds / parse});
      }
    }
  }

  if (opt.changes) bench::run_changes(before_lib);

  // Targets.
  printf("\nTargets:\n");
  char buf[256];
  // Time of this library per byte against toml++'s, on one document.
  auto time_ratio = [&](const doc_result& r) {
    double o = mbps(r, "toml"), p = mbps(r, "toml++");
    return o > 0 && p > 0 ? p / o : -1;
  };
  for (const auto& r : results) {
    if (r.doc->kind != shape::realistic || r.size < 1000000 || r.size > 20000000)
      continue;
    double q = time_ratio(r);
    if (q < 0) continue;
    snprintf(buf, sizeof buf, "%.3f (%.1fx faster)", q, 1 / q);
    print_target(
        (std::string(r.doc->file) + ": parse + release time at most 0.125 of toml++'s")
            .c_str(),
        q <= 0.125, buf);
  }
  for (const auto& [file, q] : decode_ratio) {
    snprintf(buf, sizeof buf, "%.2fx", q);
    print_target(
        (file + ": parse + decode of every value at most 1.2x the parse").c_str(),
        q <= 1.2, buf);
  }
  for (const auto& [file, q] : process_ratio) {
    if (strstr(file.c_str(), "50MB")) continue;
    snprintf(buf, sizeof buf, "%.3f", q);
    print_target((file + ": whole process wall at most 0.15 of toml++'s").c_str(),
                 q <= 0.15, buf);
  }
  for (const auto& r : results) {
    if (r.doc->kind != shape::realistic || r.size < 10000000) continue;
    auto w = r.rss_whole.find("toml");
    if (w == r.rss_whole.end() || w->second < 0) continue;
    double x = w->second / static_cast<double>(r.size);
    snprintf(buf, sizeof buf, "%.2fx", x);
    print_target(
        (std::string(r.doc->file) + ": whole-process peak RSS at most 4x").c_str(),
        x <= 4, buf);
  }
  for (const auto& r : results) {
    if (r.doc->kind != shape::realistic || r.size < 1000000 || r.size > 20000000)
      continue;
    double st = mbps(r, "strict"), o = mbps(r, "toml");
    if (st <= 0 || o <= 0) continue;
    snprintf(buf, sizeof buf, "%.2fx (%.1f MB/s against %.1f)", o / st, st, o);
    print_target(
        (std::string(r.doc->file) + ": strict parse time at most 1.3x the default's")
            .c_str(),
        o / st <= 1.3, buf);
  }
  for (const auto& r : results) {
    if (r.doc->kind != shape::realistic || r.size < 1000000 || r.size > 20000000)
      continue;
    double b = mbps(r, "blocks"), o = mbps(r, "toml"), was = mbps(r, "bblocks");
    if (b <= 0 || o <= 0) continue;
    if (was > 0) {
      snprintf(buf, sizeof buf,
               "%.1f MB/s against %.1f before (chunked %.1f against %.1f)", b, was, o,
               mbps(r, "before"));
      print_target(
          (std::string(r.doc->file) + ": per-block parse + release no slower than before")
              .c_str(),
          b >= was, buf);
    } else {
      snprintf(buf, sizeof buf, "%.1f MB/s (chunked %.1f MB/s; --before compares)", b, o);
      print_target((std::string(r.doc->file) + ": per-block parse + release").c_str(),
                   true, buf);
    }
  }
  for (const auto& r : results) {
    if (r.doc->kind != shape::ints || r.doc->n != 10000) continue;
    double q = time_ratio(r);
    if (q < 0) continue;
    snprintf(buf, sizeof buf, "%.3f", q);
    print_target("integer array 10^4: time per byte at most 0.33 of toml++'s", q <= 0.33,
                 buf);
  }
  if (lookup_ratio >= 0) {
    snprintf(buf, sizeof buf, "%.3fx", lookup_ratio);
    print_target("lookups of every key of a 200,000-key table within its parse",
                 lookup_ratio <= 1, buf);
  }
  if (tomlpp_lookup_ratio >= 0) {
    snprintf(buf, sizeof buf, "%.3f", tomlpp_lookup_ratio);
    print_target("200,000 lookups in random order: time at most 0.25 of toml++'s",
                 tomlpp_lookup_ratio <= 0.25, buf);
  }
  if (per_block_lookups >= 0) {
    snprintf(buf, sizeof buf, "%.2fx", per_block_lookups);
    print_target(
        "the same lookups under hooks of the caller's own within 2x of the default",
        per_block_lookups <= 2, buf);
  }
  for (const auto& [s, ratio] : scaling) {
    snprintf(buf, sizeof buf, "%.2fx", ratio);
    std::string what =
        std::string("time per byte 10^6 vs 10^4 within 1.3x, ") + shape_name(s);
    print_target(what.c_str(), ratio <= 1.3, buf);
  }
  for (const auto& r : results) {
    if (r.doc->kind != shape::realistic || r.size < 1000000) continue;
    double ours_mbps = mbps(r, "toml");
    for (const auto& [peer, factor] :
         {std::make_pair("toml++", 10.0), std::make_pair("toml11", 100.0)}) {
      double p = mbps(r, peer);
      if (p <= 0 || ours_mbps <= 0) continue;
      snprintf(buf, sizeof buf, "%.1fx (%.1f vs %.1f MB/s)", ours_mbps / p, ours_mbps, p);
      std::string what = std::string(r.doc->file) + ": at least " +
                         std::to_string(static_cast<int>(factor)) +
                         "x the throughput of " + peer;
      print_target(what.c_str(), ours_mbps / p >= factor, buf);
    }
  }
  for (const auto& r : results) {
    if (r.doc->kind != shape::realistic || !opt.memory) continue;
    double size = static_cast<double>(r.size);
    if (r.hooks.ok) {
      snprintf(buf, sizeof buf, "%.2fx",
               static_cast<double>(r.hooks.counts.peak_bytes) / size);
      print_target(
          (std::string(r.doc->file) + ": peak live bytes (hooks) at most 3x").c_str(),
          static_cast<double>(r.hooks.counts.peak_bytes) <= 3 * size, buf);
    }
    auto g = r.rss_growth.find("toml");
    if (g != r.rss_growth.end() && g->second >= 0) {
      snprintf(buf, sizeof buf, "%.2fx", g->second / size);
      print_target((std::string(r.doc->file) + ": peak RSS growth at most 3x").c_str(),
                   g->second <= 3 * size, buf);
    }
  }
  for (const auto& row : e2e) {
    if (row.ratio < 0) {
      print_target(
          (row.prog + " on " + row.doc + " within 2x of parse plus release").c_str(),
          false, "the program failed");
      continue;
    }
    snprintf(buf, sizeof buf, "%.2fx", row.ratio);
    print_target(
        (row.prog + " on " + row.doc + " within 2x of parse plus release").c_str(),
        row.ratio <= 2.0, buf);
  }
  return 0;
}
