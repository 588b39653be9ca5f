#pragma once
// Memory figures shared by the benchmarks (Linux /proc).
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>

// A /proc/self/status field in kB (VmRSS, VmHWM ...); 0 when missing.
inline double StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stod(line.substr(key.size()));
    return 0;
}

// Sets the peak resident size back to the current one, after handing
// memory freed by earlier runs back to the system (else a run reusing it
// would not show up in the resident size).
inline void ResetPeak()
{
    malloc_trim(0);
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
