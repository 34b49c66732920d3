#pragma once

// A connected Sharpline window whose pictures go to a folder of its own, with its progress windows
// and folder dialog scripted, for the release tests.
#include "camera/release_control.h"
#include "sharpline_harness.h"
#include "view/main_view.h"
#include "view/scrolling_image.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

namespace sharpline::testing {

inline const QString kRawRefusal = QStringLiteral(
    "Make sure you select something other than RAW setting for focus aid. RAW images take to "
    "long too download. I suggest SMALL/NORMAL.");
// The box text of a failed release of a status given in hexadecimal.
inline QString releaseError(const QString& hex) {
    return statusMessage(QStringLiteral("The shot was not taken."),
                         static_cast<QXStatus>(hex.toUInt(nullptr, 16)));
}
// The box text of a failed fetch of a status given in hexadecimal.
inline QString transferError(const QString& hex) {
    return statusMessage(QStringLiteral("The picture was not fetched."),
                         static_cast<QXStatus>(hex.toUInt(nullptr, 16)));
}

// Every call made on every progress window, in order, with the owner each was started with.
struct ProgressLog {
    int made = 0;
    QStringList calls;
    QList<QWidget*> owners;
};

class RecordingProgress final : public TransferProgress {
  public:
    explicit RecordingProgress(ProgressLog& log) : log_(log) {}
    void update(uint32_t& progress, int32_t& status) override {
        log_.calls.append(QStringLiteral("update %1 %2").arg(progress).arg(status));
    }
    void start(QWidget* owner) override {
        log_.calls.append(QStringLiteral("start"));
        log_.owners.append(owner);
    }
    void finish() override { log_.calls.append(QStringLiteral("finish")); }

  private:
    ProgressLog& log_;
};

class ScriptedChooser final : public FolderChooser {
  public:
    std::optional<QString> answer;
    int runs = 0;
    QString title;
    QString preselected;
    QWidget* owner = nullptr;
    std::optional<QString> choose(QWidget* shownOver, const QString& shownTitle,
                                  const QString& start) override {
        ++runs;
        owner = shownOver;
        title = shownTitle;
        preselected = start;
        return answer;
    }
};

inline int countOf(const QStringList& names, const char* name) {
    return static_cast<int>(names.count(QLatin1String(name)));
}

// A connected window whose pictures go to a folder of its own and whose progress is recorded.
struct ReleaseHarness : Harness {
    QTemporaryDir folder;
    ProgressLog progress;
    ScriptedChooser* chooser = nullptr;

    ReleaseHarness() {
        auto scripted = std::make_unique<ScriptedChooser>();
        chooser = scripted.get();
        release().setFolderChooser(std::move(scripted));
        release().setProgressFactory([this] {
            ++progress.made;
            return std::make_unique<RecordingProgress>(progress);
        });
    }
    QPushButton* releaseButton() const { return find<QPushButton>("cmdQuickRelease"); }
    QPushButton* timerButton() const { return find<QPushButton>("cmdRelease"); }
    QComboBox* qualityList() const { return find<QComboBox>("lbQualitySize"); }
    ScrollingImage* view() const { return window->view().ImageDisp(); }
    QString picturePath() const { return folder.path() + QStringLiteral("/focus.jpg"); }
    // Part files a fetch left behind in the save folder.
    QStringList leftoverParts() const {
        return QDir(folder.path())
            .entryList({QStringLiteral(".focus-*")}, QDir::Files | QDir::Hidden);
    }

    bool connectWithFolder() {
        if (!startAndConnect()) {
            return false;
        }
        find<QLineEdit>("txtSavePath")->setText(folder.path() + QLatin1Char('/'));
        return true;
    }
    void chooseQuality(int entry) {
        qualityList()->setCurrentIndex(entry);
        emit qualityList()->activated(entry);
    }
    void setKinds(bool thumbnail, bool fullSize) {
        for (auto [name, wanted] :
             {std::pair{"chkRel0", thumbnail}, std::pair{"chkRel1", fullSize}}) {
            auto* box = find<QCheckBox>(name);
            if (box->isChecked() != wanted) {
                box->click();
            }
        }
    }
    // Shows the window and waits until it has the keyboard.
    bool showActivated() {
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }
    // One shot through "Release" until its pictures are shown.
    bool shoot() {
        QTest::mousePress(releaseButton(), Qt::LeftButton);
        return QTest::qWaitFor([this] { return !release().releasePending(); }, 10000);
    }
};
}  // namespace sharpline::testing
