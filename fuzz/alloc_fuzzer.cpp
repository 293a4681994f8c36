// Parsing under an allocation hook that fails at an allocation the input
// picks.
//
// Input layout: byte 0 holds flags, bytes 1 and 2 pick the allocation, the
// rest is the document.
//   bit 0  read the document through toml_parse_file (else toml_parse)
//   bit 1  every allocation after the failing one fails too
//   bit 2  keep failing while the tree is walked (accessors may then fail)
//   bit 3  build the tree in chunks, as under the standard hooks
//   bits 4-5  the sizes that choose the storage's paths: 0 shipped, 1 tiny,
//             2 and 3 drawn from the document's hash (see settings.h); the
//             lenient parse only, as the strict one is reached through the
//             public entry points
//   bit 6  parse in strict mode (toml_parse_ex or toml_parse_file_ex)
//   bit 7  with bit 6: strict TOML 1.0 (else 1.1)
// A first parse without failures counts the allocations n of the document;
// the second fails allocation 1 + (pick mod (n + 1)), so the pick n + 1
// fails none. The second parse must give the first one's outcome, or fail
// with an out-of-memory message. Either way every block is released exactly
// once by the time the tree is freed; edits of the tree's text and changes
// of the tree leave nothing behind either. The shared recording hooks of the tests count
// the live blocks and notice a release of a block not live.
#include "alloc_hooks.h"
#include "internal.h"
#include "settings.h"
#include "walk.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

using namespace toml_fuzz;
using test_support::alloc_recorder;

namespace {

struct outcome {
  long parse_allocations = 0;
  bool tree = false;
  std::string msg;
  std::string dump;
};

// Edits of the tree's text, under the same hooks: each gives a text or,
// when an allocation fails, "out of memory"; a tree that keeps no text (one
// block per node) refuses them all.
void edit_text(const toml_table* root) {
  bool kept = root->storage != toml::internal::per_block;
  auto check = [&](char* text, const toml_error& err, bool may_refuse) {
    if (text) {
      FUZZ_CHECK(kept);
      alloc_recorder::hook_free(text);
    } else if (!kept) {
      FUZZ_CHECK(err.code == TOML_ERR_ARGUMENT);
    } else {
      FUZZ_CHECK_MSG(err.code == TOML_ERR_OUT_OF_MEMORY ||
                         (may_refuse && err.code == TOML_ERR_ARGUMENT),
                     std::string("edit refused: ") + err.message);
    }
  };
  toml_error err;
  size_t len;
  check(toml_edit_text(root, &len, &err), err, false);
  if (toml_table_nkval(root) > 0) {
    // A key that a lenient parse kept but no document can hold (bytes that
    // are not UTF-8) is refused.
    const char* key = toml_key_in(root, 0);
    bool unholdable = toml::internal::judge_key(key) != toml::internal::key_verdict::ok;
    check(toml_edit_set(root, root, key, "[1, { a = 'x' }]", &len, &err), err,
          unholdable);
    check(toml_edit_remove(root, root, key, &len, &err), err, unholdable);
  }
  check(toml_edit_set(root, root, "new key", "1979-05-27", &len, &err), err, true);
  check(toml_edit_add_table(root, root, "new-table", &len, &err), err, true);
  check(toml_edit_add_array_table(root, root, "new-array", &len, &err), err, true);
}

// Changes of the tree under the same hooks: each is made or, when an
// allocation fails, refused with "out of memory" (or a refusal of what the
// tree holds).
void change_tree(toml_table* root) {
  auto check = [](int rc, const toml_error& err) {
    FUZZ_CHECK_MSG(rc == 0 || err.code == TOML_ERR_OUT_OF_MEMORY ||
                       err.code == TOML_ERR_ARGUMENT || err.code == TOML_ERR_MEMORY_LIMIT,
                   std::string("change refused: ") + err.message);
  };
  toml_error err;
  check(toml_set_int(root, root, "new key", 1, &err), err);
  check(toml_set_string(root, root, "new key 2", "text", 4, &err), err);
  toml_table* t = toml_add_table(root, root, "new table", &err);
  check(t ? 0 : -1, err);
  if (t) check(toml_set_double(root, t, "d", 0.5, &err), err);
  if (toml_table_nkval(root) > 0) {
    const char* key = toml_key_in(root, 0);
    check(toml_set_raw(root, root, key, "0x10", &err), err);
  }
  // An array of the document takes a value or a table, whichever it holds.
  if (toml_table_narr(root) > 0) {
    toml_array* arr = toml_array_in(root, toml_key_in(root, toml_table_nkval(root)));
    check(toml_append_int(root, arr, 7, &err), err);
    check(toml_append_table(root, arr, &err) ? 0 : -1, err);
  }
  if (toml_array* fresh = toml_add_array(root, root, "new array", &err)) {
    check(toml_append_string(root, fresh, "x", 1, &err), err);
    check(toml_append_raw(root, fresh, "1e3", &err), err);
  }
  if (const char* key = toml_key_in(root, 0)) {
    std::string k = key;
    check(toml_remove(root, root, k.c_str(), &err), err);
  }
}

outcome parse_and_walk(const std::string& doc, bool from_stream, alloc_recorder& rec,
                       bool fail_in_walk, toml::internal::tree_mode mode,
                       const toml::internal::tree_settings* settings,
                       const toml_options* strict) {
  using toml::internal::max_document_size;
  char errbuf[200];
  std::memset(errbuf, 0x5a, sizeof errbuf);
  toml_table* root;
  toml_error err;
  if (strict) {
    if (from_stream) {
      FILE* fp = fmemopen(const_cast<char*>(doc.data()), doc.size(), "r");
      FUZZ_CHECK(fp != nullptr);
      root = toml::internal::parse_file_with(fp, strict, &err, max_document_size, mode);
      std::fclose(fp);
    } else {
      root = toml::internal::parse_buffer(doc.data(), doc.size(), strict, &err,
                                          max_document_size, mode);
    }
    std::memcpy(errbuf, err.message, sizeof errbuf);
    if (!root && err.code == TOML_ERR_OUT_OF_MEMORY) FUZZ_CHECK(err.line == 0);
  } else if (from_stream) {
    FILE* fp = fmemopen(const_cast<char*>(doc.data()), doc.size(), "r");
    FUZZ_CHECK(fp != nullptr);
    root = toml::internal::parse_stream(fp, errbuf, sizeof errbuf, max_document_size,
                                        mode, settings);
    std::fclose(fp);
  } else {
    root = toml::internal::parse_document(doc.c_str(), errbuf, sizeof errbuf,
                                          max_document_size, mode, settings);
  }
  FUZZ_CHECK(std::memchr(errbuf, 0, sizeof errbuf) != nullptr);
  outcome o;
  o.parse_allocations = rec.allocations();
  o.tree = root != nullptr;
  o.msg = errbuf;
  if (root) {
    if (!fail_in_walk) rec.fail_nth(0);
    walk_options opt;
    opt.release = alloc_recorder::hook_free;
    opt.allocations_may_fail = fail_in_walk;
    o.dump = walk_tree(root, opt);
    edit_text(root);
    change_tree(root);
    toml_free(root);
  }
  FUZZ_CHECK_MSG(rec.bad_releases() == 0, "release of a block that is not live");
  FUZZ_CHECK_MSG(rec.live_blocks() == 0,
                 std::to_string(rec.live_blocks()) + " blocks left after " +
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
  toml::internal::tree_settings settings =
      settings_for((flags >> 4) & 3,
                   input_hash(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
  toml_options strict_options{};
  strict_options.strict = 1;
  strict_options.version = flags & 128 ? TOML_LANG_1_0 : TOML_LANG_1_1;
  const toml_options* strict = flags & 64 ? &strict_options : nullptr;
  long needed;
  outcome reference;
  {
    alloc_recorder rec;
    reference = parse_and_walk(doc, from_stream, rec, false, mode, &settings, strict);
    // With failures in the walk, the walk's own allocations count too.
    needed = fail_in_walk ? rec.allocations() : reference.parse_allocations;
  }
  alloc_recorder rec;
  rec.fail_nth(1 + static_cast<long>(pick % static_cast<unsigned long>(needed + 1)),
               flags & 2);
  outcome o =
      parse_and_walk(doc, from_stream, rec, fail_in_walk, mode, &settings, strict);
  if (o.tree) {
    FUZZ_CHECK_MSG(reference.tree, "a tree only when allocations fail");
    FUZZ_CHECK_MSG(o.dump == reference.dump, "a different tree when allocations fail");
  } else if (!(reference.tree == false && o.msg == reference.msg)) {
    FUZZ_CHECK_MSG(rec.failures() > 0,
                   "a failed parse although no allocation failed: " + o.msg);
    FUZZ_CHECK_MSG(is_out_of_memory_message(o.msg),
                   "not an out-of-memory message: " +
                       printable(o.msg.data(), o.msg.size()));
  }
  return 0;
}
