// Parsing under an allocation hook that fails at an allocation the input
// picks.
//
// Input layout: byte 0 holds flags, bytes 1 and 2 pick the allocation, the
// rest is the document.
//   bit 0  read the document through toml_parse_file (else toml_parse)
//   bit 1  every allocation after the failing one fails too
//   bit 2  keep failing while the tree is walked (accessors may then fail)
//   bit 3  build the tree in chunks, as under the standard hooks
// A first parse without failures counts the allocations n of the document;
// the second fails allocation 1 + (pick mod (n + 1)), so the pick n + 1
// fails none. The second parse must give the first one's outcome, or fail
// with an out-of-memory message. Either way every block is released exactly
// once by the time the tree is freed; the hooks count the live blocks.
#include "internal.h"
#include "walk.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

using namespace toml_fuzz;

namespace {

struct heap {
  std::unordered_set<void*> live;
  long allocations = 0;
  long fail_at = 0; // 0: never
  bool persistent = false;
  long failures = 0;
};

heap* current = nullptr;

void* hook_malloc(size_t n) {
  heap& h = *current;
  long k = ++h.allocations;
  if (h.fail_at && (k == h.fail_at || (h.persistent && k > h.fail_at))) {
    h.failures++;
    return nullptr;
  }
  void* p = std::malloc(n ? n : 1);
  FUZZ_CHECK(p != nullptr);
  std::memset(p, 0xa5, n); // fresh memory is never zero
  h.live.insert(p);
  return p;
}

void hook_free(void* p) {
  if (!p) return;
  FUZZ_CHECK_MSG(current->live.erase(p) == 1, "release of a block that is not live");
  std::free(p);
}

// Installs the counting hooks for its lifetime.
class hooks {
public:
  hooks() {
    current = &heap_;
    toml_set_memutil(hook_malloc, hook_free);
  }
  ~hooks() {
    toml_set_memutil(std::malloc, std::free);
    current = nullptr;
  }
  hooks(const hooks&) = delete;
  hooks& operator=(const hooks&) = delete;
  heap& state() { return heap_; }

private:
  heap heap_;
};

struct outcome {
  long parse_allocations = 0;
  bool tree = false;
  std::string msg;
  std::string dump;
};

outcome parse_and_walk(const std::string& doc, bool from_stream, heap& h,
                       bool fail_in_walk, toml::internal::tree_mode mode) {
  using toml::internal::max_document_size;
  char errbuf[200];
  std::memset(errbuf, 0x5a, sizeof errbuf);
  toml_table* root;
  if (from_stream) {
    FILE* fp = fmemopen(const_cast<char*>(doc.data()), doc.size(), "r");
    FUZZ_CHECK(fp != nullptr);
    root =
        toml::internal::parse_stream(fp, errbuf, sizeof errbuf, max_document_size, mode);
    std::fclose(fp);
  } else {
    root = toml::internal::parse_document(doc.c_str(), errbuf, sizeof errbuf,
                                          max_document_size, mode);
  }
  FUZZ_CHECK(std::memchr(errbuf, 0, sizeof errbuf) != nullptr);
  outcome o;
  o.parse_allocations = h.allocations;
  o.tree = root != nullptr;
  o.msg = errbuf;
  if (root) {
    if (!fail_in_walk) h.fail_at = 0;
    walk_options opt;
    opt.release = hook_free;
    opt.allocations_may_fail = fail_in_walk;
    o.dump = walk_tree(root, opt);
    toml_free(root);
  }
  FUZZ_CHECK_MSG(h.live.empty(), std::to_string(h.live.size()) + " blocks left after " +
                                     (o.tree ? "toml_free" : "a failed parse: " + o.msg));
  return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  unsigned flags = data[0];
  unsigned pick = data[1] | (unsigned{data[2]} << 8);
  std::string doc(reinterpret_cast<const char*>(data + 3), size - 3);
  bool from_stream = flags & 1;
  if (!from_stream)
    doc.resize(std::strlen(doc.c_str())); // toml_parse reads up to the first NUL

  bool fail_in_walk = flags & 4;
  auto mode =
      flags & 8 ? toml::internal::tree_mode::chunks : toml::internal::tree_mode::blocks;
  long needed;
  outcome reference;
  {
    hooks hk;
    reference = parse_and_walk(doc, from_stream, hk.state(), false, mode);
    // With failures in the walk, the walk's own allocations count too.
    needed = fail_in_walk ? hk.state().allocations : reference.parse_allocations;
  }
  hooks hk;
  heap& h = hk.state();
  h.fail_at = 1 + static_cast<long>(pick % static_cast<unsigned long>(needed + 1));
  h.persistent = flags & 2;
  outcome o = parse_and_walk(doc, from_stream, h, fail_in_walk, mode);
  if (o.tree) {
    FUZZ_CHECK_MSG(reference.tree, "a tree only when allocations fail");
    FUZZ_CHECK_MSG(o.dump == reference.dump, "a different tree when allocations fail");
  } else if (!(reference.tree == false && o.msg == reference.msg)) {
    FUZZ_CHECK_MSG(h.failures > 0,
                   "a failed parse although no allocation failed: " + o.msg);
    FUZZ_CHECK_MSG(is_out_of_memory_message(o.msg),
                   "not an out-of-memory message: " +
                       printable(o.msg.data(), o.msg.size()));
  }
  return 0;
}
