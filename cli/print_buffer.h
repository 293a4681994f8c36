// print_buffer.h - the output buffer of the programs' printers.
//
// A printer writes many pieces of a few bytes each; a stdio call per piece
// costs far more than copying them. The buffer gathers the pieces and hands
// the stream 16 KiB at a time, and the rest when it goes out of scope, so
// the stream holds exactly what it would have held after the printer's
// direct calls. Errors stay the stream's: the caller tests it afterwards.
// The helpers below write the pieces both printers share.
#ifndef TOML_CLI_PRINT_BUFFER_H
#define TOML_CLI_PRINT_BUFFER_H

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace toml_cli {

class print_buffer {
public:
  explicit print_buffer(FILE* out) : out_(out) {}
  print_buffer(const print_buffer&) = delete;
  print_buffer& operator=(const print_buffer&) = delete;
  ~print_buffer() { flush(); }

  void put(const char* p, size_t n) {
    if (n > sizeof buf_ - len_) {
      flush();
      if (n > sizeof buf_) {
        fwrite_unlocked(p, 1, n, out_);
        return;
      }
    }
    std::memcpy(buf_ + len_, p, n);
    len_ += n;
  }

  void put(char c) {
    if (len_ == sizeof buf_) flush();
    buf_[len_++] = c;
  }

  void flush() {
    if (len_) fwrite_unlocked(buf_, 1, len_, out_);
    len_ = 0;
  }

private:
  FILE* out_;
  size_t len_ = 0;
  char buf_[16384];
};

inline void put(print_buffer& out, const char* p, size_t n) {
  out.put(p, n);
}
inline void put(print_buffer& out, const char* s) {
  out.put(s, std::strlen(s));
}
inline void put_char(print_buffer& out, char c) {
  out.put(c);
}

// Signed 64-bit decimal, as "%" PRId64 writes it.
inline void put_int(print_buffer& out, int64_t v) {
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    *--p = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag);
  if (v < 0) *--p = '-';
  out.put(p, static_cast<size_t>(end - p));
}

// An int with at least width digits, zero-padded, as "%0<width>d" writes it.
inline void put_padded(print_buffer& out, int v, int width) {
  if (v < 0) {
    char text[16];
    int n = snprintf(text, sizeof text, "%0*d", width, v);
    out.put(text, static_cast<size_t>(n));
    return;
  }
  char buf[16];
  char* end = buf + sizeof buf;
  char* p = end;
  unsigned mag = static_cast<unsigned>(v);
  do {
    *--p = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag);
  while (end - p < width)
    *--p = '0';
  out.put(p, static_cast<size_t>(end - p));
}

} // namespace toml_cli

#endif
