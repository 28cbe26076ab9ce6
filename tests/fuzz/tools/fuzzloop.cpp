// fuzzloop - long seeded fuzz runs of the file readers without a fuzzing compiler:
//   fuzzloop <target|all> [inputs per target] [seed] [seconds allowed per input]
// Targets: see fuzztargets.cpp. An input that crashes the reader, runs longer than allowed or
// asks for more memory than allowed (2 GB beyond what the loop holds at its start: the address
// space is bounded, and a failed allocation ends the run) is written to
// fuzz-<target>-<crash|hang|memory>.bin in the current folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "fuzztargets.h"

namespace {

// A copy of the input that runs, made before its watch starts; the signal handlers write it.
// `gHaveInput` is set only while the copy is whole and the input runs: an alarm or a crash
// while the next input is made keeps nothing rather than a wrong input.
std::string gInput;
volatile sig_atomic_t gHaveInput = 0;
char gCrashName[256] = "fuzz-crash.bin";
char gHangName[256] = "fuzz-hang.bin";
char gMemoryName[256] = "fuzz-memory.bin";

void keep(const char* name) {
    if (!gHaveInput) return;
    // A finding of the loop's own run in its own folder (the current one): a new name, never
    // a file or link that was there.
    ::unlink(name);
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* p = gInput.data();
    std::size_t left = gInput.size();
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w <= 0) break;
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    ::close(fd);
}

extern "C" void onCrash(int sig) {
    keep(gCrashName);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

extern "C" void onHang(int) {
    keep(gHangName);
    const char msg[] = "fuzzloop: an input ran too long\n";
    ssize_t w = ::write(2, msg, sizeof msg - 1);
    (void)w;
    ::_exit(3);
}

// A reader that asks for more memory than the bound: a finding like a crash (the readers would
// otherwise catch the std::bad_alloc as one more refused file).
void onOutOfMemory() {
    keep(gMemoryName);
    const char msg[] = "fuzzloop: an input asked for more memory than allowed\n";
    ssize_t w = ::write(2, msg, sizeof msg - 1);
    (void)w;
    ::_exit(4);
}

void boundAddressSpace() {
    unsigned long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages == 0) return;
    const rlim_t bound = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{2} << 30);
    const rlimit limit{bound, bound};
    ::setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "all";
    const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const unsigned allowed = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 10;
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) ::signal(sig, onCrash);
    ::signal(SIGALRM, onHang);
    boundAddressSpace();
    std::set_new_handler(onOutOfMemory);
    int ran = 0;
    for (const fuzz::Target& t : fuzz::targets()) {
        if (which != "all" && which != t.name) continue;
        ++ran;
        std::snprintf(gCrashName, sizeof gCrashName, "fuzz-%s-crash.bin", t.name);
        std::snprintf(gHangName, sizeof gHangName, "fuzz-%s-hang.bin", t.name);
        std::snprintf(gMemoryName, sizeof gMemoryName, "fuzz-%s-memory.bin", t.name);
        const auto corpus = fuzz::loadCorpus(fuzz::corpusFolder(t));
        const auto start = std::chrono::steady_clock::now();
        std::size_t n = 0;
        fuzz::runLoop(
            t, corpus, count, seed,
            [&](const std::string& input) {
                gInput.assign(input);
                gHaveInput = 1;
                ::alarm(allowed);
                if (++n % 100000 == 0) std::fprintf(stderr, "%s: %zu inputs\n", t.name, n);
            },
            [](const std::string&) {
                // The watch ends with the input it watched: making the next one is no hang of it.
                ::alarm(0);
                gHaveInput = 0;
            });
        ::alarm(0);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-15s %zu inputs, seed %llu, %.1f s, no crash, no input over %u s or 2 GB\n", t.name, n,
                    static_cast<unsigned long long>(seed), s, allowed);
        std::fflush(stdout);
    }
    if (ran == 0) {
        std::fprintf(stderr, "fuzzloop: unknown target %s\n", which.c_str());
        return 2;
    }
    return 0;
}
