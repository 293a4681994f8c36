// editor.h - the pieces every edit of a document's text shares: the chain
// of tables from the root down to the edited one, where a table's lines
// and sections end, and the editor, which replaces one range of the
// document by new text.
//
// An edit reads the tree for where things were written (the positions of
// its keys and values) and replaces one range of the original text; what
// it makes is that one splice, which toml_edit_ hands out as a whole new
// text and a toml_doc applies to the document it holds.
#ifndef TOML_EDITOR_H
#define TOML_EDITOR_H

#include "internal.h"
#include "text.h"
#include "text_out.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

namespace toml::internal {

// One table on the way from the root down to a table of the tree, with the
// key it has in the table above (for a table inside an array, the key of
// the outermost array), and whether it is an element of an array.
struct link {
  const toml_table* tab;
  const char* key;
  bool element;
};

// The tables from the root down to a table of the tree: as long as the
// tree is deep, in one block from the hooks.
struct chain {
  link* links = nullptr;
  int n = 0;
  bool no_memory = false;
  chain() = default;
  chain(const chain&) = delete;
  chain& operator=(const chain&) = delete;
  ~chain() { ppfree(links); }
};

bool search_table(const toml_table* at, const char* key, bool element,
                  const toml_table* target, int depth, chain* c);

// Whether tab is an inline table: one with a value text from '{' to '}'.
bool is_inline(const toml_table* tab);

// One past the last byte written for a node at p, or for a table or array
// and everything in it: -1 when nothing of it is written.
int end_of(const toml_position& p);

class own_headers;

// The end of tab's text: of its key/value lines only (those of the tables
// whose lines are dotted keys in it included), or with the sections of the
// tables under it too (own: the own headers of tables that a header path
// named first, which the tree does not place).
int table_end(const toml_table* tab, bool lines_only, const own_headers* own = nullptr);
int array_end(const toml_array* arr, bool lines_only, const own_headers* own = nullptr);

// Whether tab's lines are dotted keys in the section of a table above it.
bool written_dotted(const toml_table* tab);

// The end of the last entry of tab (an inline table) that ends at or
// before limit, its dotted tables' entries included; -1 for none.
int last_end_before(const toml_table* tab, int limit);

// A byte order mark at the start of a text: before its first line.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

class editor {
public:
  editor(const toml_table* root, toml_error* err) : root_(root), err_(err) {
    if (err) std::memset(err, 0, sizeof *err);
  }

  // The tree's text and tab's place in it; false after a message.
  bool start(const toml_table* tab) {
    if (!begin(tab)) return false;
    // The original bytes, without the NULs that end the raw texts in it.
    size_t n = text_->len;
    char* p = static_cast<char*>(ppmalloc(n + 1));
    if (!p) return out_of_memory();
    restore_text(*text_, p);
    owned_ = p;
    take_text({p, n});
    return true;
  }
  // As start, for a tree whose original text the caller holds (text, the
  // bytes it was parsed from), which then needs no copy.
  bool start(const toml_table* tab, std::string_view text) {
    if (!begin(tab)) return false;
    take_text(text);
    return true;
  }
  // As start, for a tree whose original text the caller holds (text) and
  // whose chain down to the edited table the caller found (n links from
  // the root), which then needs no search.
  bool start(std::string_view text, const link* links, int n) {
    text_ = kept_text_of(root_);
    if (!text_) return fail("the tree keeps no text: parse it with the editable option");
    chain_.links = static_cast<link*>(ppmalloc(sizeof(link) * static_cast<size_t>(n)));
    if (!chain_.links) return out_of_memory();
    std::memcpy(chain_.links, links, sizeof(link) * static_cast<size_t>(n));
    chain_.n = n;
    if (!doc_.put(nullptr, 0)) return out_of_memory();
    take_text(text);
    return true;
  }
  ~editor() {
    ppfree(owned_);
    ppfree(cuts_);
  }
  editor(const editor&) = delete;
  editor& operator=(const editor&) = delete;

  const toml_table* root() const { return root_; }
  const kept_text& kept() const { return *text_; }
  // Where the first line starts: after a byte order mark.
  size_t body() const { return body_; }
  const toml_table* tab() const { return chain_.links[chain_.n - 1].tab; }
  const chain& links() const { return chain_; }
  std::string_view newline() const { return newline_; }
  std::string_view orig() const { return orig_; }

  // Replace [from, to) of the document with what put() adds, then hand the
  // whole text out.
  void replace(size_t from, size_t to) {
    from_ = from;
    to_ = to;
  }
  text_buffer& insert() { return ins_; }
  size_t edit_from() const { return from_; }

  // Remove [from, to) of the document too, a range apart from the one
  // replaced and from the others removed (a table's sections are not
  // always together); false when memory runs out.
  bool cut(size_t from, size_t to) { return from >= to || add_range(from, to); }

  bool add_range(size_t from, size_t to) {
    if (ncuts_ == cut_room_) {
      size_t room = cut_room_ ? 2 * cut_room_ : 8;
      auto* p = static_cast<range*>(ppmalloc(room * sizeof(range)));
      if (!p) return out_of_memory();
      if (ncuts_) std::memcpy(p, cuts_, ncuts_ * sizeof(range));
      ppfree(cuts_);
      cuts_ = p;
      cut_room_ = room;
    }
    cuts_[ncuts_++] = {from, to};
    return true;
  }

  // The edit as one splice: [*from, *to) of the original text replaced by
  // *text (valid while the editor lives); false when the edit failed or
  // removes other ranges too.
  bool splice(size_t* from, size_t* to, std::string_view* text) const {
    *from = from_;
    *to = to_;
    *text = ins_.view();
    return !failed_ && ncuts_ == 0;
  }

  char* finish(size_t* len) {
    size_t n = 0;
    char* out = nullptr;
    if (!failed_ && assemble()) out = doc_.release(&n);
    if (!out && !failed_) out_of_memory();
    if (len) *len = out ? n : 0;
    return out;
  }

  // Whether the section-level entry [from, to) of the document, as the
  // edit leaves it (the edit lies inside it), nests no deeper than the
  // parser reads; false after a message. The parser reads the entry alone
  // and counts its nesting as it counts it in the document, since a
  // section's lines start at no depth.
  bool nesting_fits(size_t from, size_t to) {
    text_buffer entry;
    if (!entry.put(orig_.substr(from, from_ - from)) || !entry.put(ins_.view()) ||
        !entry.put(orig_.substr(to_, to - to_)))
      return out_of_memory();
    toml_error e;
    if (toml_table* t = toml_parse_ex(entry.view().data(), entry.size(), nullptr, &e)) {
      toml_free(t);
      return true;
    }
    if (e.code == TOML_ERR_OUT_OF_MEMORY) return out_of_memory();
    // The key and the value were judged already: only the depth is asked.
    if (e.code != TOML_ERR_NESTING) return true;
    char msg[64];
    std::snprintf(msg, sizeof msg, "nesting too deep; max allowed is %d.",
                  TOML_MAX_NESTING);
    return fail(msg);
  }

  bool fail(const char* message) { return fail_code(TOML_ERR_ARGUMENT, message); }
  // "before" key "after", with err->key set.
  bool fail_key(const char* before, const char* key, const char* after) {
    char msg[2 * sizeof err_->message];
    std::snprintf(msg, sizeof msg, "%s%.200s%s", before, key, after);
    if (err_) set_fault_key(err_, key);
    return fail_code(TOML_ERR_ARGUMENT, msg);
  }
  bool out_of_memory() { return fail_code(TOML_ERR_OUT_OF_MEMORY, "out of memory"); }

  // The header path of tab: its keys from the root, each bare or quoted;
  // false after a message when tab lies in an inline table, which no
  // header can name, or when the path and more keys after it would be
  // longer than a header path may be.
  bool put_path(text_buffer& out, int more) {
    for (int i = 1; i < chain_.n; i++)
      if (is_inline(chain_.links[i].tab))
        return fail("a header cannot name a table in an inline table");
    if (chain_.n - 1 + more > TOML_MAX_TABLE_PATH) {
      char msg[80];
      std::snprintf(msg, sizeof msg, "a header path has at most %d keys",
                    TOML_MAX_TABLE_PATH);
      return fail(msg);
    }
    for (int i = 1; i < chain_.n; i++)
      if ((i > 1 && !out.put('.')) || !put_key(out, chain_.links[i].key))
        return out_of_memory();
    return true;
  }
  // The index in the chain of the nearest table above the tables whose
  // lines are dotted keys that tab is in (tab's own when it is none).
  int host_index() const {
    int i = chain_.n - 1;
    while (i > 0 && written_dotted(chain_.links[i].tab))
      i--;
    return i;
  }
  const toml_table* host() const { return chain_.links[host_index()].tab; }

  // The start of the line that holds byte at (after a byte order mark).
  size_t line_start(size_t at) const {
    while (at > body_ && orig_[at - 1] != '\n')
      at--;
    return at;
  }
  // The start of the line after the one that holds byte at (the end of the
  // text when there is none).
  size_t next_line(size_t at) const {
    size_t lf = orig_.find('\n', at);
    return lf == std::string_view::npos ? orig_.size() : lf + 1;
  }
  // A newline to put first when text goes at the end of a text that does
  // not end with one.
  bool put_break_before(size_t at) {
    if (at == orig_.size() && at > body_ && orig_[at - 1] != '\n')
      return ins_.put(newline_) || out_of_memory();
    return true;
  }

private:
  struct range {
    size_t from, to;
  };

  // The whole new text in doc_: the original with the replaced range and
  // the cut ones, in document order.
  bool assemble() {
    if (!add_range(from_, to_)) return false;
    // The replaced range is one of the cuts now, told apart by its place.
    std::sort(cuts_, cuts_ + ncuts_, [](const range& a, const range& b) {
      return a.from < b.from || (a.from == b.from && a.to < b.to);
    });
    size_t at = 0;
    bool placed = false;
    for (size_t i = 0; i < ncuts_; i++) {
      const range& r = cuts_[i];
      size_t from = std::max(r.from, at);
      if (!doc_.put(orig_.substr(at, from - at))) return false;
      if (!placed && r.from == from_ && r.to == to_) {
        if (!doc_.put(ins_.view())) return false;
        placed = true;
      }
      at = std::max(at, r.to);
    }
    return doc_.put(orig_.substr(at));
  }

  bool begin(const toml_table* tab) {
    text_ = kept_text_of(root_);
    if (!text_) return fail("the tree keeps no text: parse it with the editable option");
    if (text_->changed)
      return fail("the tree was changed after its parse: write it instead");
    if (!tab || !search_table(root_, nullptr, false, tab, 0, &chain_))
      return fail("not a table of this tree");
    if (chain_.no_memory) return out_of_memory();
    if (!doc_.put(nullptr, 0)) return out_of_memory();
    return true;
  }
  void take_text(std::string_view text) {
    orig_ = text;
    if (orig_.substr(0, byte_order_mark.size()) == byte_order_mark)
      body_ = byte_order_mark.size();
    size_t lf = orig_.find('\n');
    newline_ =
        lf != std::string_view::npos && lf > 0 && orig_[lf - 1] == '\r' ? "\r\n" : "\n";
  }
  bool fail_code(toml_error_code code, const char* message) {
    failed_ = true;
    fill_error(err_, code, message);
    return false;
  }

  const toml_table* root_;
  toml_error* err_;
  const kept_text* text_ = nullptr;
  chain chain_;
  std::string_view orig_;
  size_t body_ = 0;
  char* owned_ = nullptr;
  std::string_view newline_ = "\n";
  text_buffer doc_;
  text_buffer ins_;
  size_t from_ = 0, to_ = 0;
  range* cuts_ = nullptr;
  size_t ncuts_ = 0, cut_room_ = 0;
  bool failed_ = false;
};

// The own headers of the tables that a header path named before them (the
// a of [a.b] then [a]), which the tree places where the path named them:
// the parser's notes of them (late_header), sorted by table for the
// lookups of one edit. Tables of an inline or dotted kind have no header
// that new lines go under.
class own_headers {
public:
  own_headers() = default;
  own_headers(const own_headers&) = delete;
  own_headers& operator=(const own_headers&) = delete;
  ~own_headers() { ppfree(list_); }

  // false when memory runs out.
  template <class Editor> bool build(const Editor& ed) {
    const kept_text& t = ed.kept();
    if (t.nlate == 0) return true;
    list_ = static_cast<late_header*>(
        ppmalloc(sizeof(late_header) * static_cast<size_t>(t.nlate)));
    if (!list_) return false;
    for (int32_t i = 0; i < t.nlate; i++)
      if (!is_inline(t.late[i].tab) && !t.late[i].tab->dotted) list_[n_++] = t.late[i];
    std::sort(list_, list_ + n_, [](const late_header& x, const late_header& y) {
      return std::less<const toml_table*>()(x.tab, y.tab);
    });
    return true;
  }
  int find(const toml_table* tab) const {
    const late_header* it = std::lower_bound(
        list_, list_ + n_, tab, [](const late_header& x, const toml_table* v) {
          return std::less<const toml_table*>()(x.tab, v);
        });
    return it != list_ + n_ && it->tab == tab ? static_cast<int>(it->offset) : -1;
  }

private:
  late_header* list_ = nullptr;
  int32_t n_ = 0;
};

int own_header_at(const own_headers* own, const toml_table* tab);

// The offset of the editor's table's own header line, or -1 when it has
// none (the root, an inline table, a table whose lines are dotted keys or
// that only a header path made).
int own_header(const editor& ed, const own_headers& own);

// The value text, one TOML value as strict mode reads it with the blanks
// around it dropped, in *out; false after a message.
bool check_value(editor& ed, const char* value, std::string_view* out);

// Whether key can be written as a key of the document; false after a
// message.
bool check_key(editor& ed, const char* key);

// The leading blanks of the line that holds byte at.
std::string_view indent_at(const editor& ed, size_t at);

// The offset of the last key of tab's key/value lines, or -1.
int last_key(const toml_table* tab);

// Put "key = value" as a new entry of the editor's table, under the nmore
// tables more[] to make between them (none by default): a [header] of the
// whole path under a table written with headers, dotted keys where the
// table's lines are dotted keys or inline.
bool add_entry(editor& ed, const char* key, std::string_view value,
               const char* const* more = nullptr, int nmore = 0);

// Set key of the editor's table to text, a checked value text: the value
// text of an existing entry replaced, or a new entry (under the tables
// more[] to make, as add_entry puts it); false after a message, also for a
// value that would nest deeper than the parser reads.
bool set_entry(editor& ed, const char* key, std::string_view text,
               const char* const* more = nullptr, int nmore = 0);

// The entry key of the editor's table that is written as a value: its
// position, or a message.
bool value_entry(editor& ed, const char* key, toml_position* out);

// The first byte at or after at that is not a blank, a line break or part
// of a comment.
size_t skip_gap(std::string_view doc, size_t at);
size_t skip_blanks(std::string_view doc, size_t at);

// Whether only a comment and the line break (or the end) follow at on its
// line.
bool line_ends_at(std::string_view doc, size_t at);

// The span [*from, *to) to remove for the entry there of the inline table
// host.
void inline_removal(const editor& ed, const toml_table* host, size_t* from, size_t* to);

// The section-level entry that holds a set of a key of the editor's table.
void entry_span(const editor& ed, const toml_position& p, size_t* from, size_t* to);

// A new [header] or [[header]] key under the editor's table (under the
// nmore tables more[] to make between them), after end (-1: at the end of
// the document).
bool put_header(editor& ed, const char* key, int end, bool array,
                const char* const* more = nullptr, int nmore = 0);

} // namespace toml::internal

#endif // TOML_EDITOR_H
