// The version text of the library as built, for callers that must tell it
// from the TOML_VERSION of the header they were compiled with.
#include "toml.h"

extern "C" {

const char* toml_version(void) {
  return TOML_VERSION;
}

} // extern "C"
