// Shared by the fuzz targets: a full walk of a parsed tree through the public
// interface, with cross-checks between lookups, enumeration, converters and
// accessors, and the checks on a failed parse's message.
//
// Every check that fails prints what it saw and aborts, which the fuzzer
// (or the corpus replay) reports as a crash.
#ifndef TOML_FUZZ_WALK_H
#define TOML_FUZZ_WALK_H

#include "../tests/support/timestamp_text.h"
#include "toml.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace toml_fuzz {

[[noreturn]] void fail(const char* file, int line, const char* what,
                       const std::string& detail = {});

#define FUZZ_CHECK(cond)                                                                 \
  ((cond) ? static_cast<void>(0) : ::toml_fuzz::fail(__FILE__, __LINE__, #cond))
#define FUZZ_CHECK_MSG(cond, detail)                                                     \
  ((cond) ? static_cast<void>(0) : ::toml_fuzz::fail(__FILE__, __LINE__, #cond, (detail)))

// What a walk saw, for the printer checks.
struct walk_stats {
  long scalars = 0;
  long arrays = 0;            // arrays, kind 't' included
  long table_arrays = 0;      // arrays of kind 't'
  long tables = 0;            // tables below the root
  long undecodable = 0;       // scalars that the printers cannot decode
  char first_undecodable = 0; // where the first of them is: 't' table, 'a' array
};

struct walk_options {
  // Releases the strings and timestamps that the accessors hand out; must
  // match the allocation hook in force.
  void (*release)(void*) = nullptr;
  // When allocations may fail during the walk, an accessor that allocates
  // may report failure although its converter succeeds.
  bool allocations_may_fail = false;
  // Filled when set.
  walk_stats* stats = nullptr;
};

// Visit every table, array, key and value of root through every lookup,
// enumeration function, converter and typed accessor, checking that they
// agree with each other. Returns a canonical dump of the tree: two trees
// with equal dumps hold the same keys, raw texts, kinds and types.
std::string walk_tree(const toml_table* root, const walk_options& opt);

// Run every converter on one raw value text and check the results; the
// UTF-8 functions run over the decoded string. Returns the type letter the
// array parser would give the text ('s', 'b', 'i', 'd', 'T', 'D', 't', 'u').
char convert_raw(const char* raw, const walk_options& opt);

// A failed parse's message: the forms the parser and the stream reader
// write for a document ("line N: ...", "out of memory (toml.c:N)", "out of
// memory", a read error's text), never "internal error (toml.c:N)".
bool is_parse_message(const std::string& msg);
bool is_out_of_memory_message(const std::string& msg);

// Readable form of bytes for reports: printable ASCII as is, others \xNN.
std::string printable(const char* p, size_t n);

// How value_text shows a value.
struct value_form {
  // A string's bytes (and a text of no other kind) as printable() shows
  // them, for reports; else as they are.
  bool printable = false;
  // A nan of each sign apart; else every nan alike.
  bool nan_sign = false;
  test_support::zone_form zone = test_support::zone_form::set;
  // Releases a decoded string; must match the allocation hook in force
  // (std::free when null).
  void (*release)(void*) = nullptr;
};

// The value of a raw scalar text as the converters give it, in one string
// that tells the kind, so that two texts of one value (0x2A and 42) compare
// equal: "s:" and the decoded string ("s?" when it does not decode), "i:"
// and the integer, a float as double_text gives it, "b:true" or "b:false",
// "t:" and the timestamp's parts (timestamp_text), or "u:" and the text.
std::string value_text(const char* raw, const value_form& form);

// A float's value: "d:" and its bits in hex-float form, or "d:nan" for any
// nan ("d:-nan" for one of sign -, when nan_sign).
std::string double_text(double d, bool nan_sign);

} // namespace toml_fuzz

#endif
