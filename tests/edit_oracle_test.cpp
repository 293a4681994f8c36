// Edits checked against the trees they mean: every table of a document gets
// a new key, a changed key, a removed key, a new subtable and a new
// [[element]] (or the refusal of a header where none can name it), and each
// new text must parse (strictly when the document does), hold the old tree
// with exactly that change, and differ from the old text in one span only.
// The documents: every valid toml-test case of TOML 1.1 and a few hundred
// generated ones, each as written, with CRLF line ends and after a byte
// order mark, in a chunked tree and in a per-block tree parsed to be
// editable.
//
// The part above TOML_EDIT_ORACLE_ONLY is the oracle itself, which the edit
// fuzzer includes as well.
#include "internal.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace edit_oracle {

using toml::internal::tree_mode;

// A tree as the oracle compares it: each table's entries by key, each
// array's elements in order, each scalar by its raw text.
struct node {
  char kind = 't'; // 'v' a scalar, 'a' an array, 't' a table
  std::string raw;
  std::vector<node> elems;
  std::map<std::string, node> entries;
  bool dotted = false; // a table made by dotted keys: it goes with its last entry
};

node model_of(const toml_table* t);

node model_of(const toml_array* a) {
  node n;
  n.kind = 'a';
  for (int i = 0; i < toml_array_nelem(a); i++) {
    if (const char* raw = toml_raw_at(a, i)) {
      node v;
      v.kind = 'v';
      v.raw = raw;
      n.elems.push_back(v);
    } else if (const toml_array* sub = toml_array_at(a, i)) {
      n.elems.push_back(model_of(sub));
    } else if (const toml_table* t = toml_table_at(a, i)) {
      n.elems.push_back(model_of(t));
    }
  }
  return n;
}

node model_of(const toml_table* t) {
  node n;
  n.dotted = t->dotted;
  toml_walk w = toml_table_walk(t);
  while (toml_walk_next(&w)) {
    if (w.raw) {
      node v;
      v.kind = 'v';
      v.raw = w.raw;
      n.entries[w.key] = v;
    } else if (w.arr) {
      n.entries[w.key] = model_of(w.arr);
    } else if (w.tab) {
      n.entries[w.key] = model_of(w.tab);
    }
  }
  return n;
}

void dump(const node& n, std::string& out) {
  switch (n.kind) {
  case 'v': out += n.raw; break;
  case 'a':
    out += '[';
    for (const node& e : n.elems) {
      dump(e, out);
      out += ", ";
    }
    out += ']';
    break;
  default:
    out += '{';
    for (const auto& [k, e] : n.entries) {
      out += '"' + k + "\"=";
      dump(e, out);
      out += ", ";
    }
    out += '}';
  }
}

bool same(const node& a, const node& b) {
  if (a.kind != b.kind || a.raw != b.raw || a.elems.size() != b.elems.size() ||
      a.entries.size() != b.entries.size())
    return false;
  for (size_t i = 0; i < a.elems.size(); i++)
    if (!same(a.elems[i], b.elems[i])) return false;
  for (auto i = a.entries.begin(), j = b.entries.begin(); i != a.entries.end(); ++i, ++j)
    if (i->first != j->first || !same(i->second, j->second)) return false;
  return true;
}

std::string dump(const node& n) {
  std::string out;
  dump(n, out);
  return out;
}

// A table's way from the root: a key, then the element indexes taken under
// it (several for arrays in arrays).
struct step {
  std::string key;
  std::vector<int> idx;
};
using path = std::vector<step>;

struct table_ref {
  const toml_table* tab;
  path where;
  bool in_inline; // it, or a table above it, is an inline table
};

void collect_tables(const toml_table* t, path& where, bool in_inline,
                    std::vector<table_ref>& out);

void collect_array(const toml_array* a, path& where, bool in_inline,
                   std::vector<table_ref>& out) {
  bool value = toml_array_position(a).value_offset >= 0;
  for (int i = 0; i < toml_array_nelem(a); i++) {
    where.back().idx.push_back(i);
    if (const toml_array* sub = toml_array_at(a, i))
      collect_array(sub, where, true, out);
    else if (const toml_table* t = toml_table_at(a, i))
      collect_tables(t, where, in_inline || value, out);
    where.back().idx.pop_back();
  }
}

void collect_tables(const toml_table* t, path& where, bool in_inline,
                    std::vector<table_ref>& out) {
  bool inline_table = toml_table_position(t).value_offset >= 0;
  in_inline = in_inline || inline_table;
  out.push_back({t, where, in_inline});
  toml_walk w = toml_table_walk(t);
  while (toml_walk_next(&w)) {
    if (!w.tab && !w.arr) continue;
    where.push_back({w.key, {}});
    if (w.tab)
      collect_tables(w.tab, where, in_inline, out);
    else
      collect_array(w.arr, where, in_inline, out);
    where.pop_back();
  }
}

node* at(node& root, const path& where, size_t depth) {
  node* n = &root;
  for (size_t i = 0; i < depth; i++) {
    n = &n->entries[where[i].key];
    for (int k : where[i].idx)
      n = &n->elems[static_cast<size_t>(k)];
  }
  return n;
}

enum class op { set, remove, add_table, add_array_table };

struct edit {
  op what;
  std::string key;
  std::string value; // for set
};

// The model of one value text, as it reads after "k = ".
bool value_model(const std::string& value, node* out) {
  std::string text = "k = " + value + "\n";
  toml_table* t = toml_parse(text.c_str(), nullptr, 0);
  if (!t) return false;
  *out = model_of(t).entries["k"];
  toml_free(t);
  return true;
}

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") + 1 - b);
}

// Apply e to the model of the table at where; false when the oracle has
// no model of the value.
bool apply(node& root, const path& where, const edit& e) {
  node* t = at(root, where, where.size());
  switch (e.what) {
  case op::set: {
    node v;
    if (!value_model(trimmed(e.value), &v)) return false;
    t->entries[e.key] = v;
    return true;
  }
  case op::remove:
    t->entries.erase(e.key);
    // A table made by dotted keys that is left empty is gone, and so on up.
    for (size_t d = where.size(); d > 0; d--) {
      node* n = at(root, where, d);
      if (!n->entries.empty() || !n->dotted || !where[d - 1].idx.empty()) break;
      at(root, where, d - 1)->entries.erase(where[d - 1].key);
    }
    return true;
  case op::add_table: t->entries[e.key] = node{}; return true;
  case op::add_array_table: {
    auto it = t->entries.find(e.key);
    if (it == t->entries.end()) {
      node a;
      a.kind = 'a';
      a.elems.push_back(node{});
      t->entries[e.key] = a;
    } else {
      it->second.elems.push_back(node{});
    }
    return true;
  }
  }
  return false;
}

toml_table* parse_as(const std::string& text, tree_mode mode, bool strict,
                     toml_error* err) {
  toml_options opts{};
  opts.editable = 1;
  opts.strict = strict;
  return toml::internal::parse_buffer(text.data(), text.size(), &opts, err,
                                      toml::internal::max_document_size, mode);
}

char* run(const toml_table* root, const toml_table* tab, const edit& e, size_t* len,
          toml_error* err) {
  switch (e.what) {
  case op::set: return toml_edit_set(root, tab, e.key.c_str(), e.value.c_str(), len, err);
  case op::remove: return toml_edit_remove(root, tab, e.key.c_str(), len, err);
  case op::add_table: return toml_edit_add_table(root, tab, e.key.c_str(), len, err);
  case op::add_array_table:
    return toml_edit_add_array_table(root, tab, e.key.c_str(), len, err);
  }
  return nullptr;
}

// A document to edit: its tree of mode mode (null when it does not parse),
// whether it passes strict mode, and its tables in the oracle's order.
struct parsed_document {
  toml_table* root = nullptr;
  bool strict_ok = false;
  std::vector<table_ref> tables;
};

parsed_document parse_document(const std::string& doc, tree_mode mode) {
  parsed_document p;
  toml_error err;
  p.root = parse_as(doc, mode, false, &err);
  if (!p.root) return p;
  toml_table* strict = parse_as(doc, mode, true, &err);
  p.strict_ok = strict != nullptr;
  toml_free(strict);
  path where;
  collect_tables(p.root, where, false, p.tables);
  return p;
}

// One edit of doc (whose tree is root, of mode mode) checked: "" when it
// holds, else what is wrong. The new text in *out when the edit made one
// and out is given; old_model, when given, is the model of root.
std::string check_edit(const std::string& doc, const toml_table* root,
                       const table_ref& ref, const edit& e, tree_mode mode,
                       bool strict_ok, std::string* out = nullptr,
                       const node* old_model = nullptr) {
  // No header can name a table in an inline table, nor one deeper than a
  // header path reaches.
  bool header = e.what == op::add_table || e.what == op::add_array_table;
  const char* refusal = nullptr;
  if (header && ref.in_inline)
    refusal = "a header cannot name a table in an inline table";
  else if (header && ref.where.size() >= TOML_MAX_TABLE_PATH)
    refusal = "a header path has at most 10 keys";
  toml_error err;
  size_t len = 0;
  char* text = run(root, ref.tab, e, &len, &err);
  if (refusal) {
    std::free(text);
    if (text) return std::string("written, not refused: ") + refusal;
    if (std::strcmp(err.message, refusal) != 0)
      return std::string("refused: ") + err.message;
    return "";
  }
  if (!text) return std::string("refused: ") + err.message;
  std::string now(text, len);
  std::free(text);
  if (out) *out = now;
  toml_table* next = parse_as(now, mode, false, &err);
  if (!next)
    return "the new text does not parse: " + std::string(err.message) + "\n" + now;
  node got = model_of(next);
  toml_free(next);
  if (strict_ok) {
    toml_table* strict = parse_as(now, mode, true, &err);
    if (!strict)
      return "the new text is not strict TOML: " + std::string(err.message) + "\n" + now;
    toml_free(strict);
  }
  node want = old_model ? *old_model : model_of(root);
  if (!apply(want, ref.where, e)) return "";
  if (!same(got, want))
    return "the new tree is not the old one with the edit:\n" + dump(got) + "\nwant\n" +
           dump(want) + "\n" + now;
  // One span differs: what stands between the common start and end.
  size_t p = 0;
  while (p < doc.size() && p < now.size() && doc[p] == now[p])
    p++;
  size_t s = 0;
  while (s < doc.size() - p && s < now.size() - p &&
         doc[doc.size() - 1 - s] == now[now.size() - 1 - s])
    s++;
  size_t removed = doc.size() - p - s, added = now.size() - p - s;
  if (e.what == op::remove ? added != 0 : false) return "a removal added text:\n" + now;
  bool new_key = e.what != op::remove &&
                 !(e.what == op::set && toml_key_exists(ref.tab, e.key.c_str()));
  if (new_key && removed != 0) return "an addition removed text:\n" + now;
  if (e.what == op::set && !new_key) {
    toml_position old = toml_position_in(ref.tab, e.key.c_str());
    if (removed > static_cast<size_t>(old.value_length) ||
        added > trimmed(e.value).size())
      return "a change touched more than the value:\n" + now;
  }
  return "";
}

const char* const values[] = {
    "42",
    "\"str\"",
    "[1, 2]",
    "{ i = 1 }",
    "'lit'",
    "[\n  1,\n  2,\n]",
    "\"\"\"\nml\n\"\"\"",
    "1979-05-27",
    "  7\t",
    "{ a.b = 1, c = [{ d = 2 }] }",
};

// The edits the oracle makes on the table ref: a new key, a changed key, a
// removed first and last key/value entry, a new subtable, a new array of
// tables and a new element of each array of tables made by headers.
std::vector<edit> edits_of(const table_ref& ref, size_t salt) {
  std::vector<edit> out;
  const size_t nv = sizeof values / sizeof values[0];
  std::string fresh = "oracle_new";
  while (toml_key_exists(ref.tab, fresh.c_str()))
    fresh += "_";
  out.push_back({op::set, fresh, values[salt % nv]});
  std::vector<std::string> pairs, table_arrays;
  toml_walk w = toml_table_walk(ref.tab);
  while (toml_walk_next(&w)) {
    toml_position p = toml_position_in(ref.tab, w.key);
    if (p.value_offset >= 0)
      pairs.push_back(w.key);
    else if (w.arr && toml_array_kind(w.arr) == 't')
      table_arrays.push_back(w.key);
  }
  if (!pairs.empty()) {
    out.push_back({op::set, pairs.front(), values[(salt + 1) % nv]});
    out.push_back({op::remove, pairs.front(), ""});
    if (pairs.size() > 1) out.push_back({op::remove, pairs.back(), ""});
  }
  out.push_back({op::add_table, fresh, ""});
  out.push_back({op::add_array_table, fresh, ""});
  for (const std::string& k : table_arrays)
    out.push_back({op::add_array_table, k, ""});
  return out;
}

// Every edit of every table of doc, in a tree of mode mode: the faults, one
// line each (at most a few).
std::vector<std::string> check_document(const std::string& doc, tree_mode mode) {
  std::vector<std::string> faults;
  parsed_document parsed = parse_document(doc, mode);
  toml_table* root = parsed.root;
  if (!root) return faults;
  const node old = model_of(root);
  size_t salt = 0;
  for (const table_ref& ref : parsed.tables) {
    for (const edit& e : edits_of(ref, salt++)) {
      std::string fault =
          check_edit(doc, root, ref, e, mode, parsed.strict_ok, nullptr, &old);
      if (fault.empty()) continue;
      std::string name;
      for (const step& s : ref.where) {
        name += "." + s.key;
        for (int i : s.idx)
          name += "[" + std::to_string(i) + "]";
      }
      static const char* const names[] = {"set", "remove", "add_table",
                                          "add_array_table"};
      faults.push_back(std::string(names[static_cast<int>(e.what)]) + " " + e.key +
                       " in '" + name + "': " + fault);
      if (faults.size() >= 3) break;
    }
    if (faults.size() >= 3) break;
  }
  toml_free(root);
  return faults;
}

// The variants of a document that the oracle edits: as written, with CRLF
// line ends (when it has no CR of its own), after a byte order mark.
std::vector<std::string> variants_of(const std::string& doc) {
  std::vector<std::string> out{doc};
  if (doc.find('\r') == std::string::npos && doc.find('\n') != std::string::npos) {
    std::string crlf;
    for (char c : doc) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    out.push_back(crlf);
  }
  if (doc.compare(0, 3, "\xEF\xBB\xBF") != 0) out.push_back("\xEF\xBB\xBF" + doc);
  return out;
}

// A generated document: sections of every kind a header can make, in
// orders TOML allows, with pairs, dotted keys, inline tables on one line and
// over several, arrays of inline tables, comments, blank lines and
// indentation.
std::string generate(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int id = 0;
  auto name = [&](const char* base) { return base + std::to_string(id++); };
  auto line = [&](std::string text) {
    std::string indent = pick(4) == 0 ? "  " : "";
    std::string comment = pick(4) == 0 ? " # note" : "";
    return indent + text + comment + "\n";
  };
  auto lines = [&]() {
    std::string out;
    int n = pick(4);
    for (int i = 0; i < n; i++) {
      switch (pick(14)) {
      case 0: out += line(name("k") + " = " + std::to_string(pick(100))); break;
      case 1: out += line(name("s") + " = \"text\""); break;
      case 2: {
        std::string d = name("d");
        out += line(d + ".e = 1");
        out += line(d + ".f.g = true");
        break;
      }
      case 3: out += line(name("it") + " = { a = 1, b.c = 'x' }"); break;
      case 4: out += name("ml") + " = {\n  a = 1, # one\n  b = 2,\n  c.d = 3\n}\n"; break;
      case 5: out += line(name("arr") + " = [1, 2, 3]"); break;
      case 6: out += line(name("aot") + " = [{ x = 1 }, { y = [[{ z = 2 }]] }]"); break;
      case 7: out += "# a comment\n\n"; break;
      case 8: out += line(name("e") + " = {}"); break;
      case 9: out += line("\"" + name("q") + ".x\" = 1"); break;
      case 10: out += line("'" + name("lit") + " key' . \"b\" = 2"); break;
      case 11: out += name("nest") + " = [\n  [1],\n  [2], # two\n]\n"; break;
      case 12: out += name("ms") + " = \"\"\"\n[fake]\n[[fake]]\n\"\"\"\n"; break;
      default: out += line(name("sp") + " . ace = 'x'"); break;
      }
    }
    return out;
  };
  std::string doc = lines();
  int sections = pick(6);
  for (int i = 0; i < sections; i++) {
    switch (pick(10)) {
    case 0: doc += "\n[" + name("t") + "]\n" + lines(); break;
    case 7: doc += "[ " + name("sp") + " . \"x y\" ] # spaced\n" + lines(); break;
    case 8: {
      // Arrays of tables in elements of arrays of tables.
      std::string a = name("a");
      doc += "[[" + a + "]]\n" + lines() + "[[" + a + ".b]]\n" + lines() + "[[" + a +
             ".b]]\n[[" + a + "]]\n" + lines();
      break;
    }
    case 9: {
      // An element's table whose own header comes after a header under it.
      std::string p = name("p");
      for (int k = 0; k < 2; k++)
        doc += "[[" + p + "]]\n" + lines() + "[" + p + ".a.b]\n" + lines() + "[" + p +
               ".a]\n" + lines();
      break;
    }
    case 1: {
      std::string t = name("t");
      doc += "[" + t + "]\n" + lines() + "[" + t + "." + name("sub") + "]\n" + lines();
      break;
    }
    case 2: {
      std::string a = name("a");
      int n = 1 + pick(3);
      for (int k = 0; k < n; k++) {
        doc += "[[" + a + "]]\n" + lines();
        if (pick(2)) doc += "[" + a + "." + name("in") + "]\n" + lines();
      }
      break;
    }
    case 3: {
      // A table's own header after a header under it.
      std::string h = name("h");
      doc += "[" + h + "." + name("x") + "]\n" + lines() + "\n[" + h + "]\n" + lines();
      break;
    }
    case 4: doc += "[" + name("i") + ".j.k]\n" + lines(); break;
    case 5: {
      // A header under a table made by dotted keys.
      std::string f = name("f");
      doc += "[" + f + "]\napple.color = 'red'\n" + lines() + "[" + f +
             ".apple.texture]\n" + lines();
      break;
    }
    default: {
      // A table made by a header path, given pairs by dotted keys later.
      std::string a = name("p");
      doc += "[" + a + ".b.c]\nx = 1\n[" + a + "]\nb.d = 2\n" + lines();
      break;
    }
    }
  }
  if (pick(5) == 0 && !doc.empty() && doc.back() == '\n') doc.pop_back();
  return doc;
}

} // namespace edit_oracle

#ifndef TOML_EDIT_ORACLE_ONLY

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace edit_oracle;

void check_all(const std::string& name, const std::string& doc) {
  for (const std::string& v : variants_of(doc)) {
    for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
      for (const std::string& fault : check_document(v, mode))
        ADD_FAILURE() << name << (mode == tree_mode::blocks ? " (blocks)" : "")
                      << (v.size() > doc.size() ? " (variant)" : "") << ": " << fault
                      << "\n--- document:\n"
                      << v;
    }
  }
}

TEST(EditOracle, EveryEditOfEveryValidSuiteCaseIsTheTreeItMeans) {
  const fs::path dir = TOML_TEST_SUITE_DIR;
  std::ifstream list(dir / "files-toml-1.1.0");
  ASSERT_TRUE(list) << dir;
  std::string entry;
  int cases = 0;
  while (std::getline(list, entry)) {
    if (entry.rfind("valid/", 0) != 0 || entry.size() < 5 ||
        entry.compare(entry.size() - 5, 5, ".toml") != 0)
      continue;
    std::ifstream in(dir / entry, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    check_all(entry, s.str());
    cases++;
  }
  EXPECT_GT(cases, 100);
}

TEST(EditOracle, EveryEditOfGeneratedDocumentsIsTheTreeItMeans) {
  int strict = 0;
  for (unsigned seed = 1; seed <= 300; seed++) {
    std::string doc = generate(seed);
    toml_table* t = toml_parse(doc.c_str(), nullptr, 0);
    EXPECT_NE(t, nullptr) << doc;
    toml_free(t);
    toml_options opts{};
    opts.strict = 1;
    t = toml_parse_ex(doc.data(), doc.size(), &opts, nullptr);
    strict += t != nullptr;
    toml_free(t);
    check_all("generated " + std::to_string(seed), doc);
  }
  // Most are TOML; the others hold a table that a header path made and
  // dotted keys gave pairs, which only the default parse takes.
  EXPECT_GT(strict, 150);
}

} // namespace

#endif
