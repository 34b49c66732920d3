/*
 * Keeps the state of a simulated PTP camera, namely a property table, a map of stored pictures and
 * a count of free images, and turns it into PTP datasets for a host. One mutex guards all of it,
 * and each public method takes that mutex itself. Queries look up a property or handle, build
 * their bytes with a DataWriter, and fill the caller's buffer only on success. A capture reads its
 * settings under the lock, renders without it, then locks again to store the result under a new
 * handle. A vendor extension adds operations, properties and a focus source to the same tables.
 */
#include "camera_model.h"

#include "ptp_codes.h"
#include "ptp_data.h"
#include "scene/jpeg_file.h"
#include "scene/scene.h"

#include <algorithm>
#include <cstdio>

namespace ptpcam {
namespace {

// Exposure times in units of 1/10000 s, longest first: the usual third-stop-ish list of a body,
// with a 1/5 s that no host list may have.
constexpr uint32_t kExposureTimes[] = {
    300000, 200000, 150000, 100000, 80000, 60000, 40000, 30000, 20000, 15000, 10000, 7000,
    5000,   3000,   2500,   2000,   1667,  1250,  1000,  667,   500,   333,   222,   167,
    111,    80,     56,     40,     29,    20,    13,    10,    7,     5,     3,     2};

// The first entry is the default. capture() parses the chosen text with "%ux%u", so a new entry
// must keep the form width, x, height.
const char* const kImageSizes[] = {"3072x2048", "2048x1360", "1536x1024"};

// Leaves the text empty, and text() leaves the number 0. PropertyValue equality compares both
// fields, so a value read from the host matches a choice only when the unused field is blank on
// both sides.
PropertyValue number(uint32_t value) {
    return {value, {}};
}
PropertyValue text(const char* value) {
    return {0, value};
}

// The property's type alone decides which field goes out; any type other than the three integer
// ones is written as a string. readValue() must mirror this switch.
void writeValue(DataWriter& out, uint16_t type, const PropertyValue& value) {
    switch (type) {
        case datatype::kUint8:
            out.u8(static_cast<uint8_t>(value.number));
            break;
        case datatype::kUint16:
            out.u16(static_cast<uint16_t>(value.number));
            break;
        case datatype::kUint32:
            out.u32(value.number);
            break;
        default:
            out.string(value.text);
            break;
    }
}

// Returns nothing when the reader cannot supply a value of the type, which setPropertyValue()
// reports as an invalid value.
std::optional<PropertyValue> readValue(DataReader& in, uint16_t type) {
    switch (type) {
        case datatype::kUint8:
            if (const auto v = in.u8()) {
                return number(*v);
            }
            return std::nullopt;
        case datatype::kUint16:
            if (const auto v = in.u16()) {
                return number(*v);
            }
            return std::nullopt;
        case datatype::kUint32:
            if (const auto v = in.u32()) {
                return number(*v);
            }
            return std::nullopt;
        default:
            if (auto v = in.string()) {
                return PropertyValue{0, std::move(*v)};
            }
            return std::nullopt;
    }
}

// Any value other than kJpegNormal gets the finer quality of 92.
int jpegQuality(uint32_t compression) {
    return compression == CameraModel::kJpegNormal ? 75 : 92;
}

}  // namespace

// Builds the four standard properties. Each one starts with its factory value as the current
// value, and that value also stands among its choices; the exposure default of 333 is 0.0333 s,
// about 1/30 s.
CameraModel::CameraModel() {
    Property exposure{prop::kExposureTime, datatype::kUint32, number(333), number(333), {}};
    for (uint32_t value : kExposureTimes) {
        exposure.choices.push_back(number(value));
    }
    // Manual is the starting mode, so a host can set the exposure time without changing the mode
    // first.
    Property program{
        prop::kExposureProgramMode,
        datatype::kUint16,
        number(kManual),
        number(kManual),
        {number(kManual), number(kProgram), number(kAperturePriority), number(kShutterPriority)}};
    Property size{
        prop::kImageSize, datatype::kString, text(kImageSizes[0]), text(kImageSizes[0]), {}};
    for (const char* choice : kImageSizes) {
        size.choices.push_back(text(choice));
    }
    Property compression{prop::kCompressionSetting,
                         datatype::kUint8,
                         number(kJpegFine),
                         number(kJpegFine),
                         {number(kJpegNormal), number(kJpegFine)}};
    properties_ = {exposure, program, size, compression};
}

// The properties are copied into the common table, where find() and deviceInfo() look, before the
// move empties the argument. They are appended after the standard ones.
void CameraModel::setVendorExtension(VendorExtension extension) {
    std::lock_guard lock(mutex_);
    for (const Property& property : extension.properties) {
        properties_.push_back(property);
    }
    extension_ = std::move(extension);
}

// The caller must hold mutex_. The pointer leads into properties_, so it must not be kept past the
// lock: setVendorExtension() may make the vector reallocate. The first match wins, and an unknown
// code gives null.
Property* CameraModel::find(uint16_t code) {
    for (Property& property : properties_) {
        if (property.code == code) {
            return &property;
        }
    }
    return nullptr;
}

// The cast only reuses the search above, which changes nothing; the result is const again for the
// caller.
const Property* CameraModel::find(uint16_t code) const {
    return const_cast<CameraModel*>(this)->find(code);
}

std::vector<uint8_t> CameraModel::deviceInfo() const {
    static constexpr uint16_t kOperations[] = {
        op::kGetDeviceInfo,     op::kOpenSession,        op::kCloseSession,
        op::kGetStorageIDs,     op::kGetStorageInfo,     op::kGetNumObjects,
        op::kGetObjectHandles,  op::kGetObjectInfo,      op::kGetObject,
        op::kGetThumb,          op::kDeleteObject,       op::kInitiateCapture,
        op::kGetDevicePropDesc, op::kGetDevicePropValue, op::kSetDevicePropValue};
    static constexpr uint16_t kEvents[] = {event::kObjectAdded, event::kStoreFull,
                                           event::kCaptureComplete};
    static constexpr uint16_t kFormats[] = {format::kExifJpeg, format::kUndefined};
    std::vector<uint16_t> props;
    std::lock_guard lock(mutex_);
    for (const Property& property : properties_) {
        props.push_back(property.code);
    }
    std::vector<uint16_t> operations(std::begin(kOperations), std::end(kOperations));
    operations.insert(operations.end(), extension_.operations.begin(), extension_.operations.end());
    // An extension id of 0 stands for the plain camera: the extension version is then 0 and the
    // standard model name is used.
    const bool vendor = extension_.id != 0;
    DataWriter out;
    // The order of the writes from here on is the order of the DeviceInfo fields, so a field
    // cannot be moved without breaking the host's parser.
    out.u16(100).u32(extension_.id).u16(vendor ? 100 : 0).string("").u16(0);
    out.u16Array(operations).u16Array(kEvents).u16Array(props);
    // One list serves both as the capture formats and as the image formats.
    out.u16Array(kFormats).u16Array(kFormats);
    out.string(kManufacturer).string(vendor ? extension_.model : kModel);
    out.string("1.0").string("0000000001");
    return out.take();
}

std::vector<uint8_t> CameraModel::storageInfo() const {
    std::lock_guard lock(mutex_);
    constexpr uint64_t kCapacity = 8ull << 30;
    DataWriter out;
    out.u16(4).u16(2).u16(0);  // removable RAM, generic hierarchical, read-write
    // Free bytes follow the free image count. The division comes first, so 999 free images give
    // 8589934 * 999 = 8581344066 bytes, just under the capacity of 8589934592.
    out.u64(kCapacity).u64(kCapacity / 1000 * std::min<uint32_t>(freeImages_, 999));
    out.u32(freeImages_).string("Card").string("KELVO");
    return out.take();
}

// On an unknown code the output buffer is left as it was.
uint16_t CameraModel::propertyDescription(uint16_t code, std::vector<uint8_t>& out) const {
    std::lock_guard lock(mutex_);
    const Property* property = find(code);
    if (property == nullptr) {
        return rc::kDevicePropNotSupported;
    }
    DataWriter data;
    // The 1 marks the property as settable. The factory value must come before the current one in
    // this dataset.
    data.u16(property->code).u16(property->type).u8(1);
    writeValue(data, property->type, property->factory);
    writeValue(data, property->type, property->current);
    // The 2 announces an enumeration: a 16-bit count, then that many values of the property's
    // type.
    data.u8(2).u16(static_cast<uint16_t>(property->choices.size()));
    for (const PropertyValue& choice : property->choices) {
        writeValue(data, property->type, choice);
    }
    out = data.take();
    return rc::kOk;
}

uint16_t CameraModel::propertyValue(uint16_t code, std::vector<uint8_t>& out) const {
    std::lock_guard lock(mutex_);
    const Property* property = find(code);
    if (property == nullptr) {
        return rc::kDevicePropNotSupported;
    }
    DataWriter data;
    writeValue(data, property->type, property->current);
    out = data.take();
    return rc::kOk;
}

// Accepts a value only if it decodes as the property's type and equals one of the choices. For the
// exposure time, 2000 (1/5 s) is listed and passes, while 3333 (about 1/3 s) is refused. A refused
// value leaves the current one unchanged.
uint16_t CameraModel::setPropertyValue(uint16_t code, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    Property* property = find(code);
    if (property == nullptr) {
        return rc::kDevicePropNotSupported;
    }
    DataReader in(bytes);
    const std::optional<PropertyValue> value = readValue(in, property->type);
    if (!value || std::find(property->choices.begin(), property->choices.end(), *value) ==
                      property->choices.end()) {
        return rc::kInvalidDevicePropValue;
    }
    // Like a body on its dials: the host sets the shutter speed only in manual exposure.
    if (code == prop::kExposureTime &&
        find(prop::kExposureProgramMode)->current.number != kManual) {
        return rc::kInvalidDevicePropValue;
    }
    property->current = *value;
    return rc::kOk;
}

// Works in three stages: take a slot and copy the settings under the lock, render without it, then
// lock again to store.
std::vector<uint32_t> CameraModel::capture() {
    std::unique_lock lock(mutex_);
    if (freeImages_ == 0) {
        return {};
    }
    // The slot is taken before the lock is released, so captures running at the same time cannot
    // together exceed the card's space.
    --freeImages_;
    const uint32_t shot = ++shots_;
    const uint32_t compression = find(prop::kCompressionSetting)->current.number;
    // These sizes remain for any part the text does not supply; "1536x1024" replaces both.
    unsigned width = 3072;
    unsigned height = 2048;
    std::sscanf(find(prop::kImageSize)->current.text.c_str(), "%ux%u", &width, &height);
    const uint32_t seed = focusSeed_;
    const std::function<double()> lensBlur = extension_.blurRadius;
    // The blur callback must run unlocked too. NikonDialect's takes the dialect's mutex, and the
    // dialect calls setProperty() while holding that mutex, so keeping mutex_ here could deadlock.
    lock.unlock();

    // Rendered outside the lock: the host may read settings while the camera works.
    const double blur = lensBlur ? lensBlur() : qxsim::focusSweepRadius(seed, shot);
    // objectInfo() reports 160 by 106 as fixed numbers, so the two places must change together.
    const qxsim::Picture thumbnail = qxsim::renderScene(160, 106, blur);
    const qxsim::Picture picture =
        qxsim::renderScene(static_cast<int>(width), static_cast<int>(height), blur);
    char name[32];
    // The remainder keeps the number at four digits: shot 10001 is named IMG_0001.JPG again.
    // Handles, not names, identify pictures.
    std::snprintf(name, sizeof(name), "IMG_%04u.JPG", shot % 10000);
    std::vector<StoredObject> made;
    made.push_back({name, format::kExifJpeg, qxsim::encodeJpeg(picture, jpegQuality(compression)),
                    qxsim::encodeJpeg(thumbnail, 75), width, height});
    lock.lock();
    std::vector<uint32_t> handles;
    for (StoredObject& object : made) {
        handles.push_back(nextHandle_);
        // Handles are given out when a picture is stored, so overlapping captures are numbered in
        // the order they finish. Deleting a picture does not free its handle for reuse.
        objects_[nextHandle_++] = std::move(object);
    }
    return handles;
}

// The map is sorted by handle, so the list is in ascending order.
std::vector<uint32_t> CameraModel::objectHandles() const {
    std::lock_guard lock(mutex_);
    std::vector<uint32_t> handles;
    for (const auto& [handle, object] : objects_) {
        handles.push_back(handle);
    }
    return handles;
}

uint16_t CameraModel::objectInfo(uint32_t handle, std::vector<uint8_t>& out) const {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    if (found == objects_.end()) {
        return rc::kInvalidObjectHandle;
    }
    const StoredObject& object = found->second;
    DataWriter data;
    data.u32(kStorageId).u16(object.format).u16(0).u32(static_cast<uint32_t>(object.data.size()));
    data.u16(format::kExifJpeg).u32(static_cast<uint32_t>(object.thumbnail.size()));
    // Thumbnail width and height, then the picture's own, then 24 bits per pixel.
    data.u32(160).u32(106).u32(object.width).u32(object.height).u32(24);
    data.u32(0).u16(0).u32(0).u32(0);  // at the root, no association, no sequence
    // Every picture reports the same fixed capture and modification times.
    data.string(object.name).string("20261215T120000").string("20261215T120000").string("");
    out = data.take();
    return rc::kOk;
}

// Copying under the lock lets a transfer continue even if the picture is deleted meanwhile.
bool CameraModel::objectData(uint32_t handle, bool thumbnail, std::vector<uint8_t>& out) const {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(handle);
    if (found == objects_.end()) {
        return false;
    }
    out = thumbnail ? found->second.thumbnail : found->second.data;
    return true;
}

// The count grows only when something was really erased, so deleting a handle twice does not
// create space.
uint16_t CameraModel::deleteObject(uint32_t handle) {
    std::lock_guard lock(mutex_);
    if (objects_.erase(handle) == 0) {
        return rc::kInvalidObjectHandle;
    }
    ++freeImages_;
    return rc::kOk;
}

// Skips the choice list and the manual-mode rule that bind the host in setPropertyValue(), and
// ignores an unknown code. The caller must fill the field that fits the property's type.
void CameraModel::setProperty(uint16_t code, PropertyValue value) {
    std::lock_guard lock(mutex_);
    if (Property* property = find(code)) {
        property->current = std::move(value);
    }
}

// An unknown code gives number 0 and empty text, which a caller cannot tell from a property that
// holds just that.
PropertyValue CameraModel::property(uint16_t code) const {
    std::lock_guard lock(mutex_);
    const Property* property = find(code);
    return property != nullptr ? property->current : PropertyValue{};
}

uint32_t CameraModel::freeImages() const {
    std::lock_guard lock(mutex_);
    return freeImages_;
}

size_t CameraModel::objectCount() const {
    std::lock_guard lock(mutex_);
    return objects_.size();
}

}  // namespace ptpcam
