// toml.hpp - a small C++17 interface over the C interface of toml.h.
//
//   toml::parse_result r = toml::parse_file("app.toml");
//   if (!r) { std::fprintf(stderr, "ERROR: %s\n", r.error.c_str()); return 1; }
//   toml::table server = r.doc.root().get_table("server");
//   std::optional<std::string> host = server.get_string("host");
//   for (toml::element port : server.get_array("port")) ...
//
// A toml::document owns a tree and releases it with toml_free; it can be
// moved, not copied. toml::table, toml::array and toml::element are views
// into a document's tree: cheap to copy, valid while the document lives.
// A view may be empty (a lookup that found nothing); every query on an empty
// view answers "nothing", so lookups chain without checks in between.
// Values come back as std::optional of std::string, bool, std::int64_t,
// double or toml::timestamp; they are copies and outlive the document.
//
// Nothing here throws or needs exceptions; failures are empty optionals, empty
// views, or a parse_result carrying the parser's message. Memory exhaustion
// inside std::string behaves as everywhere else in the program.
#ifndef TOML_HPP
#define TOML_HPP

#include "toml.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace toml {

namespace detail {
// The release hook for the strings that the C accessors hand out. Kept in
// step with the library by toml::set_memutil; a program that replaces the
// hooks with toml_set_memutil directly must keep std::free compatible.
inline void (*release_hook)(void*) = std::free;
} // namespace detail

// Replace the library's allocation hooks (see toml_set_memutil) and let this
// interface release strings with the new release hook. Call it before the
// first parse.
inline void set_memutil(void* (*xxmalloc)(std::size_t), void (*xxfree)(void*)) noexcept {
  toml_set_memutil(xxmalloc, xxfree);
  if (xxfree) detail::release_hook = xxfree;
}

// A date, a time, or both; a part is set when the text has it. zone is "Z",
// "+05", "-07:00" and the like, unset when the text has none.
struct timestamp {
  std::optional<int> year, month, day;
  std::optional<int> hour, minute, second, millisec;
  std::optional<std::string> zone;

  bool has_date() const noexcept { return year.has_value(); }
  bool has_time() const noexcept { return hour.has_value(); }

  friend bool operator==(const timestamp& a, const timestamp& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second && a.millisec == b.millisec &&
           a.zone == b.zone;
  }
  friend bool operator!=(const timestamp& a, const timestamp& b) { return !(a == b); }
};

// A key argument: the C interface needs NUL-terminated keys, so a key is a
// C string or a std::string (not a std::string_view).
class key_ref {
public:
  key_ref(const char* key) noexcept : key_(key) {}
  key_ref(const std::string& key) noexcept : key_(key.c_str()) {}
  const char* c_str() const noexcept { return key_; }

private:
  const char* key_;
};

class table;
class array;

namespace detail {
// Copy a decoded string out of an accessor result and release the block.
inline std::optional<std::string> take_string(toml_value v) {
  if (!v.ok) return std::nullopt;
  std::optional<std::string> s(v.u.s);
  release_hook(v.u.s);
  return s;
}

// Convert a raw value text into a record on the stack, so that nothing is
// allocated and nothing needs releasing.
inline std::optional<timestamp> to_timestamp(const char* raw) {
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
  if (ts.z) out.zone = std::string(ts.z);
  return out;
}

inline std::optional<std::string_view> view_of(const char* text) noexcept {
  if (!text) return std::nullopt;
  return std::string_view(text);
}
} // namespace detail

// One element of an array: the array and an index.
class element {
public:
  element(const toml_array* arr, int idx) noexcept : arr_(arr), idx_(idx) {}

  int index() const noexcept { return idx_; }
  // The raw text of a scalar element, exactly as written in the document.
  std::optional<std::string_view> raw() const noexcept;
  std::optional<std::string> get_string() const;
  std::optional<bool> get_bool() const noexcept;
  std::optional<std::int64_t> get_int() const noexcept;
  std::optional<double> get_double() const noexcept;
  std::optional<timestamp> get_timestamp() const;
  // The element as a table or an array; an empty view when it is not one.
  table get_table() const noexcept;
  array get_array() const noexcept;

private:
  const toml_array* arr_;
  int idx_;
};

// A view of a table. Range-for visits its keys (std::string_view) in
// enumeration order: key/value pairs, then arrays, then subtables.
class table {
public:
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    iterator() noexcept = default;
    iterator(const toml_table* tab, int idx) noexcept : tab_(tab), idx_(idx) {}
    std::string_view operator*() const noexcept { return toml_key_in(tab_, idx_); }
    iterator& operator++() noexcept {
      ++idx_;
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++idx_;
      return old;
    }
    friend bool operator==(iterator a, iterator b) noexcept {
      return a.tab_ == b.tab_ && a.idx_ == b.idx_;
    }
    friend bool operator!=(iterator a, iterator b) noexcept { return !(a == b); }

  private:
    const toml_table* tab_ = nullptr;
    int idx_ = 0;
  };

  table() noexcept = default;
  explicit table(const toml_table* tab) noexcept : tab_(tab) {}

  explicit operator bool() const noexcept { return tab_ != nullptr; }
  const toml_table* get() const noexcept { return tab_; }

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

  // The raw text of a key/value pair, exactly as written in the document.
  std::optional<std::string_view> raw(key_ref key) const noexcept {
    if (!tab_ || !key.c_str()) return std::nullopt;
    return detail::view_of(toml_raw_in(tab_, key.c_str()));
  }
  std::optional<std::string> get_string(key_ref key) const {
    if (!tab_ || !key.c_str()) return std::nullopt;
    return detail::take_string(toml_string_in(tab_, key.c_str()));
  }
  std::optional<bool> get_bool(key_ref key) const noexcept {
    if (!tab_ || !key.c_str()) return std::nullopt;
    toml_value v = toml_bool_in(tab_, key.c_str());
    return v.ok ? std::optional<bool>(v.u.b != 0) : std::nullopt;
  }
  std::optional<std::int64_t> get_int(key_ref key) const noexcept {
    if (!tab_ || !key.c_str()) return std::nullopt;
    toml_value v = toml_int_in(tab_, key.c_str());
    return v.ok ? std::optional<std::int64_t>(v.u.i) : std::nullopt;
  }
  std::optional<double> get_double(key_ref key) const noexcept {
    if (!tab_ || !key.c_str()) return std::nullopt;
    toml_value v = toml_double_in(tab_, key.c_str());
    return v.ok ? std::optional<double>(v.u.d) : std::nullopt;
  }
  std::optional<timestamp> get_timestamp(key_ref key) const {
    if (!tab_ || !key.c_str()) return std::nullopt;
    return detail::to_timestamp(toml_raw_in(tab_, key.c_str()));
  }
  // The subtable or the array under key; an empty view when there is none.
  table get_table(key_ref key) const noexcept {
    if (!tab_ || !key.c_str()) return table();
    return table(toml_table_in(tab_, key.c_str()));
  }
  array get_array(key_ref key) const noexcept;

  iterator begin() const noexcept { return iterator(tab_, 0); }
  iterator end() const noexcept { return iterator(tab_, size()); }

private:
  const toml_table* tab_ = nullptr;
};

// A view of an array. Range-for visits its elements (toml::element).
class array {
public:
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = element;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = element;

    iterator() noexcept = default;
    iterator(const toml_array* arr, int idx) noexcept : arr_(arr), idx_(idx) {}
    element operator*() const noexcept { return element(arr_, idx_); }
    iterator& operator++() noexcept {
      ++idx_;
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++idx_;
      return old;
    }
    friend bool operator==(iterator a, iterator b) noexcept {
      return a.arr_ == b.arr_ && a.idx_ == b.idx_;
    }
    friend bool operator!=(iterator a, iterator b) noexcept { return !(a == b); }

  private:
    const toml_array* arr_ = nullptr;
    int idx_ = 0;
  };

  array() noexcept = default;
  explicit array(const toml_array* arr) noexcept : arr_(arr) {}

  explicit operator bool() const noexcept { return arr_ != nullptr; }
  const toml_array* get() const noexcept { return arr_; }

  // The array's key; unset for an element of another array.
  std::optional<std::string_view> key() const noexcept {
    return detail::view_of(toml_array_key(arr_));
  }
  int size() const noexcept { return arr_ ? toml_array_nelem(arr_) : 0; }
  bool empty() const noexcept { return size() == 0; }
  // toml_array_kind and toml_array_type; 0 for an empty view.
  char kind() const noexcept { return arr_ ? toml_array_kind(arr_) : 0; }
  char type() const noexcept { return arr_ ? toml_array_type(arr_) : 0; }

  // Element idx; its queries answer "nothing" when idx is out of range.
  element operator[](int idx) const noexcept { return element(arr_, idx); }

  std::optional<std::string_view> raw(int idx) const noexcept {
    if (!arr_) return std::nullopt;
    return detail::view_of(toml_raw_at(arr_, idx));
  }
  std::optional<std::string> get_string(int idx) const {
    if (!arr_) return std::nullopt;
    return detail::take_string(toml_string_at(arr_, idx));
  }
  std::optional<bool> get_bool(int idx) const noexcept {
    if (!arr_) return std::nullopt;
    toml_value v = toml_bool_at(arr_, idx);
    return v.ok ? std::optional<bool>(v.u.b != 0) : std::nullopt;
  }
  std::optional<std::int64_t> get_int(int idx) const noexcept {
    if (!arr_) return std::nullopt;
    toml_value v = toml_int_at(arr_, idx);
    return v.ok ? std::optional<std::int64_t>(v.u.i) : std::nullopt;
  }
  std::optional<double> get_double(int idx) const noexcept {
    if (!arr_) return std::nullopt;
    toml_value v = toml_double_at(arr_, idx);
    return v.ok ? std::optional<double>(v.u.d) : std::nullopt;
  }
  std::optional<timestamp> get_timestamp(int idx) const {
    if (!arr_) return std::nullopt;
    return detail::to_timestamp(toml_raw_at(arr_, idx));
  }
  table get_table(int idx) const noexcept {
    return arr_ ? table(toml_table_at(arr_, idx)) : table();
  }
  array get_array(int idx) const noexcept {
    return arr_ ? array(toml_array_at(arr_, idx)) : array();
  }

  iterator begin() const noexcept { return iterator(arr_, 0); }
  iterator end() const noexcept { return iterator(arr_, size()); }

private:
  const toml_array* arr_ = nullptr;
};

inline array table::get_array(key_ref key) const noexcept {
  if (!tab_ || !key.c_str()) return array();
  return array(toml_array_in(tab_, key.c_str()));
}

inline std::optional<std::string_view> element::raw() const noexcept {
  return array(arr_).raw(idx_);
}
inline std::optional<std::string> element::get_string() const {
  return array(arr_).get_string(idx_);
}
inline std::optional<bool> element::get_bool() const noexcept {
  return array(arr_).get_bool(idx_);
}
inline std::optional<std::int64_t> element::get_int() const noexcept {
  return array(arr_).get_int(idx_);
}
inline std::optional<double> element::get_double() const noexcept {
  return array(arr_).get_double(idx_);
}
inline std::optional<timestamp> element::get_timestamp() const {
  return array(arr_).get_timestamp(idx_);
}
inline table element::get_table() const noexcept {
  return array(arr_).get_table(idx_);
}
inline array element::get_array() const noexcept {
  return array(arr_).get_array(idx_);
}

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
  // The root table; an empty view for an empty document.
  table root() const noexcept { return table(root_); }
  toml_table* get() const noexcept { return root_; }
  // Give up ownership; the caller then releases the tree with toml_free.
  toml_table* release() noexcept { return std::exchange(root_, nullptr); }

private:
  toml_table* root_ = nullptr;
};

// The outcome of a parse: a document, or an empty one and the message.
struct parse_result {
  document doc;
  std::string error; // one line, without "ERROR: "; empty on success

  explicit operator bool() const noexcept { return static_cast<bool>(doc); }
};

namespace detail {
constexpr int errbuf_size = 200;

inline parse_result finish(toml_table* root, const char* errbuf) {
  parse_result r;
  if (root)
    r.doc = document(root);
  else
    r.error = errbuf;
  return r;
}
} // namespace detail

// Parse a whole document held in memory. The text is copied to add the
// terminating NUL that toml_parse needs; a text holding a NUL byte is
// refused as toml_parse_file refuses it.
inline parse_result parse(std::string_view text) {
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    auto lines = std::count(text.begin(), text.begin() + nul, '\n');
    parse_result r;
    r.error = "line " + std::to_string(lines + 1) + ": NUL byte not allowed";
    return r;
  }
  std::string copy(text);
  char errbuf[detail::errbuf_size];
  toml_table* root = toml_parse(copy.c_str(), errbuf, detail::errbuf_size);
  return detail::finish(root, errbuf);
}

// Parse an open stream from its position to its end; the stream stays open.
inline parse_result parse_file(std::FILE* fp) {
  char errbuf[detail::errbuf_size];
  toml_table* root = toml_parse_file(fp, errbuf, detail::errbuf_size);
  return detail::finish(root, errbuf);
}

// Open, parse and close the file at path. A file that cannot be opened gives
// the message "cannot open PATH: REASON" with the system's reason.
inline parse_result parse_file(const char* path) {
  std::FILE* fp = std::fopen(path, "r");
  if (!fp) {
    int err = errno;
    parse_result r;
    r.error = std::string("cannot open ") + path + ": " + std::strerror(err);
    return r;
  }
  parse_result r = parse_file(fp);
  std::fclose(fp);
  return r;
}
inline parse_result parse_file(const std::string& path) {
  return parse_file(path.c_str());
}

} // namespace toml

#endif // TOML_HPP
