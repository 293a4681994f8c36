// Run a function on a thread of its own with a stack of a given size, to
// show that a routine's recursion fits in it.
#ifndef TOML_TEST_SMALL_STACK_H
#define TOML_TEST_SMALL_STACK_H

#include <cstddef>
#include <functional>

namespace test_support {

// Runs fn on a new thread whose stack is stack_bytes large and waits for it.
// False when the thread could not be started.
bool run_with_stack(size_t stack_bytes, const std::function<void()>& fn);

} // namespace test_support

#endif
