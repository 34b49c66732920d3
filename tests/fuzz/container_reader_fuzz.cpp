// The container and property readers on arbitrary bytes.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rawmill::fuzz::readerEntry(data, size);
    return 0;
}
