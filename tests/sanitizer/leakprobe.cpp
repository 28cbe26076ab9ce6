// leakprobe - loses a block of memory of its own and ends normally. The sanitizer build runs it
// under the suite's leak suppressions and expects LeakSanitizer to report the block: the
// suppressions of system libraries must never hide a leak in the program's code.
#include <cstdio>
#include <cstring>

namespace {

char* volatile gHeld = nullptr;

[[gnu::noinline]] char* fillBlock(std::size_t n) {
    char* p = new char[n];
    std::memset(p, 0x5a, n);
    return p;
}

}  // namespace

int main() {
    gHeld = fillBlock(4096);
    std::printf("leakprobe: block of 4096 bytes at first byte %d, now unreferenced\n", gHeld[0]);
    gHeld = nullptr;
    return 0;
}
