#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How the camera's own setting choices (libgphoto2 widget texts) map onto the SDK's codes.
namespace qxgp {

// The exposure time of a choice text: "30", "2.5", "1/250", "0.0040s", "1/4000s"; none when the
// text is not a time (as "Bulb" or "Auto").
std::optional<double> parseSeconds(const std::string& text);
// The SDK code whose time is nearest to `seconds`, measured in stops.
uint32_t nearestShutterCode(double seconds);
// The index of the choice whose time is nearest to the code's time, in stops; none when no
// choice is a time.
std::optional<size_t> nearestShutterChoice(const std::vector<std::string>& choices, uint32_t code);

// The SDK shooting mode of an exposure program text ("M", "Manual", "P", "A", "Av", "S", "Tv",
// "Bulb"...): manual, program, shutter or aperture priority, bulb, else auto.
uint32_t shootingModeFor(const std::string& program);

// Quality codes: 1 economy, 2 normal, 3 fine, 4 RAW, 5 superfine. Sizes: 0 large, 1 medium,
// 2 small. A choice text may carry one or both (a combined "image format" list).
struct FormatChoice {
    std::optional<uint32_t> quality;
    std::optional<uint32_t> size;
};
// Reads every choice of a list at once: texts without words ("3072x2048", or the "Unknown
// value 0002" of a camera libgphoto2 has no names for) are ranked against their siblings.
std::vector<FormatChoice> readFormatChoices(const std::vector<std::string>& choices);

}  // namespace qxgp
