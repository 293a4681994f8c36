// toml_tree.hpp - a small C++17 interface over the C interface of toml.h.
//
//   toml_tree::parse_result r = toml_tree::parse_file("app.toml");
//   if (!r) { std::fprintf(stderr, "ERROR: %s\n", r.error.c_str()); return 1; }
//   toml_tree::table server = r.doc.root().get_table("server");
//   std::optional<std::string> host = server.get_string("host");
//   for (toml_tree::element port : server.get_array("port")) ...
//   toml_tree::value cert = r.doc.root().at_path("server.tls.cert");
//   for (const toml_tree::entry& e : server.entries()) ... e.key, e.type, e.line
//   for (const toml_tree::entry& e : server.entries_in_order()) ... e.position()
//   toml_tree::write_result w = r.doc.to_toml();  // or: std::cout << r.doc;
//
// The names (header toml_tree.hpp, namespace toml_tree) are used by no other
// TOML library, so that one program can use this one beside toml++ or toml11.
//
// A toml_tree::document owns a tree and releases it with toml_free; it can be
// moved, not copied. table, array, element and value are views into a
// document's tree: cheap to copy, valid while the document lives (a change
// ends the views of what it removes, and a set of a pair the value views
// of its old value: see the changes below). A view may
// be empty (a lookup that found nothing); every query on an empty view
// answers "nothing", so lookups chain without checks in between. Values come
// back as std::optional of std::string, bool, std::int64_t, double or
// toml_tree::timestamp; they are copies and outlive the document.
//
// Nothing here throws or needs exceptions; failures are empty optionals, empty
// views, or a parse_result carrying the parser's message. Memory exhaustion
// inside std::string behaves as everywhere else in the program; a
// std::bad_alloc thrown there leaves no block of the library behind.
#ifndef TOML_TREE_HPP
#define TOML_TREE_HPP

#include "toml.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace toml_tree {

namespace detail {
// Owns a block that a C converter handed out and gives it to the library's
// release hook in use (toml_release) however the scope is left, a throwing
// std::string included.
struct release_with_hook {
  void operator()(char* block) const noexcept { toml_release(block); }
};
using c_block = std::unique_ptr<char, release_with_hook>;
} // namespace detail

// Replace the library's allocation hooks (see toml_set_memutil); this
// interface releases through whichever hook is in use, so calling
// toml_set_memutil itself does as well. Call it before the first parse.
inline void set_memutil(void* (*xxmalloc)(std::size_t), void (*xxfree)(void*)) noexcept {
  toml_set_memutil(xxmalloc, xxfree);
}

// A date, a time, or both; a part is set when the text has it. zone is "Z",
// "+05", "-07:00" and the like, unset when the text has none.
struct timestamp {
  std::optional<int> year, month, day;
  std::optional<int> hour, minute, second, millisec;
  // The fraction of seconds in full, 0 to 999999999, set with millisec.
  std::optional<int> nanosec;
  std::optional<std::string> zone;

  bool has_date() const noexcept { return year.has_value(); }
  bool has_time() const noexcept { return hour.has_value(); }

  friend bool operator==(const timestamp& a, const timestamp& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.millisec == b.millisec &&
           a.nanosec == b.nanosec && a.zone == b.zone;
  }
  friend bool operator!=(const timestamp& a, const timestamp& b) { return !(a == b); }

  // The date as days since 1970-01-01 of its own calendar (a local date:
  // no zone applies); std::nullopt without a date or for one out of range.
  std::optional<std::chrono::duration<std::int64_t, std::ratio<86400>>>
  days() const noexcept {
    using day_count = std::chrono::duration<std::int64_t, std::ratio<86400>>;
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
      return std::nullopt;
    // Days from the civil date, counting years from March so that the
    // leap day ends a year.
    std::int64_t y = *year - (*month <= 2 ? 1 : 0);
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (*month + 9) % 12;
    std::int64_t doy = (153 * mp + 2) / 5 + *day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return day_count(era * 146097 + doe - 719468);
  }
  // The time of day since midnight, to the nanosecond; std::nullopt without
  // a time.
  std::optional<std::chrono::nanoseconds> time_of_day() const noexcept {
    if (!hour || !minute) return std::nullopt;
    std::int64_t ns = nanosec    ? *nanosec
                      : millisec ? std::int64_t{*millisec} * 1000000
                                 : 0;
    return std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
           std::chrono::seconds(second ? *second : 0) + std::chrono::nanoseconds(ns);
  }
  // The zone's offset from UTC (Z: zero); std::nullopt without a zone.
  std::optional<std::chrono::minutes> offset() const noexcept {
    if (!zone || zone->empty()) return std::nullopt;
    const std::string& z = *zone;
    if (z == "Z" || z == "z") return std::chrono::minutes(0);
    if (z.size() < 3 || (z[0] != '+' && z[0] != '-')) return std::nullopt;
    int h = (z[1] - '0') * 10 + (z[2] - '0');
    int m = z.size() >= 6 ? (z[4] - '0') * 10 + (z[5] - '0') : 0;
    std::chrono::minutes off(h * 60 + m);
    return z[0] == '-' ? -off : off;
  }
  // An offset date-time as a point of the system clock (UTC);
  // std::nullopt for a local date, time or date-time.
  std::optional<std::chrono::system_clock::time_point> time_point() const noexcept {
    auto d = days();
    auto t = time_of_day();
    auto off = offset();
    if (!d || !t || !off) return std::nullopt;
    auto since =
        std::chrono::duration_cast<std::chrono::system_clock::duration>(*d + *t - *off);
    return std::chrono::system_clock::time_point(since);
  }
};

// What an entry or element is (toml_kind): absent, a table, an array, or a
// scalar as the converters judge its text. A scalar that no converter accepts
// is undecodable; a string's content is checked only when it is read.
enum class kind {
  absent = TOML_ABSENT,
  string = TOML_STRING,
  integer = TOML_INTEGER,
  floating = TOML_FLOAT,
  boolean = TOML_BOOLEAN,
  offset_datetime = TOML_OFFSET_DATETIME,
  local_datetime = TOML_LOCAL_DATETIME,
  local_date = TOML_LOCAL_DATE,
  local_time = TOML_LOCAL_TIME,
  array = TOML_ARRAY,
  table = TOML_TABLE,
  undecodable = TOML_UNDECODABLE,
};

// A short English name of k for messages: "integer", "float", "local date".
constexpr const char* kind_name(kind k) noexcept {
  switch (k) {
  case kind::absent: return "absent";
  case kind::string: return "string";
  case kind::integer: return "integer";
  case kind::floating: return "float";
  case kind::boolean: return "boolean";
  case kind::offset_datetime: return "offset date-time";
  case kind::local_datetime: return "local date-time";
  case kind::local_date: return "local date";
  case kind::local_time: return "local time";
  case kind::array: return "array";
  case kind::table: return "table";
  case kind::undecodable: return "undecodable";
  }
  return "unknown";
}

namespace detail {
constexpr kind kind_of(toml_kind k) noexcept {
  return static_cast<kind>(k);
}

// A key as the C interface needs it: NUL-terminated. A copy lives on the
// stack when short and in a std::string when long. A text holding a NUL
// byte names no stored key, so it is refused.
class key_buffer {
public:
  key_buffer() noexcept = default;
  key_buffer(const key_buffer&) = delete;
  key_buffer& operator=(const key_buffer&) = delete;

  // Copy exactly text's bytes; false, and no key, when text holds a NUL.
  bool assign(std::string_view text) {
    key_ = nullptr;
    if (text.find('\0') != std::string_view::npos) return false;
    if (text.size() < sizeof small_) {
      if (!text.empty()) std::memcpy(small_, text.data(), text.size());
      small_[text.size()] = '\0';
      key_ = small_;
    } else {
      large_.assign(text.data(), text.size());
      key_ = large_.c_str();
    }
    return true;
  }
  const char* c_str() const noexcept { return key_; }

private:
  char small_[64];
  std::string large_;
  const char* key_ = nullptr;
};
} // namespace detail

// A key argument: a C string, a std::string or a std::string_view. A view
// is copied (the C interface needs a NUL at the end), so it need not end in
// one; a key holding a NUL byte finds nothing.
class key_ref {
public:
  key_ref(const char* key) noexcept : key_(key) {}
  key_ref(const std::string& key) noexcept
      : key_(key.find('\0') == std::string::npos ? key.c_str() : nullptr) {}
  key_ref(std::string_view key) {
    if (copy_.assign(key)) key_ = copy_.c_str();
  }
  key_ref(const key_ref&) = delete;
  key_ref& operator=(const key_ref&) = delete;

  // The NUL-terminated key, or NULL for a key that can match nothing.
  const char* c_str() const noexcept { return key_; }

private:
  detail::key_buffer copy_;
  const char* key_ = nullptr;
};

class table;
class array;
class element;
class value;
struct entry;

// Where an entry or element was written (toml_position): line and column
// from 1, byte offsets from 0 into the text that was parsed (a byte order
// mark included). A key or value text that is not there has offset -1 and
// length 0; an empty view, or the root, has line 0.
struct position : toml_position {
  position() noexcept : toml_position{0, 0, -1, -1, 0, -1, 0} {}
  position(const toml_position& p) noexcept : toml_position(p) {}

  // Whether there is a position: false for an empty view and for the root.
  explicit operator bool() const noexcept { return line > 0; }
  bool has_key() const noexcept { return key_offset >= 0; }
  bool has_value() const noexcept { return value_offset >= 0; }
  // The key text and the value text as written, cut from the text that was
  // parsed; empty when there is none or text is too short.
  std::string_view key_in(std::string_view text) const noexcept {
    return cut(text, key_offset, key_length);
  }
  std::string_view value_in(std::string_view text) const noexcept {
    return cut(text, value_offset, value_length);
  }

private:
  static std::string_view cut(std::string_view text, int at, int n) noexcept {
    if (at < 0 ||
        static_cast<std::size_t>(at) + static_cast<std::size_t>(n) > text.size())
      return {};
    return text.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
  }
};

namespace detail {
// Decode a string's raw text, whole (an escaped U+0000 included), and
// release the C block; nothing when the text is missing or not a valid
// string, or memory runs out.
inline std::optional<std::string> string_of(const char* raw) {
  char* s = nullptr;
  int len = 0;
  if (!raw || toml_rtos_len(raw, &s, &len) != 0) return std::nullopt;
  c_block owner(s);
  return std::optional<std::string>(std::in_place, owner.get(),
                                    static_cast<std::size_t>(len));
}

inline std::optional<bool> bool_of(const char* raw) noexcept {
  int b = 0;
  if (!raw || toml_rtob(raw, &b) != 0) return std::nullopt;
  return b != 0;
}

inline std::optional<std::int64_t> int_of(const char* raw) noexcept {
  std::int64_t i = 0;
  if (!raw || toml_rtoi(raw, &i) != 0) return std::nullopt;
  return i;
}

// A decimal integer converts too, as toml_rtod converts it.
inline std::optional<double> double_of(const char* raw) noexcept {
  double d = 0;
  if (!raw || toml_rtod(raw, &d) != 0) return std::nullopt;
  return d;
}

// Convert into a record on the stack, so that nothing is allocated.
inline std::optional<timestamp> timestamp_of(const char* raw) {
  toml_timestamp ts;
  if (!raw || toml_rtots(raw, &ts) != 0) return std::nullopt;
  timestamp out;
  if (ts.year) out.year = *ts.year;
  if (ts.month) out.month = *ts.month;
  if (ts.day) out.day = *ts.day;
  if (ts.hour) out.hour = *ts.hour;
  if (ts.minute) out.minute = *ts.minute;
  if (ts.second) out.second = *ts.second;
  if (ts.millisec) out.millisec = *ts.millisec;
  int ns = 0;
  if (ts.millisec && toml_rtots_nanosec(raw, &ns) == 0) out.nanosec = ns;
  if (ts.z) out.zone = std::string(ts.z);
  return out;
}

// A string's content when it needs no decoding: a literal string, or a
// basic one without a backslash, on one line.
inline std::optional<std::string_view> plain_string_of(const char* raw) noexcept {
  if (!raw || (raw[0] != '\'' && raw[0] != '"')) return std::nullopt;
  std::string_view s(raw);
  if (s.size() < 2 || s.back() != s.front() ||
      s.substr(0, 3) == (s[0] == '"' ? "\"\"\"" : "\'\'\'"))
    return std::nullopt;
  s = s.substr(1, s.size() - 2);
  if (raw[0] == '"' && s.find('\\') != std::string_view::npos) return std::nullopt;
  return s;
}

inline std::optional<std::string_view> view_of(const char* text) noexcept {
  if (!text) return std::nullopt;
  return std::string_view(text);
}

// The typed getters of every view. A view finds its raw text, subtable and
// array with Where... (a key for a table, an index for an array, nothing
// for one element or value) through raw_text, table_of and array_of.
// Each getter gives std::nullopt alike for an entry that is missing, one of
// another kind, and (read leniently) one whose text does not convert;
// type() tells them apart: kind::absent for a missing entry, else the
// value's kind.
template <class View, class... Where> class getters {
public:
  // The raw text of a scalar, exactly as written in the document.
  std::optional<std::string_view> raw(Where... at) const noexcept {
    return view_of(self().raw_text(at...));
  }
  // The whole decoded string: size() counts each U+0000 inside.
  std::optional<std::string> get_string(Where... at) const {
    return string_of(self().raw_text(at...));
  }
  std::optional<bool> get_bool(Where... at) const noexcept {
    return bool_of(self().raw_text(at...));
  }
  std::optional<std::int64_t> get_int(Where... at) const noexcept {
    return int_of(self().raw_text(at...));
  }
  // A decimal integer converts too: get_double on "8080" gives 8080.0.
  std::optional<double> get_double(Where... at) const noexcept {
    return double_of(self().raw_text(at...));
  }
  std::optional<timestamp> get_timestamp(Where... at) const {
    return timestamp_of(self().raw_text(at...));
  }
  // A string that needs no decoding, as a view of the document's own text:
  // a literal string, or a basic one with no escape, on one line;
  // std::nullopt for another string (get_string decodes it) or value.
  std::optional<std::string_view> get_string_view(Where... at) const noexcept {
    return plain_string_of(self().raw_text(at...));
  }
  // The value as T: std::string, std::string_view (get_string_view), bool,
  // an integral type (std::nullopt for a value it cannot hold), double or
  // timestamp.
  template <class T> std::optional<T> get(Where... at) const {
    if constexpr (std::is_same_v<T, std::string>) {
      return get_string(at...);
    } else if constexpr (std::is_same_v<T, std::string_view>) {
      return get_string_view(at...);
    } else if constexpr (std::is_same_v<T, bool>) {
      return get_bool(at...);
    } else if constexpr (std::is_integral_v<T>) {
      std::optional<std::int64_t> v = get_int(at...);
      if (!v) return std::nullopt;
      if constexpr (std::is_signed_v<T>) {
        if (*v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            *v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
          return std::nullopt;
      } else {
        if (*v < 0 || static_cast<std::uint64_t>(*v) >
                          static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
          return std::nullopt;
      }
      return static_cast<T>(*v);
    } else if constexpr (std::is_floating_point_v<T>) {
      std::optional<double> v = get_double(at...);
      if (!v) return std::nullopt;
      return static_cast<T>(*v);
    } else {
      static_assert(std::is_same_v<T, timestamp>, "get<T>: a type the getters give");
      return get_timestamp(at...);
    }
  }
  // The subtable or the array; an empty view when it is not one.
  table get_table(Where... at) const noexcept;
  array get_array(Where... at) const noexcept;

private:
  const View& self() const noexcept { return static_cast<const View&>(*this); }
};

// One iterator for every sequence here: a node and a position, and At to
// read the item at a position; each step costs what At costs.
template <class Node, class Item, Item (*At)(const Node*, int)> class index_iterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Item;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Item;

  index_iterator() noexcept = default;
  index_iterator(const Node* node, int idx) noexcept : node_(node), idx_(idx) {}
  Item operator*() const noexcept { return At(node_, idx_); }
  index_iterator& operator++() noexcept {
    ++idx_;
    return *this;
  }
  index_iterator operator++(int) noexcept {
    index_iterator old = *this;
    ++idx_;
    return old;
  }
  friend bool operator==(index_iterator a, index_iterator b) noexcept {
    return a.node_ == b.node_ && a.idx_ == b.idx_;
  }
  friend bool operator!=(index_iterator a, index_iterator b) noexcept {
    return !(a == b);
  }

private:
  const Node* node_ = nullptr;
  int idx_ = 0;
};

// A begin and an end, for range-for.
template <class Iterator> class range {
public:
  range(Iterator b, Iterator e) noexcept : begin_(b), end_(e) {}
  Iterator begin() const noexcept { return begin_; }
  Iterator end() const noexcept { return end_; }

private:
  Iterator begin_, end_;
};

inline std::string_view key_at(const toml_table* tab, int idx) noexcept {
  return toml_key_in(tab, idx);
}
element element_at(const toml_array* arr, int idx) noexcept;
entry entry_at(const toml_table* tab, int idx) noexcept;
entry entry_of(const toml_table* tab, const toml_walk& w) noexcept;
value find_path(const toml_table* root, std::string_view path);
} // namespace detail

// A table entry, an array element or the end of a path: a scalar (its raw
// text), a table or an array, with its kind and the line it was written on.
class value : public detail::getters<value> {
public:
  value() noexcept = default;

  explicit operator bool() const noexcept { return kind_ != kind::absent; }
  // kind::absent for an empty view.
  kind type() const noexcept { return kind_; }
  // Line (from 1) of its key, or of its first token for an array element;
  // 0 for an empty view.
  int line() const noexcept { return line_; }
  // Where it was written; no position for an empty view.
  toml_tree::position position() const noexcept {
    if (arr_) return toml_array_position(arr_);
    if (tab_) return toml_table_position(tab_);
    if (in_arr_) return toml_position_at(in_arr_, idx_);
    if (in_tab_) return toml_table_kval_position(in_tab_, idx_);
    return toml_entry_position(&found_);
  }

private:
  friend class detail::getters<value>;
  friend class table;
  friend class element;
  friend entry detail::entry_at(const toml_table*, int) noexcept;
  friend entry detail::entry_of(const toml_table*, const toml_walk&) noexcept;

  value(kind k, int line, const char* raw, const toml_table* tab,
        const toml_array* arr) noexcept
      : kind_(k), line_(line), raw_(raw), tab_(tab), arr_(arr) {}
  static value scalar(const char* raw, int line) noexcept {
    return value(detail::kind_of(toml_raw_kind(raw)), line, raw, nullptr, nullptr);
  }
  // Entry key of tab, or element idx of arr; empty when there is none.
  static value in(const toml_table* tab, const char* key) noexcept;
  static value at(const toml_array* arr, int idx) noexcept;

  const char* raw_text() const noexcept { return raw_; }
  const toml_table* table_of() const noexcept { return tab_; }
  const toml_array* array_of() const noexcept { return arr_; }

  // Where a scalar's position is found: element idx_ of in_arr_, pair idx_
  // of in_tab_, or found_ as found by key.
  value& placed_at(const toml_array* arr, int idx) noexcept {
    in_arr_ = arr;
    idx_ = idx;
    return *this;
  }
  value& placed_in(const toml_table* tab, int i) noexcept {
    in_tab_ = tab;
    idx_ = i;
    return *this;
  }

  kind kind_ = kind::absent;
  int line_ = 0;
  const char* raw_ = nullptr;
  const toml_table* tab_ = nullptr;
  const toml_array* arr_ = nullptr;
  const toml_array* in_arr_ = nullptr;
  const toml_table* in_tab_ = nullptr;
  int idx_ = 0;
  toml_entry found_{};
};

// One entry of a table, as iteration over table::entries() and
// table::entries_in_order() gives it.
struct entry {
  std::string_view key;
  toml_tree::value view;
  toml_tree::kind type; // view.type()
  int line;             // view.line()

  // view.position()
  toml_tree::position position() const noexcept { return view.position(); }
};

// One element of an array: the array and an index.
class element : public detail::getters<element> {
public:
  element(const toml_array* arr, int idx) noexcept : arr_(arr), idx_(idx) {}

  int index() const noexcept { return idx_; }
  // kind::absent when the index is out of range.
  kind type() const noexcept {
    return arr_ ? detail::kind_of(toml_kind_at(arr_, idx_)) : kind::absent;
  }
  // Line of the element's first token; 0 when out of range.
  int line() const noexcept { return arr_ ? toml_line_at(arr_, idx_) : 0; }
  // Where it was written; no position when out of range.
  toml_tree::position position() const noexcept { return toml_position_at(arr_, idx_); }
  // The element as a value view (scalar, table or array).
  value get() const noexcept { return value::at(arr_, idx_); }

private:
  friend class detail::getters<element>;
  const char* raw_text() const noexcept {
    return arr_ ? toml_raw_at(arr_, idx_) : nullptr;
  }
  const toml_table* table_of() const noexcept {
    return arr_ ? toml_table_at(arr_, idx_) : nullptr;
  }
  const toml_array* array_of() const noexcept {
    return arr_ ? toml_array_at(arr_, idx_) : nullptr;
  }

  const toml_array* arr_;
  int idx_;
};

namespace detail {
// Steps through a table's entries in document order with toml_walk_next,
// O(1) a step; the tree is only read.
class walk_iterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = entry;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = entry;

  // The end of every walk.
  walk_iterator() noexcept : walk_(toml_table_walk(nullptr)), done_(true) {}
  // The first entry of tab's walk, or the end when it has none.
  explicit walk_iterator(const toml_table* tab) noexcept
      : walk_(toml_table_walk(tab)), done_(!toml_walk_next(&walk_)) {}

  entry operator*() const noexcept;
  walk_iterator& operator++() noexcept {
    done_ = !toml_walk_next(&walk_);
    return *this;
  }
  walk_iterator operator++(int) noexcept {
    walk_iterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const walk_iterator& a, const walk_iterator& b) noexcept {
    if (a.done_ || b.done_) return a.done_ == b.done_;
    return a.walk_.walked == b.walk_.walked && a.walk_.next[0] == b.walk_.next[0] &&
           a.walk_.next[1] == b.walk_.next[1] && a.walk_.next[2] == b.walk_.next[2];
  }
  friend bool operator!=(const walk_iterator& a, const walk_iterator& b) noexcept {
    return !(a == b);
  }

private:
  toml_walk walk_;
  bool done_;
};
} // namespace detail

// The outcome of making a TOML text (toml_write, the toml_edit_ calls): the
// text, or an empty text and the failure.
struct write_result {
  std::string text;  // the TOML text; empty on failure
  std::string error; // one line, such as "line 3: value of key 'a' is not
                     // valid TOML"; empty on success
  // Where and why writing failed (see toml_write); code TOML_OK on success.
  toml_error detail{};

  explicit operator bool() const noexcept { return detail.code == TOML_OK; }
};

namespace detail {
// The result of a call that makes a text: its block copied into the result
// and released, or its failure.
template <class Make> write_result text_of(Make make) {
  write_result r;
  std::size_t n = 0;
  c_block text(make(&n, &r.detail));
  if (text)
    r.text.assign(text.get(), n);
  else
    r.error = r.detail.message;
  return r;
}
// toml_write of tab.
inline write_result write_table(const toml_table* tab) {
  return text_of([tab](std::size_t* n, toml_error* e) { return toml_write(tab, n, e); });
}
} // namespace detail

// A view of a table. Range-for visits its keys (std::string_view), entries()
// its entries, both in toml_key_in's order: key/value pairs, then arrays,
// then subtables, each in document order. entries_in_order() visits the
// same entries interleaved in document order, as they were first written.
class table : public detail::getters<table, const key_ref&> {
public:
  using detail::getters<table, const key_ref&>::get; // get<T>(key)
  using iterator = detail::index_iterator<toml_table, std::string_view, detail::key_at>;
  using entry_iterator = detail::index_iterator<toml_table, entry, detail::entry_at>;
  using ordered_iterator = detail::walk_iterator;

  table() noexcept = default;
  explicit table(const toml_table* tab) noexcept : tab_(tab) {}

  explicit operator bool() const noexcept { return tab_ != nullptr; }
  const toml_table* get() const noexcept { return tab_; }

  // kind::table, or kind::absent for an empty view.
  kind type() const noexcept { return tab_ ? kind::table : kind::absent; }
  // Line of the table's key, header or '{'; 0 for the root and an empty view.
  int line() const noexcept { return tab_ ? toml_table_line(tab_) : 0; }
  // Where it was first named; no position for the root and an empty view.
  toml_tree::position position() const noexcept { return toml_table_position(tab_); }
  // The table's own key; unset for the root and for an element of an
  // inline array, "__anon__" for an element of an [[array]].
  std::optional<std::string_view> key() const noexcept {
    return detail::view_of(toml_table_key(tab_));
  }
  // Number of entries of every sort.
  int size() const noexcept {
    return tab_ ? toml_table_nkval(tab_) + toml_table_narr(tab_) + toml_table_ntab(tab_)
                : 0;
  }
  bool empty() const noexcept { return size() == 0; }
  bool contains(key_ref key) const noexcept {
    return tab_ && key.c_str() && toml_key_exists(tab_, key.c_str());
  }
  // The entry under key, of any sort; an empty view when there is none, so
  // get(key).type() tells a missing key (kind::absent) from a mistyped one.
  value get(key_ref key) const noexcept {
    return tab_ && key.c_str() ? value::in(tab_, key.c_str()) : value();
  }
  // The entry at a dotted path in the syntax of keys: segments bare or
  // quoted ("a.b", 'lit', basic-string escapes), blanks around the dots,
  // and array indexes after a segment ("users[0].name", "m[1][2]"). A
  // malformed path, or one that leads nowhere, gives an empty view.
  value at_path(std::string_view path) const { return detail::find_path(tab_, path); }

  // The table and everything below it as TOML text (toml_write), or the
  // failure: a value that no TOML text holds, or no memory. An empty view
  // writes as the empty text.
  write_result to_toml() const { return detail::write_table(tab_); }

  iterator begin() const noexcept { return iterator(tab_, 0); }
  iterator end() const noexcept { return iterator(tab_, size()); }
  detail::range<entry_iterator> entries() const noexcept {
    return {entry_iterator(tab_, 0), entry_iterator(tab_, size())};
  }
  detail::range<ordered_iterator> entries_in_order() const noexcept {
    return {ordered_iterator(tab_), ordered_iterator()};
  }

private:
  friend class detail::getters<table, const key_ref&>;
  const char* raw_text(const key_ref& key) const noexcept {
    return tab_ && key.c_str() ? toml_raw_in(tab_, key.c_str()) : nullptr;
  }
  const toml_table* table_of(const key_ref& key) const noexcept {
    return tab_ && key.c_str() ? toml_table_in(tab_, key.c_str()) : nullptr;
  }
  const toml_array* array_of(const key_ref& key) const noexcept {
    return tab_ && key.c_str() ? toml_array_in(tab_, key.c_str()) : nullptr;
  }

  const toml_table* tab_ = nullptr;
};

// A view of an array. Range-for visits its elements (toml_tree::element).
class array : public detail::getters<array, int> {
public:
  using detail::getters<array, int>::get; // get<T>(index)
  using iterator = detail::index_iterator<toml_array, element, detail::element_at>;

  array() noexcept = default;
  explicit array(const toml_array* arr) noexcept : arr_(arr) {}

  explicit operator bool() const noexcept { return arr_ != nullptr; }
  const toml_array* get() const noexcept { return arr_; }

  // kind::array, or kind::absent for an empty view.
  kind type() const noexcept { return arr_ ? kind::array : kind::absent; }
  // Line of the array's key, or of its '[' for an element of another array;
  // 0 for an empty view.
  int line() const noexcept { return arr_ ? toml_array_line(arr_) : 0; }
  // Where it was written; no position for an empty view.
  toml_tree::position position() const noexcept { return toml_array_position(arr_); }
  // The array's key; unset for an element of another array.
  std::optional<std::string_view> key() const noexcept {
    return detail::view_of(toml_array_key(arr_));
  }
  int size() const noexcept { return arr_ ? toml_array_nelem(arr_) : 0; }
  bool empty() const noexcept { return size() == 0; }
  // toml_array_kind and toml_array_type of the elements; 0 for an empty view.
  char element_kind() const noexcept { return arr_ ? toml_array_kind(arr_) : 0; }
  char element_type() const noexcept { return arr_ ? toml_array_type(arr_) : 0; }

  // Element idx; its queries answer "nothing" when idx is out of range.
  element operator[](int idx) const noexcept { return element(arr_, idx); }

  iterator begin() const noexcept { return iterator(arr_, 0); }
  iterator end() const noexcept { return iterator(arr_, size()); }

private:
  friend class detail::getters<array, int>;
  const char* raw_text(int idx) const noexcept {
    return arr_ ? toml_raw_at(arr_, idx) : nullptr;
  }
  const toml_table* table_of(int idx) const noexcept {
    return arr_ ? toml_table_at(arr_, idx) : nullptr;
  }
  const toml_array* array_of(int idx) const noexcept {
    return arr_ ? toml_array_at(arr_, idx) : nullptr;
  }

  const toml_array* arr_ = nullptr;
};

template <class View, class... Where>
table detail::getters<View, Where...>::get_table(Where... at) const noexcept {
  return table(self().table_of(at...));
}
template <class View, class... Where>
array detail::getters<View, Where...>::get_array(Where... at) const noexcept {
  return array(self().array_of(at...));
}

// One search finds the entry, its line and, when asked, its position.
inline value value::in(const toml_table* tab, const char* key) noexcept {
  toml_entry e = toml_entry_in(tab, key);
  switch (e.group) {
  case 'v': {
    value v = scalar(e.raw, e.line);
    v.found_ = e;
    return v;
  }
  case 'a': return value(kind::array, e.line, nullptr, nullptr, e.arr);
  case 't': return value(kind::table, e.line, nullptr, e.tab, nullptr);
  default: return value();
  }
}

inline value value::at(const toml_array* arr, int idx) noexcept {
  if (!arr) return value();
  int line = toml_line_at(arr, idx);
  if (const char* raw = toml_raw_at(arr, idx))
    return value(detail::kind_of(toml_kind_at(arr, idx)), line, raw, nullptr, nullptr)
        .placed_at(arr, idx);
  if (const toml_array* sub = toml_array_at(arr, idx))
    return value(kind::array, line, nullptr, nullptr, sub);
  if (const toml_table* tab = toml_table_at(arr, idx))
    return value(kind::table, line, nullptr, tab, nullptr);
  return value();
}

namespace detail {
inline element element_at(const toml_array* arr, int idx) noexcept {
  return element(arr, idx);
}

// Entry idx in toml_key_in's order, found by position in its group.
inline entry entry_at(const toml_table* tab, int idx) noexcept {
  const char* key = nullptr;
  value v;
  int nkval = toml_table_nkval(tab);
  int narr = toml_table_narr(tab);
  if (idx < nkval) {
    v = value::scalar(toml_table_kval_at(tab, idx, &key), toml_table_kval_line(tab, idx))
            .placed_in(tab, idx);
  } else if (idx < nkval + narr) {
    const toml_array* arr = toml_table_arr_at(tab, idx - nkval, &key);
    v = value(kind::array, toml_array_line(arr), nullptr, nullptr, arr);
  } else {
    const toml_table* sub = toml_table_tab_at(tab, idx - nkval - narr, &key);
    v = value(kind::table, toml_table_line(sub), nullptr, sub, nullptr);
  }
  return entry{key ? std::string_view(key) : std::string_view(), v, v.type(), v.line()};
}

// The current entry of walk w over tab.
inline entry entry_of(const toml_table* tab, const toml_walk& w) noexcept {
  value v;
  if (w.group == 'v')
    v = value::scalar(w.raw, toml_table_kval_line(tab, w.index)).placed_in(tab, w.index);
  else if (w.group == 'a')
    v = value(kind::array, toml_array_line(w.arr), nullptr, nullptr, w.arr);
  else if (w.group == 't')
    v = value(kind::table, toml_table_line(w.tab), nullptr, w.tab, nullptr);
  return entry{w.key ? std::string_view(w.key) : std::string_view(), v, v.type(),
               v.line()};
}

inline entry walk_iterator::operator*() const noexcept {
  return entry_of(walk_.walked, walk_);
}

// Reads a path: one key or index at a time, each checked as it comes.
class path_reader {
public:
  explicit path_reader(std::string_view path) noexcept : path_(path) {}

  bool at_end() const noexcept { return pos_ == path_.size(); }
  bool next_is(char c) const noexcept { return pos_ < path_.size() && path_[pos_] == c; }
  bool eat(char c) noexcept {
    if (!next_is(c)) return false;
    pos_++;
    return true;
  }
  // ws = *( %x20 / %x09 )
  void skip_blanks() noexcept {
    while (next_is(' ') || next_is('\t'))
      pos_++;
  }

  // key = bare-key / basic-string / literal-string, decoded into out. A
  // quoted key is decoded by toml_rtos, as in a document; like a document,
  // a key may not hold a line break.
  bool read_key(key_buffer& out) {
    std::size_t start = pos_;
    if (next_is('"') || next_is('\'')) {
      char quote = path_[pos_++];
      while (pos_ < path_.size() && path_[pos_] != quote)
        pos_ += quote == '"' && path_[pos_] == '\\' && pos_ + 1 < path_.size() ? 2 : 1;
      if (!eat(quote)) return false;
      key_buffer text;
      char* decoded = nullptr;
      if (!text.assign(path_.substr(start, pos_ - start)) ||
          toml_rtos(text.c_str(), &decoded) != 0)
        return false;
      c_block owner(decoded);
      return !std::strchr(decoded, '\n') && !escapes_nul(text.c_str()) &&
             out.assign(decoded);
    }
    while (pos_ < path_.size() && is_bare(path_[pos_]))
      pos_++;
    return pos_ > start && out.assign(path_.substr(start, pos_ - start));
  }

  // index = "[" 1*DIGIT "]", at most INT_MAX
  bool read_index(int& idx) noexcept {
    if (!eat('[')) return false;
    long long n = 0;
    std::size_t start = pos_;
    for (; pos_ < path_.size() && '0' <= path_[pos_] && path_[pos_] <= '9'; pos_++) {
      n = n * 10 + (path_[pos_] - '0');
      if (n > INT_MAX) return false;
    }
    if (pos_ == start || !eat(']')) return false;
    idx = static_cast<int>(n);
    return true;
  }

private:
  // Whether a basic string writes U+0000 as an escape: the key would end
  // there and pose as a shorter one, so, as in a document, it names nothing.
  static bool escapes_nul(const char* raw) noexcept {
    if (raw[0] != '"') return false;
    for (const char* p = raw + 1; *p; p++) {
      if (*p != '\\') continue;
      char e = *++p;
      int width = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
      if (!width) continue; // a simple escape, \\ included: skipped whole
      int zeros = 0;
      while (zeros < width && p[1 + zeros] == '0')
        zeros++;
      if (zeros == width) return true;
    }
    return false;
  }

  static bool is_bare(char c) noexcept {
    return ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z') || ('0' <= c && c <= '9') ||
           c == '_' || c == '-';
  }

  std::string_view path_;
  std::size_t pos_ = 0;
};

// path    = ws segment *( ws "." ws segment ) ws
// segment = key *index
inline value find_path(const toml_table* root, std::string_view path) {
  path_reader in(path);
  key_buffer key;
  const toml_table* tab = root;
  in.skip_blanks();
  for (;;) {
    if (!tab || !in.read_key(key)) return value();
    value found = table(tab).get(key.c_str());
    while (in.next_is('[')) {
      int idx = 0;
      if (!in.read_index(idx)) return value();
      found = found.get_array()[idx].get();
    }
    in.skip_blanks();
    if (in.at_end()) return found;
    if (!in.eat('.')) return value();
    in.skip_blanks();
    tab = found.get_table().get();
  }
}
} // namespace detail

namespace detail {
// v as the C record *ts, its fields pointing into its own store.
inline void c_timestamp(const timestamp& v, toml_timestamp* ts) {
  *ts = toml_timestamp{};
  auto put = [](const std::optional<int>& from, int& store, int*& to) {
    if (from) {
      store = *from;
      to = &store;
    }
  };
  put(v.year, ts->store.year, ts->year);
  put(v.month, ts->store.month, ts->month);
  put(v.day, ts->store.day, ts->day);
  put(v.hour, ts->store.hour, ts->hour);
  put(v.minute, ts->store.minute, ts->minute);
  put(v.second, ts->store.second, ts->second);
  put(v.millisec, ts->store.millisec, ts->millisec);
  if (v.zone) {
    std::snprintf(ts->store.z, sizeof ts->store.z, "%s", v.zone->c_str());
    ts->z = ts->store.z;
  }
}
} // namespace detail

// Owns the tree of one parsed document; toml_free releases it.
class document {
public:
  document() noexcept = default;
  // Adopt a root table from toml_parse or toml_parse_file (NULL gives an
  // empty document).
  explicit document(toml_table* root) noexcept : root_(root) {}
  ~document() { toml_free(root_); }

  document(document&& other) noexcept : root_(std::exchange(other.root_, nullptr)) {}
  document& operator=(document&& other) noexcept {
    if (this != &other) {
      toml_free(root_);
      root_ = std::exchange(other.root_, nullptr);
    }
    return *this;
  }
  document(const document&) = delete;
  document& operator=(const document&) = delete;

  explicit operator bool() const noexcept { return root_ != nullptr; }
  // The root table; an empty view for an empty document. A view into the
  // tree of a temporary document would outlive the tree, so these two do
  // not compile on one: toml_tree::parse(text).doc.root() is refused; keep
  // the parse_result in a variable first.
  table root() const& noexcept { return table(root_); }
  table root() const&& = delete;
  toml_table* get() const& noexcept { return root_; }
  toml_table* get() const&& = delete;
  // Give up ownership; the caller then releases the tree with toml_free.
  toml_table* release() noexcept { return std::exchange(root_, nullptr); }
  // The document as TOML text, as table::to_toml writes its root.
  [[nodiscard]] write_result to_toml() const { return detail::write_table(root_); }

  // The document's text as it was written (toml_edit_text). The tree keeps
  // it when it lives in a few large blocks, or was parsed with the editable
  // option.
  [[nodiscard]] write_result text() const {
    return detail::text_of(
        [this](std::size_t* n, toml_error* e) { return toml_edit_text(root_, n, e); });
  }
  // New texts of the document with one edit each, every byte outside the
  // edited lines kept (toml_edit_set, _remove, _add_table and
  // _add_array_table); t is a table of this document, value a TOML value
  // text. The tree is not changed: parse the text for the edited tree.
  [[nodiscard]] write_result edit_set(const table& t, key_ref key,
                                      std::string_view value) const {
    std::string v(value);
    return detail::text_of([&](std::size_t* n, toml_error* e) {
      return toml_edit_set(root_, t.get(), key.c_str(), v.c_str(), n, e);
    });
  }
  [[nodiscard]] write_result edit_remove(const table& t, key_ref key) const {
    return detail::text_of([&](std::size_t* n, toml_error* e) {
      return toml_edit_remove(root_, t.get(), key.c_str(), n, e);
    });
  }
  [[nodiscard]] write_result edit_add_table(const table& t, key_ref key) const {
    return detail::text_of([&](std::size_t* n, toml_error* e) {
      return toml_edit_add_table(root_, t.get(), key.c_str(), n, e);
    });
  }
  [[nodiscard]] write_result edit_add_array_table(const table& t, key_ref key) const {
    return detail::text_of([&](std::size_t* n, toml_error* e) {
      return toml_edit_add_array_table(root_, t.get(), key.c_str(), n, e);
    });
  }

  // Changes of the tree (toml_set_string and the other setters,
  // toml_add_table, toml_remove): t is a table of this document. Each gives
  // true, or false with the failure in *err when err is given, the tree as
  // it was. A changed tree is written with to_toml, no longer edited as
  // text. Setting a pair ends the value views of its old value (a view holds
  // the raw text), and erasing an entry the views of what it held.
  [[nodiscard]] bool set(const table& t, key_ref key, std::string_view v,
                         toml_error* err = nullptr) {
    return toml_set_string(root_, mut(t), key.c_str(), v.data(), v.size(), err) == 0;
  }
  [[nodiscard]] bool set(const table& t, key_ref key, const char* v,
                         toml_error* err = nullptr) {
    std::string_view s(v ? v : "");
    return toml_set_string(root_, mut(t), key.c_str(), s.data(), s.size(), err) == 0;
  }
  [[nodiscard]] bool set(const table& t, key_ref key, std::int64_t v,
                         toml_error* err = nullptr) {
    return toml_set_int(root_, mut(t), key.c_str(), v, err) == 0;
  }
  [[nodiscard]] bool set(const table& t, key_ref key, int v, toml_error* err = nullptr) {
    return toml_set_int(root_, mut(t), key.c_str(), v, err) == 0;
  }
  [[nodiscard]] bool set(const table& t, key_ref key, double v,
                         toml_error* err = nullptr) {
    return toml_set_double(root_, mut(t), key.c_str(), v, err) == 0;
  }
  [[nodiscard]] bool set(const table& t, key_ref key, bool v, toml_error* err = nullptr) {
    return toml_set_bool(root_, mut(t), key.c_str(), v ? 1 : 0, err) == 0;
  }
  [[nodiscard]] bool set(const table& t, key_ref key, const timestamp& v,
                         toml_error* err = nullptr) {
    toml_timestamp ts;
    detail::c_timestamp(v, &ts);
    return toml_set_timestamp(root_, mut(t), key.c_str(), &ts, err) == 0;
  }
  // key set to raw, one scalar's TOML text, kept as written.
  [[nodiscard]] bool set_raw(const table& t, key_ref key, std::string_view raw,
                             toml_error* err = nullptr) {
    std::string text(raw);
    return toml_set_raw(root_, mut(t), key.c_str(), text.c_str(), err) == 0;
  }
  // The table key of t: the one there, or a new empty table (toml_add_table);
  // an empty view on failure, such as a key of another kind.
  [[nodiscard]] table insert_table(const table& t, key_ref key,
                                   toml_error* err = nullptr) {
    if (const toml_table* there = toml_table_in(t.get(), key.c_str())) {
      if (err) *err = toml_error{};
      return table(there);
    }
    return table(toml_add_table(root_, mut(t), key.c_str(), err));
  }
  [[nodiscard]] bool erase(const table& t, key_ref key, toml_error* err = nullptr) {
    return toml_remove(root_, mut(t), key.c_str(), err) == 0;
  }
  // A new empty array key of t (toml_add_array); an empty view on failure.
  [[nodiscard]] array insert_array(const table& t, key_ref key,
                                   toml_error* err = nullptr) {
    return array(toml_add_array(root_, mut(t), key.c_str(), err));
  }
  // Append a value to a, an empty array or one of values (toml_append_*).
  [[nodiscard]] bool push_back(const array& a, std::string_view v,
                               toml_error* err = nullptr) {
    return toml_append_string(root_, mut(a), v.data(), v.size(), err) == 0;
  }
  [[nodiscard]] bool push_back(const array& a, const char* v, toml_error* err = nullptr) {
    std::string_view s(v ? v : "");
    return toml_append_string(root_, mut(a), s.data(), s.size(), err) == 0;
  }
  [[nodiscard]] bool push_back(const array& a, std::int64_t v,
                               toml_error* err = nullptr) {
    return toml_append_int(root_, mut(a), v, err) == 0;
  }
  [[nodiscard]] bool push_back(const array& a, int v, toml_error* err = nullptr) {
    return toml_append_int(root_, mut(a), v, err) == 0;
  }
  [[nodiscard]] bool push_back(const array& a, double v, toml_error* err = nullptr) {
    return toml_append_double(root_, mut(a), v, err) == 0;
  }
  [[nodiscard]] bool push_back(const array& a, bool v, toml_error* err = nullptr) {
    return toml_append_bool(root_, mut(a), v ? 1 : 0, err) == 0;
  }
  [[nodiscard]] bool push_back(const array& a, const timestamp& v,
                               toml_error* err = nullptr) {
    toml_timestamp ts;
    detail::c_timestamp(v, &ts);
    return toml_append_timestamp(root_, mut(a), &ts, err) == 0;
  }
  [[nodiscard]] bool push_back_raw(const array& a, std::string_view raw,
                                   toml_error* err = nullptr) {
    std::string text(raw);
    return toml_append_raw(root_, mut(a), text.c_str(), err) == 0;
  }
  // Append an empty table to a, an empty array or one of tables
  // (toml_append_table); an empty view on failure.
  [[nodiscard]] table push_back_table(const array& a, toml_error* err = nullptr) {
    return table(toml_append_table(root_, mut(a), err));
  }

private:
  // The tables and arrays of a document it owns are its to change.
  static toml_table* mut(const table& t) noexcept {
    return const_cast<toml_table*>(t.get());
  }
  static toml_array* mut(const array& a) noexcept {
    return const_cast<toml_array*>(a.get());
  }

  toml_table* root_ = nullptr;
};

// A new empty document to build (toml_new); an empty document when memory
// runs out.
inline document new_document() noexcept {
  return document(toml_new());
}

namespace detail {
// err with its fuller text and note as a compiler shows them
// (toml_error_render_detail), for the input called name; a file that could
// not be opened or read is named in the message, shown alone so that the
// name is not repeated.
inline std::string render_record(const toml_error& err, const toml_error_detail& fuller,
                                 const char* name) {
  if (err.code == TOML_ERR_READ && (std::strncmp(err.message, "cannot open ", 12) == 0 ||
                                    std::strncmp(err.message, "cannot read ", 12) == 0))
    return std::string(err.message) + "\n";
  std::size_t n = toml_error_render_detail(&err, &fuller, name, nullptr, 0);
  std::string out(n, '\0');
  if (n) toml_error_render_detail(&err, &fuller, name, &out[0], n + 1);
  return out;
}

// opts, with the detail record of a result to fill unless the caller gave
// one of its own.
inline toml_options with_detail(const toml_options& opts, toml_error_detail& fuller) {
  toml_options o = opts;
  fuller.size = sizeof fuller;
  if (!o.detail.record) o.detail.record = &fuller;
  return o;
}
} // namespace detail

// The outcome of a parse: a document, or an empty one and the failure.
struct parse_result {
  document doc;
  std::string error; // one line, without "ERROR: "; empty on success
  // Where and why the parse failed: code, line, column, offset, key and the
  // message (see toml_error); code TOML_OK and empty texts on success.
  toml_error detail{};
  // The failure's fuller text, and a note at a second place such as where a
  // key defined twice was first defined (see toml_error_detail).
  toml_error_detail fuller{};

  explicit operator bool() const noexcept { return static_cast<bool>(doc); }
  // The failure as a compiler shows it, with its fuller text and note
  // (toml_error_render_detail), for the input called name ("<input>" when
  // null); empty on success. A path that parse_file could not open is named
  // in the message, shown alone so that the name is not repeated.
  std::string render(const char* name = nullptr) const {
    return detail::render_record(this->detail, fuller, name);
  }
};

// The strict options of TOML version (TOML_LANG_1_1 or TOML_LANG_1_0), for
// parse and parse_file. With no options given, they parse strictly, TOML
// 1.1: a document that TOML declares invalid (version = 0.3.1, a bare
// word, 2024-02-30, an integer past 64 bits) is refused with its place.
inline toml_options strict_options(toml_lang version = TOML_LANG_1_1) noexcept {
  toml_options opts{};
  opts.strict = 1;
  opts.version = version;
  return opts;
}

// The lenient reading of toml_parse, the C interface's default: a value is
// kept as its raw text and judged only when it is converted, so that a
// getter gives std::nullopt for a value that does not convert.
inline toml_options lenient_options() noexcept {
  return toml_options{};
}

namespace detail {
inline parse_result finish(toml_table* root, parse_result& r) {
  if (root)
    r.doc = document(root);
  else
    r.error = r.detail.message;
  return std::move(r);
}
} // namespace detail

// Parse a whole document held in memory, under opts (strict TOML 1.1
// unless given; lenient_options() for the lenient reading). The text needs
// no terminating NUL; a text holding a NUL byte is refused as
// toml_parse_file refuses it.
inline parse_result parse(std::string_view text,
                          const toml_options& opts = strict_options()) {
  parse_result r;
  const toml_options o = detail::with_detail(opts, r.fuller);
  return detail::finish(toml_parse_ex(text.data(), text.size(), &o, &r.detail), r);
}

// Parse an open stream from its position to its end; the stream stays open.
inline parse_result parse_file(std::FILE* fp,
                               const toml_options& opts = strict_options()) {
  parse_result r;
  const toml_options o = detail::with_detail(opts, r.fuller);
  return detail::finish(toml_parse_file_ex(fp, &o, &r.detail), r);
}

// Open, parse and close the file at path. A file that cannot be opened gives
// the message "cannot open PATH: REASON" with the system's reason, and the
// code TOML_ERR_READ.
inline parse_result parse_file(const char* path,
                               const toml_options& opts = strict_options()) {
  std::FILE* fp = std::fopen(path, "r");
  if (!fp) {
    int err = errno;
    parse_result r;
    r.error = std::string("cannot open ") + path + ": " + std::strerror(err);
    r.detail.code = TOML_ERR_READ;
    std::snprintf(r.detail.message, sizeof r.detail.message, "%s", r.error.c_str());
    return r;
  }
  parse_result r = parse_file(fp, opts);
  std::fclose(fp);
  return r;
}
inline parse_result parse_file(const std::string& path,
                               const toml_options& opts = strict_options()) {
  return parse_file(path.c_str(), opts);
}

// ---- A document edited in place ----------------------------------------

// The outcome of an edit of an editable_document: true, or false and why.
struct [[nodiscard]] edit_status {
  // Why the edit was refused (see toml_doc_set_raw); code TOML_OK on success.
  toml_error detail{};

  explicit operator bool() const noexcept { return detail.code == TOML_OK; }
  // The failure in one line ("no table at a.b"); empty on success.
  std::string error() const { return detail.message; }
};

// A TOML value made from C++ values, to set or insert with an
// editable_document: strings quoted in their shortest form, integers of
// every integral type, floats in the fewest digits that read back, bools,
// timestamps, arrays from a braced list ({1, 2, 3}), inline tables from an
// inline_table, or raw TOML text (value_text::raw). A value that TOML
// cannot hold (a string that is not UTF-8, an integer past int64_t, a
// timestamp that is no TOML date or time) is kept as its refusal, which
// the edit then reports.
class inline_table;
class value_text {
public:
  value_text(std::string_view s) { put_string(s); }
  value_text(const char* s) { put_string(s ? s : ""); }
  value_text(const std::string& s) { put_string(s); }
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                          !std::is_same_v<T, char>,
                                      int> = 0>
  value_text(T v) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      if (v > static_cast<T>(INT64_MAX)) {
        error_ = "integer out of range";
        return;
      }
    }
    text_ = std::to_string(v);
  }
  value_text(bool v) : text_(v ? "true" : "false") {}
  value_text(double v) {
    char buf[40];
    toml_format_double(v, buf);
    text_ = buf;
  }
  value_text(const timestamp& v) {
    toml_timestamp ts;
    detail::c_timestamp(v, &ts);
    char buf[80];
    if (toml_format_timestamp(&ts, buf) == 0)
      text_ = buf;
    else
      error_ = "not a TOML date or time";
  }
  // An array of the values, on one line.
  value_text(std::initializer_list<value_text> elements) {
    text_ = "[";
    for (const value_text& e : elements) {
      if (!e.error_.empty() && error_.empty()) error_ = e.error_;
      if (text_.size() > 1) text_ += ", ";
      text_ += e.text_;
    }
    text_ += "]";
  }
  value_text(const inline_table& t);

  // A TOML value text as it stands ("0x2A", "[1, 2]"), judged by the edit.
  static value_text raw(std::string_view text) {
    value_text v;
    v.text_.assign(text);
    return v;
  }

  const std::string& text() const noexcept { return text_; }
  // Why the value cannot be written, or empty.
  const std::string& error() const noexcept { return error_; }

private:
  friend class inline_table;
  value_text() = default;
  void put_string(std::string_view s) {
    toml_error err;
    std::size_t n = 0;
    detail::c_block q(toml_format_string(s.data(), s.size(), &n, &err));
    if (q)
      text_.assign(q.get(), n);
    else
      error_ = err.message;
  }

  std::string text_;
  std::string error_;
};

// An inline table of keys and values, in the order given:
// inline_table{{"version", "1.0"}, {"features", {"derive"}}}.
class inline_table {
public:
  inline_table(std::initializer_list<std::pair<std::string_view, value_text>> entries) {
    text_.text_ = "{";
    for (const auto& e : entries) {
      std::string key(e.first);
      toml_error err;
      std::size_t n = 0;
      detail::c_block k(toml_format_key(key.c_str(), &n, &err));
      if (!k && text_.error_.empty()) text_.error_ = err.message;
      if (!e.second.error_.empty() && text_.error_.empty())
        text_.error_ = e.second.error_;
      text_.text_ += text_.text_.size() > 1 ? ", " : " ";
      if (k) text_.text_.append(k.get(), n);
      text_.text_ += " = ";
      text_.text_ += e.second.text_;
    }
    text_.text_ += text_.text_.size() > 1 ? " }" : "}";
  }
  const value_text& value() const noexcept { return text_; }

private:
  value_text text_;
};

inline value_text::value_text(const inline_table& t) : value_text(t.value()) {}

// A document whose text and tree are edited together (toml_doc): edits
// accumulate, each sees those before, and text() gives the document with
// all of them, every byte outside the edited statements as it was. Edits
// name what they change by a path ("package.version", "bin[0].name"), so no
// view is held across an edit; a view from root() lasts until the next
// edit. Each edit gives an edit_status.
class editable_document {
public:
  editable_document() noexcept = default;
  explicit editable_document(toml_doc* doc) noexcept : doc_(doc) {}
  ~editable_document() { toml_doc_free(doc_); }
  editable_document(editable_document&& other) noexcept
      : doc_(std::exchange(other.doc_, nullptr)) {}
  editable_document& operator=(editable_document&& other) noexcept {
    if (this != &other) {
      toml_doc_free(doc_);
      doc_ = std::exchange(other.doc_, nullptr);
    }
    return *this;
  }
  editable_document(const editable_document&) = delete;
  editable_document& operator=(const editable_document&) = delete;

  explicit operator bool() const noexcept { return doc_ != nullptr; }

  // Set the value at path (toml_doc_set_raw), making the tables on the way.
  edit_status set(std::string_view path, const value_text& v) {
    if (!v.error().empty()) return refused(v.error());
    return call(
        [&](const char* p, toml_error* e) {
          return toml_doc_set_raw(doc_, p, v.text().c_str(), e);
        },
        path);
  }
  // Set the value at path to raw, a TOML value text as written.
  edit_status set_raw(std::string_view path, std::string_view raw) {
    return set(path, value_text::raw(raw));
  }
  // Remove the entry or element at path (toml_doc_remove).
  edit_status remove(std::string_view path) {
    return call([&](const char* p, toml_error* e) { return toml_doc_remove(doc_, p, e); },
                path);
  }
  // Insert v as element index of the array at path (toml_doc_insert_raw).
  edit_status insert(std::string_view path, int index, const value_text& v) {
    if (!v.error().empty()) return refused(v.error());
    return call(
        [&](const char* p, toml_error* e) {
          return toml_doc_insert_raw(doc_, p, index, v.text().c_str(), e);
        },
        path);
  }
  edit_status push_back(std::string_view path, const value_text& v) {
    return insert(path, -1, v);
  }
  // The table at path, made when it does not exist (toml_doc_add_table).
  edit_status insert_table(std::string_view path) {
    return call(
        [&](const char* p, toml_error* e) { return toml_doc_add_table(doc_, p, e); },
        path);
  }
  // A new [[element]] of the array of tables at path (toml_doc_append_table).
  edit_status push_back_table(std::string_view path) {
    return call(
        [&](const char* p, toml_error* e) { return toml_doc_append_table(doc_, p, e); },
        path);
  }
  // The comment of the entry at path (toml_doc_comment): "" when it has
  // none, std::nullopt when there is no such entry.
  [[nodiscard]] std::optional<std::string>
  comment(std::string_view path, toml_comment_place where = TOML_COMMENT_LINE) {
    std::string p(path);
    std::size_t n = 0;
    detail::c_block text(toml_doc_comment(doc_, p.c_str(), where, &n, nullptr));
    if (!text) return std::nullopt;
    return std::string(text.get(), n);
  }
  edit_status set_comment(std::string_view path, std::string_view text,
                          toml_comment_place where = TOML_COMMENT_LINE) {
    std::string t(text);
    return call(
        [&](const char* p, toml_error* e) {
          return toml_doc_set_comment(doc_, p, where, t.c_str(), e);
        },
        path);
  }

  // The document's text as it stands, every edit made.
  [[nodiscard]] std::string text() const {
    std::size_t n = 0;
    const char* t = toml_doc_text(doc_, &n, nullptr);
    return t ? std::string(t, n) : std::string();
  }
  // The tree as it stands; the view, and every view from it, lasts until
  // the next edit. An empty view when it cannot be read (memory).
  [[nodiscard]] table root() const& { return table(toml_doc_root(doc_, nullptr)); }
  table root() const&& = delete;

private:
  template <class Call> edit_status call(Call c, std::string_view path) {
    edit_status s;
    std::string p(path);
    if (!doc_) return refused("no document");
    if (p.find('\0') != std::string::npos)
      return refused("malformed path: a key holding a line break or U+0000");
    c(p.c_str(), &s.detail);
    return s;
  }
  static edit_status refused(const std::string& why) {
    edit_status s;
    s.detail.code = TOML_ERR_ARGUMENT;
    std::snprintf(s.detail.message, sizeof s.detail.message, "%s", why.c_str());
    return s;
  }

  toml_doc* doc_ = nullptr;
};

// The outcome of reading a text to edit: an editable document, or an empty
// one and the failure.
struct edit_parse_result {
  editable_document doc;
  std::string error; // one line, without "ERROR: "; empty on success
  toml_error detail{};
  toml_error_detail fuller{}; // as parse_result's

  explicit operator bool() const noexcept { return static_cast<bool>(doc); }
  // The failure as parse_result::render shows it.
  std::string render(const char* name = nullptr) const {
    return toml_tree::detail::render_record(detail, fuller, name);
  }
};

// Parse text, under opts (strict TOML 1.1 unless given), into a document to
// edit in place.
[[nodiscard]] inline edit_parse_result edit(std::string_view text,
                                            const toml_options& opts = strict_options()) {
  edit_parse_result r;
  const toml_options o = toml_tree::detail::with_detail(opts, r.fuller);
  toml_doc* d = toml_doc_parse(text.data(), text.size(), &o, &r.detail);
  if (d)
    r.doc = editable_document(d);
  else
    r.error = r.detail.message;
  return r;
}

// Read the file at path and parse it into a document to edit in place. A
// file that cannot be opened or read gives "cannot open PATH: REASON" or
// "cannot read PATH: REASON" with the system's reason, code TOML_ERR_READ.
[[nodiscard]] inline edit_parse_result
edit_file(const char* path, const toml_options& opts = strict_options()) {
  auto failed = [path](const char* what) {
    int why = errno;
    edit_parse_result r;
    r.error = std::string(what) + path + ": " + std::strerror(why);
    r.detail.code = TOML_ERR_READ;
    std::snprintf(r.detail.message, sizeof r.detail.message, "%s", r.error.c_str());
    return r;
  };
  std::FILE* fp = std::fopen(path, "rb");
  if (!fp) return failed("cannot open ");
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
    text.append(buf, n);
  bool bad = std::ferror(fp) != 0;
  std::fclose(fp);
  if (bad) return failed("cannot read ");
  return edit(text, opts);
}

// Write t, or the root of doc, to os as TOML text (table::to_toml). When it
// cannot be written, nothing is written and os takes failbit. Include
// <ostream> to use these.
template <class Traits>
std::basic_ostream<char, Traits>& operator<<(std::basic_ostream<char, Traits>& os,
                                             const table& t) {
  write_result r = t.to_toml();
  if (r)
    os.write(r.text.data(), static_cast<std::streamsize>(r.text.size()));
  else
    os.setstate(os.failbit);
  return os;
}
template <class Traits>
std::basic_ostream<char, Traits>& operator<<(std::basic_ostream<char, Traits>& os,
                                             const document& doc) {
  return os << table(doc.get());
}

} // namespace toml_tree

#endif // TOML_TREE_HPP
