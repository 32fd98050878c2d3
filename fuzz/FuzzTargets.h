#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Each fuzz target is one LLVMFuzzerTestOneInput; a broken invariant aborts, which both libFuzzer and
// the replay program report.
#define KORVAN_FUZZ_CHECK(condition) \
  do {                               \
    if (!(condition)) std::abort();  \
  } while (false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
