// The parts of a timestamp record as text, for the tests and the fuzz
// targets: "Y1979 M5 D27 h- m- s- f- -", each part's value or - when the
// record leaves it out, then the zone.
#ifndef TOML_TEST_TIMESTAMP_TEXT_H
#define TOML_TEST_TIMESTAMP_TEXT_H

#include "toml.h"

#include <string>

namespace test_support {

// How timestamp_text shows a record's zone: "z" and the zone, or "-" for none.
enum class zone_form {
  kept, // as the record holds it, an empty zone too
  set,  // an empty zone as none, as a record is written
  full, // as set, and in the form a written text reads back: z as Z, +05 as +05:00
};

inline std::string timestamp_text(const toml_timestamp& ts, zone_form form) {
  std::string s;
  auto part = [&s](char name, const int* v) {
    s += name;
    s += v ? std::to_string(*v) : "-";
    s += ' ';
  };
  part('Y', ts.year);
  part('M', ts.month);
  part('D', ts.day);
  part('h', ts.hour);
  part('m', ts.minute);
  part('s', ts.second);
  part('f', ts.millisec);
  if (!ts.z || (form != zone_form::kept && !ts.z[0])) return s + "-";
  std::string z = ts.z;
  if (form == zone_form::full) {
    if (z == "z") z = "Z";
    if (z.size() == 3) z += ":00";
  }
  return s + "z" + z;
}

} // namespace test_support

#endif
