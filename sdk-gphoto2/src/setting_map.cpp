/*
 * Turns the texts a camera offers for its settings into the SDK's numeric codes, and picks the
 * camera's own text that best fits a code. Format and exposure program texts are split into
 * lower-case words and matched against fixed word lists, while shutter texts are parsed to seconds
 * and compared by ratio. Format texts without such words get their codes by rank among the other
 * choices, so a format list has to be read whole. Nothing here keeps state or talks to a camera.
 */
#include "setting_map.h"

#include "qxsdk/qxsdk_vocabulary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qxgp {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The words of a text, split at anything that is not a letter or a digit.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    // The added space ends the last word, which would otherwise never be pushed: "Large Fine JPEG"
    // gives large, fine, jpeg.
    for (char c : lower(text) + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    return out;
}

// Compares whole words, so "l" matches the choice "L" but not the start of "large". The wanted
// words must be lower case, as words() makes them.
bool has(const std::vector<std::string>& list, std::initializer_list<const char*> any) {
    for (const char* wanted : any) {
        if (std::find(list.begin(), list.end(), wanted) != list.end()) {
            return true;
        }
    }
    return false;
}

double stops(double a, double b) {
    // Distance as a ratio, not a difference: 1/125 against 1/250 is 1 stop, and so is 2 s against
    // 1 s. Both times must be above zero.
    return std::abs(std::log2(a / b));
}

std::optional<uint32_t> qualityWord(const std::vector<std::string>& w) {
    // The order of the tests decides texts with several words: "RAW + Fine" is RAW, and "Extra
    // Fine" must be caught before the plain "fine" below.
    if (has(w, {"raw", "nef", "cr2", "cr3", "arw", "orf", "raf", "rw2", "dng", "pef"})) {
        return 4u;
    }
    if (has(w, {"superfine", "extrafine", "xfine"}) || has(w, {"extra"})) {
        return 5u;
    }
    if (has(w, {"fine"})) {
        return 3u;
    }
    if (has(w, {"normal", "norm", "standard", "std"})) {
        return 2u;
    }
    if (has(w, {"basic", "economy"})) {
        return 1u;
    }
    return std::nullopt;
}

std::optional<uint32_t> sizeWord(const std::vector<std::string>& w) {
    if (has(w, {"large", "l"})) {
        return 0u;
    }
    if (has(w, {"medium", "m", "m1", "m2", "middle"})) {
        return 1u;
    }
    if (has(w, {"small", "s", "s1", "s2", "s3"})) {
        return 2u;
    }
    return std::nullopt;
}

// "3072x2048" as its pixel count.
std::optional<double> pixels(const std::string& text) {
    unsigned width = 0;
    unsigned height = 0;
    char tail = 0;
    // Exactly 2 conversions means nothing follows the height; trailing text would fill `tail` and
    // make it 3. "3072x2048" gives 6291456.
    if (std::sscanf(text.c_str(), "%ux%u%c", &width, &height, &tail) == 2 && width > 0 &&
        height > 0) {
        return static_cast<double>(width) * height;
    }
    return std::nullopt;
}

// The number of libgphoto2's "Unknown value 0002" for a value it has no name for.
std::optional<unsigned> unnamedValue(const std::string& text) {
    unsigned value = 0;
    // The number is read as hexadecimal, so "Unknown value 0010" is 16.
    if (std::sscanf(text.c_str(), "Unknown value %x", &value) == 1) {
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> parseSeconds(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double first = std::strtod(start, &end);
    // No digits, zero, a negative number and NaN all end here; the negated comparison is what
    // catches NaN.
    if (end == start || !(first > 0)) {
        return std::nullopt;
    }
    double seconds = first;
    if (*end == '/') {
        const char* denominatorStart = end + 1;
        const double denominator = std::strtod(denominatorStart, &end);
        if (end == denominatorStart || !(denominator > 0)) {
            return std::nullopt;
        }
        // "1/4000s" arrives here with 1 and 4000 and gives 0.00025; `end` now stands at the "s".
        seconds = first / denominator;
    }
    while (*end == ' ') {
        ++end;
    }
    if (*end == 's' || *end == '"') {
        ++end;
    }
    // Anything left after the optional unit rejects the whole text, so "30 sec" is not taken for
    // 30 seconds.
    return *end == '\0' ? std::optional<double>(seconds) : std::nullopt;
}

uint32_t nearestShutterCode(double seconds) {
    uint32_t best = qxShutterCode(0);
    for (uint32_t i = 1; i < QX_SHUTTER_CODE_COUNT; ++i) {
        // The strict comparison keeps the earlier code on a tie. `seconds` must be above zero,
        // which parseSeconds guarantees for its results.
        if (stops(qxShutterSeconds(qxShutterCode(i)), seconds) <
            stops(qxShutterSeconds(best), seconds)) {
            best = qxShutterCode(i);
        }
    }
    return best;
}

std::optional<size_t> nearestShutterChoice(const std::vector<std::string>& choices, uint32_t code) {
    const double wanted = qxShutterSeconds(code);
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = 0; i < choices.size(); ++i) {
        const std::optional<double> seconds = parseSeconds(choices[i]);
        // Texts that are no time are skipped but still counted in the index. For a wanted 1/250
        // among "Bulb", "1/200", "1/320" the distances are 0.32 and 0.36 stops, so the result is
        // 1.
        if (seconds && (!best || stops(*seconds, wanted) < bestDistance)) {
            best = i;
            bestDistance = stops(*seconds, wanted);
        }
    }
    return best;
}

uint32_t shootingModeFor(const std::string& program) {
    const std::vector<std::string> w = words(program);
    if (has(w, {"m", "manual"})) {
        return QX_MODE_MANUAL;
    }
    if (has(w, {"bulb", "b"})) {
        return QX_MODE_BULB;
    }
    if (has(w, {"s", "tv", "shutter"})) {
        return QX_MODE_TV;
    }
    if (has(w, {"a", "av", "aperture"})) {
        return QX_MODE_AV;
    }
    if (has(w, {"p", "program"})) {
        return QX_MODE_PROGRAM;
    }
    return QX_MODE_AUTO;
}

std::vector<FormatChoice> readFormatChoices(const std::vector<std::string>& choices) {
    std::vector<FormatChoice> out(choices.size());
    std::vector<std::pair<double, size_t>> sized;      // pixel count, choice
    std::vector<std::pair<unsigned, size_t>> unnamed;  // value, choice
    for (size_t i = 0; i < choices.size(); ++i) {
        const std::vector<std::string> w = words(choices[i]);
        out[i].quality = qualityWord(w);
        out[i].size = sizeWord(w);
        if (const auto count = pixels(choices[i])) {
            sized.emplace_back(*count, i);
        } else if (const auto value = unnamedValue(choices[i])) {
            unnamed.emplace_back(*value, i);
        }
    }
    // Sizes in pixels: the largest is LARGE, the smallest SMALL, any between MEDIUM.
    std::sort(sized.begin(), sized.end());
    for (size_t rank = 0; rank < sized.size(); ++rank) {
        const size_t i = sized[rank].second;
        // The test for the largest comes first, so a single size is large, not small. Three sizes
        // in ascending order get 2, 1, 0.
        out[i].size = rank + 1 == sized.size() ? 0u : rank == 0 ? 2u : 1u;
    }
    // Unnamed compression values: a higher value compresses less, so the highest is FINE,
    // the next NORMAL and any below ECONOMY.
    std::sort(unnamed.rbegin(), unnamed.rend());
    // Sorting through reverse iterators put the highest value first: values 1, 2 and 4 get the
    // qualities 1, 2 and 3.
    for (size_t rank = 0; rank < unnamed.size(); ++rank) {
        out[unnamed[rank].second].quality = rank == 0 ? 3u : rank == 1 ? 2u : 1u;
    }
    return out;
}

}  // namespace qxgp
