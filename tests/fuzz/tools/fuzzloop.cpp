// fuzzloop - long seeded fuzz runs of the file readers without a fuzzing compiler:
//   fuzzloop <target|all> [inputs per target] [seed] [seconds allowed per input]
// Targets: par-input, par-calc, rme, labels, ruv. An input that crashes the reader or runs
// longer than allowed is written to fuzz-<target>-<crash|hang>.bin in the current folder.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzztargets.h"

namespace {

const std::string* gInput = nullptr;
char gCrashName[256] = "fuzz-crash.bin";
char gHangName[256] = "fuzz-hang.bin";

void keep(const char* name) {
    if (!gInput) return;
    const int fd = ::creat(name, 0644);
    if (fd < 0) return;
    ssize_t w = ::write(fd, gInput->data(), gInput->size());
    (void)w;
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

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "all";
    const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const unsigned allowed = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 10;
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) ::signal(sig, onCrash);
    ::signal(SIGALRM, onHang);
    int ran = 0;
    for (const fuzz::Target& t : fuzz::targets()) {
        if (which != "all" && which != t.name) continue;
        ++ran;
        std::snprintf(gCrashName, sizeof gCrashName, "fuzz-%s-crash.bin", t.name);
        std::snprintf(gHangName, sizeof gHangName, "fuzz-%s-hang.bin", t.name);
        const auto corpus = fuzz::loadCorpus(fuzz::corpusFolder(t));
        const auto start = std::chrono::steady_clock::now();
        std::size_t n = 0;
        fuzz::runLoop(t, corpus, count, seed, [&](const std::string& input) {
            gInput = &input;
            ::alarm(allowed);
            if (++n % 100000 == 0) std::fprintf(stderr, "%s: %zu inputs\n", t.name, n);
        });
        ::alarm(0);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-10s %zu inputs, seed %llu, %.1f s, no crash, no input over %u s\n", t.name, n,
                    static_cast<unsigned long long>(seed), s, allowed);
        std::fflush(stdout);
    }
    if (ran == 0) {
        std::fprintf(stderr, "fuzzloop: unknown target %s\n", which.c_str());
        return 2;
    }
    return 0;
}
