// Live-view frame rate, frame-to-host latency and focus-step latency through the simulated camera
// and through the libgphoto2 library driving the PTP/IP camera on the loopback.
#include "ptpip_server.h"
#include "qxsdk/qxsdk.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

uint64_t nowMicroseconds() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// One library, started, with its first camera open and in live view.
class LiveCamera {
  public:
    LiveCamera(const char* path, bool gphoto2) {
        library_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            return;
        }
        if (gphoto2) {
            server_ = std::make_unique<ptpcam::PtpIpServer>(model_);
            server_->speakNikon();
            server_->start(0);
            const std::string port = "ptpip:127.0.0.1:" + std::to_string(server_->port()) + ":" +
                                     std::to_string(server_->port());
            setenv("QXSDK_GPHOTO2_PORTS", port.c_str(), 1);
        } else {
            fn<void (*)()>("qxsimReset")();
            fn<void (*)(int32_t, int32_t, int32_t, double, int32_t)>("qxsimSetFocusMotor")(
                500, 500, 1000, 0.05, 0);
        }
        QXVersionRecord version{};
        version.size = sizeof(version);
        version.version = 6;
        fn<decltype(&QXStartSDK)>("QXStartSDK")(&version, 0);
        QXHandle list = 0;
        QXDeviceRecord device{};
        fn<decltype(&QXEnumDeviceReset)>("QXEnumDeviceReset")(1, &list);
        fn<decltype(&QXEnumDeviceNext)>("QXEnumDeviceNext")(list, &device);
        fn<decltype(&QXEnumDeviceRelease)>("QXEnumDeviceRelease")(list);
        ready_ = fn<decltype(&QXOpenSource)>("QXOpenSource")(&device, &source_) == QX_OK &&
                 fn<decltype(&QXStartLiveView)>("QXStartLiveView")(source_) == QX_OK;
    }
    ~LiveCamera() {
        if (library_ == nullptr) {
            return;
        }
        fn<decltype(&QXStopLiveView)>("QXStopLiveView")(source_);
        fn<decltype(&QXCloseSource)>("QXCloseSource")(source_);
        fn<decltype(&QXFinishSDK)>("QXFinishSDK")();
    }
    bool ready() const { return ready_; }
    // The camera's own frame rate: the simulator's live rate, the test camera's sensor pace.
    void setRate(double framesPerSecond) {
        if (server_) {
            server_->nikon()->setLiveViewRate(framesPerSecond);
        } else {
            fn<void (*)(double)>("qxsimSetLiveViewRate")(framesPerSecond);
        }
    }

    // The next frame after `after`; its sequence, 0 on failure.
    uint32_t nextFrame(uint32_t after, QXLiveFrameInfo& info) {
        const QXStatus status = fn<decltype(&QXGetLiveViewFrame)>("QXGetLiveViewFrame")(
            source_, after, 5000, buffer_.data(), static_cast<uint32_t>(buffer_.size()), &info);
        return status == QX_OK ? info.sequence : 0;
    }
    QXStatus drive(int32_t steps) {
        int32_t moved = 0;
        return fn<decltype(&QXDriveFocus)>("QXDriveFocus")(source_, steps, &moved);
    }

    template <typename Fn>
    Fn fn(const char* symbol) {
        return reinterpret_cast<Fn>(dlsym(library_, symbol));
    }

  private:
    void* library_ = nullptr;
    ptpcam::CameraModel model_;
    std::unique_ptr<ptpcam::PtpIpServer> server_;
    QXHandle source_ = 0;
    bool ready_ = false;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4u << 20);
};

std::unique_ptr<LiveCamera> openCamera(int64_t which) {
    return which == 0 ? std::make_unique<LiveCamera>(QXSDK_SIM_PATH, false)
                      : std::make_unique<LiveCamera>(QXSDK_GPHOTO2_PATH, true);
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Frames as fast as the camera gives them: items per second is the frame rate; the counter is the
// median time from a frame being taken to the host holding it.
void BM_LiveFrames(benchmark::State& state) {
    auto camera = openCamera(state.range(0));
    if (!camera->ready()) {
        state.SkipWithError("no live view");
        return;
    }
    camera->setRate(static_cast<double>(state.range(1)));
    QXLiveFrameInfo info{};
    uint32_t last = camera->nextFrame(0, info);
    std::vector<double> latencies;
    for (auto _ : state) {
        last = camera->nextFrame(last, info);
        if (last == 0) {
            state.SkipWithError("frame failed");
            break;
        }
        latencies.push_back(static_cast<double>(nowMicroseconds() - info.timeMicroseconds) / 1000);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["take_to_host_ms"] = median(latencies);
}
BENCHMARK(BM_LiveFrames)
    ->ArgNames({"gphoto2", "rate"})
    ->Args({0, 30})
    ->Args({0, 120})
    ->Args({1, 30})
    ->Args({1, 240})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(90);

// The smallest step, back and forth: command to lens stopped to the first frame taken after it in
// the host's hands. The lens's own move time is 2 ms settle + 0.2 ms per step.
void BM_FocusStepToFrame(benchmark::State& state) {
    auto camera = openCamera(state.range(0));
    if (!camera->ready()) {
        state.SkipWithError("no live view");
        return;
    }
    QXLiveFrameInfo info{};
    uint32_t last = camera->nextFrame(0, info);
    int32_t direction = 1;
    std::vector<double> latencies;
    for (auto _ : state) {
        const uint64_t start = nowMicroseconds();
        if (camera->drive(direction) != QX_OK) {
            state.SkipWithError("drive failed");
            break;
        }
        const uint64_t stopped = nowMicroseconds();
        direction = -direction;
        do {
            last = camera->nextFrame(last, info);
        } while (last != 0 && info.timeMicroseconds < stopped);
        latencies.push_back(static_cast<double>(nowMicroseconds() - start) / 1000);
    }
    state.counters["median_ms"] = median(latencies);
}
BENCHMARK(BM_FocusStepToFrame)
    ->ArgNames({"gphoto2"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);

}  // namespace
