#pragma once

#include "camera_worker.h"
#include "focus_drive.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _Camera Camera;
typedef struct _GPContext GPContext;

namespace qxgp {

// A file on the camera's card.
struct CameraFileName {
    std::string folder;
    std::string name;
};

// A radio or menu setting: its current text and its choices.
struct Setting {
    std::string name;
    std::string current;
    std::vector<std::string> choices;
};

struct CardInfo {
    uint64_t capacity = 0;  // bytes
    uint32_t freeImages = 0;
    std::string label;
};

// One camera opened through libgphoto2. Every method returns a libgphoto2 result and must run on
// the camera's worker thread.
class GpCamera {
  public:
    // Opens the camera of `model` on `port` ("usb:001,004", "ptpip:127.0.0.1:15740:15740").
    static int open(const std::string& model, const std::string& port, GpCamera** out);
    ~GpCamera();
    GpCamera(const GpCamera&) = delete;
    GpCamera& operator=(const GpCamera&) = delete;

    // The first of `names` the camera has.
    int readSetting(std::initializer_list<const char*> names, Setting& out);
    int writeSetting(const std::string& name, const std::string& value);
    int cards(std::vector<CardInfo>& out);
    // Takes a picture: every file it made, in the order the camera announced them.
    int capture(std::vector<CameraFileName>& files);
    // Fetches a file (or its preview) into `path`, written under a temporary name beside it and
    // renamed once complete, so `path` only ever holds a whole picture.
    int download(const CameraFileName& file, bool preview, const std::string& path,
                 ProgressSink& progress);
    int remove(const CameraFileName& file);
    // Live view and focus drive (gp_camera_live.cpp). The first preview turns live view on.
    int capturePreview(std::vector<uint8_t>& jpeg);
    // Turns the `viewfinder` setting off where the camera has one (else GP_ERROR_NOT_SUPPORTED).
    int endViewfinder();
    int readFocusWidget(FocusWidget& out);
    int writeFocusMove(const FocusMove& move);
    // The last error message libgphoto2 gave during the current job.
    const std::string& lastError() const { return lastError_; }

    // Reads what the camera has to say, if anything: an error here means the link is gone.
    int checkEvents();

    // Asks the call in progress to give up (libgphoto2 checks between its steps); any thread.
    void requestCancel() { cancel_ = true; }
    void clearCancel() {
        cancel_ = false;
        lastError_.clear();
    }

  private:
    GpCamera();

    std::atomic<bool> cancel_{false};
    std::string lastError_;  // written and read on the worker thread only
    Camera* camera_ = nullptr;
    GPContext* context_ = nullptr;
};

// The attached cameras libgphoto2 detects: model and port of each.
int detectCameras(std::vector<std::pair<std::string, std::string>>& out);

}  // namespace qxgp
