// gen.cpp - writes the benchmark documents. The output is a pure function of
// the arguments: every document has its own fixed seed and the generator
// uses its own random number generator, never the standard distributions.
//
//   toml_gen DIR                  every document of documents.h into DIR,
//                                 skipping those already there
//   toml_gen SHAPE N FILE         one document (SHAPE: realistic, keys,
//                                 ints, strings, tables)
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "documents.h"

namespace {

using bench::shape;

// splitmix64: small, fast and the same everywhere.
class rng {
public:
  explicit rng(uint64_t seed) : state_(seed) {}

  // The state only moves by an odd constant, so it passes through all 2^64 values before it
  // repeats. The shifts and multiplications scramble a copy and never feed back into state_.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A value in [0, n); the modulo bias is irrelevant here.
  long below(long n) { return static_cast<long>(next() % static_cast<uint64_t>(n)); }
  // Both ends are included: between(1, 12) is 1 + below(12), so 1 to 12. hi must not be less than
  // lo, since hi == lo - 1 would make below divide by zero.
  long between(long lo, long hi) { return lo + below(hi - lo + 1); }
  // Uses up one draw whatever the percentage, so changing a percentage keeps this draw's place in
  // the sequence.
  bool chance(int percent) { return below(100) < percent; }

  // Binding to the array itself lets the compiler deduce N; a plain pointer would not match, which
  // is why string_array takes a count instead.
  template <size_t N> const char* pick(const char* const (&items)[N]) {
    return items[below(static_cast<long>(N))];
  }

private:
  uint64_t state_;
};

// Appends formatted text through a fixed buffer. The attribute has the compiler check the
// arguments against fmt.
__attribute__((format(printf, 2, 3))) void add(std::string& out, const char* fmt, ...) {
  // One call can add at most 511 bytes, so text of open length is appended with += instead.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the whole text needed, not what it stored. A result of 600
  // therefore appends the 511 bytes that are in buf, and a negative result appends nothing.
  if (n > 0)
    out.append(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n)
                                                        : sizeof buf - 1);
}

// ---- Pieces of a realistic configuration file ----------------------------

// Words for names and free text; some are multi-byte UTF-8.
constexpr const char* words[] = {
    "checkout", "billing", "search",  "gateway", "ledger",    "inventory", "auth",
    "mailer",   "metrics", "cache",   "queue",   "scheduler", "reports",   "profile",
    "café",     "Zürich",  "naïve",   "東京",    "Ελλάδα",    "Kraków",    "São Paulo",
    "Øresund",  "résumé",  "Москва",  "서울",    "🙂",      "north",     "primary",
    "fallback", "nightly", "rolling", "canary",  "blue",      "green",     "legacy",
};

// Escapes that a basic string may hold, each well formed.
constexpr const char* escapes[] = {
    "\\\"",    "\\\\",        "\\t", "\\n", "\\u00E9",
    "\\u00FC", "\\U0001F600", "\\r", "\\b", "\\f",
};

constexpr const char* regions[] = {"eu-west-1", "eu-central-1", "us-east-1",
                                   "us-west-2", "ap-south-1",   "ap-northeast-1",
                                   "sa-east-1"};
constexpr const char* tiers[] = {"tier-1",   "tier-2", "tier-3", "web", "batch",
                                 "internal", "public", "pci",    "gdpr"};
constexpr const char* engines[] = {"postgres", "mysql", "redis", "cassandra", "sqlite"};
constexpr const char* levels[] = {"trace", "debug", "info", "warn", "error"};
// service indexes this list modulo a literal 8, which must follow the number of entries.
constexpr const char* env_keys[] = {"LOG_LEVEL",  "RUST_BACKTRACE", "JAVA_OPTS",
                                    "TZ",         "LANG",           "GOMAXPROCS",
                                    "HTTP_PROXY", "NO_PROXY"};
// "Z" is listed twice so that it is drawn twice as often as each other offset.
constexpr const char* zones[] = {"Z",      "Z",      "+02:00", "-07:00",
                                 "+05:30", "+00:00", "-03:00"};

// A basic string of a few words, sometimes with escapes between them.
void basic_text(std::string& out, rng& r, int nwords) {
  out += '"';
  for (int i = 0; i < nwords; ++i) {
    if (i) out += ' ';
    // The escape goes directly before its word, after the separating space. The words hold no
    // quote or backslash, so they can be written as they are.
    if (r.chance(12)) out += r.pick(escapes);
    out += r.pick(words);
  }
  out += '"';
}

// Every random draw below is a statement of its own: the order in which a
// call's arguments are evaluated is unspecified, and the output must not
// depend on the compiler.
void date(std::string& out, rng& r) {
  long y = r.between(1999, 2030);
  long m = r.between(1, 12);
  // Stopping at 28 makes every day valid in every month, without a leap year rule.
  long d = r.between(1, 28);
  add(out, "%04ld-%02ld-%02ld", y, m, d);
}

void time_of_day(std::string& out, rng& r, bool fraction) {
  long h = r.below(24);
  long m = r.below(60);
  long s = r.below(60);
  add(out, "%02ld:%02ld:%02ld", h, m, s);
  // The fraction is drawn only when it is wanted, so the flag also changes which numbers later
  // calls receive.
  if (fraction) add(out, ".%03ld", r.below(1000));
}

// One of the four date and time forms, in the spellings that files use.
void datetime(std::string& out, rng& r) {
  switch (r.below(5)) {
  case 0: // offset date-time with T
    date(out, r);
    out += 'T';
    // The chance is drawn before the hour, minute and second, since an argument is evaluated
    // before the function body starts.
    time_of_day(out, r, r.chance(30));
    out += r.pick(zones);
    break;
  case 1: // offset date-time with a space
    date(out, r);
    out += ' ';
    time_of_day(out, r, r.chance(50));
    out += r.pick(zones);
    break;
  case 2: // local date-time
    date(out, r);
    out += 'T';
    time_of_day(out, r, r.chance(20));
    break;
  case 3: date(out, r); break;
  default: time_of_day(out, r, r.chance(30)); break;
  }
}

// A float in one of the forms that configuration files use.
void real(std::string& out, rng& r) {
  // All four numbers are drawn whichever form is chosen, so each float takes the same number of
  // draws.
  long form = r.below(6);
  long a = r.between(1, 9);
  long b = r.below(1000);
  long c = r.between(-30, 30);
  switch (form) {
  // With a = 7 and b = 345 this gives 45.07.
  case 0: add(out, "%ld.%02ld", b % 100, a); break;
  case 1: add(out, "-%ld.%03ld", a, b); break;
  // The + flag writes the exponent's sign even when it is positive: a = 3, b = 42, c = 5 gives
  // 3.42e+5.
  case 2: add(out, "%ld.%lde%+ld", a, b, c); break;
  case 3: add(out, "%ldE%ld", a, c < 0 ? -c : c); break;
  // b + 1 keeps the leading group from being zero, as TOML allows no leading zeros there: b = 41,
  // a = 3 gives 42_041.3.
  case 4: add(out, "%ld_%03ld.%ld", b + 1, b, a); break;
  // The largest value is 999 * 997 + 9 = 996012, so six digits always suffice.
  default: add(out, "0.%06ld", b * 997 + a); break;
  }
}

// An integer in one of the four bases, sometimes with underscores.
void integer(std::string& out, rng& r) {
  long form = r.below(8);
  long v = r.below(0x7FFFFFFF);
  switch (form) {
  case 0: add(out, "0x%lX", v); break;
  // 01000 is octal, 512 in decimal, so at most three octal digits are printed.
  case 1: add(out, "0o%lo", v % 01000); break;
  case 2:
    // The lowest bit is printed first, so v = 1 gives 0b1000.
    add(out, "0b%ld%ld%ld%ld", v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1);
    break;
  case 3:
    // The first group is 1 to 999, never 0, because a TOML decimal may not start with a zero. For
    // v = 5000000 the groups are 6, 882 and 4, giving 6_882_004.
    add(out, "%ld_%03ld_%03ld", v % 999 + 1, (v >> 10) % 1000, (v >> 20) % 1000);
    break;
  // A remainder of 0 gives -0, which TOML accepts as an integer.
  case 4: add(out, "-%ld", v % 100000); break;
  // Forms 5, 6 and 7 all end here, so three integers in eight are plain decimals.
  default: add(out, "%ld", v % 100000); break;
  }
}

// Items are drawn independently, so one may appear twice in the same array. nitems must be
// positive; n = 0 gives [].
void string_array(std::string& out, rng& r, const char* const* items, long nitems,
                  int n) {
  out += '[';
  for (int i = 0; i < n; ++i) {
    const char* item = items[r.below(nitems)];
    add(out, "%s\"%s\"", i ? ", " : "", item);
  }
  out += ']';
}

const char* boolean(rng& r, int percent_true) {
  return r.chance(percent_true) ? "true" : "false";
}

// One [[service]] entry with its subtables.
void service(std::string& out, rng& r, long id) {
  const char* word = r.pick(words);
  if (r.chance(30)) {
    long team = r.below(40);
    add(out, "\n# %s service, owned by team %ld\n", word, team);
  }
  add(out, "\n[[service]]\nname = \"svc-%06ld\"\n", id);
  add(out, "enabled = %s\n", boolean(r, 85));
  long replicas = r.between(1, 12);
  long port = r.between(1024, 65535);
  add(out, "replicas = %ld\nport = %ld  # listening port\n", replicas, port);
  out += "weight = ";
  real(out, r);
  out += "\nmemory = ";
  integer(out, r);
  if (r.chance(40)) {
    // The bounds are octal literals, so the mode always has three octal digits, the first of them
    // 4 to 7.
    long mode = r.between(0400, 0777);
    long mask = r.below(0x10000);
    add(out, "\nmode = 0o%lo\nmask = 0x%04lX", mode, mask);
  }
  out += "\ndescription = ";
  basic_text(out, r, static_cast<int>(r.between(3, 12)));
  // The single quotes make a TOML literal string, in which the backslashes of the path stand for
  // themselves.
  add(out, "\nlog_dir = 'C:\\Logs\\%s\\svc-%06ld'\n", r.pick(regions), id);
  out += "tags = ";
  string_array(out, r, tiers, sizeof tiers / sizeof *tiers,
               static_cast<int>(r.between(1, 4)));
  // The three ranges do not overlap, so the ports are distinct and ascending.
  long p1 = r.between(1, 1023);
  long p2 = r.between(1024, 9999);
  long p3 = r.between(10000, 65535);
  add(out, "\nports = [ %ld, %ld, %ld ]\n", p1, p2, p3);
  out += "created = ";
  date(out, r);
  out += 'T';
  time_of_day(out, r, false);
  out += "Z\nupdated = ";
  datetime(out, r);
  out += "\nwindow = { start = ";
  time_of_day(out, r, false);
  out += ", end = ";
  time_of_day(out, r, r.chance(20));
  long cpu = r.between(1, 16);
  long tenth = r.below(10);
  long mib = r.between(64, 8192);
  add(out,
      ", days = [\"sat\", \"sun\"] }\nlimits = { cpu = %ld.%ld, memory = \"%ldMi\", "
      "burst = %s }\n",
      cpu, tenth, mib, boolean(r, 50));
  if (r.chance(60)) {
    out += "endpoints = [\n";
    long n = r.between(1, 4);
    for (long i = 0; i < n; ++i) {
      long a = r.below(256);
      long b = r.below(256);
      long c = r.below(256);
      long eport = r.between(1, 65535);
      const char* tls = boolean(r, 70);
      // Entries before the last must have a comma and take no draw for it. The last one gets a
      // trailing comma half of the time, which TOML allows in an array.
      bool comma = i + 1 < n || r.chance(50);
      bool comment = r.chance(20);
      add(out, "  { host = \"10.%ld.%ld.%ld\", port = %ld, tls = %s }%s%s\n", a, b, c,
          eport, tls, comma ? "," : "", comment ? "  # primary" : "");
    }
    out += "]\n";
  }
  if (r.chance(25)) {
    long v = r.below(10000);
    // The four digits of v fill the matrix from the lowest up: 1234 gives [ [4, 3], [2, 1] ].
    add(out, "matrix = [ [%ld, %ld], [%ld, %ld] ]\n", v % 10, v / 10 % 10, v / 100 % 10,
        v / 1000);
  }
  if (r.chance(25)) {
    long rotation = r.below(10);
    // The newline right after the opening quotes is dropped by a TOML parser, and the backslash at
    // a line's end swallows the line break and the indent, so the value ends "on-call rotation 3."
    // for rotation 3.
    add(out,
        "notes = \"\"\"\nRolling restart of %s at night.\nContact: on-call \\\n    "
        "rotation %ld.\"\"\"\n",
        word, rotation);
  }
  if (r.chance(15)) {
    long sport = r.between(1024, 65535);
    add(out,
        "script = '''\n#!/bin/sh\nexec /opt/svc-%06ld/bin/run --port=%ld \"$@\"\n'''\n",
        id, sport);
  }
  if (r.chance(10)) add(out, "ratio = %s\n", r.chance(50) ? "inf" : "nan");

  // The subtables must follow all plain keys of the service: a key written after a header belongs
  // to that header's table. Each header attaches to the latest [[service]] entry.
  if (r.chance(70)) {
    long interval = r.between(5, 120);
    long secs = r.below(10);
    // Starting at 1 keeps the timeout above zero even when secs is 0.
    long tenths = r.between(1, 9);
    long retries = r.between(1, 5);
    add(out,
        "\n[service.health]\npath = \"/healthz\"\ninterval = %ld\ntimeout = "
        "%ld.%ld\nretries = %ld\n",
        interval, secs, tenths, retries);
  }
  if (r.chance(50)) {
    out += "\n[service.env]\n";
    long first = r.below(8);
    long n = r.between(1, 4);
    for (long i = 0; i < n; ++i) {
      // The keys are neighbours in the list, wrapping at its end: first = 6 and n = 4 take entries
      // 6, 7, 0 and 1. As n is less than 8 no key repeats, which TOML would reject.
      const char* key = env_keys[(first + i) % 8];
      if (i == 0) {
        add(out, "%s = \"%s\"\n", key, r.pick(levels));
      } else {
        const char* w = r.pick(words);
        add(out, "%s = \"%s-%ld\"\n", key, w, r.below(100));
      }
    }
    // The quotes make the dot part of one key; bare, it would open a table named quoted.
    if (r.chance(30))
      add(out, "\"quoted.key\" = 'has a dot'\n'literal key' = %ld\n", r.below(1000));
  }
  if (r.chance(20)) {
    long n = r.between(1, 3);
    for (long i = 0; i < n; ++i) {
      add(out, "\n[[service.replica]]\nzone = \"%s%c\"\nstarted = ", r.pick(regions),
          static_cast<char>('a' + i));
      datetime(out, r);
      out += '\n';
    }
  }
}

// A region table with a nested network table.
void region(std::string& out, rng& r, long id) {
  // The id makes the header unique. A second table of the same name would make the document
  // invalid.
  add(out, "\n# Region %ld\n[region.r%05ld]\nname = \"%s-%ld\"\n", id, id,
      r.pick(regions), id);
  out += "display = ";
  basic_text(out, r, 2);
  long ms = r.below(200);
  long hundredths = r.below(100);
  add(out,
      "\nzones = [\"a\", \"b\", \"c\"]\nlatency_ms = %ld.%02ld\nprimary = %s\nopened = ",
      ms, hundredths, boolean(r, 20));
  date(out, r);
  long mtu = r.chance(50) ? 1500 : 9001;
  // id % 256 keeps the address octet in range however many regions a large document holds.
  add(out,
      "\n\n[region.r%05ld.network]\ncidr = \"10.%ld.0.0/16\"\nmtu = %ld\ndns = [\n  "
      "\"10.%ld.0.2\",\n  \"10.%ld.0.3\",\n]\n",
      id, id % 256, mtu, id % 256, id % 256);
}

// A database table that uses dotted keys.
void database(std::string& out, rng& r, long id) {
  add(out, "\n[database.d%05ld]\nengine = \"%s\"\n", id, r.pick(engines));
  // The dotted keys create the tables primary and replica inside this database, without headers of
  // their own.
  add(out, "primary.host = \"db%ld.internal\"\nprimary.port = %ld\n", id,
      r.between(1024, 65535));
  add(out, "replica.host = \"db%ld-r.internal\"\nreplica.port = %ld\n", id,
      r.between(1024, 65535));
  // The ranges do not meet, so min is always below max.
  long lo = r.between(1, 4);
  long hi = r.between(8, 64);
  long idle = r.between(30, 900);
  add(out, "pool = { min = %ld, max = %ld, idle_timeout = %ld.0 }\nbackup = ", lo, hi,
      idle);
  datetime(out, r);
  out += "\n";
}

// size is a target, not an exact length. It is mixed into the seed, so a larger document is not
// just a smaller one continued.
std::string realistic(long size) {
  rng r(0x746F6D6C00000001ull ^ static_cast<uint64_t>(size));
  std::string out;
  out.reserve(static_cast<size_t>(size) + 4096);
  out += "# Fleet inventory: services, regions and databases of an example deployment.\n"
         "# Every name and figure in this file is made up.\n\n"
         "title = \"Fleet inventory\"\n"
         "schema = 7\n"
         "generated = 2024-03-15T09:26:53.589Z\n"
         "maintainers = [\"Åsa Lindqvist <asa@example.org>\", \"José Núñez "
         "<jose@example.org>\"]\n"
         "bounds = { low = -inf, high = +inf, step = 1e-3 }\n\n"
         "[owner]\n"
         "name = \"Tom Preston-Werner\"\n"
         "dob = 1979-05-27T07:32:00-08:00\n"
         "motto = 'Obvious, minimal.'\n";
  // Counted from 1 per kind, so no two regions or databases share a table name.
  long services = 0, regions_made = 0, databases = 0;
  // The size is checked only between whole entries, so the text ends on a complete one and may
  // overshoot. A size of 0 gives the preamble alone.
  while (static_cast<long>(out.size()) < size) {
    // Of 20 outcomes one is a region, one a database and 18 are services.
    long what = r.below(20);
    if (what == 0)
      region(out, r, ++regions_made);
    else if (what == 1)
      database(out, r, ++databases);
    else
      service(out, r, ++services);
  }
  return out;
}

// ---- Shapes ----------------------------------------------------------------

std::string keys(long n) {
  rng r(0x746F6D6C00000002ull ^ static_cast<uint64_t>(n));
  std::string out;
  add(out, "# One table of %ld keys.\n", n);
  for (long i = 0; i < n; ++i) {
    // Multiplying by an odd constant is a bijection on 32 bits, so the keys
    // are distinct but in no sorted order.
    uint32_t k = static_cast<uint32_t>(i) * 2654435761u;
    // Eight padded hex digits give every key the same length: i = 0 is k00000000 and i = 1 is
    // k9e3779b1.
    add(out, "k%08x = %ld\n", k, r.below(1000000));
  }
  return out;
}

std::string ints(long n) {
  rng r(0x746F6D6C00000003ull ^ static_cast<uint64_t>(n));
  std::string out;
  add(out, "# One array of %ld integers.\nvalues = [\n", n);
  static constexpr long limits[] = {10, 1000, 100000, 10000000, 1000000000};
  for (long i = 0; i < n; ++i) {
    if (i % 16 == 0) out += "  ";
    bool negative = r.chance(20);
    // Choosing the limit first mixes short and long numbers; drawing straight from the largest
    // range would give nine digits about 90% of the time.
    long limit = limits[r.below(5)];
    add(out, "%s%ld,", negative ? "-" : "", r.below(limit));
    // Rows hold 16 values, and the last value ends its row early: n = 20 gives rows of 16 and 4.
    out += (i % 16 == 15 || i + 1 == n) ? '\n' : ' ';
  }
  out += "]\n";
  return out;
}

std::string strings(long n) {
  rng r(0x746F6D6C00000004ull ^ static_cast<uint64_t>(n));
  std::string out;
  add(out, "# One array of %ld short strings.\nvalues = [\n", n);
  for (long i = 0; i < n; ++i) {
    if (i % 10 == 0) out += "  ";
    out += '"';
    // Only the letters a to z follow, so nothing in the string needs an escape.
    long len = r.between(3, 10);
    for (long j = 0; j < len; ++j)
      out += static_cast<char>('a' + r.below(26));
    out += "\",";
    out += (i % 10 == 9 || i + 1 == n) ? '\n' : ' ';
  }
  out += "]\n";
  return out;
}

std::string tables(long n) {
  rng r(0x746F6D6C00000005ull ^ static_cast<uint64_t>(n));
  std::string out;
  add(out, "# An array of %ld tables.\n", n);
  for (long i = 0; i < n; ++i) {
    // The price is kept in hundredths and split with integer arithmetic: 12345 prints as 123.45
    // and 5 as 0.05.
    long price = r.below(100000);
    add(out,
        "\n[[item]]\nid = %ld\nname = \"item-%06ld\"\nprice = %ld.%02ld\nin_stock = %s\n",
        i, i, price / 100, price % 100, boolean(r, 70));
  }
  return out;
}

// n is a size in bytes for realistic and a count of items for the other shapes.
std::string make(shape kind, long n) {
  switch (kind) {
  case shape::realistic: return realistic(n);
  case shape::keys: return keys(n);
  case shape::ints: return ints(n);
  case shape::strings: return strings(n);
  case shape::tables: return tables(n);
  }
  return {};
}

// Writes beside the target and renames at the end, so a failed write leaves no partial document
// under the final name, where write_all would take it for a finished one.
bool write_file(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  FILE* fp = fopen(tmp.c_str(), "wb");
  if (!fp) {
    fprintf(stderr, "toml_gen: %s: %s\n", tmp.c_str(), strerror(errno));
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
  // fclose flushes the last buffered bytes and can fail by itself. It stands before && so that the
  // file is closed even after a short write.
  ok = fclose(fp) == 0 && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    fprintf(stderr, "toml_gen: cannot write %s\n", path.c_str());
    remove(tmp.c_str());
    return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Writes the documents missing from dir; all of them when dir holds data
// from another version of this generator.
int write_all(const std::string& dir) {
  // The result is ignored because the directory usually may exist already; if it cannot be used,
  // write_file reports that.
  mkdir(dir.c_str(), 0777);
  std::string stamp_path = dir + "/VERSION";
  std::string stamp = std::to_string(bench::generator_version) + "\n";
  bool current = false;
  if (FILE* fp = fopen(stamp_path.c_str(), "r")) {
    char buf[32] = {};
    // fgets keeps the newline, so the stamp carries one too, and version 1 does not match a file
    // that says 10.
    current = fgets(buf, sizeof buf, fp) && stamp == buf;
    fclose(fp);
  }
  for (const auto& doc : bench::documents) {
    std::string path = dir + "/" + doc.file;
    if (current && exists(path)) continue;
    std::string text = make(doc.kind, doc.n);
    if (!write_file(path, text)) return 1;
    printf("toml_gen: wrote %s (%zu bytes)\n", path.c_str(), text.size());
  }
  // The stamp is written last. If a run stops early with no matching stamp in place, the next one
  // rewrites every document instead of keeping a mixture.
  return write_file(stamp_path, stamp) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2) return write_all(argv[1]);
  if (argc == 4) {
    static constexpr struct {
      const char* name;
      shape kind;
    } names[] = {{"realistic", shape::realistic},
                 {"keys", shape::keys},
                 {"ints", shape::ints},
                 {"strings", shape::strings},
                 {"tables", shape::tables}};
    char* end = nullptr;
    // end is left at the first character that is not part of the number, so "10k" stops at k and
    // falls through to the usage text.
    long n = strtol(argv[2], &end, 10);
    for (const auto& s : names) {
      if (strcmp(s.name, argv[1]) == 0 && *end == '\0' && n >= 0)
        return write_file(argv[3], make(s.kind, n)) ? 0 : 1;
    }
  }
  fprintf(stderr, "usage: toml_gen DIR\n"
                  "       toml_gen realistic|keys|ints|strings|tables N FILE\n");
  // 2 marks wrong usage, while 1 means that writing failed.
  return 2;
}
