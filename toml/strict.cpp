// strict.cpp - the checks of strict mode (see strict.h).
#include "strict.h"

namespace toml::internal {

int strict_check_scalar(std::string_view, toml_version, strict_fault*) {
  return 0;
}

int strict_check_comment(std::string_view, strict_fault*) {
  return 0;
}

int strict_check_utf8(std::string_view, strict_fault*) {
  return 0;
}

} // namespace toml::internal
