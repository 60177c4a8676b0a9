#pragma once
#include <cstdio>
#include <cstdlib>

// A property the input broke: the fuzzer keeps the input that did it.
inline void fuzz_check(bool condition, const char* broken, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "%s broken: %s\n", broken, what);
    std::abort();
}
