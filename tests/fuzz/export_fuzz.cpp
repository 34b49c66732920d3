// The whole export on arbitrary file bytes and option records, in every mode.
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private temporary folder, so a file left behind is ours and is seen.
    static std::string folder = "/tmp/rawmill-fuzz-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    ::setenv("TMPDIR", folder.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rawmill::fuzz::exportEntry(data, size);
    return 0;
}
