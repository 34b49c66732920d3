/*
 * Turns the argument list of the develop subcommand into a DevelopRequest, refusing bad usage with
 * a message and touching no file. One pass over the arguments checks each value as it is met and
 * stores it in the request or in its parameter record; what is neither an option nor a value
 * becomes an input. Rules that concern several options are tested after the pass, so the order of
 * arguments does not matter to them. The small parsers at the top report only success or failure,
 * and the main function words the error.
 */
#include "develop_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "development_settings.h"

namespace rawmill_tool {

namespace {

// The whole text must be one decimal number: "8x" fails because strtol stops at the x. Empty text
// is refused first, since strtol would give 0 for it with the end reached. The value is written
// even on failure, so callers may use it only after true.
bool parseInteger(const std::string& text, long low, long high, long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise count against this number.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Comma-separated integers, exactly `count` of them.
bool parseList(const std::string& text, size_t count, long low, long high,
               std::vector<long>& values) {
    values.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        long v = 0;
        // After the last comma the length is huge and substr cuts it to the rest of the text. An
        // empty item, as in "1,,2" or "1,2,", fails in parseInteger.
        if (!parseInteger(text.substr(start, comma - start), low, high, v)) {
            return false;
        }
        values.push_back(v);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return values.size() == count;
}

// The text is split at its first colon: "kelvin:5000" gives kind "kelvin" and value "5000". The
// record is changed only once the value has parsed, so a refused text leaves it untouched.
bool parseWhiteBalance(const std::string& text, DevelopParams& p) {
    const size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    // Without a colon, npos + 1 would wrap to 0 and make the whole text the value. The empty value
    // used instead fails in both parsers, so a bare "kelvin" is refused.
    const std::string value = colon == std::string::npos ? "" : text.substr(colon + 1);
    long n = 0;
    std::vector<long> list;
    if (kind == "as-shot" && colon == std::string::npos) {
        p.whiteBalanceMode = AS_SHOT;
    } else if (kind == "preset" && parseInteger(value, 0, 8, n)) {
        p.whiteBalanceMode = static_cast<uint16_t>(n);
    } else if (kind == "kelvin" && parseInteger(value, 1, 100000, n)) {
        p.whiteBalanceMode = kCustomTemperatureMode;
        p.customTemperature = static_cast<int32_t>(n);
    } else if (kind == "grey" && parseList(value, 2, INT32_MIN, INT32_MAX, list)) {
        p.whiteBalanceMode = kGreyPointMode;
        p.greyPointX = static_cast<int32_t>(list[0]);
        p.greyPointY = static_cast<int32_t>(list[1]);
        // Grey point and gains share one mode and differ by this flag; clearing it lets a later
        // grey: override an earlier gains:.
        p.gainsValid = 0;
    } else if (kind == "gains" && parseList(value, 4, 1, INT32_MAX, list)) {
        p.whiteBalanceMode = kGreyPointMode;
        p.gainsValid = 1;
        for (int i = 0; i < 4; ++i) {
            p.whiteBalanceGains[i] = static_cast<int32_t>(list[size_t(i)]);
        }
    } else {
        return false;
    }
    return true;
}

// A level option: a signed 16-bit number stored as its bit pattern.
bool parseLevel(const std::string& text, uint16_t& field) {
    long v = 0;
    if (!parseInteger(text, -32768, 32767, v)) {
        return false;
    }
    // A negative level wraps modulo 65536: -2 is stored as 65534.
    field = static_cast<uint16_t>(v);
    return true;
}

// RAWMILL_THREADS sets the thread count when --threads does not, as it does for the library's
// original export; a value outside 1..64 is ignored there too.
int threadsFromEnvironment() {
    long n = 0;
    const char* text = std::getenv("RAWMILL_THREADS");
    return text != nullptr && parseInteger(text, 1, 64, n) ? static_cast<int>(n) : 0;
}

}  // namespace

bool parseDevelopArguments(int argc, char** argv, DevelopRequest& request, std::string& error) {
    // Set before the loop, so that a --threads argument replaces it.
    request.threads = threadsFromEnvironment();
    DevelopParams& p = request.params;
    p = DevelopParams{};
    // Levels start as shot, so giving one option, say --tone, leaves the others at the picture's
    // own setting.
    p.toneLevel = p.colourLevel = p.sharpnessLevel = p.hueLevel = p.colourSpaceSelect = AS_SHOT;
    p.whiteBalanceMode = AS_SHOT;

    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Moves on to the next argument and takes it whatever it looks like, so "--tone -5" works.
        // It may be called only once per option and only when a next argument exists, which the
        // test below ensures.
        auto value = [&]() { return std::string(argv[++i]); };
        auto bad = [&](const std::string& why) {
            error = why;
            return false;
        };
        if (arg.size() > 1 && arg[0] == '-' && arg != "-q" && arg != "--quiet" &&
            arg != "--no-profile" && !hasValue) {
            return bad("option " + arg + " needs a value");
        }
        long n = 0;
        if (arg == "-o" || arg == "--out") {
            request.output = value();
        } else if (arg == "--out-dir") {
            request.outputDir = value();
        } else if (arg == "-q" || arg == "--quiet") {
            request.quiet = true;
        } else if (arg == "--no-profile") {
            request.withProfile = false;
        } else if (arg == "--quality") {
            if (!parseInteger(value(), 1, 100, n)) {
                return bad("--quality takes a JPEG quality from 1 to 100");
            }
            request.jpegQuality = static_cast<int>(n);
            request.qualityGiven = true;
        } else if (arg == "--params-from") {
            request.paramsFromFile = value();
        } else if (arg == "-j" || arg == "--jobs") {
            if (!parseInteger(value(), 1, 256, n)) {
                return bad("-j takes a number of jobs from 1 to 256");
            }
            request.jobs = static_cast<int>(n);
        } else if (arg == "--threads") {
            if (!parseInteger(value(), 1, 64, n)) {
                return bad("--threads takes a number of threads from 1 to 64");
            }
            request.threads = static_cast<int>(n);
        } else if (arg == "--mode") {
            const std::string m = value();
            if (m == "full") {
                request.mode = DEVELOP_FULL;
            } else if (m == "quick") {
                request.mode = DEVELOP_QUICK;
            } else if (m == "small") {
                request.mode = DEVELOP_SMALL;
            } else if (m == "thumbnail") {
                request.mode = DEVELOP_THUMBNAIL;
            } else {
                return bad("--mode takes full, quick, small or thumbnail");
            }
            // Tells an explicit "--mode full" from the default, which has the same value.
            request.modeGiven = true;
        } else if (arg == "--bits") {
            // The range alone would let 9 to 15 through, so 12 is refused by the second test.
            if (!parseInteger(value(), 8, 16, n) || (n != 8 && n != 16)) {
                return bad("--bits takes 8 or 16");
            }
            request.bits = static_cast<int>(n);
            request.bitsGiven = true;
        } else if (arg == "--format") {
            if (!parseFormat(value(), request.format)) {
                return bad("--format takes png, tiff, jpeg, ppm or bin");
            }
            request.formatGiven = true;
        } else if (arg == "--params") {
            request.paramsFile = value();
        } else if (arg == "--dump-params") {
            request.dumpParamsFile = value();
        } else if (arg == "--tone" || arg == "--colour" || arg == "--hue" ||
                   arg == "--colour-space") {
            uint16_t level = 0;
            if (!parseLevel(value(), level)) {
                return bad(arg + " takes a number");
            }
            // Fields of the packed record are assigned by name, never through pointers.
            if (arg == "--tone") {
                p.toneLevel = level;
            } else if (arg == "--colour") {
                p.colourLevel = level;
            } else if (arg == "--hue") {
                p.hueLevel = level;
            } else {
                p.colourSpaceSelect = level;
            }
            request.optionsGiven = true;
        } else if (arg == "--sharpness") {
            const std::string v = value();
            uint16_t level = kSharpnessOff;
            // For "off" the test stops at its first half and the level keeps kSharpnessOff.
            if (v != "off" && !parseLevel(v, level)) {
                return bad("--sharpness takes a number or off");
            }
            p.sharpnessLevel = level;
            request.optionsGiven = true;
        } else if (arg == "--median") {
            const std::string v = value();
            if (v != "on" && v != "off") {
                return bad("--median takes on or off");
            }
            p.medianSelect = v == "on" ? 0 : kMedianOff;
            request.optionsGiven = true;
        } else if (arg == "--exposure") {
            // Signed like the levels: -15 means one and a half stops down.
            uint16_t tenths = 0;
            if (!parseLevel(value(), tenths)) {
                return bad("--exposure takes tenths of a stop");
            }
            p.exposureShift = tenths;
            request.optionsGiven = true;
        } else if (arg == "--processing") {
            const std::string v = value();
            if (v != "full" && v != "standard") {
                return bad("--processing takes full or standard");
            }
            p.processingMode = v == "standard" ? 1 : 0;
            request.optionsGiven = true;
        } else if (arg == "--white-balance") {
            if (!parseWhiteBalance(value(), p)) {
                return bad(
                    "--white-balance takes as-shot, preset:N, kelvin:K, grey:X,Y or "
                    "gains:A,B,C,D");
            }
            request.optionsGiven = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return bad("unknown option " + arg);
        } else {
            request.inputs.push_back(arg);
        }
    }
    // Tested after the loop, so the clash is found whichever option came first.
    if (!request.paramsFromFile.empty() && (request.optionsGiven || !request.paramsFile.empty())) {
        error =
            "--params-from repeats a recorded development; it takes no --params or options "
            "of the record (--tone, --white-balance, ...)";
        return false;
    }
    // The as-shot marks set at the start count only when some option of the record was given;
    // otherwise the record goes back to its initial state.
    if (request.optionsGiven) {
        p.optionsValid = 1;
    } else {
        p = DevelopParams{};  // the library writes its defaults into it
    }
    if (request.inputs.empty()) {
        error = "no input";
        return false;
    }
    // One record per call: in a batch every worker would write the same file.
    if (!request.dumpParamsFile.empty() && request.inputs.size() > 1) {
        error = "--dump-params takes one input";
        return false;
    }
    // Several inputs would all be written to the one path, each replacing the one before.
    if (!request.output.empty() && request.inputs.size() > 1) {
        error = "-o takes one input; use --out-dir for several";
        return false;
    }
    if (!request.output.empty() && !request.outputDir.empty()) {
        error = "-o and --out-dir exclude each other";
        return false;
    }
    return true;
}

}  // namespace rawmill_tool
