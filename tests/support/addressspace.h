// addressspace.h - bounds the address space of a test's child process to what it holds now and
// a margin, so that a reader that would take gigabytes fails inside the child instead of
// exhausting the machine.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {

// True when the bound is set: the process's present size (from /proc/self/statm) plus `margin`
// bytes.
inline bool boundAddressSpace(rlim_t margin = rlim_t{1} << 30) {
    unsigned long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t bound = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + margin;
    const rlimit limit{bound, bound};
    return pages > 0 && ::setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace testsupport
