// One libFuzzer target per reader: TESSALIN_FUZZ_TARGET names it (see fuzztargets.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzztargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Target* target = fuzz::findTarget(TESSALIN_FUZZ_TARGET);
    target->run(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
