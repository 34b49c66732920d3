/*
 * Runs Find Focus and focus bracketing on a thread of its own, while the window's thread keeps the
 * record, emits most signals and releases the shots. findFocus() and bracket() check what a run
 * needs and hand their work to begin(), which resets the state and starts the thread. The run
 * drives the lens through the SDK directly but asks for a shot through a queued call and waits on
 * a promise. Results come back through post(), and finish() joins the thread and announces the
 * closing sentence.
 */
#include "camera/focus_run.h"

#include "camera/camera_connection.h"
#include "camera/camera_session.h"
#include "camera/live_focus_rig.h"
#include "camera/live_view_control.h"
#include "camera/release_control.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace sharpline {
namespace {

QString said(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

FindFocusSettings loadFindFocusSettings() {
    const QSettings stored;
    FindFocusSettings settings;
    // Zero, a negative number or text that is not a number (toInt gives 0) falls back to the
    // default. For the points the floor comes after that: a stored 2 becomes 3.
    const auto positive = [&](const char* key, int fallback) {
        const int value = stored.value(QLatin1String(key), fallback).toInt();
        return value > 0 ? value : fallback;
    };
    settings.step = positive("FindFocus/Step", settings.step);
    settings.points = std::max(3, positive("FindFocus/Points", settings.points));
    settings.framesPerPoint = positive("FindFocus/FramesPerPoint", settings.framesPerPoint);
    // Zero is a valid wait and a valid backlash, so these two are clamped, not replaced: 20000 ms
    // becomes 10000, and a backlash of -5 becomes 0.
    settings.settle = std::chrono::milliseconds(std::clamp(
        stored.value(QStringLiteral("FindFocus/SettleMs"), int(settings.settle.count())).toInt(), 0,
        10000));
    settings.backlash =
        std::max(0, stored.value(QStringLiteral("FindFocus/Backlash"), settings.backlash).toInt());
    return settings;
}

void saveFindFocusSettings(const FindFocusSettings& settings) {
    QSettings stored;
    stored.setValue(QStringLiteral("FindFocus/Step"), settings.step);
    stored.setValue(QStringLiteral("FindFocus/Points"), settings.points);
    stored.setValue(QStringLiteral("FindFocus/FramesPerPoint"), settings.framesPerPoint);
    stored.setValue(QStringLiteral("FindFocus/SettleMs"), int(settings.settle.count()));
    stored.setValue(QStringLiteral("FindFocus/Backlash"), settings.backlash);
}

// Both algorithms' observers: each event is posted to the window's thread.
class FocusRun::Observers final : public FindFocusObserver, public BracketObserver {
  public:
    explicit Observers(FocusRun& run, FocusBracket::FigureOf figureOf = {})
        : run_(run), figureOf_(std::move(figureOf)) {}

    // Find Focus counts from where its run began, so the origin is added to reach the session's
    // count: with an origin of 400, a point at -30 is recorded at 370.
    void measured(FindFocusPhase, const FocusPoint& point) override {
        run_.post([&run = run_, point] {
            FocusPoint shifted = point;
            shifted.position += run.record_.origin;
            run.record_.points.push_back(shifted);
            emit run.changed();
        });
    }
    void fitted(const FocusCurve& curve, const std::string&) override {
        run_.post([&run = run_, curve] {
            run.record_.curve = curve;
            emit run.changed();
        });
    }
    // The figure is worked out before posting, so the picture's bytes need not outlive this call.
    // The position goes in unshifted because the bracket works on the session's count. A shot
    // without a figure counts as taken but adds no point.
    void shotTaken(int shot, int of, int32_t position, const std::vector<unsigned char>& picture,
                   const QString&) override {
        const std::optional<double> figure = figureOf_ ? figureOf_(picture) : std::nullopt;
        run_.post([&run = run_, shot, of, position, figure] {
            run.record_.taken = shot;
            run.record_.planned = of;
            if (figure) {
                run.record_.points.push_back({double(position), *figure, 0});
            }
            emit run.changed();
        });
    }
    void paused() override {
        run_.post([&run = run_] {
            run.paused_ = true;
            emit run.pausedChanged(true);
        });
    }

  private:
    FocusRun& run_;
    FocusBracket::FigureOf figureOf_;
};

FocusRun::FocusRun(CameraSession& session, CameraConnection& connection, LiveViewControl& live,
                   ReleaseControl& release, std::function<FocusTarget()> target, QObject* parent)
    : QObject(parent),
      settings(loadFindFocusSettings()),
      session_(session),
      connection_(connection),
      live_(live),
      release_(release),
      target_(std::move(target)) {
    connect(&release_, &ReleaseControl::pictureFetched, this, &FocusRun::shotFetched);
    connect(&connection_, &CameraConnection::cameraLost, this,
            [this] { failShot("Camera is no longer available."); });
    connect(&connection_, &CameraConnection::connectionChanged, this, [this] {
        if (!running()) {
            position_ = 0;  // the count is the session's: a new connection starts it again
            nearMark_.reset();
            farMark_.reset();
            emit positionChanged(0);
        }
    });
    connect(&live_, &LiveViewControl::lensMoved, this, [this](int32_t moved) {
        position_ += moved;
        emit positionChanged(position_);
    });
    connect(&live_, &LiveViewControl::runningChanged, this, [this](bool on) {
        if (on && !running()) {
            takeReportedPosition();
        }
    });
    // A reported position replaces the count instead of adding to it. It is ignored during a run,
    // when driveOnRun keeps the count.
    connect(&live_, &LiveViewControl::driveInfo, this, [this](const QXFocusDriveInfo& info) {
        if (info.positionKnown != 0 && !running()) {
            position_ = info.position;
            emit positionChanged(position_);
        }
    });
}

// A std::thread that is still joinable ends the program when destroyed, so the run is stopped and
// joined first.
FocusRun::~FocusRun() {
    stop();
}

// The flag must be set before failShot. A shot request either stored its promise earlier, and
// failShot answers it, or it sees the flag and gives up; otherwise the join could wait out the
// shot timeout on a thread that waits for this one.
void FocusRun::stop() {
    {
        // No shot is asked for from here on: the window's thread is about to wait for the run.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    abort();
    failShot("The focus run was stopped.");
    if (thread_.joinable()) {
        finish();  // at once: the window may let the camera go next
    }
}

// An empty answer means a run may begin. A run whose work is done still counts as under way until
// finish() has joined its thread.
QString FocusRun::cannotStart() {
    if (running()) {
        return tr("A focus run is already under way.");
    }
    if (!connection_.connected()) {
        return tr("Connect a camera first.");
    }
    const QString drive = live_.focusDriveUnavailable();
    if (!drive.isEmpty()) {
        return tr("The lens cannot be driven: %1.").arg(drive);
    }
    return {};
}

QString FocusRun::findFocus() {
    if (QString problem = cannotStart(); !problem.isEmpty()) {
        return problem;
    }
    // The settings are copied, so edits made during the run do not reach it. The copy's step
    // limits are replaced by the drive's.
    begin(FocusRunRecord::Kind::FindFocus,
          [this, chosen = settings](FocusRig& rig, FocusTarget target) mutable {
              Observers observers(*this);
              const QXFocusDriveInfo info = driveInfoOnRun();
              chosen.smallestStep = info.minStep;
              chosen.largestStep = info.maxStep;
              FindFocus focus(rig, target.kind, chosen, &observers);
              {
                  // abort() reaches the algorithm through this pointer from another thread. It is
                  // cleared under the same mutex before focus leaves its scope, so abort() cannot
                  // meet a destroyed object.
                  const std::lock_guard lock(mutex_);
                  findFocus_ = &focus;
              }
              const auto began = std::chrono::steady_clock::now();
              const FindFocusResult result = focus.run();
              const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - began);
              {
                  const std::lock_guard lock(mutex_);
                  findFocus_ = nullptr;
              }
              std::optional<double> value;
              if (result.confirmation && result.confirmation->value) {
                  value = result.confirmation->value;
              }
              const bool focused = result.end == FindFocusResult::End::Focused;
              // A chosen point needs both a focused end and a measured confirmation. With an
              // origin of 400 and a result at 25 it stands at 425.
              post([this, focused, value, position = result.position] {
                  if (focused && value) {
                      record_.chosen = QPointF(record_.origin + position, *value);
                  }
              });
              QString sentence = said(findFocusSummary(target.kind, result, took));
              if (focused) {
                  sentence += tr(" The lens is at %1.").arg(position_.load());
              }
              return sentence;
          });
    return {};
}

QString FocusRun::bracket(int shots, int32_t step) {
    if (QString problem = cannotStart(); !problem.isEmpty()) {
        return problem;
    }
    if (!nearMark_ || !farMark_ || *nearMark_ == *farMark_) {
        return tr("Mark the near end and the far end at two different positions first.");
    }
    // A step that is not 0 wins over the shot count and loses its sign: bracket(10, -25) plans 0
    // shots and a step of 25, bracket(10) plans 10 shots and a step of 0.
    const BracketPlan plan{*nearMark_, *farMark_, step != 0 ? 0 : shots, std::abs(step)};
    if (bracketPositions(plan).size() < 2) {
        return tr("A focus stack takes at least two shots: choose more shots or a smaller step.");
    }
    begin(FocusRunRecord::Kind::Bracket, [this, plan, backlash = settings.backlash](
                                             FocusRig& rig, FocusTarget target) {
        QString error;
        // The folder is made on the run's thread, so a failure here comes out as the run's closing
        // sentence and not as bracket()'s return value.
        std::optional<FocusStackFolder> folder =
            FocusStackFolder::create(target.saveFolder, QDateTime::currentDateTime(), &error);
        if (!folder) {
            return tr("The focus stack's folder could not be made: %1").arg(error);
        }
        post([this, path = folder->path()] { record_.folder = path; });
        LensDriver::Limits limits;
        limits.backlash = backlash;
        const QXFocusDriveInfo info = driveInfoOnRun();
        limits.smallestStep = info.minStep;
        limits.largestStep = info.maxStep;
        const auto figureOf = [target](const std::vector<unsigned char>& bytes) {
            QImage picture;
            if (!picture.loadFromData(bytes.data(), int(bytes.size()), "JPEG")) {
                return std::optional<double>();
            }
            return measureFocus(picture, pictureAreaOf(target.area, picture.size()))
                .value(target.kind);
        };
        Observers observers(*this, figureOf);
        FocusBracket series(rig, limits, position_, plan, std::move(*folder), figureOf, &observers);
        {
            const std::lock_guard lock(mutex_);
            bracket_ = &series;
        }
        const BracketResult result = series.run();
        {
            const std::lock_guard lock(mutex_);
            bracket_ = nullptr;
        }
        return result.message;
    });
    return {};
}

// The fields are set before the thread exists, since it reads sdk_, source_ and generation_
// without a lock. The reported position is taken before record_.origin, or the run would be
// recorded from an outdated count.
void FocusRun::begin(FocusRunRecord::Kind kind,
                     std::function<QString(FocusRig&, FocusTarget)> work) {
    const FocusTarget target = target_();
    const QXHandle source = connection_.source();
    takeReportedPosition();
    {
        const std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    ++generation_;
    finished_ = false;
    record_ = FocusRunRecord{};
    record_.kind = kind;
    record_.figure = target.kind;
    record_.origin = position_;
    paused_ = false;
    // The frame fetch and the drive are made off the session's worker: they wait for the camera,
    // and the SDK allows them from any thread. The binding was made on the worker above.
    sdk_ = session_.run([](QxSdkLibrary& library) { return &library; });
    source_ = source;
    LiveFeed::FetchFrame fetch = [sdk = sdk_, source](uint32_t after, uint32_t waitMs,
                                                      std::vector<uint8_t>& bytes,
                                                      QXLiveFrameInfo& frame) {
        return sdk->GetLiveViewFrame(source, after, waitMs, bytes.data(),
                                     static_cast<uint32_t>(bytes.size()), &frame);
    };
    // lastSentence_ needs no lock: it is written before finish() is posted, and finish() joins the
    // thread before reading it.
    thread_ = std::thread([this, fetch, target, work = std::move(work)] {
        LiveFocusRig rig(
            fetch, [this](int32_t steps, int32_t* moved) { return driveOnRun(steps, moved); },
            target.kind, target.area, [this](std::string* error) { return shootOnRun(error); });
        lastSentence_ = work(rig, target);
        post([this] { finish(); });
    });
    emit started();
    emit changed();
}

// *moved starts at 0 so that a call which fails without writing it adds nothing. The count ignores
// the status: a drive asked for 300 steps that reports 120 still adds 120.
QXStatus FocusRun::driveOnRun(int32_t steps, int32_t* moved) {
    *moved = 0;
    const QXStatus status = sdk_->DriveFocus(source_, steps, moved);
    position_ += *moved;
    post([this] { emit positionChanged(position_); });
    return status;
}

// Without usable limits the range is 1 to 100000. Reported ones are put in order: 0 and 50 become
// 1 and 50, 20 and 5 become 20 and 20.
QXFocusDriveInfo FocusRun::driveInfoOnRun() {
    QXFocusDriveInfo info{};
    if (sdk_->GetFocusDriveInfo(source_, &info) != QX_OK || info.maxStep <= 0) {
        info.minStep = 1;
        info.maxStep = 100000;
    }
    info.minStep = std::max(1, info.minStep);
    info.maxStep = std::max(info.minStep, info.maxStep);
    return info;
}

void FocusRun::takeReportedPosition() {
    // The drive's reported position, when there is one, is the count to go by.
    QXFocusDriveInfo info{};
    if (session_.call(&QxSdkLibrary::GetFocusDriveInfo, connection_.source(), &info) == QX_OK &&
        info.positionKnown != 0) {
        position_ = info.position;
        emit positionChanged(position_);
    }
}

// Only the run's thread posts; what arrives after its run was stopped and another began is dropped.
void FocusRun::post(std::function<void()> work) {
    // The run's number is copied when the call is queued and compared when it is delivered: a call
    // queued in run 3 is skipped once begin() has counted to 4.
    QMetaObject::invokeMethod(
        this,
        [this, generation = generation_, work = std::move(work)] {
            if (generation == generation_) {
                work();
            }
        },
        Qt::QueuedConnection);
}

// Blocks the run's thread until a picture, an error or the timeout. The promise is stored before
// the release is posted, or the picture could arrive with nothing waiting for it.
std::optional<std::vector<unsigned char>> FocusRun::shootOnRun(std::string* error) {
    auto promise = std::make_shared<std::promise<Shot>>();
    std::future<Shot> answer = promise->get_future();
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            *error = "The focus run was stopped.";
            return std::nullopt;
        }
        shot_ = promise;
    }
    post([this] { releaseForRun(); });
    if (answer.wait_for(shotTimeout) != std::future_status::ready) {
        const std::lock_guard lock(mutex_);
        shot_.reset();
        *error = "The camera did not send the shot in time.";
        return std::nullopt;
    }
    Shot shot = answer.get();
    if (!shot.error.empty()) {
        *error = shot.error;
        return std::nullopt;
    }
    return std::move(shot.bytes);
}

void FocusRun::releaseForRun() {
    if (!connection_.connected()) {
        failShot("Camera is no longer available.");
        return;
    }
    // The next picture fetched is taken as the run's, so releasing behind a pending one could hand
    // the run the wrong shot.
    if (release_.releasePending()) {
        failShot("Another release is still being fetched.");
        return;
    }
    if (release_.TakePicture() <= 0) {
        failShot(connection_.connected() ? "The camera could not take the shot."
                                         : "Camera is no longer available.");
    }
}

// Swapping the promise out under the lock gives it to one taker, because setting a promise twice
// throws. An unreadable file and an empty one end in the same error.
void FocusRun::shotFetched(const QString& path) {
    std::shared_ptr<std::promise<Shot>> promise;
    {
        const std::lock_guard lock(mutex_);
        promise.swap(shot_);
    }
    if (!promise) {
        return;  // a shot of the user's own
    }
    Shot shot;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        shot.bytes.assign(bytes.begin(), bytes.end());
    }
    if (shot.bytes.empty()) {
        shot.error = "The shot could not be read from " + path.toStdString() + ".";
    }
    promise->set_value(std::move(shot));
}

void FocusRun::failShot(const std::string& error) {
    std::shared_ptr<std::promise<Shot>> promise;
    {
        const std::lock_guard lock(mutex_);
        promise.swap(shot_);
    }
    if (promise) {
        promise->set_value(Shot{{}, error});
    }
}

// Passes the request on without joining the thread. Between runs both pointers are null and
// nothing happens.
void FocusRun::abort() {
    const std::lock_guard lock(mutex_);
    if (findFocus_ != nullptr) {
        findFocus_->abort();
    }
    if (bracket_ != nullptr) {
        bracket_->abort();
    }
}

// This acts on a bracket and leaves Find Focus running. paused_ is not set here but when the
// bracket's observer reports the pause.
void FocusRun::pause() {
    const std::lock_guard lock(mutex_);
    if (bracket_ != nullptr) {
        bracket_->pause();
    }
}

void FocusRun::resume() {
    {
        const std::lock_guard lock(mutex_);
        if (bracket_ == nullptr) {
            return;
        }
        bracket_->resume();
    }
    // The signal goes out after the lock is released, because a directly connected slot may call
    // abort(), which takes the same mutex.
    paused_ = false;
    emit pausedChanged(false);
}

void FocusRun::finish() {
    // After stop() has ended a run, the finish() posted by its thread may still be queued; this
    // keeps the end from being announced twice.
    if (finished_) {
        return;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    finished_ = true;
    paused_ = false;
    record_.summary = lastSentence_;
    emit changed();
    emit ended(lastSentence_);
}

}  // namespace sharpline
