// Chunked trees: under the standard hooks a tree is carved from a few large
// chunks that its root owns. The same documents must give the same trees and
// lookups as one block per node, every chunk goes back with toml_free, and
// toml_free ignores every other table of such a tree.
#include "alloc_hooks.h"
#include "internal.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace toml::internal;
using test_support::alloc_recorder;
using test_support::dump_tree;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

toml_table* parse_as(const std::string& text, tree_mode mode) {
  char err[200];
  toml_table* root =
      parse_document(text.c_str(), err, sizeof err, max_document_size, mode);
  EXPECT_NE(root, nullptr) << err;
  return root;
}

// n copies of form, each '#' replaced by the copy's number.
std::string numbered(const std::string& form, int n) {
  std::string out;
  for (int i = 0; i < n; i++) {
    for (char c : form) {
      if (c == '#')
        out += std::to_string(i);
      else
        out += c;
    }
  }
  return out;
}

// Documents that reach every path of the chunks: small ones, big tables
// with their index, lists and strings big enough to get chunks of their own.
std::vector<std::string> documents() {
  return {
      "",
      "a = 1\n",
      "title = 'x'\n[owner]\nname = \"Tom\"\n[[fruit]]\nname = "
      "'apple'\n[fruit.physical]\n"
      "color = 'red'\n[[fruit]]\nname = 'banana'\n",
      "a.b.c = 1\na.b.d = [1, [2, 3], {x = 1}]\n\"q k\".'l k' = {y = [{}, {z = 2}]}\n",
      "[a.b.c]\n[a]\nx = 1\n[a.b]\ny = 2\n",
      numbered("k# = #\n", 3000),
      numbered("[t#]\nv = #\n", 500) + numbered("[[a#]]\n", 200),
      "big = [" + numbered("#, ", 40000) + "]\n",
      "s = '" + std::string(300000, 'x') + "'\n" + numbered("k# = '#'\n", 100),
      "\"" + std::string(300000, 'k') + "\" = 1\n",
      // Big enough to share equal keys between tables.
      numbered("[[srv]]\nname = 'n#'\nport = #\n\"q k\" = 1\n'lit' = 2\n[srv.sub]\n",
               4000),
  };
}

TEST(ChunkedTree, GivesTheTreeOfOneBlockPerNode) {
  for (const auto& doc : documents()) {
    SCOPED_TRACE(doc.substr(0, 60));
    toml_table* blocks = parse_as(doc, tree_mode::blocks);
    toml_table* chunks = parse_as(doc, tree_mode::chunks);
    ASSERT_TRUE(blocks && chunks);
    EXPECT_EQ(blocks->storage, per_block);
    EXPECT_EQ(chunks->storage, chunk_root);
    EXPECT_EQ(dump_tree(chunks), dump_tree(blocks));
    toml_free(blocks);
    toml_free(chunks);
  }
}

TEST(ChunkedTree, IsWhatTheStandardHooksGetAndNoOthers) {
  char err[200];
  toml_table* root = toml_parse("a = 1\n", err, sizeof err);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->storage, chunk_root);
  toml_free(root);

  alloc_recorder rec;
  root = toml_parse("a = 1\n", err, sizeof err);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->storage, per_block);
  toml_free(root);
}

// Every lookup of a big table goes through its index in a chunked tree and
// must answer exactly as the scan of a per-block tree.
TEST(ChunkedTree, LookupsInBigTablesAnswerAsTheScan) {
  std::string doc = numbered("v# = #\n", 300) + numbered("a# = [#]\n", 300) +
                    numbered("t# = {x = #}\n", 300);
  toml_table* blocks = parse_as(doc, tree_mode::blocks);
  toml_table* chunks = parse_as(doc, tree_mode::chunks);
  ASSERT_TRUE(blocks && chunks);
  // Both trees keep the index of the big table.
  EXPECT_NE(blocks->index(), nullptr);
  EXPECT_NE(chunks->index(), nullptr);
  std::vector<std::string> keys = {"", "v", "v300", "t-1", "a0 ", "x"};
  for (int i = 0; const char* k = toml_key_in(chunks, i); i++)
    keys.push_back(k);
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    const char* k = key.c_str();
    EXPECT_EQ(toml_key_exists(chunks, k), toml_key_exists(blocks, k));
    EXPECT_EQ(toml_kind_in(chunks, k), toml_kind_in(blocks, k));
    EXPECT_EQ(toml_line_in(chunks, k), toml_line_in(blocks, k));
    const char* raw = toml_raw_in(chunks, k);
    const char* expected_raw = toml_raw_in(blocks, k);
    EXPECT_EQ(raw == nullptr, expected_raw == nullptr);
    if (raw && expected_raw) {
      EXPECT_STREQ(raw, expected_raw);
    }
    toml_array* arr = toml_array_in(chunks, k);
    EXPECT_EQ(arr ? dump_tree(arr) : "-", [&] {
      toml_array* a = toml_array_in(blocks, k);
      return a ? dump_tree(a) : "-";
    }());
    toml_table* tab = toml_table_in(chunks, k);
    EXPECT_EQ(tab ? dump_tree(tab) : "-", [&] {
      toml_table* t = toml_table_in(blocks, k);
      return t ? dump_tree(t) : "-";
    }());
  }
  toml_free(blocks);
  toml_free(chunks);
}

// Releasing anything but the root of a chunked tree is outside the contract;
// it must still leave the tree intact.
TEST(ChunkedTree, Toml_freeIgnoresEveryTableButTheRoot) {
  toml_table* root = parse_as("[a.b]\nx = 1\n[[c]]\ny = [{z = 1}]\n", tree_mode::chunks);
  ASSERT_NE(root, nullptr);
  toml_table* a = toml_table_in(root, "a");
  toml_free(a);
  toml_free(toml_table_in(a, "b"));
  toml_free(toml_table_at(toml_array_in(root, "c"), 0));
  toml_free(
      toml_table_at(toml_array_in(toml_table_at(toml_array_in(root, "c"), 0), "y"), 0));
  EXPECT_EQ(dump_tree(root), "{c=[t-: __anon__={y=[t-: !{z=1}]}], a=~{b={x=1}}}");
  toml_free(root);
}

// A chunked tree goes back through the release hook it was built under,
// whatever the hooks are when it is released.
TEST(ChunkedTree, IsReleasedThroughTheHookItWasBuiltUnder) {
  char err[200];
  toml_table* root = toml_parse(numbered("k# = 'v#'\n", 2000).c_str(), err, sizeof err);
  ASSERT_NE(root, nullptr);
  alloc_recorder rec;
  toml_free(root);
  EXPECT_TRUE(rec.releases().empty());
  EXPECT_EQ(rec.bad_releases(), 0);
}

// Under recording hooks a forced chunked tree shows what the chunks cost: a
// few blocks for thousands of nodes, all released by toml_free, and no
// release of a null pointer.
TEST(ChunkedTree, HoldsThousandsOfNodesInAFewBlocks) {
  std::string doc = numbered("[t#]\nv = #\nw = 'x#'\n", 2000);
  alloc_recorder rec;
  toml_table* root = parse_as(doc, tree_mode::chunks);
  ASSERT_NE(root, nullptr);
  EXPECT_LT(rec.live_blocks(), 20u);
  toml_free(root);
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_EQ(rec.null_releases(), 0);
  EXPECT_EQ(rec.bad_releases(), 0);
}

// A short configuration costs no more in chunks, the document text that a
// chunked tree keeps aside, than its nodes as single blocks, counting the
// 16 bytes that the heap spends on each block. A per-block pair is a
// single block with its key and value, and the chunks' lists of pairs start
// at four entries, so the chunks get 128 bytes more for these.
TEST(ChunkedTree, ASmallDocumentCostsNoMoreThanSingleBlocks) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer puts a gap after every block";
  const std::string doc =
      "title = 'app'\n[server]\nhost = 'localhost'\nport = [8080, 8081]\n"
      "[db]\nuser = 'admin'\npool = 5\ntimeout = 2.5\n[log]\nlevel = 'info'\n";
  size_t block_cost = 0;
  {
    alloc_recorder rec;
    toml_table* root = parse_as(doc, tree_mode::blocks);
    block_cost = rec.live_bytes() + 16 * rec.live_blocks();
    toml_free(root);
  }
  alloc_recorder rec;
  toml_table* root = parse_as(doc, tree_mode::chunks);
  size_t chunk_cost = rec.live_bytes() + 16 * rec.live_blocks();
  EXPECT_LE(chunk_cost, block_cost + doc.size() + 1 + 128);
  toml_free(root);
}

// A failed parse releases its chunks like a finished tree.
TEST(ChunkedTree, AFailedParseReleasesItsChunks) {
  alloc_recorder rec;
  char err[200];
  std::string doc = numbered("k# = #\n", 3000) + "k5 = 1\n";
  EXPECT_EQ(
      parse_document(doc.c_str(), err, sizeof err, max_document_size, tree_mode::chunks),
      nullptr);
  EXPECT_STREQ(err, "line 3001: key exists");
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_EQ(rec.bad_releases(), 0);
}

} // namespace

// Under AddressSanitizer a block of a chunked tree is fenced like a block of
// its own: reading past a copied text (a pair's spaced otherwise than
// " = ", with its tail of five bytes after the NUL: 0x80 and four one-byte
// varints) is reported, not silently allowed.
TEST(ChunkedTreeDeathTest, ReadingPastATextIsCaughtUnderTheSanitizer) {
  if (!kAddressSanitizer) GTEST_SKIP() << "needs AddressSanitizer";
  toml_table* root = parse_as("a  = 'xy'\nb = 1\n", tree_mode::chunks);
  ASSERT_NE(root, nullptr);
  const char* raw = toml_raw_in(root, "a");
  volatile const char* past = raw + std::strlen(raw) + 1 + 5;
  EXPECT_DEATH((void)*past, "use-after-poison");
  toml_free(root);
}

namespace {

// An arena of its own at the given sizes, released at the end.
struct test_arena {
  explicit test_arena(const arena_sizes& sizes) {
    root = new_arena_root(0, sizes, sizeof(toml_table), &arena);
  }
  ~test_arena() { release_chunks(arena); }
  tree_arena* arena = nullptr;
  void* root = nullptr;
};

} // namespace

// One list grown entry by entry at tiny sizes walks every home a block can
// have: carved and grown in place, moved to a new carved block, then an own
// block that grows by realloc, each time with every entry kept.
TEST(Arena, AGrowingListKeepsItsEntriesThroughEveryHome) {
  static constexpr tree_settings tiny = tiny_tree_settings();
  for (bool standard : {true, false}) {
    SCOPED_TRACE(standard ? "malloc and free" : "recording hooks");
    std::optional<alloc_recorder> rec;
    if (!standard) rec.emplace();
    test_arena t(tiny.arena);
    ASSERT_NE(t.root, nullptr);
    tree_arena* a = t.arena;
    uintptr_t* list = nullptr;
    bool was_own = false, moved_in_place = false, grew_own = false;
    for (int32_t n = 0; n < 2000; n++) {
      uintptr_t* grown = static_cast<uintptr_t*>(arena_grow(a, list, n, sizeof *list));
      ASSERT_NE(grown, nullptr);
      bool own = arena_owns_block(a, grown);
      // Exactly a list of the own-block size or more lives in a block of its
      // own.
      EXPECT_EQ(own, list_capacity(n + 1) * sizeof *list >= tiny.arena.own_chunk_from)
          << n;
      if (grown == list && !has_room(n)) (own ? grew_own : moved_in_place) = true;
      was_own = own;
      list = grown;
      list[n] = static_cast<uintptr_t>(n) * 2654435761u;
      for (int32_t i = 0; i <= n; i++)
        ASSERT_EQ(list[i], static_cast<uintptr_t>(i) * 2654435761u) << i << " of " << n;
    }
    EXPECT_TRUE(was_own);
    EXPECT_TRUE(moved_in_place);
    // realloc may move the block or not; under other hooks an own block
    // always moves to a new one.
    if (!standard) {
      EXPECT_FALSE(grew_own);
    }
    arena_give_up(a, list, static_cast<size_t>(list_capacity(2000)) * sizeof *list);
    EXPECT_FALSE(arena_owns_block(a, list));
  }
}

// A block given up at a spare-class size is handed out again for the next
// request of that size; an own block goes back to the hook at once.
TEST(Arena, GivenUpBlocksAreReusedOrReleased) {
  static constexpr tree_settings tiny = tiny_tree_settings();
  alloc_recorder rec;
  test_arena t(tiny.arena);
  void* small = arena_take(t.arena, 64);
  ASSERT_NE(small, nullptr);
  arena_give_up(t.arena, small, 64);
  EXPECT_EQ(arena_take(t.arena, 64), small);
  // The first own block also brings the table of own blocks.
  ASSERT_NE(arena_take(t.arena, 1024), nullptr);
  size_t before = rec.live_blocks();
  void* own = arena_take(t.arena, 4096);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(arena_owns_block(t.arena, own));
  EXPECT_EQ(rec.live_blocks(), before + 1);
  arena_give_up(t.arena, own, 4096);
  EXPECT_FALSE(arena_owns_block(t.arena, own));
  EXPECT_EQ(rec.live_blocks(), before);
}

// Debug and sanitizer builds check the arena's rules and stop at the first
// broken one, naming it.
TEST(ArenaDeathTest, AGiveUpWithTheWrongSizeOfAnOwnBlockIsCaught) {
#ifdef NDEBUG
  if (!kAddressSanitizer) GTEST_SKIP() << "the checks are in debug and sanitizer builds";
#endif
  static constexpr tree_settings tiny = tiny_tree_settings();
  test_arena t(tiny.arena);
  void* own = arena_take(t.arena, 4096);
  ASSERT_NE(own, nullptr);
  EXPECT_DEATH(arena_give_up(t.arena, own, 8192), "broken rule: e->bytes >= n");
  int on_stack = 0;
  EXPECT_DEATH(arena_give_up(t.arena, &on_stack, 16), "broken rule: in_some_chunk");
}

// A closed array of values gives the room of its element vector past its
// elements back to the chunk, so the next block is carved right after them.
// An array of tables keeps its room: [[headers]] may add to it later.
TEST(ChunkedTree, AClosedArrayGivesBackTheRoomPastItsElements) {
  const size_t gap = kAddressSanitizer ? 16 : 0; // the sanitizer's gap after a block
  // A first chunk that holds the whole tree, with the sanitizer's gaps and
  // the copy of the text, so that the next block is carved beside.
  tree_settings roomy;
  roomy.arena.first_chunk_min = roomy.arena.first_chunk_max = 64 * 1024;
  for (int n : {1, 2, 3, 4, 5, 7, 8, 9}) {
    SCOPED_TRACE(n);
    // Four pairs fill their list, which is then kept where it was made.
    std::string doc = "a = [" + numbered("#, ", n) + "]\nb = 1\nc = 2\nd = 3\ne = 4\n";
    char err[200];
    toml_table* root = parse_document(doc.c_str(), err, sizeof err, max_document_size,
                                      tree_mode::chunks, &roomy);
    ASSERT_NE(root, nullptr) << err;
    const toml_array* a = toml_array_in(root, "a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(toml_array_nelem(a), n);
    // The root's list of pairs, made for b, is the next block carved.
    EXPECT_EQ(reinterpret_cast<const char*>(root->kval()),
              reinterpret_cast<const char*>(a->item) + n * sizeof(toml_arritem) + gap);
    toml_free(root);
  }
  for (int n : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE("tables " + std::to_string(n));
    std::string doc =
        "a = [" + numbered("{x = #}, ", n) + "]\n" + numbered("[[a]]\nx = #\n", 9);
    toml_table* root = parse_as(doc, tree_mode::chunks);
    ASSERT_NE(root, nullptr);
    const toml_array* a = toml_array_in(root, "a");
    ASSERT_EQ(toml_array_nelem(a), n + 9);
    for (int i = 0; i < n + 9; i++)
      EXPECT_STREQ(toml_raw_in(toml_table_at(a, i), "x"),
                   std::to_string(i < n ? i : i - n).c_str());
    toml_free(root);
  }
}

// Under hooks of the caller's own a big table keeps the index the parser
// built for it, so that lookups cost what they cost in a chunked tree; the
// table owns the index's blocks, and toml_free releases them after the
// table's own.
TEST(PerBlockTree, KeepsTheIndexOfBigTablesAndReleasesItLast) {
  std::string doc = numbered("k# = #\n", 1000) + "[small]\na = 1\n";
  alloc_recorder rec;
  char err[200];
  toml_table* root = toml_parse(doc.c_str(), err, sizeof err);
  ASSERT_NE(root, nullptr) << err;
  EXPECT_EQ(root->storage, per_block);
  EXPECT_NE(root->index(), nullptr);
  toml_table* small = toml_table_in(root, "small");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->index(), nullptr);
  EXPECT_STREQ(toml_raw_in(root, "k999"), "999");
  EXPECT_EQ(toml_raw_in(root, "k1000"), nullptr);
  const void* index_record = root->index();
  toml_free(root);
  ASSERT_FALSE(rec.releases().empty());
  EXPECT_EQ(rec.releases().back().ptr, index_record);
  EXPECT_EQ(rec.live_blocks(), 0u);
  EXPECT_EQ(rec.bad_releases(), 0);
}

// Arrays of tables and arrays of arrays hold their elements' records
// themselves, in segments (records.h); an element of another sort moves them
// out. At every segment boundary, and moved out after each count, both
// storages give the same tree, and the elements keep their values and
// positions.
TEST(HeldRecords, EveryCountGivesTheSameTreeHeldOrMovedOut) {
  for (int n : {1, 2, 3, 4, 5, 8, 9, 16, 17, 33}) {
    SCOPED_TRACE(n);
    const std::string tables = numbered("{x = #}, ", n);
    const std::string arrays = numbered("[#, [#]], ", n);
    const struct {
      const char* what;
      std::string doc;
      char kind;
    } cases[] = {
        {"tables", "a = [" + tables + "]\n", 't'},
        {"arrays", "a = [" + arrays + "]\n", 'a'},
        {"headers", numbered("[[a]]\nx = #\n", n), 't'},
        {"inline tables then headers", "a = [" + tables + "]\n" + numbered("[[a]]\n", n),
         't'},
        {"tables then a value", "a = [" + tables + "7]\n", 'm'},
        {"tables then an array", "a = [" + tables + "[7]]\n", 'm'},
        {"arrays then a table", "a = [" + arrays + "{x = 7}]\n", 'm'},
        {"arrays then a value", "a = [" + arrays + "'7']\n", 'm'},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      toml_table* blocks = parse_as(c.doc, tree_mode::blocks);
      toml_table* chunks = parse_as(c.doc, tree_mode::chunks);
      ASSERT_TRUE(blocks && chunks);
      EXPECT_EQ(dump_tree(blocks), dump_tree(chunks));
      for (toml_table* root : {blocks, chunks}) {
        const toml_array* a = toml_array_in(root, "a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(toml_array_kind(a), c.kind);
        for (int i = 0; i < n; i++) {
          std::string want = std::to_string(i);
          toml_position at = toml_position_at(a, i);
          if (c.doc[0] == '[') { // headers: each table on its own lines
            EXPECT_EQ(toml_kind_at(a, i), TOML_TABLE);
            EXPECT_STREQ(toml_raw_in(toml_table_at(a, i), "x"), want.c_str());
            EXPECT_EQ(toml_line_at(a, i), 2 * i + 1);
            EXPECT_EQ(at.column, 1);
          } else if (c.kind == 'a' || c.doc.find("= [[") != std::string::npos) {
            EXPECT_EQ(toml_kind_at(a, i), TOML_ARRAY);
            const toml_array* e = toml_array_at(a, i);
            EXPECT_STREQ(toml_raw_at(e, 0), want.c_str());
            EXPECT_STREQ(toml_raw_at(toml_array_at(e, 1), 0), want.c_str());
            EXPECT_EQ(toml_array_position(e).offset, at.offset);
            EXPECT_EQ(c.doc.compare(static_cast<size_t>(at.offset), 1, "["), 0);
          } else {
            EXPECT_EQ(toml_kind_at(a, i), TOML_TABLE);
            const toml_table* e = toml_table_at(a, i);
            EXPECT_STREQ(toml_raw_in(e, "x"), want.c_str());
            EXPECT_EQ(toml_table_position(e).offset, at.offset);
            EXPECT_EQ(c.doc.compare(static_cast<size_t>(at.offset), at.value_length,
                                    "{x = " + want + "}"),
                      0);
            EXPECT_EQ(toml_line_at(a, i), 1);
          }
        }
      }
      toml_free(blocks);
      toml_free(chunks);
    }
  }
}

// An empty table that its array holds costs its record alone: no body, no
// block of its own; and toml_free ignores it, as any table but the root.
TEST(HeldRecords, AnEmptyTableOfAnArrayIsItsRecordAlone) {
  auto live_bytes = [](int n) {
    alloc_recorder rec;
    toml_table* root = parse_as("a = [" + numbered("{}, ", n) + "]\n", tree_mode::blocks);
    size_t bytes = rec.live_bytes();
    toml_free(toml_table_at(toml_array_in(root, "a"), 0));
    toml_free(root);
    EXPECT_EQ(rec.live_blocks(), 0u);
    EXPECT_EQ(rec.bad_releases(), 0);
    return bytes;
  };
  // 64 and 128 tables fill their segments exactly, whose list has room for
  // eight segments either way.
  EXPECT_EQ(live_bytes(128) - live_bytes(64), 64 * sizeof(toml_table));
}

// A table's list of pairs is shrunk to its entries once its header's lines
// are over; a dotted key into that table later on (which lenient mode
// allows) gives the list its room back.
TEST(ChunkedTree, APairAfterItsTablesListWasShrunkGrowsItAgain) {
  // The comment makes the first chunk big enough to hold the shrunk copy,
  // the sanitizer's gaps included.
  const std::string head =
      "# " + std::string(2000, '-') + "\n[a.b]\nx = 1\ny = 2\nz = 3\n[a]\n";
  toml_table* root = parse_as(head, tree_mode::chunks);
  ASSERT_NE(root, nullptr);
  const toml_table* b = toml_table_in(toml_table_in(root, "a"), "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pairs_shrunk, 1);
  toml_free(root);
  for (const char* more :
       {"b.w = 4\n", "b.w = 4\nb.v = 5\nb.u = 6\nb.t = 7\nb.s = 8\n"}) {
    SCOPED_TRACE(more);
    toml_table* blocks = parse_as(head + more, tree_mode::blocks);
    toml_table* chunks = parse_as(head + more, tree_mode::chunks);
    ASSERT_TRUE(blocks && chunks);
    EXPECT_EQ(dump_tree(chunks), dump_tree(blocks));
    const toml_table* grown = toml_table_in(toml_table_in(chunks, "a"), "b");
    EXPECT_STREQ(toml_raw_in(grown, "x"), "1");
    EXPECT_STREQ(toml_raw_in(grown, "w"), "4");
    toml_free(blocks);
    toml_free(chunks);
  }
}
