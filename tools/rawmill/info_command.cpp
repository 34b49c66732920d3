// rawmill info IN [--json]: what the container says about the picture, without developing it;
// of a developed picture, what it carries besides its pixels.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "file_checks.h"
#include "file_stream.h"
#include "picture_info.h"
#include "raw_text_records.h"
#include "rawmill/rawmill.h"
#include "result_text.h"
#include "standard_output.h"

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

// The table is searched in order. A tag it does not list comes back as plain "record", so the
// caller still prints a line for it, told apart by its number.
const char* recordName(uint16_t tag) {
    for (const RecordName& r : kRecordNames) {
        if (r.tag == tag) {
            return r.name;
        }
    }
    return "record";
}

// The texts are filled only once the library has accepted the container, so after a failed read
// they say nothing about the file.
struct Facts {
    RawmillInfo info{};
    std::vector<RawTextRecord> texts;
};

// The colour space a development takes "as shot" from the colour-space word (0 counts as 1).
const char* colourSpaceOfWord(uint16_t word) {
    // The word runs one ahead of the colour space: word 2 gives space 1. Every other value, such
    // as 0, 1 or 3, falls to sRGB.
    return word == 2 ? "develops as colour space 1 (wide gamut)"
                     : "develops as colour space 0 (sRGB)";
}

int32_t readFacts(const std::string& path, Facts& facts) {
    FileStream file(path);
    // The record is cleared on each call because runInfo may read the same file twice into one
    // Facts. The size has to be set after the clearing and before the library call, which is
    // handed the record with it.
    facts.info = RawmillInfo{};
    facts.info.size = sizeof facts.info;
    const int32_t result = rawmill_read_info(file.stream(), &facts.info);
    if (result == RESULT_OK) {
        facts.texts = rawTextRecords(path);
    }
    return result;
}

void printText(const Facts& f) {
    const RawmillInfo& i = f.info;
    std::printf("byte order:          %s\n",
                i.bigEndian ? "MM (big-endian)" : "II (little-endian)");
    std::printf("sensor:              %u x %u\n", i.sensorWidth, i.sensorHeight);
    // First and last are both inside the window, hence the added 1: columns 10 to 19 are 10 wide,
    // not 9.
    std::printf("output window:       columns %u-%u, lines %u-%u (%u x %u)\n", i.firstColumn,
                i.lastColumn, i.firstRow, i.lastRow, unsigned(i.lastColumn - i.firstColumn + 1),
                unsigned(i.lastRow - i.firstRow + 1));
    std::printf("sensitivity code:    %u\n", i.sensitivityCode);
    std::printf("white balance:       setting %u\n", i.whiteBalanceSetting);
    std::printf("table set:           %u\n", i.tableSet);
    std::printf("colour space:        word %u, %s\n", i.colourSpaceWord,
                colourSpaceOfWord(i.colourSpaceWord));
    std::printf("text records:%s\n", f.texts.empty() ? "        none" : "");
    for (const RawTextRecord& t : f.texts) {
        std::printf("  0x%04X %s\n", t.tag, t.text.c_str());
    }
    std::printf("records:\n");
    for (uint32_t n = 0; n < i.recordCount; ++n) {
        std::printf("  0x%04X %-20s %s\n", i.recordTags[n], recordName(i.recordTags[n]),
                    i.recordPresent[n] ? "present" : "absent");
    }
}

// A text record as a JSON string's content: quotes and backslashes escaped.
std::string jsonText(const std::string& text) {
    std::string escaped;
    // Only quotes and backslashes are escaped here, so a"b becomes a\"b. Control characters are
    // not handled in this loop; the JSON stays valid only if shownText returns none.
    for (const char c : shownText(text)) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

void printJson(const Facts& f) {
    const RawmillInfo& i = f.info;
    std::printf("{\n  \"byteOrder\": \"%s\",\n", i.bigEndian ? "MM" : "II");
    std::printf("  \"sensorWidth\": %u,\n  \"sensorHeight\": %u,\n", i.sensorWidth, i.sensorHeight);
    std::printf(
        "  \"outputWindow\": {\"firstColumn\": %u, \"firstLine\": %u, \"lastColumn\": %u, "
        "\"lastLine\": %u},\n",
        i.firstColumn, i.firstRow, i.lastColumn, i.lastRow);
    std::printf("  \"sensitivityCode\": %u,\n  \"whiteBalanceSetting\": %u,\n  \"tableSet\": %u,\n",
                i.sensitivityCode, i.whiteBalanceSetting, i.tableSet);
    std::printf("  \"colourSpaceWord\": %u,\n  \"textRecords\": {", i.colourSpaceWord);
    // The separator goes before each entry but the first, so no comma trails the last one, and an
    // empty list prints as {}.
    for (size_t n = 0; n < f.texts.size(); ++n) {
        std::printf("%s\"0x%04X\": \"%s\"", n == 0 ? "" : ", ", f.texts[n].tag,
                    jsonText(f.texts[n].text).c_str());
    }
    std::printf("},\n  \"records\": {");
    for (uint32_t n = 0; n < i.recordCount; ++n) {
        std::printf("%s\"0x%04X\": %s", n == 0 ? "" : ", ", i.recordTags[n],
                    i.recordPresent[n] ? "true" : "false");
    }
    std::printf("}\n}\n");
}

}  // namespace

void infoUsage(std::FILE* out) {
    std::fprintf(out, "usage: rawmill info IN [--json]\n");
}

// The arguments start after the command's name, as main has already dropped the first two. The
// option may stand before or after the file name.
int runInfo(int argc, char** argv) {
    std::string input;
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (argv[i][0] == '-' || !input.empty()) {
            // A second file name ends here as well as an unknown option. A lone "-" counts as an
            // option, so standard input cannot be named that way.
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
    // A developed picture; a TIFF-like start may still be a RAW container.
    if (bool maybeRaw = false;
        looksLikePicture(input, maybeRaw) && (!maybeRaw || readFacts(input, facts) != 0)) {
        // PNG and JPEG come here without asking the library. A TIFF-like file comes here only when
        // the library refuses it as a container, so its refusal is not reported as an error.
        return printPictureInfo(input, json);
    }
    // Reached by a TIFF-like file that the library has just accepted, which is read a second time,
    // and by a file with none of the picture signatures.
    if (const int32_t result = readFacts(input, facts); result != 0) {
        // The mask keeps the mark and drops the error number below it. Error 2 arrives as
        // 0x7E000002: the mask leaves 0x7E000000, which matches, and the low 16 bits give 2 back
        // to strerror. Any other failure is the library's own code and is described as such.
        if ((result & 0x7F000000) == kFileStreamFailure) {
            std::fprintf(stderr, "rawmill: cannot read %s: %s\n", input.c_str(),
                         std::strerror(result & 0xFFFF));
        } else {
            std::fprintf(stderr, "rawmill: %s: %s: %s\n", input.c_str(),
                         describeResult(result).c_str(), resultExplanation(result));
        }
        return kExitFailure;
    }
    json ? printJson(facts) : printText(facts);
    return flushStandardOutput() ? 0 : kExitFailure;
}

}  // namespace rawmill_tool
