#pragma once

#include "focus/find_focus.h"
#include "focus/focus_bracket.h"
#include "focus/focus_figures.h"

#include <qxsdk/qxsdk.h>

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sharpline {

class CameraConnection;
class QxSdkLibrary;
class CameraSession;
class LiveViewControl;
class ReleaseControl;

// What a run measures: the figure chosen in the status bar and the measuring area as a share of
// the picture, both as the window has them when the run starts.
struct FocusTarget {
    FigureKind kind = FigureKind::Contrast;
    QRectF area{0, 0, 1, 1};
    QString saveFolder;  // a focus stack's folder is made under it
};

// Find Focus's settings from the program's settings ("FindFocus/..."), the defaults where unset.
FindFocusSettings loadFindFocusSettings();
void saveFindFocusSettings(const FindFocusSettings& settings);

// What the run shows: every measured point, the curve, the chosen position and the closing line,
// positions on the session's motor count.
struct FocusRunRecord {
    enum class Kind { FindFocus, Bracket };
    Kind kind = Kind::FindFocus;
    FigureKind figure = FigureKind::Contrast;
    std::vector<FocusPoint> points;
    std::optional<FocusCurve> curve;  // positions on the run's own count: add `origin`
    int32_t origin = 0;
    std::optional<QPointF> chosen;
    int taken = 0;
    int planned = 0;
    QString folder;
    QString summary;  // set when the run has ended
};

// Find Focus and focus bracketing on the connected camera in live view: each run goes on a thread
// of its own with a LiveFocusRig; what it sees comes back to the window's thread as queued
// signals. Shots are taken through the program's release path, so the main view shows each one
// and the save folder's "focus.jpg" is what gets kept. Keeps the session's motor count (the
// steps moved since connecting, or the position the drive reports) and the bracketing marks.
class FocusRun : public QObject {
    Q_OBJECT
  public:
    FocusRun(CameraSession& session, CameraConnection& connection, LiveViewControl& live,
             ReleaseControl& release, std::function<FocusTarget()> target,
             QObject* parent = nullptr);
    ~FocusRun() override;

    // Starts a run; why it cannot, or empty when it started.
    QString findFocus();
    // A focus stack between the marks: `shots` evenly spaced, or every `step` steps when step is
    // not 0.
    QString bracket(int shots, int32_t step = 0);
    // Ends the run: Find Focus drives back to where it started, bracketing keeps what it took.
    void abort();
    // Aborts and waits for the run's thread (before the camera is let go or the SDK ends).
    void stop();
    void pause();
    void resume();
    bool running() const { return thread_.joinable(); }
    bool paused() const { return paused_; }

    int32_t position() const { return position_; }
    void markNear() { nearMark_ = position_.load(); }
    void markFar() { farMark_ = position_.load(); }
    std::optional<int32_t> nearMark() const { return nearMark_; }
    std::optional<int32_t> farMark() const { return farMark_; }

    const FocusRunRecord& record() const { return record_; }

    // Loaded from the program's settings when made.
    FindFocusSettings settings;
    // How long a shot may take from release to the picture fetched.
    std::chrono::milliseconds shotTimeout{60000};

  signals:
    void started();
    // The record changed: a point, a curve, a shot, the end.
    void changed();
    void positionChanged(int32_t position);
    void pausedChanged(bool paused);
    // The run is over; `sentence` says how it ended.
    void ended(const QString& sentence);

  private:
    class Observers;
    struct Shot {
        std::vector<unsigned char> bytes;
        std::string error;
    };

    QString cannotStart();
    // Binds a rig to the camera and runs `work` on the run's thread; its sentence ends the run.
    void begin(FocusRunRecord::Kind kind, std::function<QString(FocusRig&, FocusTarget)> work);
    // On the run's thread.
    QXStatus driveOnRun(int32_t steps, int32_t* moved);
    // The drive's limits, the steps at least 1 and the largest no smaller.
    QXFocusDriveInfo driveInfoOnRun();
    std::optional<std::vector<unsigned char>> shootOnRun(std::string* error);
    // On the window's thread.
    void takeReportedPosition();
    void releaseForRun();
    void shotFetched(const QString& path);
    void failShot(const std::string& error);
    // Waits for the run's thread and says how the run ended; once per run.
    void finish();
    void post(std::function<void()> work);

    CameraSession& session_;
    CameraConnection& connection_;
    LiveViewControl& live_;
    ReleaseControl& release_;
    std::function<FocusTarget()> target_;

    // The binding and the camera of the run under way, fixed when it begins.
    QxSdkLibrary* sdk_ = nullptr;
    QXHandle source_ = 0;
    std::thread thread_;
    uint64_t generation_ = 0;  // counts runs; written only while no run's thread exists
    bool finished_ = true;
    QString lastSentence_;  // written by the run's thread as it ends
    std::atomic<int32_t> position_ = 0;
    std::optional<int32_t> nearMark_;
    std::optional<int32_t> farMark_;
    bool paused_ = false;
    FocusRunRecord record_;

    std::mutex mutex_;  // guards the four below
    std::shared_ptr<std::promise<Shot>> shot_;
    bool stopping_ = false;
    FindFocus* findFocus_ = nullptr;
    FocusBracket* bracket_ = nullptr;
};

}  // namespace sharpline
