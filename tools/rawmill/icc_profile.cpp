#include "icc_profile.h"

#include <lcms2.h>

#include <cstring>
#include <memory>

namespace rawmill_tool {

namespace {

constexpr ColourSpaceFacts kSrgb = {
    {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}, 2.2};
// 563/256 is the exponent the wide space is defined with; it is exact in the u8.8 number a
// version 2 profile stores its gamma in.
constexpr ColourSpaceFacts kWide = {
    {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, {0.3127, 0.3290}, 563.0 / 256.0};

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct MluFree {
    void operator()(cmsMLU* m) const { cmsMLUfree(m); }
};

bool setText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text) {
    std::unique_ptr<cmsMLU, MluFree> mlu(cmsMLUalloc(nullptr, 1));
    return mlu && cmsMLUsetASCII(mlu.get(), "en", "US", text.c_str()) &&
           cmsWriteTag(profile, tag, mlu.get());
}

Profile makeWideProfile() {
    const ColourSpaceFacts& f = kWide;
    const cmsCIExyY white = {f.white[0], f.white[1], 1.0};
    const cmsCIExyYTRIPLE primaries = {
        {f.red[0], f.red[1], 1.0}, {f.green[0], f.green[1], 1.0}, {f.blue[0], f.blue[1], 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, f.gamma);
    if (curve == nullptr) {
        return nullptr;
    }
    cmsToneCurve* curves[3] = {curve, curve, curve};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return profile;
}

}  // namespace

std::string colourProfileName(int colourSpace) {
    // Not the vendor's profile name: a viewer that matches profiles by name must not take this
    // one for the vendor's file.
    return colourSpace == 1 ? "Rawmill wide RGB (Adobe RGB (1998) compatible)"
                            : "Rawmill sRGB (IEC 61966-2.1)";
}

ColourSpaceFacts colourSpaceFacts(int colourSpace) {
    return colourSpace == 1 ? kWide : kSrgb;
}

std::vector<uint8_t> colourProfileFor(int colourSpace) {
    Profile profile(colourSpace == 1 ? makeWideProfile() : Profile(cmsCreate_sRGBProfile()));
    if (!profile) {
        return {};
    }
    // Version 2 is the one every colour-managed reader takes.
    cmsSetProfileVersion(profile.get(), 2.1);
    cmsSetHeaderRenderingIntent(profile.get(), INTENT_PERCEPTUAL);
    if (!setText(profile.get(), cmsSigProfileDescriptionTag, colourProfileName(colourSpace)) ||
        !setText(profile.get(), cmsSigCopyrightTag, "No copyright, use freely")) {
        return {};
    }
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size < 128) {
        return {};
    }
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) {
        return {};
    }
    // LittleCMS dates the header with the current time; the profile's own date keeps a
    // picture's bytes a function of its development alone (header bytes 24-35: six big-endian
    // 16-bit numbers, year to second).
    const uint8_t date[12] = {0x07, 0xEA, 0, 12, 0, 19, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 24, date, sizeof date);
    return bytes;
}

}  // namespace rawmill_tool
