// Recording and failing allocation hooks for the library.
//
// An alloc_recorder installs itself as the library's hook pair for its
// lifetime and restores malloc/free after. It records every allocation and
// every release (null releases included, in order, with a snapshot of the
// block's first bytes), notices double and foreign releases, and can fail
// the n-th allocation.
#ifndef TOML_TEST_ALLOC_HOOKS_H
#define TOML_TEST_ALLOC_HOOKS_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace test_support {

struct release_event {
  void* ptr;        // null for a null release
  size_t size;      // size it was allocated with (0 for null)
  std::string head; // its first bytes up to a NUL, at most 32
};

class alloc_recorder {
public:
  alloc_recorder();
  ~alloc_recorder();
  alloc_recorder(const alloc_recorder&) = delete;
  alloc_recorder& operator=(const alloc_recorder&) = delete;

  // Fail allocation number n (1-based, counted from this call); when
  // persistent, every allocation after it fails too. 0 disarms.
  void fail_nth(long n, bool persistent = false);
  // Forget the recorded history (live blocks stay tracked).
  void clear_history();

  long allocations() const { return allocations_; } // successful and failed
  long failures() const { return failures_; }       // injected failures
  size_t live_blocks() const { return live_.size(); }
  size_t live_bytes() const { return live_bytes_; }
  size_t peak_bytes() const { return peak_bytes_; }
  long null_releases() const;
  long bad_releases() const { return bad_releases_; } // double or foreign
  const std::vector<release_event>& releases() const { return releases_; }
  // Heads of the non-null releases, in order.
  std::vector<std::string> released_heads() const;

  // The hook pair of the recorder in force, for interfaces that are handed
  // the hooks themselves (toml_tree::set_memutil, a walker's release).
  static void* hook_malloc(size_t n);
  static void hook_free(void* p);

private:
  long allocations_ = 0;
  long failures_ = 0;
  long fail_at_ = 0;
  bool persistent_ = false;
  long bad_releases_ = 0;
  size_t live_bytes_ = 0;
  size_t peak_bytes_ = 0;
  std::unordered_map<void*, size_t> live_;
  std::vector<release_event> releases_;
};

} // namespace test_support

#endif
