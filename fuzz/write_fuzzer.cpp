// A parsed tree written as TOML text and read back.
//
// Input layout: byte 0 holds flags, bytes 1 and 2 pick an allocation, the
// rest is the document (up to its first NUL).
//   bit 0     build the tree in chunks (else one block per node)
//   bits 1-2  the sizes that choose the storage's paths (settings.h)
//   bit 3     before the write, remove every entry whose key starts with x
//             (which may leave a dotted table or a header's table empty)
//   bit 4     before the write, add to every table whose key starts with y
//             a table z holding a pair, a table and an array of tables (which
//             may take the tree below the deepest header)
// The lenient parse of the document is written. A refusal is
// TOML_ERR_UNWRITABLE with the path of what no text holds and its message.
// A text parses again (in both storages), in strict mode too when the
// document passed strict mode (TOML 1.1, and 1.0 when it passed that), and
// holds the same tree: the same keys, kinds and values (and raw texts,
// when the document was valid, as then each is kept as written). Written
// again it is the same text, whose tree is the same as the first one read
// back, list for list. The write under a hook that fails the picked
// allocation gives that text or "out of memory", and leaves no block.
#include "alloc_hooks.h"
#include "internal.h"
#include "parser.h"
#include "settings.h"
#include "walk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace toml_fuzz;
using test_support::alloc_recorder;
using toml::internal::tree_mode;

namespace {

// The value of a scalar as the converters give it, so that two raw texts of
// one value compare equal (value_text): a decoded string shown printable, an
// integer, a float's bits (any nan as nan of its sign), a boolean, or a
// timestamp's parts with its zone in full (Z, +05:00), as the writer gives a
// form that TOML refuses.
std::string value_of(const char* raw) {
  value_form form;
  form.printable = true;
  form.nan_sign = true;
  form.zone = test_support::zone_form::full;
  return value_text(raw, form);
}

std::string content(const toml_array* arr, bool raw);

// Whether content() shows the keys of tables in arrays: not when additions
// may have made an array of tables below the deepest header, which is
// written as an array of inline tables.
bool element_keys = true;

// What a table holds: its entries sorted by key, each with its kind and
// value (and raw text when raw), arrays with their kind, type and elements
// in order, tables of arrays with their keys ("__anon__" for [[headers]]).
// Not the order of a table's entries, which lines and headers may give
// otherwise, nor whether a table is implicit, dotted or inline.
std::string content(const toml_table* tab, bool raw) {
  std::vector<std::string> entries;
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    std::string e = printable(w.key, std::strlen(w.key)) + "=";
    if (w.raw)
      e += value_of(w.raw) + (raw ? " " + printable(w.raw, std::strlen(w.raw)) : "");
    else if (w.arr)
      e += content(w.arr, raw);
    else
      e += content(w.tab, raw);
    entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end());
  std::string out = "{";
  for (const std::string& e : entries)
    out += e + ",";
  return out + "}";
}

std::string content(const toml_array* arr, bool raw) {
  std::string out = "[";
  out += toml_array_kind(arr) ? toml_array_kind(arr) : '-';
  out += toml_array_type(arr) ? toml_array_type(arr) : '-';
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    out += " ";
    if (const toml_array* sub = toml_array_at(arr, i)) {
      out += content(sub, raw);
    } else if (const toml_table* t = toml_table_at(arr, i)) {
      const char* key = toml_table_key(t);
      if (element_keys) out += key ? key : "-";
      out += content(t, raw);
    } else {
      const char* r = toml_raw_at(arr, i);
      out += value_of(r) + (raw ? " " + printable(r, std::strlen(r)) : "");
    }
  }
  return out + "]";
}

// Remove the entries of tab, and of the tables below it, whose keys start
// with x.
void remove_x(toml_table* root, toml_table* tab) {
  std::vector<std::string> gone;
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    if (w.key[0] == 'x') {
      gone.push_back(w.key);
    } else if (w.tab) {
      remove_x(root, w.tab);
    } else if (w.arr) {
      for (int i = 0; i < toml_array_nelem(w.arr); i++)
        if (toml_table* t = toml_table_at(w.arr, i)) remove_x(root, t);
    }
  }
  for (const std::string& key : gone) {
    // A table too deep for the builder to find in its tree is left alone.
    toml_error err;
    FUZZ_CHECK_MSG(toml_remove(root, tab, key.c_str(), &err) == 0 ||
                       err.code == TOML_ERR_ARGUMENT,
                   err.message);
  }
}

// The tables of tab and below whose keys start with y, parents first.
void collect_y(toml_table* tab, std::vector<toml_table*>& out) {
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    if (w.tab) {
      if (w.key[0] == 'y') out.push_back(w.tab);
      collect_y(w.tab, out);
    } else if (w.arr) {
      for (int i = 0; i < toml_array_nelem(w.arr); i++)
        if (toml_table* t = toml_table_at(w.arr, i)) collect_y(t, out);
    }
  }
}

// Add z to each of them, as bit 4 says. A change that the builder refuses
// (a key that exists, a table too deep for it to find) is left out.
void grow_y(toml_table* root) {
  std::vector<toml_table*> tables;
  collect_y(root, tables);
  for (toml_table* t : tables) {
    toml_table* z = toml_add_table(root, t, "z", nullptr);
    if (!z) continue;
    toml_set_int(root, z, "v", 1, nullptr);
    toml_add_table(root, toml_add_table(root, z, "t", nullptr), "e", nullptr);
    if (toml_array* arr = toml_add_array(root, z, "w", nullptr)) {
      toml_set_bool(root, toml_append_table(root, arr, nullptr), "b", 1, nullptr);
      toml_append_table(root, arr, nullptr);
    }
  }
}

std::string text_of(const toml_table* root, toml_error* err) {
  size_t len = 0;
  char* block = toml_write(root, &len, err);
  if (!block) return {};
  FUZZ_CHECK(std::strlen(block) == len);
  std::string text(block, len);
  std::free(block);
  return text;
}

// The message of a refusal, as its record says it.
void check_refusal(const toml_error& err) {
  FUZZ_CHECK_MSG(err.code == TOML_ERR_UNWRITABLE, err.message);
  FUZZ_CHECK_MSG(err.key[0] != 0, err.message);
  std::string key = std::string("key '") + err.key + "' is not valid TOML";
  std::string line = err.line > 0 ? "line " + std::to_string(err.line) + ": " : "";
  std::string msg = err.message;
  FUZZ_CHECK_MSG(msg == line + key || msg == line + "value of " + key, msg);
  FUZZ_CHECK(err.line > 0 || (err.column == 0 && err.offset == 0));
}

bool passes(const std::string& text, toml_lang version) {
  toml_options strict{};
  strict.strict = 1;
  strict.version = version;
  toml_table* t = toml_parse_ex(text.data(), text.size(), &strict, nullptr);
  toml_free(t);
  return t != nullptr;
}

toml_table* parse(const std::string& text, tree_mode mode) {
  toml_error err;
  toml_table* t = toml::internal::parse_buffer(text.data(), text.size(), nullptr, &err,
                                               toml::internal::max_document_size, mode);
  FUZZ_CHECK_MSG(t != nullptr, std::string("the written text does not parse: ") +
                                   err.message + "\n" +
                                   printable(text.data(), text.size()));
  return t;
}

// The write of root under a hook that fails allocation n (and every one
// after it when persistent): the text, or "out of memory"; no block left.
void check_failed_allocation(const toml_table* root, const std::string& text, long n,
                             bool persistent) {
  alloc_recorder rec;
  rec.fail_nth(n, persistent);
  toml_error err;
  size_t len = 7;
  char* block = toml_write(root, &len, &err);
  if (block) {
    FUZZ_CHECK(std::string(block, len) == text);
    alloc_recorder::hook_free(block);
  } else {
    FUZZ_CHECK(rec.failures() > 0);
    FUZZ_CHECK_MSG(err.code == TOML_ERR_OUT_OF_MEMORY, err.message);
    FUZZ_CHECK(std::strcmp(err.message, "out of memory") == 0);
    FUZZ_CHECK(len == 0);
  }
  FUZZ_CHECK(rec.live_blocks() == 0);
  FUZZ_CHECK(rec.bad_releases() == 0);
}

long allocations_of_write(const toml_table* root) {
  alloc_recorder rec;
  char* block = toml_write(root, nullptr, nullptr);
  FUZZ_CHECK(block != nullptr);
  alloc_recorder::hook_free(block);
  return rec.allocations();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  unsigned flags = data[0];
  unsigned pick = data[1] | (unsigned{data[2]} << 8);
  std::string doc(reinterpret_cast<const char*>(data + 3), size - 3);
  doc.resize(std::strlen(doc.c_str()));
  tree_mode mode = flags & 1 ? tree_mode::chunks : tree_mode::blocks;
  toml::internal::tree_settings settings =
      settings_for((flags >> 1) & 3,
                   input_hash(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));

  toml_table* root = toml::internal::parse_document(
      doc.c_str(), nullptr, 0, toml::internal::max_document_size, mode, &settings);
  if (!root) return 0;
  if (flags & 8) remove_x(root, root);
  if (flags & 16) grow_y(root);
  element_keys = !(flags & 16);
  toml_error err;
  std::string text = text_of(root, &err);
  if (text.empty() && err.code != TOML_OK) {
    check_refusal(err);
    toml_free(root);
    return 0;
  }
  FUZZ_CHECK(err.code == TOML_OK && err.message[0] == 0);

  // Removals and additions leave a valid document's tree one that a valid
  // text holds.
  bool valid_1_1 = passes(doc, TOML_LANG_1_1);
  bool valid_1_0 = valid_1_1 && passes(doc, TOML_LANG_1_0);
  std::string shown = printable(text.data(), text.size());
  if (valid_1_1) FUZZ_CHECK_MSG(passes(text, TOML_LANG_1_1), "not TOML 1.1: " + shown);
  if (valid_1_0) FUZZ_CHECK_MSG(passes(text, TOML_LANG_1_0), "not TOML 1.0: " + shown);

  std::string held = content(root, valid_1_1);
  walk_options opt;
  std::string first_tree;
  for (tree_mode m : {tree_mode::blocks, tree_mode::chunks}) {
    toml_table* back = parse(text, m);
    FUZZ_CHECK_MSG(content(back, valid_1_1) == held, "another tree: " + shown + "\n  " +
                                                         held + "\n  " +
                                                         content(back, valid_1_1));
    std::string tree = walk_tree(back, opt);
    if (first_tree.empty()) first_tree = tree;
    FUZZ_CHECK_MSG(tree == first_tree, "the storages read the text apart: " + shown);
    std::string again = text_of(back, &err);
    FUZZ_CHECK_MSG(again == text, "a second write differs: " + shown + "\n  " +
                                      printable(again.data(), again.size()));
    toml_free(back);
  }

  long n = allocations_of_write(root);
  check_failed_allocation(root, text, 1 + static_cast<long>(pick % (n + 1)), pick & 1);
  toml_free(root);
  return 0;
}
