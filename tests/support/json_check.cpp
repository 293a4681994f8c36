// json_check.cpp - recursive-descent checker for RFC 8259 JSON.
#include "json_check.h"

#include <cstdint>

namespace test_support {
namespace {

class checker {
public:
  checker(std::string_view text, bool utf8) : t_(text), utf8_(utf8) {}

  // JSON-text -> ws value ws
  json_verdict run() {
    ws();
    if (value(0)) {
      ws();
      if (pos_ != t_.size()) fail("text after the value");
    }
    json_verdict v;
    v.ok = why_.empty();
    v.offset = v.ok ? 0 : err_pos_;
    v.why = why_;
    return v;
  }

private:
  static constexpr int max_depth = 10000;

  bool fail(const char* why) {
    if (why_.empty()) {
      why_ = why;
      err_pos_ = pos_;
    }
    return false;
  }

  bool at_end() const { return pos_ >= t_.size(); }
  unsigned char peek() const {
    return at_end() ? 0 : static_cast<unsigned char>(t_[pos_]);
  }

  // ws -> *( %x20 / %x09 / %x0A / %x0D )
  void ws() {
    while (!at_end() &&
           (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      pos_++;
  }

  bool literal(std::string_view word) {
    if (t_.substr(pos_, word.size()) != word) return fail("bad literal");
    pos_ += word.size();
    return true;
  }

  // value -> false / null / true / object / array / number / string
  bool value(int depth) {
    if (at_end()) return fail("value expected");
    switch (peek()) {
    case '{': return object(depth + 1);
    case '[': return array(depth + 1);
    case '"': return string();
    case 't': return literal("true");
    case 'f': return literal("false");
    case 'n': return literal("null");
    default:
      if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
      return fail("value expected");
    }
  }

  // object -> '{' ws [ member *( ws ',' ws member ) ] ws '}'
  // member -> string ws ':' ws value
  bool object(int depth) {
    if (depth > max_depth) return fail("nesting too deep");
    pos_++;
    ws();
    if (peek() == '}') {
      pos_++;
      return true;
    }
    for (;;) {
      if (peek() != '"') return fail("member name expected");
      if (!string()) return false;
      ws();
      if (peek() != ':') return fail("':' expected");
      pos_++;
      ws();
      if (!value(depth)) return false;
      ws();
      if (peek() == ',') {
        pos_++;
        ws();
        continue;
      }
      if (peek() == '}') {
        pos_++;
        return true;
      }
      return fail("',' or '}' expected");
    }
  }

  // array -> '[' ws [ value *( ws ',' ws value ) ] ws ']'
  bool array(int depth) {
    if (depth > max_depth) return fail("nesting too deep");
    pos_++;
    ws();
    if (peek() == ']') {
      pos_++;
      return true;
    }
    for (;;) {
      if (!value(depth)) return false;
      ws();
      if (peek() == ',') {
        pos_++;
        ws();
        continue;
      }
      if (peek() == ']') {
        pos_++;
        return true;
      }
      return fail("',' or ']' expected");
    }
  }

  bool digits() {
    size_t start = pos_;
    while (!at_end() && peek() >= '0' && peek() <= '9')
      pos_++;
    return pos_ > start;
  }

  // number -> [ '-' ] int [ frac ] [ exp ]
  // int -> '0' / ( digit1-9 *DIGIT ); frac -> '.' 1*DIGIT;
  // exp -> ( 'e' / 'E' ) [ '-' / '+' ] 1*DIGIT
  bool number() {
    if (peek() == '-') pos_++;
    if (peek() == '0') {
      pos_++;
    } else if (!digits()) {
      return fail("digit expected");
    }
    if (peek() == '.') {
      pos_++;
      if (!digits()) return fail("digit expected after '.'");
    }
    if (peek() == 'e' || peek() == 'E') {
      pos_++;
      if (peek() == '+' || peek() == '-') pos_++;
      if (!digits()) return fail("digit expected in exponent");
    }
    return true;
  }

  static bool is_hex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  // One well-formed UTF-8 sequence of 2 to 4 bytes at pos_ (RFC 3629).
  bool utf8_sequence() {
    unsigned char c = peek();
    int len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return fail("bad UTF-8 lead byte");
    }
    if (t_.size() - pos_ < static_cast<size_t>(len))
      return fail("truncated UTF-8 sequence");
    for (int k = 1; k < len; k++) {
      auto b = static_cast<unsigned char>(t_[pos_ + static_cast<size_t>(k)]);
      if ((b & 0xC0) != 0x80) return fail("bad UTF-8 continuation byte");
      cp = (cp << 6) | (b & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000))
      return fail("overlong UTF-8 sequence");
    if (cp >= 0xD800 && cp <= 0xDFFF) return fail("UTF-8 encoded surrogate");
    if (cp > 0x10FFFF) return fail("code point above U+10FFFF");
    pos_ += static_cast<size_t>(len);
    return true;
  }

  // string -> '"' *char '"'; char -> unescaped / '\' escape
  // unescaped -> %x20-21 / %x23-5B / %x5D-10FFFF
  // escape -> '"' / '\' / '/' / 'b' / 'f' / 'n' / 'r' / 't' / 'u' 4HEXDIG
  bool string() {
    pos_++;
    for (;;) {
      if (at_end()) return fail("unterminated string");
      unsigned char c = peek();
      if (c == '"') {
        pos_++;
        return true;
      }
      if (c < 0x20) return fail("control byte in string");
      if (c == '\\') {
        pos_++;
        if (at_end()) return fail("unterminated escape");
        unsigned char e = peek();
        if (e == 'u') {
          pos_++;
          for (int k = 0; k < 4; k++, pos_++)
            if (at_end() || !is_hex(peek()))
              return fail("four hex digits expected after \\u");
          continue;
        }
        if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
            e != 'r' && e != 't')
          return fail("bad escape");
        pos_++;
        continue;
      }
      if (c >= 0x80 && utf8_) {
        if (!utf8_sequence()) return false;
        continue;
      }
      pos_++;
    }
  }

  std::string_view t_;
  bool utf8_;
  size_t pos_ = 0;
  size_t err_pos_ = 0;
  std::string why_;
};

} // namespace

json_verdict check_json(std::string_view text, bool utf8) {
  return checker(text, utf8).run();
}

} // namespace test_support
