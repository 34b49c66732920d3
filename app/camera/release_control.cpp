#include "camera/release_control.h"

#include "camera/camera_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace sharpline {
namespace {

const QString kRawRefusal = QStringLiteral(
    "Make sure you select something other than RAW setting for focus aid. RAW images take to "
    "long too download. I suggest SMALL/NORMAL.");
const QString kReleaseError = QStringLiteral(
    "Unable to communicate with Camera. Switch Camera off then on and try again.ErrorCode = 0x");
const QString kTransferError = QStringLiteral(
    "Unable to connect to Camera. Switch Camera off then on and try again.ErrorCode = 0x");
const QString kErrorTitle = QStringLiteral("Error");
const QString kBrowseTitle = QStringLiteral("Select a Save Directory");

constexpr uint32_t kReleaseOption = 1;
constexpr uint32_t kTransferOption = 3;
// A transfer that ends with this error kind (no data) ends without a message.
constexpr uint32_t kSilentErrorKind = 5;

// The progress of the running transfer, for the SDK's plain progress callback. Owned by the
// release control that started the run.
TransferProgress* activeProgress = nullptr;

QString withSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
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

QString defaultSaveFolder() {
    const QString own = QCoreApplication::applicationDirPath();
    if (!own.isEmpty() && QFileInfo(own).isWritable()) {
        return withSeparator(QDir::toNativeSeparators(own));
    }
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) {
        pictures = QDir::homePath();
    }
    QDir().mkpath(pictures);
    return withSeparator(QDir::toNativeSeparators(pictures));
}

ReleaseControl::ReleaseControl(QxSdkLibrary& sdk, MessageBox& boxes, CameraConnection& connection,
                               ReleasePanel& panel)
    : sdk_(sdk),
      boxes_(boxes),
      connection_(connection),
      panel_(panel),
      progressFactory_(makeTransferProgressWindow),
      chooser_(makeFolderChooser()) {}

ReleaseControl::~ReleaseControl() {
    if (activeProgress == progress_.get()) {
        activeProgress = nullptr;
    }
}

void ReleaseControl::ApplyReleaseDataKind(bool thumbnail, bool fullSize) {
    if (!connection_.connected) {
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
    const QXStatus status = sdk_.SelectReleaseDataKind(connection_.sourceHandle, kind);
    if (status != QX_OK) {
        boxes_.show(QStringLiteral("ErrorCode = 0x") + hexStatus(status), MessageIcon::Critical,
                    kErrorTitle);
    }
    panel_.setStartTimerEnabled(true);
}

// RAW pictures take too long to fetch between focusing shots: steer the user to the smallest JPEG.
bool ReleaseControl::rawRefused() {
    if (panel_.qualitySizeIndex() != kEntryRaw) {
        return false;
    }
    boxes_.show(kRawRefusal);
    panel_.selectQualitySize(kEntrySmallNormal);
    return true;
}

void ReleaseControl::releasePressed() {
    if (rawRefused()) {
        return;
    }
    panel_.setReleaseEnabled(false);
    connection_.releasePending = false;
    TakePicture();
    setIntervalTimer(timerInterval_, false);
    panel_.setReleaseEnabled(true);
}

void ReleaseControl::QuickRelease() {
    if (panel_.releaseEnabled()) {
        releasePressed();
    }
}

void ReleaseControl::spaceTyped() {
    if (!panel_.releaseEnabled()) {
        return;
    }
    releasePressed();
    panel_.focusReleaseButton();
}

void ReleaseControl::intervalPressed() {
    if (connection_.timerRunning) {
        connection_.releasePending = false;
        setIntervalTimer(0, false);
        panel_.setStartTimerCaption(QStringLiteral("Start Timer"));
        connection_.timerRunning = false;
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
    connection_.releasePending = false;
    connection_.timerRunning = true;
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
    if (connection_.releasePending) {
        return 0;  // the previous pictures are not fetched yet
    }
    panel_.setStatusText(QStringLiteral("Taking Picture"));
    connection_.releasePending = true;
    setIntervalTimer(panel_.intervalSeconds() * 1000, timerEnabled_);
    uint32_t count = 0;
    const QXStatus status =
        sdk_.Release(connection_.sourceHandle, 0, nullptr, 0, kReleaseOption, &count);
    if (status != QX_OK) {
        boxes_.show(kReleaseError + hexStatus(status), MessageIcon::Critical, kErrorTitle);
    }
    panel_.setStatusText(QStringLiteral("Waiting"));
    return static_cast<int32_t>(count);
}

void ReleaseControl::DownloadPictures(int32_t count) {
    if (count == 0) {
        return;
    }
    if (activeProgress == progress_.get()) {
        activeProgress = nullptr;
    }
    progress_ = progressFactory_ ? progressFactory_() : nullptr;
    activeProgress = progress_.get();

    const QXHandle source = connection_.sourceHandle;
    QXStatus status = sdk_.LockUI(source);
    for (int32_t i = 1; status == QX_OK && i <= count; ++i) {
        const QString path = pictureFilePath(panel_.savePath());
        const QByteArray storage = storageRecord(path);
        if (progress_) {
            progress_->start(panel_.ownerWindow());
        }
        QXReleaseRecord release{};
        status =
            sdk_.GetReleasedData(source, TransferProgressCallback, 0, kTransferOption, &release,
                                 reinterpret_cast<const QXStorageRecord*>(storage.constData()));
        if (progress_) {
            progress_->finish();
        }
        if (status == QX_OK) {
            panel_.showPicture(path);
        }
    }
    if (status == QX_OK) {
        activeProgress = nullptr;
        progress_.reset();
        connection_.releasePending = false;
        status = sdk_.UnlockUI(source);
        if (status == QX_OK) {
            return;
        }
    }
    sdk_.UnlockUI(source);
    if (errorKind(status) == kSilentErrorKind) {
        return;
    }
    boxes_.show(kTransferError + hexStatus(status), MessageIcon::Critical, kErrorTitle);
}

QXStatus ReleaseControl::TransferProgressCallback(uint32_t progress, QXStatus status, uint32_t) {
    if (activeProgress != nullptr) {
        activeProgress->update(progress, status);
    }
    return 0;
}

void ReleaseControl::disableIntervalTimer() {
    setIntervalTimer(timerInterval_, false);
}

void ReleaseControl::stopIntervalShooting() {
    setIntervalTimer(0, false);
    panel_.setStartTimerCaption(QStringLiteral("Start Timer"));
    connection_.timerRunning = false;
    connection_.releasePending = false;
    panel_.setConnectEnabled(true);
}

void ReleaseControl::setIntervalTimer(int intervalMs, bool enabled) {
    timerInterval_ = intervalMs;
    timerEnabled_ = enabled;
    panel_.setIntervalTimer(intervalMs, enabled);
}

}  // namespace sharpline
