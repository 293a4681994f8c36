// text.cpp - the document text that a chunked tree keeps (text.h).
#include "text.h"

#include "arena.h"
#include "model.h"
#include "records.h"

#include <algorithm>
#include <cstring>

namespace toml::internal {

char* keep_text(tree_arena* a, const char* text, size_t len, char* owned,
                size_t owned_bytes) {
  char* bytes = owned;
  if (owned) {
    if (!arena_adopt(a, owned, owned_bytes)) return nullptr;
  } else {
    // The extra byte holds the closing NUL, so even an empty document gets a block and a non-null
    // pointer, which text_of takes as the sign that a text is kept.
    bytes = static_cast<char*>(arena_alloc(a, len + 1, 1));
    if (!bytes) return nullptr;
    std::memcpy(bytes, text, len);
    bytes[len] = 0;
  }
  a->text = kept_text{bytes, len, nullptr, 0, nullptr};
  return bytes;
}

bool note_text_end(tree_arena* a, const char* end) {
  kept_text& t = a->text;
  auto* ends = static_cast<uint32_t*>(arena_grow(a, t.ends, t.nends, sizeof(uint32_t)));
  if (!ends) return false;
  // Stored as an offset from the start of the kept text, so end must point into that text.
  ends[t.nends++] = static_cast<uint32_t>(end - t.bytes);
  t.ends = ends;
  return true;
}

bool seal_text(tree_arena* a) {
  kept_text& t = a->text;
  // With no ends noted, replaced stays null and restore_text does a plain copy.
  if (!t.bytes || t.nends == 0) return true;
  auto n = static_cast<size_t>(t.nends);
  auto* replaced = static_cast<unsigned char*>(arena_alloc(a, n, 1));
  if (!replaced) return false;
  // The parser notes ends as it meets the values, in document order.
  if (!std::is_sorted(t.ends, t.ends + n)) std::sort(t.ends, t.ends + n);
  // For "a = 1\n" with offset 5 noted, replaced[0] takes the '\n' and bytes[5] becomes NUL.
  // Offsets must be distinct, since a repeat would save the NUL just written.
  for (size_t i = 0; i < n; i++) {
    char* p = t.bytes + t.ends[i];
    replaced[i] = static_cast<unsigned char>(*p);
    *p = 0;
  }
  // The list's size is worked out again from nends, so nends must still be the count it grew to.
  arena_give_up(a, t.ends,
                static_cast<size_t>(list_capacity(t.nends)) * sizeof(uint32_t));
  t.ends = nullptr;
  t.replaced = replaced;
  return true;
}

const kept_text* text_of(const tree_arena* a) {
  return a && a->text.bytes ? &a->text : nullptr;
}

const kept_text* kept_text_of(const toml_table* root) {
  if (!root) return nullptr;
  if (root->storage == chunk_root) return text_of(arena_of_root(root));
  if (root->keeps_text) return kept_text_after(root);
  return nullptr;
}

void restore_text(const kept_text& t, char* out) {
  std::memcpy(out, t.bytes, t.len);
  if (!t.replaced) return;
  // Each search resumes after the byte just restored.
  size_t k = 0;
  for (char* p = out; (p = static_cast<char*>(std::memchr(p, 0, t.len - (p - out))));)
    *p++ = static_cast<char>(t.replaced[k++]);
}

} // namespace toml::internal
