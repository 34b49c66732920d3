#pragma once

// A camera SDK library loaded by path, with the test's hold on the camera behind it: the
// simulator through its control interface, the libgphoto2 library through the PTP/IP camera.
#include "lens/lens_model.h"
#include "qxsdk/qxsdk.h"

#include <memory>
#include <string>

class SdkBackend {
  public:
    virtual ~SdkBackend() = default;
    virtual std::string name() const = 0;
    // Every QX function of the library, bound by name.
    template <typename Fn>
    Fn fn(const char* symbol) const {
        return reinterpret_cast<Fn>(symbol_(symbol));
    }
    // The camera as its dials would set it.
    virtual void setManualExposure(bool manual) = 0;
    // Unplugs the camera or breaks its link.
    virtual void loseCamera() = 0;
    // A text the device record of the camera must contain.
    virtual std::string expectedDeviceText() const = 0;

    // The camera's focusing lens and how long its moves take (live view and focus drive).
    virtual void setLens(const qxlens::LensSettings& lens, double msPerStep) = 0;
    // Where the optics are, after any play in the gears.
    virtual int32_t opticalPosition() = 0;

  protected:
    virtual void* symbol_(const char* symbol) const = 0;
};

std::unique_ptr<SdkBackend> makeSimulatorBackend();
std::unique_ptr<SdkBackend> makeGphoto2Backend();
// The libgphoto2 library with the PTP/IP camera speaking the vendor live-view dialect.
std::unique_ptr<SdkBackend> makeGphoto2LiveBackend();

// The libgphoto2 backend's camera, for the tests of its faults.
namespace ptpcam {
class CameraModel;
class PtpIpServer;
}  // namespace ptpcam
ptpcam::PtpIpServer& gphoto2Camera(SdkBackend& backend);
ptpcam::CameraModel& gphoto2CameraModel(SdkBackend& backend);
