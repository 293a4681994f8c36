// print_buffer.h - the output buffer of the programs' printers.
//
// A printer writes many pieces of a few bytes each; a stdio call per piece
// costs far more than copying them. The buffer gathers the pieces and hands
// the stream 16 KiB at a time, and the rest when it goes out of scope, so
// the stream holds exactly what it would have held after the printer's
// direct calls. Errors stay the stream's: the caller tests it afterwards.
#ifndef TOML_PRINT_BUFFER_H
#define TOML_PRINT_BUFFER_H

#include <cstdio>
#include <cstring>

namespace toml::internal {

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

} // namespace toml::internal

#endif
