// rawmill info IN [--json]: what the container says about the picture, without developing it.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "file_checks.h"
#include "file_stream.h"
#include "input/container_reader.h"
#include "input/picture_properties.h"
#include "input/property_reader.h"
#include "result_text.h"

namespace rawmill_tool {

namespace {

struct RecordName {
    uint16_t tag;
    const char* name;
};

constexpr RecordName kRecordNames[] = {
    {rawmill::kTagShotInfo, "shot information"},
    {rawmill::kTagCameraSettings, "camera settings"},
    {rawmill::kTagGeometry, "sensor geometry"},
    {rawmill::kTagDecoderTable, "decoder table"},
    {rawmill::kTagColourTuning, "colour tuning"},
    {rawmill::kTagColourTemperatures, "colour temperatures"},
    {rawmill::kTagWhiteBalance, "white balance"},
    {rawmill::kTagStageParameters, "stage parameters"},
    {rawmill::kTagCalibrationTable, "calibration table"},
    {rawmill::kTagColourSpace, "colour space"},
    {rawmill::kTagGainScale, "gain scale"},
};

struct Facts {
    bool bigEndian = false;
    rawmill::PictureProperties properties{};
    bool present[std::size(kRecordNames)] = {};
};

int32_t readFacts(const std::string& path, Facts& facts) {
    FileStream file(path);
    StreamInterface* s = file.stream();
    int32_t result = 0;
    s->open(s->context, OPEN_READ, &result);
    if (result != 0) {
        return result;
    }
    rawmill::HeapCopy copy{};
    result = rawmill::readContainerHeader(s, &copy);
    if (result == 0) {
        std::memset(&facts.properties, 0, sizeof facts.properties);
        result = rawmill::readPictureProperties(&copy, &facts.properties);
    }
    if (result == 0) {
        facts.bigEndian = copy.bigEndian != 0;
        rawmill::HeapView* view = nullptr;
        if (rawmill::openHeap(copy.data, facts.bigEndian, copy.length, &view) == 0) {
            uint8_t scratch[4096];
            for (size_t i = 0; i < std::size(kRecordNames); ++i) {
                facts.present[i] =
                    rawmill::findProperty(view, kRecordNames[i].tag, scratch, sizeof scratch) == 0;
            }
            static_cast<void>(rawmill::closeHeap(view));  // only frees the view
        }
    }
    rawmill::releaseHeapCopy(&copy);
    int32_t closed = 0;
    s->close(s->context, &closed);
    return result;
}

void printText(const Facts& f) {
    const rawmill::PictureGeometry& g = f.properties.geometry;
    std::printf("byte order:          %s\n",
                f.bigEndian ? "MM (big-endian)" : "II (little-endian)");
    std::printf("sensor:              %u x %u\n", g.sensorWidth(), g.sensorHeight());
    std::printf("output window:       columns %u-%u, lines %u-%u (%u x %u)\n", g.firstColumn(),
                g.lastColumn(), g.firstRow(), g.lastRow(),
                unsigned(g.lastColumn() - g.firstColumn() + 1),
                unsigned(g.lastRow() - g.firstRow() + 1));
    std::printf("sensitivity code:    %u\n", f.properties.sensitivityCode());
    std::printf("white balance:       setting %u\n", f.properties.whiteBalanceSetting());
    std::printf("table set:           %u\n", f.properties.tableSet());
    std::printf("records:\n");
    for (size_t i = 0; i < std::size(kRecordNames); ++i) {
        std::printf("  0x%04X %-20s %s\n", kRecordNames[i].tag, kRecordNames[i].name,
                    f.present[i] ? "present" : "absent");
    }
}

void printJson(const Facts& f) {
    const rawmill::PictureGeometry& g = f.properties.geometry;
    std::printf("{\n  \"byteOrder\": \"%s\",\n", f.bigEndian ? "MM" : "II");
    std::printf("  \"sensorWidth\": %u,\n  \"sensorHeight\": %u,\n", g.sensorWidth(),
                g.sensorHeight());
    std::printf(
        "  \"outputWindow\": {\"firstColumn\": %u, \"firstLine\": %u, \"lastColumn\": %u, "
        "\"lastLine\": %u},\n",
        g.firstColumn(), g.firstRow(), g.lastColumn(), g.lastRow());
    std::printf("  \"sensitivityCode\": %u,\n  \"whiteBalanceSetting\": %u,\n  \"tableSet\": %u,\n",
                f.properties.sensitivityCode(), f.properties.whiteBalanceSetting(),
                f.properties.tableSet());
    std::printf("  \"records\": {");
    for (size_t i = 0; i < std::size(kRecordNames); ++i) {
        std::printf("%s\"0x%04X\": %s", i == 0 ? "" : ", ", kRecordNames[i].tag,
                    f.present[i] ? "true" : "false");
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
                         rawmill::describeResult(result).c_str(),
                         rawmill::resultExplanation(result));
        }
        return kExitFailure;
    }
    json ? printJson(facts) : printText(facts);
    return 0;
}

}  // namespace rawmill_tool
