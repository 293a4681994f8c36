// json_reader.cpp - recursive-descent JSON reader (see json_reader.h).
#include "json_reader.h"

#include <cstdint>

namespace test_support {

const json_value* json_value::find(std::string_view key) const {
  for (const auto& m : members)
    if (m.first == key) return &m.second;
  return nullptr;
}

namespace {

class reader {
public:
  explicit reader(std::string_view text) : t_(text) {}

  // JSON-text -> ws value ws
  bool run(json_value* out, std::string* error) {
    ws();
    bool ok = value(out, 0);
    if (ok) {
      ws();
      if (pos_ != t_.size()) ok = fail("text after the value");
    }
    if (!ok && error) *error = why_ + " at byte " + std::to_string(pos_);
    return ok;
  }

private:
  static constexpr int max_depth = 1000;

  bool fail(const char* why) {
    if (why_.empty()) why_ = why;
    return false;
  }
  char peek() const { return pos_ < t_.size() ? t_[pos_] : '\0'; }
  void ws() {
    while (pos_ < t_.size() &&
           (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\n' || t_[pos_] == '\r'))
      pos_++;
  }
  bool word(std::string_view w) {
    if (t_.substr(pos_, w.size()) != w) return fail("unknown word");
    pos_ += w.size();
    return true;
  }

  // value -> object | array | string | number | true | false | null
  bool value(json_value* v, int depth) {
    if (depth > max_depth) return fail("nesting too deep");
    switch (peek()) {
    case '{': return object(v, depth);
    case '[': return array(v, depth);
    case '"': v->k = json_value::kind::string; return string(&v->text);
    case 't':
      v->k = json_value::kind::boolean;
      v->b = true;
      return word("true");
    case 'f': v->k = json_value::kind::boolean; return word("false");
    case 'n': v->k = json_value::kind::null; return word("null");
    default: return number(v);
    }
  }

  // object -> '{' [ string ':' value *( ',' string ':' value ) ] '}'
  bool object(json_value* v, int depth) {
    v->k = json_value::kind::object;
    pos_++;
    ws();
    if (peek() == '}') {
      pos_++;
      return true;
    }
    for (;;) {
      ws();
      if (peek() != '"') return fail("expected a member name");
      std::pair<std::string, json_value> m;
      if (!string(&m.first)) return false;
      ws();
      if (peek() != ':') return fail("expected ':'");
      pos_++;
      ws();
      if (!value(&m.second, depth + 1)) return false;
      v->members.push_back(std::move(m));
      ws();
      if (peek() == ',') {
        pos_++;
        continue;
      }
      if (peek() != '}') return fail("expected ',' or '}'");
      pos_++;
      return true;
    }
  }

  // array -> '[' [ value *( ',' value ) ] ']'
  bool array(json_value* v, int depth) {
    v->k = json_value::kind::array;
    pos_++;
    ws();
    if (peek() == ']') {
      pos_++;
      return true;
    }
    for (;;) {
      ws();
      json_value item;
      if (!value(&item, depth + 1)) return false;
      v->items.push_back(std::move(item));
      ws();
      if (peek() == ',') {
        pos_++;
        continue;
      }
      if (peek() != ']') return fail("expected ',' or ']'");
      pos_++;
      return true;
    }
  }

  // number -> [ '-' ] int [ frac ] [ exp ], kept as written
  bool number(json_value* v) {
    size_t start = pos_;
    if (peek() == '-') pos_++;
    auto digits = [&] {
      size_t from = pos_;
      while (peek() >= '0' && peek() <= '9')
        pos_++;
      return pos_ > from;
    };
    if (!digits()) return fail("expected a value");
    if (peek() == '.') {
      pos_++;
      if (!digits()) return fail("expected fraction digits");
    }
    if (peek() == 'e' || peek() == 'E') {
      pos_++;
      if (peek() == '+' || peek() == '-') pos_++;
      if (!digits()) return fail("expected exponent digits");
    }
    v->k = json_value::kind::number;
    v->text = std::string(t_.substr(start, pos_ - start));
    return true;
  }

  bool hex4(uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
      char c = peek();
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0) return fail("bad \\u escape");
      v = v * 16 + static_cast<uint32_t>(d);
      pos_++;
    }
    *out = v;
    return true;
  }

  static void put_utf8(std::string* s, uint32_t c) {
    if (c < 0x80) {
      s->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      s->push_back(static_cast<char>(0xC0 | (c >> 6)));
      s->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      s->push_back(static_cast<char>(0xE0 | (c >> 12)));
      s->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      s->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      s->push_back(static_cast<char>(0xF0 | (c >> 18)));
      s->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      s->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      s->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  // string -> '"' *( char | escape ) '"'
  bool string(std::string* out) {
    pos_++;
    for (;;) {
      if (pos_ >= t_.size()) return fail("unterminated string");
      char c = t_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20)
        return fail("control character in string");
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      char e = peek();
      pos_++;
      switch (e) {
      case '"': out->push_back('"'); break;
      case '\\': out->push_back('\\'); break;
      case '/': out->push_back('/'); break;
      case 'b': out->push_back('\b'); break;
      case 'f': out->push_back('\f'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'u': {
        uint32_t c1;
        if (!hex4(&c1)) return false;
        if (c1 >= 0xDC00 && c1 <= 0xDFFF) return fail("lone low surrogate");
        if (c1 >= 0xD800 && c1 <= 0xDBFF) {
          uint32_t c2;
          if (t_.substr(pos_, 2) != "\\u") return fail("lone high surrogate");
          pos_ += 2;
          if (!hex4(&c2)) return false;
          if (c2 < 0xDC00 || c2 > 0xDFFF) return fail("lone high surrogate");
          c1 = 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00);
        }
        put_utf8(out, c1);
        break;
      }
      default: return fail("bad escape");
      }
    }
  }

  std::string_view t_;
  size_t pos_ = 0;
  std::string why_;
};

} // namespace

bool read_json(std::string_view text, json_value* out, std::string* error) {
  *out = json_value();
  return reader(text).run(out, error);
}

} // namespace test_support
