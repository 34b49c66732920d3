// rawmill info IN [--json]: what the container says about the picture, without developing it.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "file_checks.h"
#include "file_stream.h"
#include "rawmill/rawmill.h"
#include "result_text.h"

namespace rawmill_tool {

namespace {

struct RecordName {
    uint16_t tag;
    const char* name;
};

// Names of the records the library reports on, by tag.
constexpr RecordName kRecordNames[] = {
    {0x102A, "shot information"}, {0x102D, "camera settings"},  {0x1031, "sensor geometry"},
    {0x1835, "decoder table"},    {0x10C2, "colour tuning"},    {0x10A8, "colour temperatures"},
    {0x10A9, "white balance"},    {0x0036, "stage parameters"}, {0x10AD, "calibration table"},
    {0x10B4, "colour space"},     {0x10AF, "gain scale"},
};

const char* recordName(uint16_t tag) {
    for (const RecordName& r : kRecordNames) {
        if (r.tag == tag) {
            return r.name;
        }
    }
    return "record";
}

using Facts = RawmillInfo;

int32_t readFacts(const std::string& path, Facts& facts) {
    FileStream file(path);
    facts = RawmillInfo{};
    facts.size = sizeof facts;
    return rawmill_read_info(file.stream(), &facts);
}

void printText(const Facts& f) {
    std::printf("byte order:          %s\n",
                f.bigEndian ? "MM (big-endian)" : "II (little-endian)");
    std::printf("sensor:              %u x %u\n", f.sensorWidth, f.sensorHeight);
    std::printf("output window:       columns %u-%u, lines %u-%u (%u x %u)\n", f.firstColumn,
                f.lastColumn, f.firstRow, f.lastRow, unsigned(f.lastColumn - f.firstColumn + 1),
                unsigned(f.lastRow - f.firstRow + 1));
    std::printf("sensitivity code:    %u\n", f.sensitivityCode);
    std::printf("white balance:       setting %u\n", f.whiteBalanceSetting);
    std::printf("table set:           %u\n", f.tableSet);
    std::printf("records:\n");
    for (uint32_t i = 0; i < f.recordCount; ++i) {
        std::printf("  0x%04X %-20s %s\n", f.recordTags[i], recordName(f.recordTags[i]),
                    f.recordPresent[i] ? "present" : "absent");
    }
}

void printJson(const Facts& f) {
    std::printf("{\n  \"byteOrder\": \"%s\",\n", f.bigEndian ? "MM" : "II");
    std::printf("  \"sensorWidth\": %u,\n  \"sensorHeight\": %u,\n", f.sensorWidth, f.sensorHeight);
    std::printf(
        "  \"outputWindow\": {\"firstColumn\": %u, \"firstLine\": %u, \"lastColumn\": %u, "
        "\"lastLine\": %u},\n",
        f.firstColumn, f.firstRow, f.lastColumn, f.lastRow);
    std::printf("  \"sensitivityCode\": %u,\n  \"whiteBalanceSetting\": %u,\n  \"tableSet\": %u,\n",
                f.sensitivityCode, f.whiteBalanceSetting, f.tableSet);
    std::printf("  \"records\": {");
    for (uint32_t i = 0; i < f.recordCount; ++i) {
        std::printf("%s\"0x%04X\": %s", i == 0 ? "" : ", ", f.recordTags[i],
                    f.recordPresent[i] ? "true" : "false");
    }
    std::printf("}\n}\n");
}

}  // namespace

void infoUsage(std::FILE* out) {
    std::fprintf(out, "usage: rawmill info IN [--json]\n");
}

int runInfo(int argc, char** argv) {
    std::string input;
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (argv[i][0] == '-' || !input.empty()) {
            infoUsage(stderr);
            return kExitUsage;
        } else {
            input = argv[i];
        }
    }
    if (input.empty()) {
        infoUsage(stderr);
        return kExitUsage;
    }
    if (std::string error; !checkInputFile(input, error)) {
        std::fprintf(stderr, "rawmill: %s\n", error.c_str());
        return kExitFailure;
    }
    Facts facts;
    if (const int32_t result = readFacts(input, facts); result != 0) {
        if ((result & 0x7F000000) == kFileStreamFailure) {
            std::fprintf(stderr, "rawmill: cannot read %s: %s\n", input.c_str(),
                         std::strerror(result & 0xFFFF));
        } else {
            std::fprintf(stderr, "rawmill: %s: %s: %s\n", input.c_str(),
                         describeResult(result).c_str(),
                         resultExplanation(result));
        }
        return kExitFailure;
    }
    json ? printJson(facts) : printText(facts);
    return 0;
}

}  // namespace rawmill_tool
