// addressspace.h - runs a step of a test in a child process whose address space is bounded to
// what it holds now and a margin, so that a reader that would take gigabytes fails inside the
// child instead of exhausting the machine, and the test reads what the child reported.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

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

// What a child reported: `forked` false when no child could be made; `ended` true when it exited
// normally with status 0 (`status` as waitpid gave it); `text` what its step returned.
struct ChildReport {
    bool forked = false;
    bool ended = false;
    int status = 0;
    std::string text;
};

// `step` run in a forked child after boundAddressSpace() (its result handed to `step`); the
// text it returns comes back through a pipe, and the child ends without running the parent's
// exit handlers.
inline ChildReport reportOfBoundedChild(const std::function<std::string(bool bounded)>& step) {
    ChildReport r;
    int fds[2];
    if (::pipe(fds) != 0) return r;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return r;
    }
    if (child == 0) {
        ::close(fds[0]);
        const std::string report = step(boundAddressSpace());
        (void)!::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    r.forked = true;
    ::close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    r.ended = ::waitpid(child, &r.status, 0) == child && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
    return r;
}

}  // namespace testsupport
