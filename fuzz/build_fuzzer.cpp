// A sequence of builder calls decoded from the input, on a new document or
// on a parsed seed, in either storage, checked call by call and at the end
// against a model of the tree (maps of keys to decoded values, arrays and
// tables); the tree is then written, read back under strict mode, compared
// with the model again and written once more, byte for byte the same.
//
// Input layout: byte 0 holds flags, then the seed (when bit 1 says so),
// then the calls, each a code byte and the bytes of its arguments; a call
// cut short by the end of the input reads zeros.
//   bit 0  build the tree in chunks, as under the standard hooks
//   bit 1  start from a seed document: a length byte, then that many bytes
//          (a seed that strict mode refuses ends the run)
//   bits 2-3  the sizes that choose the storage's paths (settings.h)
//   bit 4  each call first reads a byte that may fail one of its first
//          allocations: the call then fails with "out of memory" and leaves
//          the tree as the model still has it, or succeeds
// The tests' recording hooks count the live blocks: none may be left once
// both trees are released, and none released twice.
#include "alloc_hooks.h"
#include "internal.h"
#include "settings.h"
#include "walk.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace toml_fuzz;
using test_support::alloc_recorder;

namespace {

// ---- The input -------------------------------------------------------------

struct input {
  const uint8_t* p;
  size_t n;
  bool empty() const { return n == 0; }
  uint8_t byte() {
    if (!n) return 0;
    n--;
    return *p++;
  }
  uint64_t bits(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++)
      v = v << 8 | byte();
    return v;
  }
  double real() {
    uint64_t v = bits(8);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  std::string text(size_t most) {
    size_t len = byte() % (most + 1);
    std::string s;
    for (size_t i = 0; i < len; i++)
      s += static_cast<char>(byte());
    return s;
  }
};

// ---- The model -------------------------------------------------------------

struct mtable;
struct marray;

// An entry of a table or an element of an array: a value by its canonical
// form (canon below), an array or a table.
struct mnode {
  char sort = 'v';
  std::string value;
  std::shared_ptr<marray> arr;
  std::shared_ptr<mtable> tab;
};
struct mtable {
  std::map<std::string, mnode> entries;
};
struct marray {
  std::vector<mnode> elems;
};

// The decoded value of a raw text, in one string that tells the kind: two
// texts of the same value (0x2A and 42) have the same canonical form
// (value_text, with strings as their bytes, as the model holds them, every
// nan alike and a zone as set).
std::string canon_time(const toml_timestamp& ts) {
  return "t:" + test_support::timestamp_text(ts, test_support::zone_form::set);
}

std::string canon_double(double d) {
  return double_text(d, false);
}

std::string canon(const char* raw) {
  value_form form;
  form.release = alloc_recorder::hook_free;
  std::string v = value_text(raw, form);
  FUZZ_CHECK_MSG(v != "s?", raw);
  return v;
}

std::shared_ptr<marray> model_of(const toml_array* arr);

std::shared_ptr<mtable> model_of(const toml_table* tab) {
  auto m = std::make_shared<mtable>();
  toml_walk w = toml_table_walk(tab);
  while (toml_walk_next(&w)) {
    mnode n;
    if (w.raw) {
      n.value = canon(w.raw);
    } else if (w.arr) {
      n.sort = 'a';
      n.arr = model_of(w.arr);
    } else {
      n.sort = 't';
      n.tab = model_of(w.tab);
    }
    m->entries[w.key] = n;
  }
  return m;
}

std::shared_ptr<marray> model_of(const toml_array* arr) {
  auto m = std::make_shared<marray>();
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    mnode n;
    if (const char* raw = toml_raw_at(arr, i)) {
      n.value = canon(raw);
    } else if (const toml_array* sub = toml_array_at(arr, i)) {
      n.sort = 'a';
      n.arr = model_of(sub);
    } else {
      n.sort = 't';
      n.tab = model_of(toml_table_at(arr, i));
    }
    m->elems.push_back(n);
  }
  return m;
}

void compare(const toml_array* arr, const marray& m, const std::string& where);

void compare(const toml_table* tab, const mtable& m, const std::string& where) {
  FUZZ_CHECK_MSG(tab, where);
  int n = toml_table_nkval(tab) + toml_table_narr(tab) + toml_table_ntab(tab);
  FUZZ_CHECK_MSG(n == static_cast<int>(m.entries.size()), where);
  for (const auto& [key, node] : m.entries) {
    std::string at = where + "." + printable(key.data(), key.size());
    if (node.sort == 'v') {
      const char* raw = toml_raw_in(tab, key.c_str());
      FUZZ_CHECK_MSG(raw, at);
      FUZZ_CHECK_MSG(canon(raw) == node.value, at + ": " + raw + " is not " + node.value);
    } else if (node.sort == 'a') {
      compare(toml_array_in(tab, key.c_str()), *node.arr, at);
    } else {
      compare(toml_table_in(tab, key.c_str()), *node.tab, at);
    }
  }
}

void compare(const toml_array* arr, const marray& m, const std::string& where) {
  FUZZ_CHECK_MSG(arr, where);
  FUZZ_CHECK_MSG(toml_array_nelem(arr) == static_cast<int>(m.elems.size()), where);
  for (size_t i = 0; i < m.elems.size(); i++) {
    int k = static_cast<int>(i);
    std::string at = where + "[" + std::to_string(i) + "]";
    const mnode& node = m.elems[i];
    if (node.sort == 'v') {
      const char* raw = toml_raw_at(arr, k);
      FUZZ_CHECK_MSG(raw, at);
      FUZZ_CHECK_MSG(canon(raw) == node.value, at + ": " + raw + " is not " + node.value);
    } else if (node.sort == 'a') {
      compare(toml_array_at(arr, k), *node.arr, at);
    } else {
      compare(toml_table_at(arr, k), *node.tab, at);
    }
  }
}

// ---- Paths: how a call names a table or an array ----------------------------

// One step from a table by key, or from an array by index, to a node of
// sort 't' or 'a'.
struct step {
  std::string key;
  int index = -1;
  char sort = 't';
};
using path = std::vector<step>;

struct place {
  toml_table* tab = nullptr;
  toml_array* arr = nullptr;
  mtable* mtab = nullptr;
  marray* marr = nullptr;
};

// The node at p in the tree and in the model; both null when the model
// has none there (it was removed), and then the tree must have none either.
place resolve(toml_table* root, mtable* mroot, const path& p) {
  place at{root, nullptr, mroot, nullptr};
  for (const step& s : p) {
    mnode* n = nullptr;
    if (s.index < 0) {
      auto it = at.mtab->entries.find(s.key);
      if (it != at.mtab->entries.end() && it->second.sort == s.sort) n = &it->second;
      if (!n) return {};
      if (s.sort == 't')
        at = {toml_table_in(at.tab, s.key.c_str()), nullptr, n->tab.get(), nullptr};
      else
        at = {nullptr, toml_array_in(at.tab, s.key.c_str()), nullptr, n->arr.get()};
    } else {
      if (static_cast<size_t>(s.index) >= at.marr->elems.size()) return {};
      n = &at.marr->elems[static_cast<size_t>(s.index)];
      if (n->sort != s.sort) return {};
      if (s.sort == 't')
        at = {toml_table_at(at.arr, s.index), nullptr, n->tab.get(), nullptr};
      else
        at = {nullptr, toml_array_at(at.arr, s.index), nullptr, n->arr.get()};
    }
    FUZZ_CHECK(at.tab || at.arr);
  }
  return at;
}

// Paths of every table and array under the node at p (at most `most`).
void gather(const place& at, const path& p, std::vector<path>& tables,
            std::vector<path>& arrays, size_t most) {
  if (tables.size() + arrays.size() >= most) return;
  if (at.mtab) {
    tables.push_back(p);
    for (const auto& [key, node] : at.mtab->entries) {
      if (node.sort == 'v') continue;
      path q = p;
      q.push_back({key, -1, node.sort});
      place sub = node.sort == 't' ? place{toml_table_in(at.tab, key.c_str()), nullptr,
                                           node.tab.get(), nullptr}
                                   : place{nullptr, toml_array_in(at.tab, key.c_str()),
                                           nullptr, node.arr.get()};
      gather(sub, q, tables, arrays, most);
    }
  } else {
    arrays.push_back(p);
    for (size_t i = 0; i < at.marr->elems.size(); i++) {
      const mnode& node = at.marr->elems[i];
      if (node.sort == 'v') continue;
      int k = static_cast<int>(i);
      path q = p;
      q.push_back({"", k, node.sort});
      place sub = node.sort == 't'
                      ? place{toml_table_at(at.arr, k), nullptr, node.tab.get(), nullptr}
                      : place{nullptr, toml_array_at(at.arr, k), nullptr, node.arr.get()};
      gather(sub, q, tables, arrays, most);
    }
  }
}

// ---- Values and keys --------------------------------------------------------

// Whether s is UTF-8: the shortest form of each scalar value, no surrogates,
// nothing past U+10FFFF.
bool utf8(const std::string& s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80         ? 1
                 : (c >> 5) == 6  ? 2
                 : (c >> 4) == 14 ? 3
                 : (c >> 3) == 30 ? 4
                                  : 0;
    if (!len || i + len > n) return false;
    uint32_t v = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; k++) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      v = v << 6 | (d & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

const char* const keys[] = {"a",   "b",   "c",    "key", "x.y",  "with space",
                            "ünï", "",    "a\"b", "1",   "true", "a\rb",
                            "k-_", "a'b", "\\",   "[t]", "d",    "e"};
// Keys that no document can hold: a line feed, bytes that are not UTF-8.
const char* const bad_keys[] = {"a\nb", "\xff", "\xc3"};

const char* const raws[] = {
    "0x2A",        "'lit'",          "1e3",   "true",
    "false",       "-0.0",           "inf",   "nan",
    "+1_000",      "0o17",           "0b101", "\"s\\u00e9\"",
    "1979-05-27",  "07:32:00",       "07:32", "1979-05-27T07:32:00Z",
    "'''multi'''", "\"\"\"ml\"\"\"", "3.25",  "-7"};
struct bad_raw {
  const char* raw;
  const char* message;
};
const bad_raw bad_raws[] = {{"[1]", "not a TOML value: not a scalar"},
                            {"{ a = 1 }", "not a TOML value: not a scalar"},
                            {"1\nb = 2", "not a TOML value: more than one value"}};

// A timestamp of one of the four forms, valid, drawn from the input.
toml_timestamp make_time(input& in) {
  toml_timestamp ts{};
  uint8_t form = in.byte() % 4; // date, time, local date-time, offset date-time
  auto& s = ts.store;
  s.year = 1 + in.byte() * 37 % 9999;
  s.month = 1 + in.byte() % 12;
  s.day = 1 + in.byte() % 28;
  s.hour = in.byte() % 24;
  s.minute = in.byte() % 60;
  s.second = in.byte() % 60;
  uint8_t ms = in.byte();
  s.millisec = ms % 1000;
  if (form != 1) {
    ts.year = &s.year;
    ts.month = &s.month;
    ts.day = &s.day;
  }
  if (form != 0) {
    ts.hour = &s.hour;
    ts.minute = &s.minute;
    ts.second = &s.second;
    if (ms & 1) ts.millisec = &s.millisec;
  }
  if (form == 3) {
    std::snprintf(s.z, sizeof s.z, "%s", ms & 2 ? "Z" : ms & 4 ? "+05:30" : "-07:00");
    ts.z = s.z;
  }
  return ts;
}

// ---- The run ----------------------------------------------------------------

struct expectation {
  bool ok;
  const char* message; // of a refusal
  std::string key;     // for the refusals that name it
};

std::string refusal_text(const expectation& x) {
  std::string m = x.message;
  size_t at = m.find("K");
  if (at != std::string::npos) m.replace(at, 1, x.key);
  return m;
}

class run {
public:
  run(toml_table* root, toml_table* other, alloc_recorder& rec, bool inject)
      : root_(root), other_(other), rec_(rec), inject_(inject) {
    model_ = model_of(root);
    gather({root, nullptr, model_.get(), nullptr}, {}, tables_, arrays_, 64);
  }

  void call(input& in) {
    uint8_t code = in.byte();
    long fail = 0;
    if (inject_) {
      uint8_t f = in.byte();
      if (f < 96) fail = 1 + f % 12;
    }
    switch (code % 13) {
    case 0: return set_value(in, code, fail);
    case 1: return set_value(in, code, fail);
    case 2: return set_value(in, code, fail);
    case 3: return set_value(in, code, fail);
    case 4: return set_value(in, code, fail);
    case 5: return set_value(in, code, fail);
    case 6: return add(in, fail, 't');
    case 7: return add(in, fail, 'a');
    case 8: return append_value(in, fail);
    case 9: return append_table(in, fail);
    case 10: return remove(in, fail);
    case 11: return foreign(in);
    default: return bad_key(in);
    }
  }

  void finish() {
    compare(root_, *model_, "root");
    size_t len = 0;
    toml_error e;
    char* text = toml_write(root_, &len, &e);
    FUZZ_CHECK_MSG(text, e.message);
    std::string doc(text, len);
    alloc_recorder::hook_free(text);
    toml_options strict{};
    strict.strict = 1;
    toml_table* back = toml_parse_ex(doc.data(), doc.size(), &strict, &e);
    FUZZ_CHECK_MSG(back, std::string(e.message) + " in\n" + doc);
    compare(back, *model_, "read back");
    // The parsed tree through every lookup and converter (the walk wants the
    // lines a parse gives, which a changed tree's new nodes have not).
    walk_options opt;
    opt.release = alloc_recorder::hook_free;
    walk_tree(back, opt);
    char* again = toml_write(back, &len, &e);
    FUZZ_CHECK_MSG(again, e.message);
    FUZZ_CHECK_MSG(std::string(again, len) == doc,
                   doc + "\n----\n" + std::string(again, len));
    alloc_recorder::hook_free(again);
    toml_free(back);
  }

private:
  // A table (or array) named by the input among those known, in the tree
  // and the model; none when it was removed since.
  bool pick_table(input& in, place* at, path* p = nullptr) {
    if (tables_.empty()) return false;
    const path& chosen = tables_[in.byte() % tables_.size()];
    *at = resolve(root_, model_.get(), chosen);
    if (p) *p = chosen;
    return at->mtab != nullptr;
  }
  bool pick_array(input& in, place* at, path* p = nullptr) {
    if (arrays_.empty()) return false;
    const path& chosen = arrays_[in.byte() % arrays_.size()];
    *at = resolve(root_, model_.get(), chosen);
    if (p) *p = chosen;
    return at->marr != nullptr;
  }
  static std::string pick_key(input& in) {
    return keys[in.byte() % (sizeof keys / sizeof keys[0])];
  }

  // Check a call's outcome against the model's expectation; true when the
  // model is to take the change.
  bool judge(int rc, const toml_error& e, const expectation& x, long fail) {
    rec_.fail_nth(0);
    if (rc != 0 && fail && e.code == TOML_ERR_OUT_OF_MEMORY) {
      FUZZ_CHECK(std::strcmp(e.message, "out of memory") == 0);
      return false;
    }
    if (x.ok) {
      FUZZ_CHECK_MSG(rc == 0, e.message);
      return true;
    }
    FUZZ_CHECK_MSG(rc != 0, refusal_text(x));
    FUZZ_CHECK(e.code == TOML_ERR_ARGUMENT);
    FUZZ_CHECK_MSG(e.message == refusal_text(x),
                   std::string(e.message) + " is not " + refusal_text(x));
    return false;
  }
  void arm(long fail) {
    if (fail) rec_.fail_nth(fail);
  }

  // What setting key of tab to a value makes of it: a new or changed pair,
  // or a refusal for a table or an array there.
  static expectation set_expectation(const mtable& m, const std::string& key) {
    auto it = m.entries.find(key);
    if (it != m.entries.end() && it->second.sort != 'v')
      return {false, "'K' is not a key/value pair", key};
    return {true, nullptr, key};
  }

  void set_value(input& in, uint8_t code, long fail) {
    place at;
    if (!pick_table(in, &at)) return;
    std::string key = pick_key(in);
    expectation x = set_expectation(*at.mtab, key);
    std::string value;
    toml_error e;
    int rc;
    switch (code % 13) {
    case 0: {
      std::string s = in.text(24);
      if (x.ok && !utf8(s)) x = {false, "not UTF-8", key};
      value = "s:" + s;
      arm(fail);
      rc = toml_set_string(root_, at.tab, key.c_str(), s.data(), s.size(), &e);
      break;
    }
    case 1: {
      auto v = static_cast<int64_t>(in.bits(8));
      value = "i:" + std::to_string(v);
      arm(fail);
      rc = toml_set_int(root_, at.tab, key.c_str(), v, &e);
      break;
    }
    case 2: {
      double d = in.real();
      value = canon_double(d);
      arm(fail);
      rc = toml_set_double(root_, at.tab, key.c_str(), d, &e);
      break;
    }
    case 3: {
      int v = in.byte() & 1;
      value = v ? "b:true" : "b:false";
      arm(fail);
      rc = toml_set_bool(root_, at.tab, key.c_str(), v, &e);
      break;
    }
    case 4: {
      toml_timestamp ts = make_time(in);
      value = canon_time(ts);
      arm(fail);
      rc = toml_set_timestamp(root_, at.tab, key.c_str(), &ts, &e);
      break;
    }
    default: {
      uint8_t pick = in.byte();
      const char* raw;
      if (pick < 240) {
        raw = raws[pick % (sizeof raws / sizeof raws[0])];
        value = canon(raw);
      } else {
        const bad_raw& b = bad_raws[pick % (sizeof bad_raws / sizeof bad_raws[0])];
        raw = b.raw;
        if (x.ok) x = {false, b.message, key};
      }
      arm(fail);
      rc = toml_set_raw(root_, at.tab, key.c_str(), raw, &e);
      break;
    }
    }
    if (!judge(rc, e, x, fail)) return;
    mnode& n = at.mtab->entries[key];
    n = mnode{};
    n.value = value;
  }

  void add(input& in, long fail, char sort) {
    place at;
    path p;
    if (!pick_table(in, &at, &p)) return;
    std::string key = pick_key(in);
    expectation x{true, nullptr, key};
    if (at.mtab->entries.count(key)) x = {false, "key 'K' exists", key};
    toml_error e;
    arm(fail);
    void* made = sort == 't'
                     ? static_cast<void*>(toml_add_table(root_, at.tab, key.c_str(), &e))
                     : static_cast<void*>(toml_add_array(root_, at.tab, key.c_str(), &e));
    if (!judge(made ? 0 : -1, e, x, fail)) return;
    mnode n;
    n.sort = sort;
    if (sort == 't')
      n.tab = std::make_shared<mtable>();
    else
      n.arr = std::make_shared<marray>();
    at.mtab->entries[key] = n;
    p.push_back({key, -1, sort});
    (sort == 't' ? tables_ : arrays_).push_back(p);
  }

  // The kind an array has, as the tree keeps it: 0 empty, 't' all tables,
  // 'a' all arrays, else one of values or mixed.
  static char kind_of(const marray& m) {
    if (m.elems.empty()) return 0;
    bool tables = true, arrays = true;
    for (const mnode& n : m.elems) {
      tables &= n.sort == 't';
      arrays &= n.sort == 'a';
    }
    return tables ? 't' : arrays ? 'a' : 'v';
  }

  void append_value(input& in, long fail) {
    place at;
    if (!pick_array(in, &at)) return;
    char kind = kind_of(*at.marr);
    expectation x{true, nullptr, ""};
    if (kind == 't' || kind == 'a') x = {false, "not an array of values", ""};
    std::string value;
    toml_error e;
    int rc;
    switch (in.byte() % 5) {
    case 0: {
      std::string s = in.text(16);
      if (!utf8(s) && x.ok) x = {false, "not UTF-8", ""};
      value = "s:" + s;
      arm(fail);
      rc = toml_append_string(root_, at.arr, s.data(), s.size(), &e);
      break;
    }
    case 1: {
      auto v = static_cast<int64_t>(in.bits(8));
      value = "i:" + std::to_string(v);
      arm(fail);
      rc = toml_append_int(root_, at.arr, v, &e);
      break;
    }
    case 2: {
      double d = in.real();
      value = canon_double(d);
      arm(fail);
      rc = toml_append_double(root_, at.arr, d, &e);
      break;
    }
    case 3: {
      toml_timestamp ts = make_time(in);
      value = canon_time(ts);
      arm(fail);
      rc = toml_append_timestamp(root_, at.arr, &ts, &e);
      break;
    }
    default: {
      const char* raw = raws[in.byte() % (sizeof raws / sizeof raws[0])];
      value = canon(raw);
      arm(fail);
      rc = toml_append_raw(root_, at.arr, raw, &e);
      break;
    }
    }
    if (!judge(rc, e, x, fail)) return;
    mnode n;
    n.value = value;
    at.marr->elems.push_back(n);
  }

  void append_table(input& in, long fail) {
    place at;
    path p;
    if (!pick_array(in, &at, &p)) return;
    char kind = kind_of(*at.marr);
    expectation x{true, nullptr, ""};
    if (kind != 0 && kind != 't') x = {false, "not an array of tables", ""};
    toml_error e;
    arm(fail);
    toml_table* t = toml_append_table(root_, at.arr, &e);
    if (!judge(t ? 0 : -1, e, x, fail)) return;
    mnode n;
    n.sort = 't';
    n.tab = std::make_shared<mtable>();
    at.marr->elems.push_back(n);
    p.push_back({"", static_cast<int>(at.marr->elems.size() - 1), 't'});
    tables_.push_back(p);
  }

  void remove(input& in, long fail) {
    place at;
    if (!pick_table(in, &at)) return;
    // Mostly a key the table has.
    std::string key = pick_key(in);
    if (!at.mtab->entries.empty() && (in.byte() & 3)) {
      auto it = at.mtab->entries.begin();
      std::advance(it, in.byte() % at.mtab->entries.size());
      key = it->first;
    }
    expectation x{true, nullptr, key};
    if (!at.mtab->entries.count(key)) x = {false, "no key 'K'", key};
    toml_error e;
    arm(fail);
    int rc = toml_remove(root_, at.tab, key.c_str(), &e);
    if (!judge(rc, e, x, fail)) return;
    at.mtab->entries.erase(key);
  }

  // Tables and arrays of another tree are refused.
  void foreign(input& in) {
    toml_error e;
    std::string key = pick_key(in);
    if (in.byte() & 1) {
      FUZZ_CHECK(toml_set_int(root_, other_, key.c_str(), 1, &e) == -1);
      FUZZ_CHECK(std::strcmp(e.message, "not a table of this tree") == 0);
    } else if (toml_array* arr = toml_array_in(other_, "arr")) {
      FUZZ_CHECK(toml_append_int(root_, arr, 1, &e) == -1);
      FUZZ_CHECK(std::strcmp(e.message, "not an array of this tree") == 0);
    }
  }

  void bad_key(input& in) {
    place at;
    if (!pick_table(in, &at)) return;
    const char* key = bad_keys[in.byte() % (sizeof bad_keys / sizeof bad_keys[0])];
    toml_error e;
    FUZZ_CHECK(toml_set_int(root_, at.tab, key, 1, &e) == -1);
    FUZZ_CHECK(e.message == std::string("bad key '") + key + "'");
  }

  toml_table* root_;
  toml_table* other_;
  alloc_recorder& rec_;
  bool inject_;
  std::shared_ptr<mtable> model_;
  std::vector<path> tables_, arrays_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  input in{data, size};
  uint8_t flags = in.byte();
  auto mode =
      flags & 1 ? toml::internal::tree_mode::chunks : toml::internal::tree_mode::blocks;
  std::string seed;
  if (flags & 2) {
    size_t n = in.byte();
    for (size_t i = 0; i < n && !in.empty(); i++)
      seed += static_cast<char>(in.byte());
    // Only a document that TOML allows: the model is its tree.
    toml_options strict{};
    strict.strict = 1;
    toml_error e;
    toml_table* t = toml_parse_ex(seed.data(), seed.size(), &strict, &e);
    if (!t) return 0;
    toml_free(t);
  }
  toml::internal::tree_settings settings =
      settings_for((flags >> 2) & 3, input_hash(data, size));
  alloc_recorder rec;
  {
    char err[200];
    toml_table* root = toml::internal::parse_document(seed.c_str(), err, sizeof err,
                                                      toml::internal::max_document_size,
                                                      mode, &settings);
    FUZZ_CHECK_MSG(root, err);
    toml_table* other = toml::internal::parse_document(
        "arr = [1]\n[t]\n", err, sizeof err, toml::internal::max_document_size, mode);
    FUZZ_CHECK_MSG(other, err);
    {
      run r(root, other, rec, (flags & 16) != 0);
      for (int calls = 0; !in.empty() && calls < 200; calls++)
        r.call(in);
      r.finish();
    }
    toml_free(other);
    toml_free(root);
  }
  FUZZ_CHECK_MSG(rec.live_blocks() == 0,
                 std::to_string(rec.live_blocks()) + " blocks left");
  FUZZ_CHECK(rec.bad_releases() == 0);
  return 0;
}
