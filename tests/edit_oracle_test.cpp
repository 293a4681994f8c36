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
// A document edited in place (toml_doc) is checked the same way over
// sequences of edits on one document: after each, its tree is the tree of
// its text, the text parses (strictly when the document first did), and the
// tree is the one before with exactly that change (none for a comment, or
// for a table added where one is). A refusal must leave the text as it was;
// the refusals are counted and shown, but only an edit that cannot fail by
// the model (a scalar set to 42, a pair removed) must not be refused.
//
// The part above TOML_EDIT_ORACLE_ONLY is the oracle itself, which the edit
// fuzzer includes as well.
#include "doc.h"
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
  bool dotted = false;   // a table made by dotted keys: it goes with its last entry
  bool value = false;    // a table written inline, as a value
  bool implicit = false; // a table only header paths named: it goes with its last
  bool headers = false;  // an array of tables made by [[headers]]: it goes with its
                         // last element
};

node model_of(const toml_table* t);

node model_of(const toml_array* a) {
  node n;
  n.kind = 'a';
  n.headers = toml_array_position(a).value_offset < 0;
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
  n.implicit = t->implicit;
  n.value = toml_table_position(t).value_offset >= 0;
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

// ---- Sequences of edits of one document edited in place -----------------

// An entry of a tree that a toml_doc edit can name, by kind: 'v' a scalar
// pair, 'A' an array written inline (a pair), 'I' an inline table (a pair),
// 'T' a table with a header of its own, 'M' a table only header paths
// named, 'D' a table made by dotted keys, 'R' an array of tables made by
// [[headers]], 'r' one [[element]] of it, and of an array written inline:
// 'e' a scalar element, 'E' an array element, 'i' a table element.
struct entry_ref {
  char kind;
  path where; // its last step is the entry's key and indexes
  int nelem;  // of an array ('A', 'E')
};

void collect_entries(const toml_table* t, path& where, std::vector<entry_ref>& out);

void collect_elements(const toml_array* a, bool by_headers, path& where,
                      std::vector<entry_ref>& out) {
  for (int i = 0; i < toml_array_nelem(a); i++) {
    where.back().idx.push_back(i);
    if (toml_raw_at(a, i)) {
      out.push_back({'e', where, 0});
    } else if (const toml_array* sub = toml_array_at(a, i)) {
      out.push_back({'E', where, toml_array_nelem(sub)});
      collect_elements(sub, false, where, out);
    } else if (const toml_table* t = toml_table_at(a, i)) {
      out.push_back({by_headers ? 'r' : 'i', where, 0});
      collect_entries(t, where, out);
    }
    where.back().idx.pop_back();
  }
}

void collect_entries(const toml_table* t, path& where, std::vector<entry_ref>& out) {
  toml_walk w = toml_table_walk(t);
  while (toml_walk_next(&w)) {
    where.push_back({w.key, {}});
    if (w.raw) {
      out.push_back({'v', where, 0});
    } else if (w.arr) {
      bool by_headers = toml_array_position(w.arr).value_offset < 0;
      out.push_back({by_headers ? 'R' : 'A', where, toml_array_nelem(w.arr)});
      collect_elements(w.arr, by_headers, where, out);
    } else if (w.tab) {
      char kind = toml_table_position(w.tab).value_offset >= 0 ? 'I'
                  : w.tab->implicit                            ? 'M'
                  : w.tab->dotted                              ? 'D'
                                                               : 'T';
      out.push_back({kind, where, 0});
      collect_entries(w.tab, where, out);
    }
    where.pop_back();
  }
}

// The text of path p as a toml_doc takes it: keys as toml_format_key
// writes them, indexes as [N]; false for a key no document can hold.
bool path_text(const path& p, std::string* out) {
  out->clear();
  for (const step& s : p) {
    size_t n = 0;
    char* key = toml_format_key(s.key.c_str(), &n, nullptr);
    if (!key) return false;
    if (!out->empty()) *out += '.';
    out->append(key, n);
    std::free(key);
    for (int i : s.idx)
      *out += "[" + std::to_string(i) + "]";
  }
  return true;
}

enum class doc_op {
  set_raw,
  set_int,
  set_string,
  remove,
  insert,
  add_table,
  append_table,
  comment_line,
  comment_above
};

const char* const doc_op_names[] = {"set_raw",      "set_int",      "set_string",
                                    "remove",       "insert",       "add_table",
                                    "append_table", "comment_line", "comment_above"};

struct doc_edit {
  doc_op what;
  path where;
  std::string value;       // the value text, the string, or the comment
  std::string value_model; // for set_string: the TOML text the string means
  int index = -1;          // of an insert; -1 appends
  bool must = false;       // the model says it cannot be refused
};

// The node at the first depth steps of p, or null when the model has none
// there; with make, the missing tables on the way are made.
node* find(node& root, const path& p, size_t depth, bool make) {
  node* n = &root;
  for (size_t i = 0; i < depth; i++) {
    if (n->kind != 't') return nullptr;
    auto it = n->entries.find(p[i].key);
    if (it == n->entries.end()) {
      if (!make || !p[i].idx.empty()) return nullptr;
      n = &n->entries[p[i].key];
      continue;
    }
    n = &it->second;
    for (int k : p[i].idx) {
      if (n->kind != 'a' || static_cast<size_t>(k) >= n->elems.size()) return nullptr;
      n = &n->elems[static_cast<size_t>(k)];
    }
  }
  return n;
}

// After an entry of the table at the first depth steps of p went: tables
// made only by dotted keys or header paths that are left empty go too, and
// so on up (no text names them any more).
void drop_empty(node& root, const path& p, size_t depth) {
  for (size_t d = depth; d > 0; d--) {
    node* n = find(root, p, d, false);
    if (!n || n->kind != 't' || !n->entries.empty() || !(n->dotted || n->implicit) ||
        !p[d - 1].idx.empty())
      return;
    find(root, p, d - 1, false)->entries.erase(p[d - 1].key);
  }
}

// The array and the index that a path ending in an index names.
node* array_of(node& root, const path& p, size_t* index) {
  path up = p;
  *index = static_cast<size_t>(up.back().idx.back());
  up.back().idx.pop_back();
  node* a = find(root, up, up.size(), false);
  return a && a->kind == 'a' ? a : nullptr;
}

// Apply e to the model root: false when the model holds no such edit (the
// value is not one TOML value, or the path does not name what the edit
// takes), so that the document must refuse it.
bool apply(node& root, const doc_edit& e) {
  const step& last = e.where.back();
  size_t up = e.where.size() - 1;
  switch (e.what) {
  case doc_op::set_raw:
  case doc_op::set_int:
  case doc_op::set_string: {
    node v;
    const std::string& text = e.what == doc_op::set_string ? e.value_model : e.value;
    if (!value_model(trimmed(text), &v)) return false;
    if (!last.idx.empty()) {
      size_t i;
      node* a = array_of(root, e.where, &i);
      if (!a || i >= a->elems.size() || a->headers) return false;
      a->elems[i] = v;
      return true;
    }
    node* t = find(root, e.where, up, true);
    if (!t || t->kind != 't') return false;
    // Only what is written as a value has a value text to replace.
    auto there = t->entries.find(last.key);
    if (there != t->entries.end() &&
        ((there->second.kind == 't' && !there->second.value) ||
         (there->second.kind == 'a' && there->second.headers)))
      return false;
    t->entries[last.key] = v;
    return true;
  }
  case doc_op::remove: {
    if (last.idx.empty()) {
      node* t = find(root, e.where, up, false);
      if (!t || t->kind != 't' || !t->entries.erase(last.key)) return false;
      drop_empty(root, e.where, up);
      return true;
    }
    size_t i;
    node* a = array_of(root, e.where, &i);
    if (!a || i >= a->elems.size()) return false;
    a->elems.erase(a->elems.begin() + static_cast<std::ptrdiff_t>(i));
    if (a->elems.empty() && a->headers && last.idx.size() == 1) {
      find(root, e.where, up, false)->entries.erase(last.key);
      drop_empty(root, e.where, up);
    }
    return true;
  }
  case doc_op::insert: {
    node v;
    if (!value_model(trimmed(e.value), &v)) return false;
    node* a = find(root, e.where, e.where.size(), false);
    if (!a && e.index <= 0 && last.idx.empty()) {
      // A new array of the one value (index 0 of none is its end).
      node* t = find(root, e.where, up, true);
      if (!t || t->kind != 't' || t->entries.count(last.key)) return false;
      node& made = t->entries[last.key];
      made.kind = 'a';
      made.elems.push_back(v);
      return true;
    }
    if (!a || a->kind != 'a' || a->headers) return false;
    size_t at = e.index < 0 ? a->elems.size() : static_cast<size_t>(e.index);
    if (at > a->elems.size()) return false;
    a->elems.insert(a->elems.begin() + static_cast<std::ptrdiff_t>(at), v);
    return true;
  }
  case doc_op::add_table:
  case doc_op::append_table: {
    node* t = find(root, e.where, up, true);
    if (!t || t->kind != 't' || !last.idx.empty()) return false;
    auto it = t->entries.find(last.key);
    if (e.what == doc_op::add_table) {
      if (it == t->entries.end()) t->entries[last.key] = node{};
      return it == t->entries.end() || it->second.kind == 't'; // there already
    }
    if (it == t->entries.end()) {
      node& made = t->entries[last.key];
      made.kind = 'a';
      made.headers = true;
      made.elems.push_back(node{});
      return true;
    }
    if (it->second.kind != 'a' || !it->second.headers) return false;
    it->second.elems.push_back(node{});
    return true;
  }
  case doc_op::comment_line:
  case doc_op::comment_above:
    return find(root, e.where, e.where.size(), false) != nullptr;
  }
  return false;
}

int run(toml_doc* d, const doc_edit& e, const std::string& p, toml_error* err) {
  switch (e.what) {
  case doc_op::set_raw: return toml_doc_set_raw(d, p.c_str(), e.value.c_str(), err);
  case doc_op::set_int:
    return toml_doc_set_int(d, p.c_str(), std::strtoll(e.value.c_str(), nullptr, 10),
                            err);
  case doc_op::set_string:
    return toml_doc_set_string(d, p.c_str(), e.value.data(), e.value.size(), err);
  case doc_op::remove: return toml_doc_remove(d, p.c_str(), err);
  case doc_op::insert:
    return toml_doc_insert_raw(d, p.c_str(), e.index, e.value.c_str(), err);
  case doc_op::add_table: return toml_doc_add_table(d, p.c_str(), err);
  case doc_op::append_table: return toml_doc_append_table(d, p.c_str(), err);
  case doc_op::comment_line:
    return toml_doc_set_comment(d, p.c_str(), TOML_COMMENT_LINE, e.value.c_str(), err);
  case doc_op::comment_above:
    return toml_doc_set_comment(d, p.c_str(), TOML_COMMENT_ABOVE, e.value.c_str(), err);
  }
  return -1;
}

// The kinds of edit the sequences are made of, each chosen from the tree
// as it stands.
enum class doc_kind {
  set_int,               // an existing scalar pair or element set to 42
  set_string,            // an existing scalar set to a string
  set_value,             // an existing pair set to any value text
  set_new,               // a new key in a table
  set_under_new,         // a new key under one or two tables that do not exist
  insert,                // a value inserted into an array written inline
  append,                // one appended (also to a new key: a new array)
  remove_element,        // an element of an array written inline removed
  comment_line,          // the comment on an entry's line set
  comment_above,         // the comment lines above an entry set
  add_existing,          // a table added where it exists: no change
  add_new,               // a new table, or two
  append_existing,       // an [[element]] appended to an array of tables
  append_new,            // a new array of tables
  remove_pair,           // a key/value pair removed
  remove_table,          // a table removed
  remove_array,          // an array of tables removed
  remove_header_element, // one [[element]] removed
  count
};

// What the chosen edits take: value texts, names for new keys, strings
// with the TOML text each means, comments.
struct doc_choices {
  std::vector<std::string> values;
  std::vector<std::string> keys;
  std::vector<std::pair<std::string, std::string>> strings;
  std::vector<std::string> comments;
};

const doc_choices& oracle_choices() {
  static const doc_choices c{
      std::vector<std::string>(std::begin(values), std::end(values)),
      {"oracle_new", "new key", "1.2"},
      {{"str", "\"str\""}, {"it's \"q\"", "\"it's \\\"q\\\"\""}, {"", "\"\""}},
      {"oracle note", "", "two\nlines", "# hashed"}};
  return c;
}

std::string fresh_key(const toml_table* t, std::string key) {
  while (t && toml_key_exists(t, key.c_str()))
    key += "_";
  return key;
}

// An edit of kind k of the tree root: the candidate pick (modulo their
// number) and the argument arg choose it; false when there is none.
bool choose(const toml_table* root, doc_kind k, unsigned pick, unsigned arg,
            const doc_choices& c, doc_edit* out) {
  static const char* const kinds_of[] = {"ve", "ve",  "vAI",   "",      "",     "AE",
                                         "AE", "eEi", "vAITr", "vAITr", "TIMD", "",
                                         "R",  "",    "vAI",   "TMD",   "R",    "r"};
  const char* kinds = kinds_of[static_cast<int>(k)];
  auto pick_of = [&](size_t n) { return static_cast<size_t>(pick) % n; };
  auto value_of = [&](unsigned i) { return c.values[i % c.values.size()]; };
  doc_edit e{doc_op::set_raw, {}, {}, {}, -1, false};
  bool in_table = !*kinds || (k == doc_kind::append && arg % 4 == 0);
  if (in_table) {
    // A new key, or new tables, in a table of the tree.
    std::vector<table_ref> tables;
    path where;
    collect_tables(root, where, false, tables);
    const table_ref& ref = tables[pick_of(tables.size())];
    e.where = ref.where;
    std::string key = fresh_key(ref.tab, c.keys[arg % c.keys.size()]);
    e.where.push_back({key, {}});
    arg /= static_cast<unsigned>(c.keys.size());
    bool two = arg & 1;
    arg >>= 1;
    switch (k) {
    case doc_kind::set_new: e.value = value_of(arg); break;
    case doc_kind::set_under_new:
      if (two) e.where.push_back({"oracle_u", {}});
      e.where.push_back({"k", {}});
      e.value = value_of(arg);
      break;
    case doc_kind::append:
      e.what = doc_op::insert;
      e.value = value_of(arg);
      break;
    case doc_kind::add_new:
    case doc_kind::append_new:
      if (two) e.where.push_back({"oracle_u", {}});
      e.what = k == doc_kind::add_new ? doc_op::add_table : doc_op::append_table;
      break;
    default: return false;
    }
  } else {
    std::vector<entry_ref> all, fit;
    path where;
    collect_entries(root, where, all);
    for (entry_ref& r : all)
      if (std::strchr(kinds, r.kind)) fit.push_back(r);
    if (fit.empty()) return false;
    const entry_ref& r = fit[pick_of(fit.size())];
    e.where = r.where;
    switch (k) {
    case doc_kind::set_int:
      e.what = doc_op::set_int;
      e.value = "42";
      e.must = true;
      break;
    case doc_kind::set_string: {
      const auto& s = c.strings[arg % c.strings.size()];
      e.what = doc_op::set_string;
      e.value = s.first;
      e.value_model = s.second;
      e.must = true;
      break;
    }
    case doc_kind::set_value: e.value = value_of(arg); break;
    case doc_kind::insert:
    case doc_kind::append:
      e.what = doc_op::insert;
      e.index = k == doc_kind::append ? -1 : static_cast<int>(arg % (r.nelem + 2u));
      e.value = value_of(arg / 16);
      break;
    case doc_kind::comment_line:
    case doc_kind::comment_above:
      e.what = k == doc_kind::comment_line ? doc_op::comment_line : doc_op::comment_above;
      e.value = c.comments[arg % c.comments.size()];
      break;
    case doc_kind::add_existing:
      e.what = doc_op::add_table;
      e.must = true;
      break;
    case doc_kind::append_existing: e.what = doc_op::append_table; break;
    case doc_kind::remove_pair:
      e.what = doc_op::remove;
      e.must = true;
      break;
    default: e.what = doc_op::remove; break;
    }
  }
  std::string text;
  if (!path_text(e.where, &text)) return false;
  *out = e;
  return true;
}

// What the sequences saw: the edits made, and the refusals by edit and
// message.
struct doc_tally {
  std::map<std::string, long> made, refusals;
};

std::string text_of(toml_doc* d) {
  size_t n = 0;
  const char* t = toml_doc_text(d, &n, nullptr);
  return t ? std::string(t, n) : std::string();
}

// The model of text as a parse reads it, or false.
bool parsed_model(const std::string& text, bool strict, node* out, toml_error* err) {
  toml_options opts{};
  opts.strict = strict;
  toml_table* t = toml_parse_ex(text.data(), text.size(), &opts, err);
  if (!t) return false;
  *out = model_of(t);
  toml_free(t);
  return true;
}

// The model of d's own tree equals model: "" or what is wrong.
std::string check_doc_tree(toml_doc* d, const node& model) {
  toml_error err;
  const toml_table* root = toml_doc_root(d, &err);
  if (!root) return std::string("no tree: ") + err.message;
  node got = model_of(root);
  if (!same(got, model))
    return "the tree is not the tree of the text:\n" + dump(got) + "\nthe text's\n" +
           dump(model) + "\n--- text:\n" + text_of(d);
  return "";
}

// One edit e of d checked: "" when it holds, else what is wrong. model is
// the model of d's text before, and after it on success; strict_ok: the
// document first edited was strict TOML. read_tree: d's own tree is read
// after the edit (else the scalar values set stay splices of its text,
// for the edits after to meet).
std::string check_doc_edit(toml_doc* d, const doc_edit& e, bool strict_ok, node& model,
                           doc_tally& tally, bool read_tree) {
  std::string p;
  path_text(e.where, &p);
  const std::string before = text_of(d);
  const std::string name =
      std::string(doc_op_names[static_cast<int>(e.what)]) + " " + p +
      (e.value.empty() && e.what != doc_op::set_string ? "" : " '" + e.value + "'") +
      (e.what == doc_op::insert ? " at " + std::to_string(e.index) : "");
  const std::string shown = name + "\n--- text before:\n" + before;
  node want = model;
  bool possible = apply(want, e);
  toml_error err;
  if (run(d, e, p, &err) != 0) {
    tally.refusals[std::string(doc_op_names[static_cast<int>(e.what)]) + ": " +
                   err.message]++;
    if (err.code == TOML_OK || !err.message[0]) return "refused with no error: " + shown;
    if (text_of(d) != before) return "a refused edit changed the text: " + shown;
    if (e.must && possible) return std::string("refused: ") + err.message + ": " + shown;
    std::string fault = read_tree ? check_doc_tree(d, model) : "";
    return fault.empty() ? "" : "after a refused edit, " + fault + "\n" + shown;
  }
  tally.made[doc_op_names[static_cast<int>(e.what)]]++;
  if (err.code != TOML_OK) return std::string("made with an error: ") + err.message;
  const std::string now = text_of(d);
  node got;
  if (!parsed_model(now, false, &got, &err))
    return std::string("the text does not parse: ") + err.message + ": " + shown +
           "\n--- after:\n" + now;
  if (read_tree) {
    std::string fault = check_doc_tree(d, got);
    if (!fault.empty()) return fault + "\n" + shown;
  }
  node strict;
  if (strict_ok && !parsed_model(now, true, &strict, &err))
    return std::string("the text is not strict TOML: ") + err.message + ": " + shown +
           "\n--- after:\n" + now;
  if (!possible)
    return "made an edit that the model has not: " + shown + "\n--- after:\n" + now;
  if (!same(got, want))
    return "the tree is not the old one with the edit:\n" + dump(got) + "\nwant\n" +
           dump(want) + "\n" + shown + "\n--- after:\n" + now;
  if (e.what == doc_op::comment_line || e.what == doc_op::comment_above) {
    size_t n = 0;
    char* c = toml_doc_comment(d, p.c_str(),
                               e.what == doc_op::comment_line ? TOML_COMMENT_LINE
                                                              : TOML_COMMENT_ABOVE,
                               &n, &err);
    std::string back = c ? std::string(c, n) : std::string();
    std::free(c);
    if (!c)
      return std::string("the comment set is not read: ") + err.message + ": " + shown;
    if (back != e.value)
      return "the comment reads back as '" + back + "': " + shown + "\n--- after:\n" +
             now;
  }
  model = got;
  return "";
}

// A sequence of edits of one document in place: next(k, pick, arg,
// read_tree, stale) gives each edit's kind and choices, false at the end;
// the edit is chosen from a tree read from the document's text, so that
// d's own tree is read only when read_tree asks, or with stale from the
// text before the last edit (what it names may be gone, or not a table
// any more). The first fault, or "".
template <class Next>
std::string check_doc_edits(const std::string& doc, tree_mode mode, const doc_choices& c,
                            doc_tally& tally, Next next) {
  toml_error err;
  toml_doc* d = toml::internal::doc_parse(doc.data(), doc.size(), nullptr, &err, mode);
  if (!d) return "";
  node model;
  bool strict_ok = parsed_model(doc, true, &model, &err);
  parsed_model(doc, false, &model, &err);
  std::string fault = check_doc_tree(d, model);
  doc_kind k;
  unsigned pick, arg;
  bool read_tree, stale;
  std::string last = doc;
  while (fault.empty() && next(&k, &pick, &arg, &read_tree, &stale)) {
    std::string text = text_of(d);
    toml_table* now = parse_as(stale ? last : text, mode, false, &err);
    last = text;
    if (!now) {
      fault = std::string("the text does not parse: ") + err.message;
      break;
    }
    doc_edit e{};
    bool chosen = choose(now, k, pick, arg, c, &e);
    toml_free(now);
    if (chosen) fault = check_doc_edit(d, e, strict_ok, model, tally, read_tree);
  }
  if (fault.empty()) fault = check_doc_tree(d, model);
  toml_doc_free(d);
  return fault;
}

// Every kind of edit twice over on one document doc of storage mode, the
// choices drawn from a hash, the tree read after most edits; with stale, a
// few chosen from the text before the last edit.
std::string check_doc_sequence(const std::string& doc, tree_mode mode, doc_tally& tally,
                               bool stale_choices = false) {
  unsigned salt = static_cast<unsigned>(doc.size());
  int i = 0;
  const int kinds = static_cast<int>(doc_kind::count);
  return check_doc_edits(
      doc, mode, oracle_choices(), tally,
      [&](doc_kind* k, unsigned* pick, unsigned* arg, bool* read_tree, bool* stale) {
        if (i == 2 * kinds) return false;
        *k = static_cast<doc_kind>(i++ % kinds);
        salt = salt * 2654435761u + 12345u;
        *pick = salt >> 8;
        *arg = salt >> 20;
        *read_tree = salt % 3 != 0;
        *stale = stale_choices && salt % 5 == 0;
        return true;
      });
}

} // namespace edit_oracle

#ifndef TOML_EDIT_ORACLE_ONLY

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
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

// The valid toml-test cases of TOML 1.1, by name and text.
std::vector<std::pair<std::string, std::string>> suite_cases() {
  std::vector<std::pair<std::string, std::string>> out;
  const fs::path dir = TOML_TEST_SUITE_DIR;
  std::ifstream list(dir / "files-toml-1.1.0");
  std::string entry;
  while (std::getline(list, entry)) {
    if (entry.rfind("valid/", 0) != 0 || entry.size() < 5 ||
        entry.compare(entry.size() - 5, 5, ".toml") != 0)
      continue;
    std::ifstream in(dir / entry, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    out.emplace_back(entry, s.str());
  }
  return out;
}

// Sequences of edits of one toml_doc, every variant in both storages.
void check_doc_all(const std::string& name, const std::string& doc, doc_tally& tally,
                   bool stale = false) {
  for (const std::string& v : variants_of(doc)) {
    for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
      std::string fault = check_doc_sequence(v, mode, tally, stale);
      if (!fault.empty())
        ADD_FAILURE() << name << (mode == tree_mode::blocks ? " (blocks)" : "")
                      << (v.size() > doc.size() ? " (variant)" : "") << ": " << fault
                      << "\n--- document:\n"
                      << v;
    }
  }
}

// The refusals are no faults; they are shown, for a look at what the
// document could not do.
void report(const doc_tally& tally) {
  for (const auto& [what, n] : tally.made)
    std::cout << "  made " << n << "x: " << what << "\n";
  for (const auto& [what, n] : tally.refusals)
    std::cout << "  refused " << n << "x: " << what << "\n";
}

TEST(EditOracle, EveryDocEditSequenceOfEveryValidSuiteCaseIsTheTreeItMeans) {
  doc_tally tally;
  auto cases = suite_cases();
  ASSERT_FALSE(cases.empty());
  for (const auto& [name, doc] : cases)
    check_doc_all(name, doc, tally);
  report(tally);
}

TEST(EditOracle, EveryDocEditSequenceOfGeneratedDocumentsIsTheTreeItMeans) {
  doc_tally tally;
  for (unsigned seed = 1; seed <= 300; seed++)
    check_doc_all("generated " + std::to_string(seed), generate(seed), tally);
  report(tally);
}

// An edit after edits that wait for the next read of the tree (the tree
// not asked for between them) must see them: the smallest sequences that
// once failed, then every sequence with choices from the text before the
// last edit too.
TEST(EditOracle, DocEditsSeeTheEditsThatWaitForTheTree) {
  auto at = [](std::vector<const char*> keys) {
    path p;
    for (const char* k : keys)
      p.push_back({k, {}});
    return p;
  };
  struct row {
    const char* doc;
    std::vector<doc_edit> edits; // the tree is read after the last only
  };
  auto edit = [&](doc_op what, std::vector<const char*> keys, const char* value = "") {
    return doc_edit{what, at(keys), value, "", -1, false};
  };
  const row rows[] = {
      // The dotted table a goes with its last key, then a is no key to
      // remove, nor a table there already.
      {"a.k = 1\n", {edit(doc_op::remove, {"a", "k"}), edit(doc_op::remove, {"a"})}},
      {"a.k = 1\n", {edit(doc_op::remove, {"a", "k"}), edit(doc_op::add_table, {"a"})}},
      // The removal of the dotted table b takes the key set into it too.
      {"k = { b.c = 1, x = 2 }\n",
       {edit(doc_op::set_raw, {"k", "b", "d"}, "3"), edit(doc_op::remove, {"k", "b"})}},
      // The removal of the dotted table d takes the [[element]] appended
      // under it, in a document with no line break at its end.
      {"[p]\nd.f.g = 1\nn = [\n]",
       {edit(doc_op::append_table, {"p", "d", "f", "x"}),
        edit(doc_op::remove, {"p", "d"})}},
  };
  for (const row& r : rows) {
    for (tree_mode mode : {tree_mode::chunks, tree_mode::blocks}) {
      toml_doc* d =
          toml::internal::doc_parse(r.doc, std::strlen(r.doc), nullptr, nullptr, mode);
      ASSERT_NE(d, nullptr);
      node model;
      ASSERT_TRUE(parsed_model(r.doc, false, &model, nullptr));
      doc_tally tally;
      for (size_t i = 0; i < r.edits.size(); i++) {
        std::string fault =
            check_doc_edit(d, r.edits[i], true, model, tally, i + 1 == r.edits.size());
        EXPECT_EQ(fault, "") << r.doc;
      }
      toml_doc_free(d);
    }
  }
  doc_tally tally;
  for (const auto& [name, doc] : suite_cases())
    check_doc_all(name, doc, tally, true);
  for (unsigned seed = 1; seed <= 300; seed++)
    check_doc_all("generated " + std::to_string(seed), generate(seed), tally, true);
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
