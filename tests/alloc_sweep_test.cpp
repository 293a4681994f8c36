// Allocation-failure sweep over the corpus in tests/data/corpus: for each
// document, fail allocation 1, 2, 3, ... until the parse succeeds. Every
// failing run must return no tree, report the lack of memory with the site
// that met it, and leave no block behind; over the corpus every allocation
// site of the parser must be met.
#include "alloc_hooks.h"
#include "internal.h"
#include "tree_dump.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using test_support::alloc_recorder;
using test_support::dump_tree;

namespace {

const std::string corpus_dir = TOML_TEST_DATA_DIR "/corpus";

std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  if (DIR* d = opendir(corpus_dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".toml") == 0)
        names.push_back(corpus_dir + "/" + name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every site of the parser that can run out of memory.
const std::set<std::string> parser_sites = {
    "toml.c:642",  "toml.c:675",  "toml.c:750",  "toml.c:751",  "toml.c:757",
    "toml.c:798",  "toml.c:805",  "toml.c:841",  "toml.c:848",  "toml.c:882",
    "toml.c:883",  "toml.c:884",  "toml.c:887",  "toml.c:904",  "toml.c:905",
    "toml.c:906",  "toml.c:909",  "toml.c:910",  "toml.c:1028", "toml.c:1029",
    "toml.c:1031", "toml.c:1144", "toml.c:1265", "toml.c:1270", "toml.c:1273",
    "toml.c:1350", "toml.c:1351", "toml.c:1405", "toml.c:1406", "toml.c:1407",
    "toml.c:1501", "toml.c:1502", "toml.c:1503", "toml.c:1504", "toml.c:1505",
    "toml.c:1506",
};

// The sites that only a chunked tree has: its pair list and value copy (a
// per-block pair comes in one block with its text, toml.c:751), a decoded
// key moved into the chunks, the kept text made, noted (a late header) and
// sealed.
const std::set<std::string> chunk_sites = {"toml.c:750",  "toml.c:1144", "toml.c:1350",
                                           "toml.c:1406", "toml.c:1407", "toml.c:1505"};

const std::regex oom_message(R"(out of memory \((toml\.c:[0-9]+)\))");

enum class source { text, stream };

using toml::internal::max_document_size;
using toml::internal::tree_mode;

// Sweeps one document; adds the sites met to `seen`. mode: how the tree is
// stored (under the recording hooks, automatic means one block per node).
void sweep(const std::string& name, const std::string& text, source from, bool persistent,
           std::set<std::string>& seen, tree_mode mode = tree_mode::automatic,
           const toml::internal::tree_settings* settings = nullptr) {
  char err[200];
  std::string expected;
  {
    toml_table* root = toml_parse(text.c_str(), err, sizeof err);
    ASSERT_NE(root, nullptr) << name << ": " << err;
    expected = dump_tree(root);
    toml_free(root);
  }
  for (long n = 1;; n++) {
    SCOPED_TRACE(name + " failing allocation " + std::to_string(n));
    FILE* fp = nullptr;
    if (from == source::stream) {
      fp = fopen(name.c_str(), "rb");
      ASSERT_NE(fp, nullptr);
    }
    alloc_recorder rec;
    rec.fail_nth(n, persistent);
    toml_table* root =
        from == source::text
            ? toml::internal::parse_document(text.c_str(), err, sizeof err,
                                             max_document_size, mode, settings)
            : toml::internal::parse_stream(fp, err, sizeof err, max_document_size, mode,
                                           settings);
    if (fp) fclose(fp);
    if (root) {
      // Nothing failed: the whole sweep of this document is done, and a
      // failed allocation must never have been passed over silently.
      EXPECT_EQ(rec.failures(), 0);
      EXPECT_EQ(dump_tree(root), expected);
      toml_free(root);
      EXPECT_EQ(rec.live_blocks(), 0u);
      EXPECT_EQ(rec.bad_releases(), 0);
      ASSERT_GT(n, 1);
      return;
    }
    EXPECT_GE(rec.failures(), 1) << err;
    std::smatch m;
    std::string msg = err;
    if (std::regex_match(msg, m, oom_message))
      seen.insert(m[1]);
    else if (from == source::stream && msg == "out of memory")
      seen.insert(msg); // the stream reader's own buffer
    else
      ADD_FAILURE() << "unexpected message: " << msg;
    EXPECT_EQ(rec.live_blocks(), 0u);
    EXPECT_EQ(rec.bad_releases(), 0);
    if (::testing::Test::HasFailure()) return;
  }
}

} // namespace

TEST(AllocationSweep, TheCorpusIsThere) {
  EXPECT_GE(corpus_files().size(), 8u) << corpus_dir;
}

TEST(AllocationSweep, EveryFailedAllocationOfAParseIsReportedAndLeavesNothing) {
  std::set<std::string> seen;
  for (const auto& file : corpus_files())
    sweep(file, read_file(file), source::text, false, seen);
  // The sites of a chunked tree alone are met by the sweep in small chunks.
  for (const auto& site : parser_sites)
    if (!chunk_sites.count(site)) {
      EXPECT_TRUE(seen.count(site)) << site << " was never met";
    }
  for (const auto& site : seen)
    EXPECT_TRUE(parser_sites.count(site)) << site << " is not a site of the parser";
}

TEST(AllocationSweep, MemoryThatStaysExhaustedIsReportedAndLeavesNothing) {
  std::set<std::string> seen;
  for (const auto& file : corpus_files())
    sweep(file, read_file(file), source::text, true, seen);
}

TEST(AllocationSweep, EveryFailedAllocationOfAStreamParseIsReportedAndLeavesNothing) {
  std::set<std::string> seen;
  for (const auto& file : corpus_files())
    sweep(file, read_file(file), source::stream, false, seen);
  EXPECT_TRUE(seen.count("out of memory"));
  EXPECT_TRUE(seen.count("toml.c:1405"));
}

// A chunked tree under failing hooks: every chunk, and every block that
// stays single (the stream buffer, temporary keys), can fail, with the
// messages and sites of the per-block tree.
TEST(AllocationSweep, EveryFailedAllocationOfAChunkedTreeIsReportedAndLeavesNothing) {
  for (source from : {source::text, source::stream}) {
    for (bool persistent : {false, true}) {
      std::set<std::string> seen;
      for (const auto& file : corpus_files())
        sweep(file, read_file(file), from, persistent, seen, tree_mode::chunks);
      EXPECT_TRUE(seen.count("toml.c:1405"));
      for (const auto& site : seen)
        EXPECT_TRUE(parser_sites.count(site) || site == "out of memory")
            << site << " is not a site of the parser";
    }
  }
}

// At tiny sizes the corpus reaches every path of the chunks and of the key
// index, in both modes; each of their allocations can fail there too.
TEST(AllocationSweep, EveryFailedAllocationAtTinySizesIsReportedAndLeavesNothing) {
  static constexpr toml::internal::tree_settings tiny =
      toml::internal::tiny_tree_settings();
  for (tree_mode mode : {tree_mode::blocks, tree_mode::chunks}) {
    for (bool persistent : {false, true}) {
      std::set<std::string> seen;
      for (const auto& file : corpus_files())
        sweep(file, read_file(file), source::text, persistent, seen, mode, &tiny);
      // Per block, every block of the index comes from the hook; in chunks
      // only those that need a new chunk or an own block do.
      if (mode == tree_mode::blocks) {
        for (const char* site : {"toml.c:1501", "toml.c:1502"})
          EXPECT_TRUE(seen.count(site)) << site << " was never met";
      } else {
        // In small chunks every site that a chunked tree alone has is met.
        for (const auto& site : chunk_sites)
          EXPECT_TRUE(seen.count(site)) << site << " was never met";
      }
      std::string all;
      for (const auto& site : seen)
        all += site + " ";
      std::printf("%s, %s: %s\n", mode == tree_mode::blocks ? "blocks" : "chunks",
                  persistent ? "persistent" : "once", all.c_str());
      for (const auto& site : seen)
        EXPECT_TRUE(parser_sites.count(site)) << site << " is not a site of the parser";
    }
  }
}
