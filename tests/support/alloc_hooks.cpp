#include "alloc_hooks.h"

#include "toml.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace test_support {

namespace {
alloc_recorder* current = nullptr;
}

alloc_recorder::alloc_recorder() {
  if (current) throw std::logic_error("one alloc_recorder at a time");
  current = this;
  toml_set_memutil(hook_malloc, hook_free);
}

alloc_recorder::~alloc_recorder() {
  toml_set_memutil(std::malloc, std::free);
  current = nullptr;
}

void alloc_recorder::fail_nth(long n, bool persistent) {
  fail_at_ = n > 0 ? allocations_ + n : 0;
  persistent_ = persistent;
}

void alloc_recorder::clear_history() {
  releases_.clear();
  bad_releases_ = 0;
}

long alloc_recorder::null_releases() const {
  long n = 0;
  for (const auto& r : releases_)
    n += r.ptr == nullptr;
  return n;
}

std::vector<std::string> alloc_recorder::released_heads() const {
  std::vector<std::string> out;
  for (const auto& r : releases_)
    if (r.ptr) out.push_back(r.head);
  return out;
}

void* alloc_recorder::hook_malloc(size_t n) {
  alloc_recorder* r = current;
  long k = ++r->allocations_;
  if (r->fail_at_ && (k == r->fail_at_ || (r->persistent_ && k > r->fail_at_))) {
    r->failures_++;
    return nullptr;
  }
  void* p = std::malloc(n ? n : 1);
  if (!p) return nullptr;
  std::memset(p, 0xA5, n); // the library must not rely on fresh memory
  r->live_[p] = n;
  r->live_bytes_ += n;
  if (r->live_bytes_ > r->peak_bytes_) r->peak_bytes_ = r->live_bytes_;
  return p;
}

void alloc_recorder::hook_free(void* p) {
  alloc_recorder* r = current;
  if (!p) {
    r->releases_.push_back({nullptr, 0, {}});
    return;
  }
  auto it = r->live_.find(p);
  if (it == r->live_.end()) {
    r->bad_releases_++; // released twice, or never ours: do not touch it
    return;
  }
  size_t n = it->second;
  const char* c = static_cast<const char*>(p);
  size_t h = 0;
  while (h < n && h < 32 && c[h])
    h++;
  r->releases_.push_back({p, n, std::string(c, h)});
  r->live_bytes_ -= n;
  r->live_.erase(it);
  std::free(p);
}

} // namespace test_support
