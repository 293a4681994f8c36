// Both programs' printers on the tree of arbitrary bytes, into memory
// streams.
//
// Each printer stops at the first scalar that no converter decodes, and
// only there; the walk finds that scalar first (it visits entries in the
// printers' order). A document printed in full is framed by "{" and "}"
// lines (quorvin) or is exactly one line of strict JSON (jelvar), whose
// strings are well-formed UTF-8: jelvar refuses a key or string that is not,
// as it refuses an undecodable value. The output's size
// follows the tree: quorvin writes one line per scalar and two per array or
// table; jelvar one typed object per scalar and per array not of tables.
#include "walk.h"

#include "json_check.h"

#include "../jelvar/print.h"
#include "../quorvin/print.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

using namespace toml_fuzz;

namespace {

// Everything a printer wrote into a memory stream.
template <class Print> std::string capture(Print print, int* status) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  FUZZ_CHECK(out != nullptr);
  *status = print(out);
  FUZZ_CHECK(std::fclose(out) == 0);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// Well-formed UTF-8 in the sense of RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      i++;
      continue;
    } else if (c >= 0xc2 && c <= 0xdf) {
      n = 2, cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      n = 3, cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      n = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i < n) return false;
    for (size_t k = 1; k < n; k++) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10ffff ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += n;
  }
  return true;
}

bool all_utf8(const toml_array* arr);

// Whether a raw text that decodes as a string decodes, whole (past an
// escaped U+0000 too), to UTF-8; true for any other text.
bool decodes_to_utf8(const char* raw) {
  char* s = nullptr;
  int len = 0;
  if (toml_raw_kind(raw) != TOML_STRING || toml_rtos_len(raw, &s, &len) != 0) return true;
  bool ok = is_utf8(std::string_view(s, static_cast<size_t>(len)));
  std::free(s);
  return ok;
}

// Whether every key and every decoded string of the tree is UTF-8; jelvar
// refuses any other, since JSON cannot carry it.
bool all_utf8(const toml_table* tab) {
  const char* key;
  for (int i = 0; i < toml_table_nkval(tab); i++) {
    const char* raw = toml_table_kval_at(tab, i, &key);
    if (!is_utf8(key)) return false;
    if (!decodes_to_utf8(raw)) return false;
  }
  for (int i = 0; i < toml_table_narr(tab); i++) {
    const toml_array* arr = toml_table_arr_at(tab, i, &key);
    if (!is_utf8(key) || !all_utf8(arr)) return false;
  }
  for (int i = 0; i < toml_table_ntab(tab); i++) {
    const toml_table* sub = toml_table_tab_at(tab, i, &key);
    if (!is_utf8(key) || !all_utf8(sub)) return false;
  }
  return true;
}

bool all_utf8(const toml_array* arr) {
  for (int i = 0; i < toml_array_nelem(arr); i++) {
    if (const toml_array* sub = toml_array_at(arr, i)) {
      if (!all_utf8(sub)) return false;
    } else if (const toml_table* tab = toml_table_at(arr, i)) {
      if (!all_utf8(tab)) return false;
    } else if (const char* raw = toml_raw_at(arr, i)) {
      if (!decodes_to_utf8(raw)) return false;
    }
  }
  return true;
}

void check_quorvin(const toml_table* root, const walk_stats& stats) {
  int status = 0;
  std::string out = capture(
      [root](FILE* f) { return static_cast<int>(quorvin::print_document(root, f)); },
      &status);
  auto st = static_cast<quorvin::print_status>(status);
  quorvin::print_status expected = quorvin::print_status::ok;
  if (stats.undecodable)
    expected = stats.first_undecodable == 'a'
                   ? quorvin::print_status::undecodable_in_array
                   : quorvin::print_status::undecodable_in_table;
  FUZZ_CHECK_MSG(st == expected, "quorvin status " + std::to_string(status));
  const char* msg = quorvin::status_message(st);
  if (st == quorvin::print_status::ok) {
    FUZZ_CHECK(msg == nullptr);
    FUZZ_CHECK_MSG(out.size() >= 4 && out.compare(0, 2, "{\n") == 0 &&
                       out.compare(out.size() - 2, 2, "}\n") == 0 &&
                       (out.size() == 4 || out.compare(out.size() - 3, 3, "\n}\n") == 0),
                   printable(out.data(), out.size()));
    long lines = 0;
    for (char c : out)
      lines += c == '\n';
    FUZZ_CHECK_MSG(lines == 2 + stats.scalars + 2 * (stats.arrays + stats.tables),
                   std::to_string(lines) +
                       " lines: " + printable(out.data(), out.size()));
  } else {
    FUZZ_CHECK(msg != nullptr);
    std::string m = msg;
    FUZZ_CHECK(m == (st == quorvin::print_status::undecodable_in_table
                         ? "ERROR: unable to decode value in table\n"
                         : "ERROR: unable to decode value in array\n"));
  }
}

void check_jelvar(const toml_table* root, const walk_stats& stats) {
  int status = 0;
  std::string out = capture(
      [root](FILE* f) { return static_cast<int>(jelvar::print_document(root, f)); },
      &status);
  auto st = static_cast<jelvar::print_status>(status);
  bool refused = stats.undecodable || !all_utf8(root);
  FUZZ_CHECK_MSG(
      st == (refused ? jelvar::print_status::unknown_type : jelvar::print_status::ok),
      "jelvar status " + std::to_string(status));
  if (st != jelvar::print_status::ok) return;
  FUZZ_CHECK(!out.empty() && out.back() == '\n');
  std::string_view line(out.data(), out.size() - 1);
  FUZZ_CHECK_MSG(line.find('\n') == std::string_view::npos, "more than one line");
  FUZZ_CHECK(!line.empty() && line.front() == '{' && line.back() == '}');
  test_support::json_verdict v = test_support::check_json(line, true);
  FUZZ_CHECK_MSG(v.ok, "not JSON at byte " + std::to_string(v.offset) + " (" + v.why +
                           "): " + printable(line.data(), line.size()));
  // Inside a JSON string every quote is escaped, so this text is found only
  // where a typed object begins.
  constexpr std::string_view typed = "{\"type\":\"";
  long objects = 0;
  for (size_t p = line.find(typed); p != std::string_view::npos;
       p = line.find(typed, p + 1))
    objects++;
  FUZZ_CHECK_MSG(objects == stats.scalars + stats.arrays - stats.table_arrays,
                 std::to_string(objects) +
                     " typed objects: " + printable(line.data(), line.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> text(new char[size + 1]);
  if (size) std::memcpy(text.get(), data, size);
  text[size] = 0;
  char errbuf[200];
  toml_table* root = toml_parse(text.get(), errbuf, sizeof errbuf);
  if (!root) return 0;
  walk_stats stats;
  walk_options opt;
  opt.stats = &stats;
  walk_tree(root, opt);
  check_quorvin(root, stats);
  check_jelvar(root, stats);
  toml_free(root);
  return 0;
}
