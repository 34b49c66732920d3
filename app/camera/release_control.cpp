#include "camera/release_control.h"

#include "camera/camera_settings.h"
#include "camera/save_folder.h"
#include "camera/status_messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sharpline {
namespace {

const QString kRawRefusal = QStringLiteral(
    "Make sure you select something other than RAW setting for focus aid. RAW images take to "
    "long too download. I suggest SMALL/NORMAL.");
const QString kReleaseError = QStringLiteral("The shot was not taken.");
const QString kTransferError = QStringLiteral("The picture was not fetched.");
const QString kReleaseKindError = QStringLiteral("The kind of picture to fetch was not set.");
const QString kSaveFolderProblem = QStringLiteral(
    "The save folder \"%1\" does not exist or cannot be written. Choose another folder; the "
    "picture stays in the camera until then.");
const QString kErrorTitle = QStringLiteral("Error");
const QString kBrowseTitle = QStringLiteral("Select a Save Directory");

constexpr uint32_t kReleaseOption = 1;
constexpr uint32_t kTransferOption = 3;
// More items than any camera buffer holds: counts beyond it are the SDK's error.
constexpr int32_t kMostItems = 0xFFFF;
// A transfer that ends with this error kind (no data) ends without a message.
constexpr uint32_t kSilentErrorKind = 5;
// Exposures from this long on are counted down in the status bar, with Release held off; the
// design's focusing exposure (3 s) is not long, and keeps Release as the release keys expect.
constexpr double kLongExposureSeconds = 4.0;
constexpr int kCountdownTickMs = 250;

QString withSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Puts a fetched item in place of the picture file in one step, so the file is always either the
// previous picture or the new one, never a cut one.
bool replaceFile(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

QString pictureFilePath(const QString& saveFolder) {
    if (saveFolder.isEmpty()) {
        return kPictureFileName;
    }
    return withSeparator(saveFolder) + kPictureFileName;
}

QByteArray storageRecord(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    QByteArray record(encoded.size() + 5, '\0');
    std::memcpy(record.data() + 4, encoded.constData(), static_cast<size_t>(encoded.size()));
    return record;
}

QString saveFolderProblem(const QString& saveFolder) {
    const QFileInfo folder(saveFolder.isEmpty() ? QStringLiteral(".") : saveFolder);
    if (folder.isDir() && folder.isWritable()) {
        return {};
    }
    return kSaveFolderProblem.arg(saveFolder);
}

QString nextKeptShotPath(const QString& saveFolder) {
    const QDir folder(saveFolder.isEmpty() ? QStringLiteral(".") : saveFolder);
    static const QRegularExpression kNumbered(QStringLiteral("^focus-(\\d+)\\.jpg$"));
    qint64 highest = 0;
    for (const QString& name : folder.entryList({QStringLiteral("focus-*.jpg")}, QDir::Files)) {
        const QRegularExpressionMatch match = kNumbered.match(name);
        if (match.hasMatch()) {
            highest = std::max(highest, match.captured(1).toLongLong());
        }
    }
    return folder.filePath(
        QStringLiteral("focus-%1.jpg").arg(highest + 1, 4, 10, QLatin1Char('0')));
}

ReleaseControl::ReleaseControl(MessageBox& boxes, CameraConnection& connection, ReleasePanel& panel)
    : session_(connection.session()),
      boxes_(boxes),
      connection_(connection),
      panel_(panel),
      progressFactory_(makeTransferProgressWindow),
      chooser_(makeFolderChooser()) {
    connect(&session_, &CameraSession::transferProgress, this, &ReleaseControl::showProgress);
    countdown_.setInterval(kCountdownTickMs);
    connect(&countdown_, &QTimer::timeout, this, &ReleaseControl::showCountdown);
    connect(&connection_, &CameraConnection::picturesReady, this,
            &ReleaseControl::DownloadPictures);
    connect(&connection_, &CameraConnection::releaseRequested, this,
            [this] { DownloadPictures(TakePicture()); });
    connect(&connection_, &CameraConnection::connectionChanged, this,
            &ReleaseControl::disableIntervalTimer);
    connect(&connection_, &CameraConnection::cameraLost, this, [this] {
        if (timerRunning_) {
            stopIntervalShooting();
        }
    });
}

ReleaseControl::~ReleaseControl() = default;

void ReleaseControl::ApplyReleaseDataKind(bool thumbnail, bool fullSize) {
    if (!connection_.connected()) {
        panel_.setStartTimerEnabled(false);
        return;
    }
    uint32_t kind = 0;
    if (thumbnail) {
        kind |= QX_RELEASE_KIND_THUMBNAIL;
    }
    if (fullSize) {
        kind |= QX_RELEASE_KIND_PICTURE;
    }
    if (kind == 0) {
        panel_.setStartTimerEnabled(false);
        return;
    }
    const QXStatus status =
        session_.call(&QxSdkLibrary::SelectReleaseDataKind, connection_.source(), kind);
    if (status != QX_OK) {
        boxes_.show(statusMessage(kReleaseKindError, status), MessageIcon::Critical, kErrorTitle);
    }
    panel_.setStartTimerEnabled(true);
}

// RAW pictures take too long to fetch between focusing shots: steer the user to the smallest JPEG.
bool ReleaseControl::rawRefused() {
    if (connection_.settings().qualityEntry() != kEntryRaw) {
        return false;
    }
    boxes_.show(kRawRefusal);
    connection_.qualitySizeChosen(kEntrySmallNormal);
    return true;
}

void ReleaseControl::releasePressed() {
    if (rawRefused()) {
        return;
    }
    panel_.setReleaseEnabled(false);
    setReleasePending(false);
    TakePicture();
    setIntervalTimer(timerInterval_, false);
    // A release can find the camera gone; a long exposure holds Release off until it is over.
    panel_.setReleaseEnabled(connection_.connected() && !exposing_);
}

void ReleaseControl::QuickRelease() {
    if (panel_.releaseEnabled()) {
        releasePressed();
    }
}

bool ReleaseControl::spaceTyped() {
    if (!panel_.releaseEnabled()) {
        return false;
    }
    releasePressed();
    panel_.focusReleaseButton();
    return true;
}

void ReleaseControl::intervalPressed() {
    if (timerRunning_) {
        setReleasePending(false);
        setIntervalTimer(0, false);
        panel_.setStartTimerCaption(QStringLiteral("Start Timer"));
        timerRunning_ = false;
        panel_.setReleaseEnabled(true);
        panel_.focusReleaseButton();
        panel_.setConnectEnabled(true);
        return;
    }
    if (rawRefused()) {
        return;
    }
    panel_.setConnectEnabled(false);
    panel_.setReleaseEnabled(false);
    setReleasePending(false);
    timerRunning_ = true;
    panel_.setStartTimerCaption(QStringLiteral("Stop Timer"));
    setIntervalTimer(timerInterval_, true);
    TakePicture();  // the first picture at once; this also sets the interval
}

void ReleaseControl::browse() {
    if (!chooser_) {
        return;
    }
    const std::optional<QString> chosen =
        chooser_->choose(panel_.ownerWindow(), kBrowseTitle, panel_.savePath());
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    panel_.setSavePath(withSeparator(QDir::toNativeSeparators(*chosen)));
}

int32_t ReleaseControl::TakePicture() {
    if (releasePending_) {
        return 0;  // the previous pictures are not fetched yet
    }
    panel_.setStatusText(QStringLiteral("Taking Picture"));
    setReleasePending(true);
    emit releaseStarted();
    setIntervalTimer(panel_.intervalSeconds() * 1000, timerEnabled_);
    uint32_t count = 0;
    const QXStatus status = session_.call(&QxSdkLibrary::Release, connection_.source(), 0, nullptr,
                                          0, kReleaseOption, &count);
    if (status != QX_OK) {
        panel_.setStatusText(QStringLiteral("Waiting"));
        reportFailure(kReleaseError, status);
        return 0;
    }
    panel_.setStatusText(QStringLiteral("Waiting"));
    startCountdown();
    // A count no camera could hold is the SDK's fault, not items to wait for.
    const int32_t released = static_cast<int32_t>(std::min<uint32_t>(count, kMostItems));
    itemsOwed_ = std::min(itemsOwed_ + released, kMostItems);
    return released;
}

void ReleaseControl::DownloadPictures(int32_t count) {
    if (count <= 0) {
        return;
    }
    // A folder that cannot take the picture is found before the camera hands an item over.
    const QString folder = panel_.savePath();
    prepareSaveFolder(folder, defaultSaveFolder());
    const QString target = pictureFilePath(folder);
    QTemporaryFile part(QFileInfo(target).dir().filePath(QStringLiteral(".focus-XXXXXX.jpg")));
    QString problem = saveFolderProblem(folder);
    if (problem.isEmpty() && !part.open()) {
        problem = kSaveFolderProblem.arg(folder);
    }
    if (!problem.isEmpty()) {
        setReleasePending(false);  // the next shot tries again; this one stays in the camera
        if (timerRunning_) {
            stopIntervalShooting();
        }
        boxes_.show(problem, MessageIcon::Critical, kErrorTitle);
        return;
    }
    part.close();  // the SDK writes it by name
    part.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QByteArray storage = storageRecord(part.fileName());

    progress_ = progressFactory_ ? progressFactory_() : nullptr;

    // Items an earlier failed run left in the camera come out first: they are fetched and
    // dropped, so the view always ends on the newest shot.
    const int32_t total = std::max(count, itemsOwed_);
    const int32_t firstShown = total - count;
    int32_t fetched = 0;
    bool partUnshown = false;  // the part file holds a fetched item that was not shown
    const QXHandle source = connection_.source();
    QXStatus status = session_.call(&QxSdkLibrary::LockUI, source);
    while (status == QX_OK && fetched < total) {
        if (progress_) {
            progress_->start(panel_.ownerWindow());
        }
        QXReleaseRecord release{};
        status = session_.call(&QxSdkLibrary::GetReleasedData, source,
                               CameraSession::progressCallback(), 0u, kTransferOption, &release,
                               reinterpret_cast<const QXStorageRecord*>(storage.constData()));
        if (progress_) {
            progress_->finish();
        }
        if (status != QX_OK) {
            break;
        }
        itemsOwed_ = std::max(0, itemsOwed_ - 1);
        partUnshown = fetched++ < firstShown;
        if (!partUnshown && !showFetched(part.fileName(), target, fetched == total)) {
            status = QX_ERR_FILE;
        }
    }
    // Fewer items than counted (an earlier failed fetch used one up): the last one fetched is the
    // newest there is.
    if (errorKind(status) == kSilentErrorKind && fetched > 0) {
        itemsOwed_ = 0;
        status = !partUnshown || showFetched(part.fileName(), target, true) ? QX_OK : QX_ERR_FILE;
    }
    if (status == QX_OK) {
        progress_.reset();
        setReleasePending(false);
        status = session_.call(&QxSdkLibrary::UnlockUI, source);
        if (status == QX_OK) {
            connection_.refreshShotsAvailable();
            return;
        }
    }
    session_.call(&QxSdkLibrary::UnlockUI, source);
    if (errorKind(status) == kSilentErrorKind) {
        setReleasePending(false);  // nothing to wait for: the next shot may start
        return;
    }
    reportFailure(kTransferError, status);
}

bool ReleaseControl::showFetched(const QString& part, const QString& target, bool newest) {
    if (!replaceFile(part, target)) {
        return false;
    }
    QString shown = target;
    if (keepEveryShot_ && newest) {
        shown = nextKeptShotPath(QFileInfo(target).path());
        // QFile::copy never replaces a file: a number taken meanwhile is a failure, not a loss.
        if (!QFile::copy(target, shown)) {
            return false;
        }
    }
    emit pictureFetched(shown);
    return true;
}

void ReleaseControl::reportFailure(const QString& step, QXStatus status) {
    // Items a failed run left in the camera are counted in itemsOwed_ and come out first next
    // time: nothing is waited for any more.
    setReleasePending(false);
    if (errorKind(status) == QX_ERR_DEVICE_GONE) {
        connection_.loseCamera();  // one box for the loss, however many calls found it
        return;
    }
    const QString text = statusMessage(step, status);
    if (timerRunning_ && isTransientStatus(status)) {
        // A box would hold up a night's unattended series: the next tick simply tries again.
        panel_.setStatusText(text);
        return;
    }
    if (timerRunning_) {
        stopIntervalShooting();
    }
    boxes_.show(text, MessageIcon::Critical, kErrorTitle);
}

void ReleaseControl::setReleasePending(bool pending) {
    releasePending_ = pending;
    if (!pending && countdownShown_) {
        countdownShown_ = false;
        panel_.setStatusText(QStringLiteral("Waiting"));
        endExposure();
    }
}

void ReleaseControl::startCountdown() {
    const SettingsModel& settings = connection_.settings();
    if (!settings.manualMode() || settings.shutterEntry() < 0) {
        return;  // the camera chooses the time: nothing to count
    }
    const double seconds = qxShutterSeconds(shutterCodeFor(settings.shutterEntry()));
    if (seconds < kLongExposureSeconds) {
        return;
    }
    exposing_ = true;
    countdownShown_ = true;
    panel_.setReleaseEnabled(false);
    exposureEnd_.setRemainingTime(static_cast<qint64>(seconds * 1000));
    showCountdown();
    countdown_.start();
}

void ReleaseControl::showCountdown() {
    const qint64 left = (exposureEnd_.remainingTime() + 999) / 1000;
    if (left > 0) {
        panel_.setStatusText(QStringLiteral("Exposing: %1 s left").arg(left));
        return;
    }
    // The exposure is over: a camera that never sends its pictures must not hold Release off
    // for good, so "Release" is back (and, as ever, clears the wait).
    panel_.setStatusText(QStringLiteral("Waiting for the camera"));
    endExposure();
}

void ReleaseControl::endExposure() {
    countdown_.stop();
    if (!exposing_) {
        return;
    }
    exposing_ = false;
    // While the interval timer runs its own button state stands.
    if (!timerRunning_) {
        panel_.setReleaseEnabled(connection_.connected());
    }
}

void ReleaseControl::showProgress(uint32_t progress, int32_t status) {
    if (progress_) {
        progress_->update(progress, status);
    }
}

void ReleaseControl::disableIntervalTimer() {
    setIntervalTimer(timerInterval_, false);
}

void ReleaseControl::stopIntervalShooting() {
    setIntervalTimer(0, false);
    panel_.setStartTimerCaption(QStringLiteral("Start Timer"));
    timerRunning_ = false;
    setReleasePending(false);
    panel_.setReleaseEnabled(connection_.connected());
    panel_.setConnectEnabled(true);
}

void ReleaseControl::setIntervalTimer(int intervalMs, bool enabled) {
    timerInterval_ = intervalMs;
    timerEnabled_ = enabled;
    panel_.setIntervalTimer(intervalMs, enabled);
}

}  // namespace sharpline
