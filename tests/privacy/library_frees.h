// A library of the test's own that allocates and frees through libc, as the display libraries
// do: its calls reach the program's heap only through the dynamic linker's lookup.
#pragma once

extern "C" {

// libc's strdup of `text`, called from inside this library; nullptr when out of memory.
char* ravlet_test_library_strdup(const char* text);
// free of `block`, called from inside this library.
void ravlet_test_library_frees(void* block);
}
