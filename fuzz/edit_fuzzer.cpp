// A document and a sequence of edits decoded from the input, each applied
// to the text the one before made and checked as the edit oracle checks it
// (tests/edit_oracle_test.cpp): the new text parses (strictly when the text
// before did), holds the tree before with exactly that change, and differs
// from the text before in one span only.
//
// Input layout: byte 0 holds flags, then the document up to its first NUL,
// then the edits, three bytes each:
//   flags     bit 0: chunked trees (else per-block ones parsed editable);
//             bit 1: the document is the oracle's generated one whose seed
//             the text gives; bit 2: the edits are of one document edited
//             in place (below)
//   op        set, remove, add a table, add an [[element]] (op % 4)
//   table     which table of the tree, in the oracle's order (mod their count)
//   arg       bits 0-3: the key, an entry of the table (by its index) or one
//             of the new keys below; bits 4-7: the value of a set, one of
//             the values below
// An edit that is refused must be refused with the exact message of its
// fault: a key the parser does not take, a value that is not one TOML
// value, or what the entry is ("key 'K' exists", "... is not a key/value
// entry", "no key ...", "... is not an array of tables").
//
// With flag bit 2 the document is edited in place (toml_doc), each edit
// checked as the oracle checks its sequences: three bytes an edit again,
//   kind      bits 0-5: which kind of edit (of the oracle's doc_kind, mod
//             their count); bit 6: chosen from the text before the last
//             edit; bit 7: the document's tree is not read after it
//   pick      which entry or table of the tree as it stands (mod their count)
//   arg       the new key, the value, the index, the comment
// A refusal must leave the text as it was, and an edit that cannot fail by
// the model must not be refused; any other refusal is fine.
#define TOML_EDIT_ORACLE_ONLY
#include "../tests/edit_oracle_test.cpp"
#include "parser.h"
#include "text_out.h"
#include "walk.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace edit_oracle;

namespace {

const char* const new_keys[] = {"k", "a b",  "\xC3\xA9", "x\ry",
                                "",  "x\ny", "\xFF",     "1.2"};

const char* const fuzz_values[] = {
    "1",
    "\"s\"",
    "[1, [2]]",
    "{ a = 1, b.c = [] }",
    "'''\nml'''",
    "1 # c",
    "1\n",
    "  2  ",
    "[\n1,\n]",
    "{\n a = 1,\n}",
    "1 2",
    "tru",
    "[{ x = 1 }]",
    "1979-05-27T07:32:00Z",
    "\"\"\"a\n\"\"\"",
    "{ a = { b = { c = 1 } } }",
};

// The message of the refusal that the edit e of the table tab must get, or
// "" when it must not be refused.
std::string refusal_of(const toml_table* tab, const edit& e) {
  auto keyed = [&](const char* before, const char* after) {
    std::string m = before + e.key.substr(0, 200) + after;
    return m.substr(0, sizeof(toml_error{}.message) - 1);
  };
  bool exists = toml_key_exists(tab, e.key.c_str());
  toml_position p = toml_position_in(tab, e.key.c_str());
  if (e.what == op::remove) {
    if (!exists) return keyed("no key '", "'");
    return p.value_offset < 0 ? keyed("'", "' is not a key/value entry") : "";
  }
  if (toml::internal::judge_key(e.key) != toml::internal::key_verdict::ok)
    return keyed("bad key '", "'");
  if (e.what == op::set) {
    char why[200];
    switch (toml::internal::value_form_of(e.value.c_str(), why)) {
    case toml::internal::value_form::invalid:
      return std::string("not a TOML value: ") + why;
    case toml::internal::value_form::several:
      return "not a TOML value: more than one value";
    default: break;
    }
    return exists && p.value_offset < 0 ? keyed("'", "' is not a key/value entry") : "";
  }
  if (e.what == op::add_table) return exists ? keyed("key '", "' exists") : "";
  const toml_array* arr = toml_array_in(tab, e.key.c_str());
  if (exists &&
      (!arr || toml_array_position(arr).value_offset >= 0 || toml_array_kind(arr) != 't'))
    return keyed("'", "' is not an array of tables");
  return "";
}

// Whether a set refused as nesting too deep would have made a text that
// the parser refuses so: the same set of a flat value that the document
// does not hold is made, and the value put in its place.
bool too_deep(const std::string& doc, const toml_table* root, const table_ref& ref,
              const edit& e, tree_mode mode) {
  const std::string flat = "0x7E57";
  if (doc.find(flat) != std::string::npos) return true; // no place to tell
  edit as_flat = e;
  as_flat.value = flat;
  size_t len = 0;
  toml_error err;
  char* text = run(root, ref.tab, as_flat, &len, &err);
  if (!text) return false;
  std::string made(text, len);
  std::free(text);
  size_t at = made.find(flat);
  if (at == std::string::npos) return false;
  made.replace(at, flat.size(), trimmed(e.value));
  toml_table* t = parse_as(made, mode, false, &err);
  toml_free(t);
  return !t && err.code == TOML_ERR_NESTING;
}

// What the edits of a document in place take: the fuzz values, keys that
// no document can hold among the new ones, strings and comments that are
// not UTF-8 or hold what a comment cannot.
const doc_choices& fuzz_choices() {
  static const doc_choices c{
      std::vector<std::string>(std::begin(fuzz_values), std::end(fuzz_values)),
      std::vector<std::string>(std::begin(new_keys), std::end(new_keys)),
      {{"s", "\"s\""}, {"\xFF", ""}, {"a\nb", "\"a\\nb\""}, {"\"'", "\"\\\"'\""}},
      {"c", "", "a\nb", "a\rb", "\xFF", "# c #", "\t"}};
  return c;
}

// The edits of one document in place; edits and nedits as the input
// gives them, three bytes each.
void edit_in_place(const std::string& doc, tree_mode mode, const uint8_t* edits,
                   size_t nedits) {
  doc_tally tally;
  size_t i = 0;
  std::string fault = check_doc_edits(
      doc, mode, fuzz_choices(), tally,
      [&](doc_kind* k, unsigned* pick, unsigned* arg, bool* read_tree, bool* stale) {
        if (i == nedits) return false;
        const uint8_t* e = edits + 3 * i++;
        *k =
            static_cast<doc_kind>((e[0] & 0x3F) % static_cast<unsigned>(doc_kind::count));
        *stale = e[0] & 0x40;
        *read_tree = !(e[0] & 0x80);
        *pick = e[1];
        *arg = e[2];
        return true;
      });
  FUZZ_CHECK_MSG(fault.empty(), fault + "\n--- document:\n" + doc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  tree_mode mode = data[0] & 1 ? tree_mode::chunks : tree_mode::blocks;
  const char* text = reinterpret_cast<const char*>(data + 1);
  size_t rest = size - 1;
  size_t n = 0;
  while (n < rest && text[n])
    n++;
  std::string doc(text, n);
  if (data[0] & 2) {
    // A generated document, its seed the text's bytes.
    unsigned seed = 0;
    for (char c : doc)
      seed = seed * 31 + static_cast<unsigned char>(c);
    doc = generate(seed);
  }
  const uint8_t* edits = data + 1 + n + (n < rest ? 1 : 0);
  size_t nedits = (size - static_cast<size_t>(edits - data)) / 3;
  if (data[0] & 4) {
    edit_in_place(doc, mode, edits, nedits < 16 ? nedits : 16);
    return 0;
  }
  if (nedits > 12) nedits = 12;
  for (size_t i = 0; i < nedits; i++) {
    const uint8_t* e = edits + 3 * i;
    parsed_document parsed = parse_document(doc, mode);
    toml_table* root = parsed.root;
    if (!root) return 0;
    const std::vector<table_ref>& tables = parsed.tables;
    const table_ref& ref = tables[e[1] % tables.size()];
    std::vector<std::string> keys;
    toml_walk w = toml_table_walk(ref.tab);
    while (toml_walk_next(&w))
      keys.push_back(w.key);
    unsigned pick = e[2] & 15;
    std::string key =
        pick < keys.size()
            ? keys[pick]
            : new_keys[(pick - keys.size()) % (sizeof new_keys / sizeof *new_keys)];
    edit ed{static_cast<op>(e[0] % 4), key, fuzz_values[e[2] >> 4]};
    std::string next = doc;
    std::string fault = check_edit(doc, root, ref, ed, mode, parsed.strict_ok, &next);
    if (fault == "refused: nesting too deep; max allowed is 64.")
      FUZZ_CHECK_MSG(ed.what == op::set && too_deep(doc, root, ref, ed, mode),
                     fault + "\n--- document:\n" + doc);
    else if (!fault.empty())
      FUZZ_CHECK_MSG(fault == "refused: " + refusal_of(ref.tab, ed) &&
                         !refusal_of(ref.tab, ed).empty(),
                     fault + "\n--- document:\n" + doc);
    toml_free(root);
    if (fault.empty()) doc = next;
  }
  return 0;
}
