// The sensor decoder on arbitrary coded data, geometry and decoder-table words.
#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rawmill::fuzz::decoderEntry(data, size);
    return 0;
}
