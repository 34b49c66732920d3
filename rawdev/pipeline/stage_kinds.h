#pragma once

// Kind codes and names of the 22 pipeline stages, in one place so that stages looking for an
// upstream class by kind and the assembly agree on every value.

#include <cstdint>

namespace rawmill {

namespace kind {
inline constexpr int32_t kSourceStreamReader = 6;
inline constexpr int32_t kWhiteBalance = 30;
inline constexpr int32_t kHokanVHProc = 36;
inline constexpr int32_t kVHDiff = 4;
inline constexpr int32_t kInterpolation = 2;
inline constexpr int32_t kMedianCrCb = 16;
inline constexpr int32_t kMatrix4x3 = 14;
inline constexpr int32_t kChromaSuppress = 13;
inline constexpr int32_t kColorSystem = 15;
inline constexpr int32_t kVerLpf = 31;
inline constexpr int32_t kVerLpf2 = 38;
inline constexpr int32_t kHorLpf = 3;
inline constexpr int32_t kAFilterHokanLpf = 32;
inline constexpr int32_t kHPaiNotchLpf = 37;
inline constexpr int32_t kAFilter = 33;
inline constexpr int32_t kYMix = 34;
inline constexpr int32_t kYMain = 29;
inline constexpr int32_t kHApc = 19;
inline constexpr int32_t kRApc = 20;
inline constexpr int32_t kVApc = 23;
inline constexpr int32_t kBCApc = 24;
inline constexpr int32_t kRgbOutput = 28;
}  // namespace kind

// Stage names as the stages report them (UTF-8; some are Japanese and some carry spaces).
namespace stage_name {
inline constexpr const char* kSourceStreamReader = "Source Stream Reader";
inline constexpr const char* kWhiteBalance = "White Balance";
inline constexpr const char* kHokanVHProc = " hokan VH Proc ";
inline constexpr const char* kVHDiff = "VHDiff";
inline constexpr const char* kInterpolation = "補間回路";
inline constexpr const char* kMedianCrCb = "Median CrCb";
inline constexpr const char* kMatrix4x3 = "4x3マトリクス";
inline constexpr const char* kChromaSuppress = "Chroma Suppress";
inline constexpr const char* kColorSystem = "色系処理";
inline constexpr const char* kVerLpf = "VerLpf for A-Filter";
inline constexpr const char* kVerLpf2 = "VerLpf2 for A-Filter";
inline constexpr const char* kHorLpf = "HorLpf for A-Filter after V-LPF";
inline constexpr const char* kAFilterHokanLpf = "A-Filter Hokan LPF";
inline constexpr const char* kHPaiNotchLpf = "H-Pai-Notch LPF";
inline constexpr const char* kAFilter = "A-Filter本体";
inline constexpr const char* kYMix = "Ramen to YMIX";
inline constexpr const char* kYMain = "YMain Procs";
inline constexpr const char* kHApc = "H-APC Procs";
inline constexpr const char* kRApc = "R-APC Procs";
inline constexpr const char* kVApc = "V-APC Procs";
inline constexpr const char* kBCApc = "BC-APC Procs";
inline constexpr const char* kRgbOutput = "LastStage - RGB出力回路";
}  // namespace stage_name

}  // namespace rawmill
