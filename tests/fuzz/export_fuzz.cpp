// The whole export on arbitrary file bytes and option records, in every mode.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Lives as long as the fuzzer, so a file left behind is ours and is seen.
    static rawmill::fuzz::PrivateTemporaryFolder folder;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rawmill::fuzz::exportEntry(data, size);
    return 0;
}
