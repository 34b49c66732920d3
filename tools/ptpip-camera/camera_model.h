#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace ptpcam {

// A device property value: a number for the integer types, text for strings.
struct PropertyValue {
    uint32_t number = 0;
    std::string text;
    bool operator==(const PropertyValue&) const = default;
};

// One property with its enumerated choices, as GetDevicePropDesc describes it.
struct Property {
    uint16_t code;
    uint16_t type;
    PropertyValue factory;
    PropertyValue current;
    std::vector<PropertyValue> choices;
};

// A picture on the card.
struct StoredObject {
    std::string name;
    uint16_t format;
    std::vector<uint8_t> data;
    std::vector<uint8_t> thumbnail;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The test camera's state: its settings, its card and the pictures on it. Thread-safe.
class CameraModel {
  public:
    static constexpr uint32_t kStorageId = 0x00010001;
    static constexpr const char* kManufacturer = "Kelvo";
    static constexpr const char* kModel = "Kelvo PTP/IP Test Camera";

    // Compression setting values: JPEG only, as libgphoto2 names no values of a generic camera
    // and only their order tells them apart.
    static constexpr uint32_t kJpegNormal = 1;
    static constexpr uint32_t kJpegFine = 2;
    // Exposure program values.
    static constexpr uint32_t kManual = 1;
    static constexpr uint32_t kProgram = 2;
    static constexpr uint32_t kAperturePriority = 3;
    static constexpr uint32_t kShutterPriority = 4;

    // What a vendor dialect adds to the standard camera.
    struct VendorExtension {
        uint32_t id = 0;
        std::string model;
        std::vector<uint16_t> operations;
        std::vector<Property> properties;
        std::function<double()> blurRadius;  // the focus of still pictures, in place of the sweep
    };

    CameraModel();

    // Makes the camera report a vendor's extension; set before a host connects.
    void setVendorExtension(VendorExtension extension);

    std::vector<uint8_t> deviceInfo() const;
    std::vector<uint8_t> storageInfo() const;

    // PTP response codes for the property operations.
    uint16_t propertyDescription(uint16_t code, std::vector<uint8_t>& out) const;
    uint16_t propertyValue(uint16_t code, std::vector<uint8_t>& out) const;
    uint16_t setPropertyValue(uint16_t code, std::span<const uint8_t> data);

    // Takes a picture with the current settings: its object's handle, or none when the card is
    // full.
    std::vector<uint32_t> capture();

    std::vector<uint32_t> objectHandles() const;
    uint16_t objectInfo(uint32_t handle, std::vector<uint8_t>& out) const;
    // A copy of the object's bytes (or its thumbnail); false for an unknown handle.
    bool objectData(uint32_t handle, bool thumbnail, std::vector<uint8_t>& out) const;
    uint16_t deleteObject(uint32_t handle);

    // As the camera's dials and menus would set them.
    void setProperty(uint16_t code, PropertyValue value);
    PropertyValue property(uint16_t code) const;
    uint32_t freeImages() const;
    size_t objectCount() const;

  private:
    Property* find(uint16_t code);
    const Property* find(uint16_t code) const;

    mutable std::mutex mutex_;
    std::vector<Property> properties_;
    std::map<uint32_t, StoredObject> objects_;
    uint32_t nextHandle_ = 1;
    uint32_t freeImages_ = 999;
    uint32_t shots_ = 0;
    uint32_t focusSeed_ = 1;
    VendorExtension extension_;
};

}  // namespace ptpcam
