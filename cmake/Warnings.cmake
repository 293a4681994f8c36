# Warning and sanitizer flags, carried by an interface target that every
# target of the project links privately.
add_library(toml_warnings INTERFACE)
target_compile_options(toml_warnings INTERFACE
  -Wall -Wextra -Werror -Wshadow -Wformat=2 -Wundef
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor>)

if(TOML_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
