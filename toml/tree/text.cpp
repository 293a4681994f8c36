// text.cpp - the document text that a chunked tree keeps (text.h).
#include "text.h"

#include "arena.h"
#include "tree.h"
#include "position.h"
#include "records.h"

#include <algorithm>
#include <cstring>

namespace toml::internal {

namespace {

// The bytes of a list of ends with room for n entries.
size_t ends_bytes(int32_t n) {
  return static_cast<size_t>(n) * sizeof(uint32_t) + alignof(uint32_t) - 1;
}

// A list of ends of this many bytes or more is a block of its own, which
// goes back as soon as the parse is done (4 KiB at the shipped sizes); a
// shorter one comes from the top of a chunk, like a text. Either way the
// lists that the parse grows at the bottom of the chunks are not cut off
// from the room they grow into.
bool own_ends(const tree_arena* a, size_t bytes) {
  return bytes >= a->sizes.own_chunk_from / 64;
}

// Let go of the list of ends: a block of its own goes back at once, a part
// of a chunk (not aligned for reuse) stays unused.
void drop_ends(tree_arena* a) {
  kept_text& t = a->text;
  if (t.ends && own_ends(a, ends_bytes(t.room)))
    arena_give_up(a, t.ends, ends_bytes(t.room));
  t.ends = nullptr;
  t.room = 0;
}

// Give the list of ends room for n entries.
bool grow_ends(tree_arena* a, int32_t n) {
  kept_text& t = a->text;
  if (n <= t.room) return false;
  size_t bytes = ends_bytes(n);
  uint32_t* ends;
  if (own_ends(a, bytes)) {
    ends = static_cast<uint32_t*>(arena_own(a, bytes));
    if (!ends) return false;
  } else {
    auto* block = static_cast<char*>(arena_alloc(a, bytes, 1));
    if (!block) return false;
    auto u = reinterpret_cast<uintptr_t>(block);
    ends = reinterpret_cast<uint32_t*>(
        block + (alignof(uint32_t) - u % alignof(uint32_t)) % alignof(uint32_t));
  }
  if (t.nends) std::memcpy(ends, t.ends, static_cast<size_t>(t.nends) * sizeof(uint32_t));
  int32_t nends = t.nends;
  drop_ends(a);
  t.ends = ends;
  t.nends = nends;
  t.room = n;
  return true;
}

} // namespace

char* keep_text(tree_arena* a, const char* text, size_t len, char* owned,
                size_t owned_bytes) {
  a->text = kept_text{nullptr, len, nullptr, 0, 0, nullptr};
  // A value takes a few bytes at least: most texts hold fewer than one for
  // every sixteen bytes.
  if (len && !grow_ends(a, static_cast<int32_t>(std::min<size_t>(len / 16 + 4, 1 << 28))))
    return nullptr;
  char* block = owned;
  if (owned) {
    if (!arena_adopt(a, owned, owned_bytes)) return nullptr;
  } else {
    block = static_cast<char*>(arena_alloc(a, text_room + len + 1, alignof(kept_text*)));
    if (!block) return nullptr;
    std::memcpy(block + text_room, text, len);
    block[text_room + len] = 0;
  }
  char* bytes = block + text_room;
  a->text.bytes = bytes;
  const kept_text* record = &a->text;
  std::memcpy(block, &record, sizeof record);
  return bytes;
}

bool note_text_end_grown(tree_arena* a, const char* end) {
  kept_text& t = a->text;
  int32_t more = t.room < 4 ? 4 : t.room < INT32_MAX / 2 ? t.room * 2 : INT32_MAX;
  if (!grow_ends(a, more)) return false;
  t.ends[t.nends++] = static_cast<uint32_t>(end - t.bytes);
  return true;
}

void note_counted_text_after_break(kept_text& t, const char* p) {
  uint32_t& last = t.ends[t.nends - 1];
  const char* q = t.bytes + (last & ~break_bit);
  if (!std::memchr(q + 1, '\n', static_cast<size_t>(p - q - 1))) last |= break_bit;
}

bool seal_text(tree_arena* a) {
  kept_text& t = a->text;
  if (!t.bytes) return true;
  if (t.nends == 0) {
    drop_ends(a);
    return true;
  }
  auto n = static_cast<size_t>(t.nends);
  // The parser notes ends as it meets the values, in document order.
  auto before = [](uint32_t x, uint32_t y) {
    return (x & ~break_bit) < (y & ~break_bit);
  };
  // One pass counts the ends of each sort and tells whether they are in
  // order; nearly always they are.
  bool sorted = true;
  uint32_t last = 0;
  int32_t nbreaks = 0;
  int32_t ninside = 0;
  for (size_t i = 0; i < n; i++) {
    uint32_t at = t.ends[i] & ~break_bit;
    sorted &= at >= last;
    last = at;
    nbreaks += (t.ends[i] & break_bit) != 0;
    ninside += (static_cast<unsigned char>(t.bytes[at]) & 0xC0) == 0x80;
  }
  if (!sorted) std::sort(t.ends, t.ends + n, before);
  auto* replaced = static_cast<unsigned char*>(arena_alloc(a, n, 1));
  if (!replaced) return false;
  uint32_t* breaks = nullptr;
  if (nbreaks + ninside > 0) {
    breaks = static_cast<uint32_t*>(arena_alloc(
        a, static_cast<size_t>(nbreaks + ninside) * sizeof(uint32_t), alignof(uint32_t)));
    if (!breaks) return false;
  }
  uint32_t* inside = breaks + nbreaks;
  int32_t b = 0;
  int32_t k = 0;
  for (size_t i = 0; i < n; i++) {
    uint32_t at = t.ends[i] & ~break_bit;
    char* p = t.bytes + at;
    auto c = static_cast<unsigned char>(*p);
    replaced[i] = c;
    *p = 0;
    if (t.ends[i] & break_bit) breaks[b++] = at;
    if ((c & 0xC0) == 0x80) inside[k++] = at;
  }
  drop_ends(a);
  t.ends = breaks;
  t.nends = nbreaks;
  t.ninside = ninside;
  t.replaced = replaced;
  return true;
}

int32_t kept_column(const char* bytes, uint32_t offset) {
  const kept_text* t;
  std::memcpy(&t, bytes - text_room, sizeof t);
  const char* p = bytes + offset;
  // The line starts after the last line feed before p, whether it is still
  // there or a NUL stands over it, or at the start of the text, past its
  // byte order mark.
  const uint32_t* breaks = t->ends;
  const uint32_t* b = std::lower_bound(breaks, breaks + t->nends, offset);
  const char* floor = b == breaks ? bytes : bytes + *(b - 1) + 1;
  const char* q = p;
  while (q > floor && q[-1] != '\n')
    q--;
  if (q == bytes && t->len >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) q += 3;
  // A NUL over a continuation byte counts as a character: take those off.
  const uint32_t* first = breaks + t->nends;
  const uint32_t* last = first + t->ninside;
  auto from = static_cast<uint32_t>(q - bytes);
  auto past = static_cast<int32_t>(std::lower_bound(first, last, offset) -
                                   std::lower_bound(first, last, from));
  return 1 + characters(q, p, bytes + t->len) - past;
}

const kept_text* text_of(const tree_arena* a) {
  return a && a->text.bytes ? &a->text : nullptr;
}

const kept_text* kept_text_of(const toml_table* root) {
  if (!root) return nullptr;
  if (tree_arena* a = arena_of_tree(root)) return text_of(a);
  if (root->keeps_text) return kept_text_after(root);
  return nullptr;
}

bool note_late_header(tree_arena* a, kept_text* t, const toml_table* tab,
                      uint32_t offset) {
  if (t->nlate == t->late_room) {
    if (t->late_room > INT32_MAX / 2) return false;
    int32_t room = t->late_room ? 2 * t->late_room : 4;
    size_t bytes = static_cast<size_t>(room) * sizeof(late_header);
    auto* list = static_cast<late_header*>(a ? arena_take(a, bytes) : ppmalloc(bytes));
    if (!list) return false;
    if (t->nlate)
      std::memcpy(list, t->late, static_cast<size_t>(t->nlate) * sizeof(late_header));
    if (a)
      arena_give_up(a, t->late, static_cast<size_t>(t->late_room) * sizeof(late_header));
    else
      ppfree(t->late);
    t->late = list;
    t->late_room = room;
  }
  t->late[t->nlate++] = {tab, offset};
  return true;
}

void restore_text(const kept_text& t, char* out) {
  std::memcpy(out, t.bytes, t.len);
  if (!t.replaced) return;
  size_t k = 0;
  for (char* p = out; (p = static_cast<char*>(std::memchr(p, 0, t.len - (p - out))));)
    *p++ = static_cast<char>(t.replaced[k++]);
}

} // namespace toml::internal
