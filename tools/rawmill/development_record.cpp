/*
 * Turns a development into picture metadata and reads it back from a finished picture.
 * describeDevelopment() settles the colour space, profile, software name and date first, because
 * the XMP packet and the EXIF block are then built from those fields. The packet holds the
 * settings twice in words, as given and as used, and once as the exact options record in hex.
 * readRecordedDevelopment() depends on that hex and on the given mode and bit depth. Both
 * directions call prepareXmp() and then take one process-wide lock around the XMP toolkit.
 */
#include "development_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "exiv2_include.h"
#include "icc_profile.h"

namespace rawmill_tool {

namespace {

constexpr const char* kNamespace = "http://sharpline.io/ns/rawmill/1.0/";
constexpr const char* kPrefix = "rawmill";
// Writer and reader share these keys, so changing one makes pictures already written unreadable as
// records. The middle part of each must equal kPrefix.
constexpr const char* kGiven = "Xmp.rawmill.Given";
constexpr const char* kUsed = "Xmp.rawmill.Used";
constexpr const char* kRecord = "Xmp.rawmill.OptionRecord";
// EXIF's colour space tag knows sRGB only; anything else is "uncalibrated", and the DCF rule
// names the Adobe RGB primaries by the interoperability index R03.
constexpr uint16_t kExifSrgb = 1;
constexpr uint16_t kExifUncalibrated = 0xFFFF;

// exiv2 locks only its namespace registry: the XMP toolkit under it keeps shared state while it
// writes or parses a packet, so packets made on two threads at once (batch jobs, Python threads)
// fail at random. Every use of it here holds this lock.
std::mutex& xmpLock() {
    // A local static is built on first use, so the lock exists whenever a caller reaches it.
    static std::mutex lock;
    return lock;
}

// Must run before any "Xmp.rawmill" key is made, because exiv2 rejects a key whose prefix is not
// registered. call_once lets threads arrive together: the others wait until the first has
// finished.
void prepareXmp() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::XmpProperties::registerNs(kNamespace, kPrefix);
    });
}

std::string softwareName() {
    return std::string("rawmill ") + RAWMILL_VERSION;
}

struct LocalTime {
    std::tm tm{};
    long offsetSeconds = 0;
};

LocalTime localTime(std::time_t when) {
    LocalTime t;
    // A fixed epoch is meant to give the same bytes anywhere: it is taken as UTC.
    if (std::getenv("SOURCE_DATE_EPOCH") != nullptr) {
        // The offset stays 0 on this branch, which offsetText() writes as "+00:00".
        gmtime_r(&when, &t.tm);
    } else {
        localtime_r(&when, &t.tm);
        t.offsetSeconds = t.tm.tm_gmtoff;
    }
    return t;
}

// The result must fit 31 characters and the terminator. The formats used here need 19 for a
// four-digit year; a longer one needs a larger buffer.
std::string formatTime(const std::tm& tm, const char* format) {
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

std::string offsetText(long seconds) {
    char text[24];
    // The sign is handled apart from the size, so that the division never sees a negative number:
    // -12600 seconds is 210 minutes and gives "-03:30". The remainder keeps the hours to two
    // digits.
    const int minutes = int((seconds < 0 ? -seconds : seconds) / 60 % (100 * 60));
    std::snprintf(text, sizeof text, "%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

// Two lower-case digits per byte, high half first, so 0x2f becomes "2f". bytesOfHex() accepts
// exactly this form.
std::string hexOf(const void* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = static_cast<const uint8_t*>(data)[i];
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The inverse of hexOf(): "2f" gives 2 << 4 | 15, which is 47. The length must match exactly and
// upper-case digits are refused. On a bad digit the bytes before it have already been stored in
// `out`.
bool bytesOfHex(const std::string& text, void* out, size_t size) {
    if (text.size() != 2 * size) {
        return false;
    }
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (size_t i = 0; i < size; ++i) {
        const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        static_cast<uint8_t*>(out)[i] = uint8_t(high << 4 | low);
    }
    return true;
}

// The empty struct node is added before its fields, which are then addressed by path, such as
// "Xmp.rawmill.Given/rawmill:Mode".
void addStruct(Exiv2::XmpData& xmp, const char* key, const Settings& settings) {
    Exiv2::XmpTextValue container;
    container.setXmpStruct();
    xmp.add(Exiv2::XmpKey(key), &container);
    for (const auto& [name, value] : settings) {
        xmp[std::string(key) + "/rawmill:" + name] = value;
    }
}

// Collects the fields directly under `key` and strips the path from their names. The struct node
// itself lacks the prefix, and anything nested deeper has a further slash, so both are passed
// over. A missing struct gives an empty list.
Settings readStruct(const Exiv2::XmpData& xmp, const char* key) {
    Settings settings;
    const std::string prefix = std::string(key) + "/rawmill:";
    for (const Exiv2::Xmpdatum& datum : xmp) {
        const std::string k = datum.key();
        if (k.compare(0, prefix.size(), prefix) == 0 &&
            k.find('/', prefix.size()) == std::string::npos) {
            settings.emplace_back(k.substr(prefix.size()), datum.toString());
        }
    }
    return settings;
}

// A missing name gives an empty string, which matches no mode name and no bit depth, so the reader
// refuses it like a wrong value.
std::string valueOf(const Settings& settings, const std::string& name) {
    for (const auto& [n, v] : settings) {
        if (n == name) {
            return v;
        }
    }
    return {};
}

// Needs `m` with its software name, profile and profile name already filled in. The lock is held
// from the first property until the packet has been encoded.
std::string xmpPacket(const Development& d, const PictureMetadata& m, const LocalTime& t) {
    prepareXmp();
    const std::lock_guard<std::mutex> guard(xmpLock());
    Exiv2::XmpData xmp;
    xmp["Xmp.xmp.CreatorTool"] = m.software;
    // The development is the picture's last change (EXIF DateTime's XMP counterpart).
    xmp["Xmp.xmp.ModifyDate"] = formatTime(t.tm, "%Y-%m-%dT%H:%M:%S") + offsetText(t.offsetSeconds);
    xmp["Xmp.tiff.ImageWidth"] = std::to_string(d.width);
    xmp["Xmp.tiff.ImageLength"] = std::to_string(d.height);
    if (!m.iccProfile.empty()) {
        xmp["Xmp.photoshop.ICCProfile"] = m.profileName;
    }
    if (!d.sourceName.empty()) {  // a picture developed from bytes has no file name
        xmp["Xmp.rawmill.SourceFile"] = d.sourceName;
    }
    addStruct(xmp, kGiven, givenSettings(d));
    addStruct(xmp, kUsed, usedSettings(d));
    // The exact record, so that a later development can be handed the very same options.
    xmp[kRecord] = hexOf(&d.given, sizeof d.given);
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) != 0) {
        throw std::runtime_error("the XMP packet cannot be made");
    }
    return packet;
}

std::vector<uint8_t> exifBlock(const Development& d, const PictureMetadata& m, const LocalTime& t) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Software"] = m.software;
    exif["Exif.Image.DateTime"] = m.dateTime;
    // EXIF's DateTime has no time zone, so the offset goes into a tag of its own.
    exif["Exif.Photo.OffsetTime"] = offsetText(t.offsetSeconds);
    // The C++ type chooses the EXIF type exiv2 stores, hence the explicit 32-bit conversion.
    exif["Exif.Photo.PixelXDimension"] = uint32_t(d.width);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(d.height);
    exif["Exif.Photo.ColorSpace"] = m.exifColourSpace;
    if (m.colourSpace == 1) {
        exif["Exif.Iop.InteroperabilityIndex"] = "R03";
    }
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return blob;
}

}  // namespace

std::time_t developmentTime() {
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        const long long seconds = std::strtoll(epoch, &end, 10);
        // The whole text must be a number that is not negative. Text such as "12x", "-5" or an
        // empty value is passed over and the clock is used.
        if (end != epoch && *end == '\0' && seconds >= 0) {
            return static_cast<std::time_t>(seconds);
        }
    }
    return std::time(nullptr);
}

PictureMetadata describeDevelopment(const Development& d, bool withProfile, std::time_t when) {
    PictureMetadata m;
    const LocalTime t = localTime(when);
    m.colourSpace = resolvedColourSpace(d);
    if (withProfile) {
        m.iccProfile = colourProfileFor(m.colourSpace);
        m.profileName = colourProfileName(m.colourSpace);
        // An empty profile means it could not be made; throwing keeps that apart from a picture
        // that was asked to have no profile.
        if (m.iccProfile.empty()) {
            throw std::runtime_error("LittleCMS cannot make the colour profile");
        }
    }
    m.exifColourSpace = m.colourSpace == 1 ? kExifUncalibrated : kExifSrgb;
    m.software = softwareName();
    m.dateTime = formatTime(t.tm, "%Y:%m:%d %H:%M:%S");
    // These two come last because they copy fields set above.
    m.xmp = xmpPacket(d, m, t);
    m.exif = exifBlock(d, m, t);
    return m;
}

bool readRecordedDevelopment(const std::string& path, RecordedDevelopment& recorded,
                             std::string& error) {
    prepareXmp();
    Exiv2::XmpData xmp;
    try {
        const std::lock_guard<std::mutex> guard(xmpLock());
        // release() hands the image over from whichever owning pointer exiv2 returns, so the same
        // line works with std::auto_ptr and with its successor.
        const std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path).release());
        image->readMetadata();
        xmp = image->xmpData();
    } catch (const std::exception& e) {
        error = "cannot read the recorded development of " + path + ": " + e.what();
        return false;
    }
    const auto record = xmp.findKey(Exiv2::XmpKey(kRecord));
    recorded.given = readStruct(xmp, kGiven);
    recorded.used = readStruct(xmp, kUsed);
    // The order matters: the iterator is compared with the end before it is dereferenced. A record
    // of another length than this build's DevelopParams fails in bytesOfHex(). On failure
    // `recorded` may already be partly filled.
    if (record == xmp.end() ||
        !bytesOfHex(record->toString(), &recorded.record, sizeof recorded.record) ||
        !modeFromName(valueOf(recorded.given, "Mode"), recorded.mode)) {
        error = path + " records no development by rawmill";
        return false;
    }
    const std::string bits = valueOf(recorded.given, "Bits");
    recorded.bits = bits == "16" ? 16 : 8;
    if (bits != "8" && bits != "16") {
        error = path + ": the recorded development has no bit depth of 8 or 16";
        return false;
    }
    // The tool name and source name are optional: when absent they keep their earlier values and
    // the call still succeeds.
    if (const auto tool = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.CreatorTool")); tool != xmp.end()) {
        recorded.software = tool->toString();
    }
    if (const auto source = xmp.findKey(Exiv2::XmpKey("Xmp.rawmill.SourceFile"));
        source != xmp.end()) {
        recorded.sourceName = source->toString();
    }
    return true;
}

}  // namespace rawmill_tool
