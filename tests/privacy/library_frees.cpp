// A library of the test's own that allocates and frees through libc (see library_frees.h).
#include "tests/privacy/library_frees.h"

#include <cstdlib>
#include <cstring>

char* ravlet_test_library_strdup(const char* text) { return strdup(text); }

void ravlet_test_library_frees(void* block) { std::free(block); }
