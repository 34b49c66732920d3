/*
 * Puts two camera SDK libraries behind one interface, so the same test can run against either. A
 * backend looks up SDK functions by name in its own library, but changes the camera's state by a
 * different route: the simulator through further functions of the same library, the libgphoto2
 * backend by acting on a camera model and PTP/IP server that live in the test process. That second
 * library is pointed at its camera through environment variables, set in the backend's constructor
 * and so before a session starts the SDK. Each library is loaded once per program, so its state
 * outlasts a single backend.
 */
#include "sdk_backend.h"

#include "camera_model.h"
#include "ptp_codes.h"
#include "ptpip_server.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// One dlopen'd library; each backend keeps its own, so both can live in one test program.
class LoadedLibrary {
  public:
    // RTLD_LOCAL keeps the same-named QX functions of the two libraries apart, and RTLD_NOW makes
    // a missing dependency show here instead of in the middle of a test. A failed load is recorded
    // as a test failure and leaves the handle null.
    explicit LoadedLibrary(const std::string& path)
        : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
        }
    }
    ~LoadedLibrary() = default;  // kept loaded: its threads may outlive a test by a moment
    void* symbol(const char* name) const {
        // With glibc a null handle means RTLD_DEFAULT, so without this check dlsym would search
        // the whole program for the name.
        return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
    }

  private:
    void* handle_;
};

class SimulatorBackend : public SdkBackend {
  public:
    SimulatorBackend() {
        // The library stays loaded between tests, so settings of an earlier backend are wiped
        // first; the timing follows because a reset after it could undo it.
        fn<void (*)()>("qxsimReset")();
        fn<void (*)(double, uint32_t)>("qxsimSetTiming")(0.0, 20);
    }
    std::string name() const override { return "simulator"; }
    void setManualExposure(bool manual) override {
        // Shooting mode 4 is manual and 1 is program, the same codes the setting map gives for "M"
        // and "P".
        fn<void (*)(uint32_t)>("qxsimSetShootingMode")(manual ? 4 : 1);
    }
    void loseCamera() override { fn<void (*)(uint32_t)>("qxsimLoseCamera")(0); }
    std::string expectedDeviceText() const override { return "Simulated"; }
    void setLens(const qxlens::LensSettings& lens, double msPerStep) override {
        fn<void (*)(int32_t, int32_t, double, double)>("qxsimSetFocusDrive")(
            lens.minStep, lens.maxStep, msPerStep, 1.0);
        fn<void (*)(int32_t, int32_t, int32_t, double, int32_t)>("qxsimSetFocusMotor")(
            lens.position, lens.bestPosition, lens.travel, lens.blurPerStep, lens.backlash);
    }
    int32_t opticalPosition() override { return fn<int32_t (*)()>("qxsimFocusPosition")(); }

  protected:
    void* symbol_(const char* symbol) const override { return library().symbol(symbol); }

  private:
    static LoadedLibrary& library() {
        static LoadedLibrary loaded(QXSDK_SIM_PATH);
        return loaded;
    }
};

class Gphoto2Backend : public SdkBackend {
  public:
    explicit Gphoto2Backend(bool liveViewDialect) : server_(model_) {
        if (liveViewDialect) {
            server_.speakNikon();
        }
        // The port is read back after the start, so the address below can be built only once the
        // server is running.
        EXPECT_TRUE(server_.start(0));
        const std::string port = "ptpip:127.0.0.1:" + std::to_string(server_.port()) + ":" +
                                 std::to_string(server_.port());
        setenv("QXSDK_GPHOTO2_PORTS", port.c_str(), 1);
        setenv("QXSDK_GPHOTO2_TIMEOUT_MS", "15000", 1);
        // Generous: a sanitizer build renders and encodes many times slower.
        setenv("QXSDK_GPHOTO2_CAPTURE_TIMEOUT_MS", "30000", 1);
        setenv("QXSDK_GPHOTO2_WATCH_MS", "200", 1);
        server_.setCaptureDelay(std::chrono::milliseconds(20));
        // Small pictures keep the suite quick; the size list itself is tested separately.
        model_.setProperty(ptpcam::prop::kImageSize, {0, "1536x1024"});
    }
    std::string name() const override { return "gphoto2"; }
    void setManualExposure(bool manual) override {
        model_.setProperty(
            ptpcam::prop::kExposureProgramMode,
            {manual ? ptpcam::CameraModel::kManual : ptpcam::CameraModel::kProgram, {}});
    }
    void loseCamera() override { server_.disconnect(); }
    std::string expectedDeviceText() const override {
        return "127.0.0.1:" + std::to_string(server_.port());
    }
    void setLens(const qxlens::LensSettings& lens, double msPerStep) override {
        // A fatal assertion leaves only this function; the calling test runs on with the lens
        // unset.
        ASSERT_NE(server_.nikon(), nullptr);
        server_.nikon()->setLens(lens);
        server_.nikon()->setDriveTiming(msPerStep, 1.0);
    }
    int32_t opticalPosition() override {
        return server_.nikon() != nullptr ? server_.nikon()->opticalPosition() : 0;
    }
    ptpcam::PtpIpServer& server() { return server_; }
    ptpcam::CameraModel& model() { return model_; }

  protected:
    void* symbol_(const char* symbol) const override { return library().symbol(symbol); }

  private:
    static LoadedLibrary& library() {
        static LoadedLibrary loaded(QXSDK_GPHOTO2_PATH);
        return loaded;
    }
    // Declared before server_, which is constructed from it; members are destroyed in reverse, so
    // the model also outlives the server.
    ptpcam::CameraModel model_;
    ptpcam::PtpIpServer server_;
};

}  // namespace

std::unique_ptr<SdkBackend> makeSimulatorBackend() {
    return std::make_unique<SimulatorBackend>();
}

std::unique_ptr<SdkBackend> makeGphoto2Backend() {
    return std::make_unique<Gphoto2Backend>(false);
}

std::unique_ptr<SdkBackend> makeGphoto2LiveBackend() {
    return std::make_unique<Gphoto2Backend>(true);
}

ptpcam::PtpIpServer& gphoto2Camera(SdkBackend& backend) {
    // The reference cast throws std::bad_cast for a simulator backend. The returned server belongs
    // to the backend and is gone with it.
    return dynamic_cast<Gphoto2Backend&>(backend).server();
}

ptpcam::CameraModel& gphoto2CameraModel(SdkBackend& backend) {
    return dynamic_cast<Gphoto2Backend&>(backend).model();
}
