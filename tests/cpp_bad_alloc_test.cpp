// The C++ interface when a std::string cannot be allocated: the exception
// reaches the caller, and a block that a C converter handed out on the way
// goes back to the release hook all the same. This program replaces global
// operator new, so that the n-th large request can throw std::bad_alloc.
#include "alloc_hooks.h"
#include "toml_tree.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>

using test_support::alloc_recorder;

namespace {

// Only requests of at least this many bytes are counted and can fail: the
// texts of the test are longer, the recorder's bookkeeping is far smaller.
constexpr std::size_t large_request = std::size_t{1} << 16;
long large_requests = 0;
long fail_large_request = 0; // 1-based; 0 fails none

void* allocate(std::size_t n) noexcept {
  return std::malloc(n ? n : 1);
}

} // namespace

void* operator new(std::size_t n) {
  if (n >= large_request && fail_large_request && ++large_requests == fail_large_request)
    throw std::bad_alloc();
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

TEST(CppBadAlloc, BlockOfTheConverterIsReleasedWhenTheStringThrows) {
  const std::string text(large_request, 'x');
  const std::string doc_text = "s = \"" + text + "\"\n" + "list = [ \"" + text +
                               "\" ]\n" + "\"" + text + "\" = 7\n";
  const std::string quoted_key = "\"" + text + "\"";
  struct {
    const char* what;
    std::function<bool(toml_tree::table)> read; // true when it read the right value
  } cases[] = {
      {"string of a table",
       [&](toml_tree::table root) { return root.get_string("s") == text; }},
      {"string of an array",
       [&](toml_tree::table root) {
         return root.get_array("list").get_string(0) == text;
       }},
      {"quoted key of a path",
       [&](toml_tree::table root) { return root.at_path(quoted_key).get_int() == 7; }},
  };

  alloc_recorder rec;
  toml_tree::set_memutil(alloc_recorder::hook_malloc, alloc_recorder::hook_free);
  {
    toml_tree::parse_result r = toml_tree::parse(doc_text);
    ASSERT_TRUE(r) << r.error;
    for (const auto& c : cases) {
      // Fail the first large request, then the second, and so on, until the
      // read needs no more than have been failed.
      long n = 1;
      for (;; n++) {
        SCOPED_TRACE(std::string(c.what) + ", large request " + std::to_string(n) +
                     " fails");
        large_requests = 0;
        fail_large_request = n;
        const std::size_t before = rec.live_blocks();
        bool threw = false;
        bool read = false;
        try {
          read = c.read(r.doc.root());
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        fail_large_request = 0;
        EXPECT_EQ(rec.live_blocks(), before);
        if (!threw) {
          EXPECT_TRUE(read);
          break;
        }
        ASSERT_LT(n, 10);
      }
      EXPECT_GT(n, 1) << c.what << ": no request failed";
    }
  }
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_EQ(rec.bad_releases(), 0);
  toml_tree::set_memutil(std::malloc, std::free);
}

} // namespace
