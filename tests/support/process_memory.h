#pragma once

#include <fstream>
#include <unistd.h>

// The resident memory of this process, in bytes; -1 where the system does
// not tell.
inline long resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    if (!(statm >> size >> resident))
        return -1;
    return resident * ::sysconf(_SC_PAGESIZE);
}
