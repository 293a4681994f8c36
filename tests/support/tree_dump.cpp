#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace test_support {

namespace {

void put_text(std::string& out, const char* s) {
  if (!s) {
    out += "<null>";
    return;
  }
  for (; *s; s++) {
    unsigned char c = static_cast<unsigned char>(*s);
    switch (c) {
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    default:
      if (c < 0x20 || c >= 0x7f) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
}

void put_key(std::string& out, const char* key) {
  if (!key) {
    out += "<null>";
    return;
  }
  bool bare = *key != 0;
  for (const char* p = key; *p && bare; p++) {
    char c = *p;
    bare = ('A' <= c && c <= 'Z') || ('a' <= c && c <= 'z') || ('0' <= c && c <= '9') ||
           c == '_' || c == '-';
  }
  if (bare) {
    out += key;
    return;
  }
  out += '"';
  for (const char* p = key; *p; p++) {
    if (*p == '"') {
      out += "\\\"";
    } else {
      char one[2] = {*p, 0};
      put_text(out, one);
    }
  }
  out += '"';
}

void put_letter(std::string& out, int32_t c) {
  out += c ? static_cast<char>(c) : '-';
}

void put_array(std::string& out, const toml_array* a);

void put_table(std::string& out, const toml_table* t) {
  if (t->implicit) out += '~';
  if (t->readonly) out += '!';
  out += '{';
  const char* sep = "";
  for (int32_t i = 0; i < t->nkval(); i++) {
    out += sep;
    sep = ", ";
    put_key(out, t->kval()[i]->key);
    out += '=';
    put_text(out, t->kval()[i]->val);
  }
  for (int32_t i = 0; i < t->narr(); i++) {
    out += sep;
    sep = ", ";
    put_key(out, t->arr()[i]->key);
    out += '=';
    put_array(out, t->arr()[i]);
  }
  for (int32_t i = 0; i < t->ntab(); i++) {
    out += sep;
    sep = ", ";
    put_key(out, t->tab()[i]->key);
    out += '=';
    put_table(out, t->tab()[i]);
  }
  out += '}';
}

void put_array(std::string& out, const toml_array* a) {
  out += '[';
  put_letter(out, a->kind);
  put_letter(out, a->type);
  out += ':';
  for (int32_t i = 0; i < a->nelem; i++) {
    const toml_arritem e = toml::internal::element_at(a, i);
    out += i ? ", " : " ";
    if (e.arr()) {
      if (e.arr()->key) {
        put_key(out, e.arr()->key);
        out += '=';
      }
      put_array(out, e.arr());
    } else if (e.tab()) {
      if (e.tab()->key) {
        put_key(out, e.tab()->key);
        out += '=';
      }
      put_table(out, e.tab());
    } else {
      put_letter(out, e.val() ? toml::internal::classify_scalar(e.val()) : 0);
      out += ':';
      put_text(out, e.val());
    }
  }
  out += ']';
}

} // namespace

std::string dump_tree(const toml_table* tab) {
  std::string out;
  if (tab->key) {
    put_key(out, tab->key);
    out += '=';
  }
  put_table(out, tab);
  return out;
}

std::string dump_tree(const toml_array* arr) {
  std::string out;
  if (arr->key) {
    put_key(out, arr->key);
    out += '=';
  }
  put_array(out, arr);
  return out;
}

std::string parse_to_dump(const std::string& text) {
  char err[200];
  toml_table* root = toml_parse(text.c_str(), err, sizeof err);
  if (!root) return err;
  std::string out = dump_tree(root);
  toml_free(root);
  return out;
}

void expect_cases(const std::vector<doc_case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_to_dump(c.text), c.expected);
  }
}

} // namespace test_support
