/*
 * Builds the About window: the version, a roll of moving credits, the camera SDK in use and two
 * buttons. The roll runs by itself: a timer advances an offset and asks for a repaint, and
 * paintEvent() places the lines from that offset.
 */
#include "view/frmAbout.h"

#include "camera/sdk_choice.h"
#include "view/look.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace sharpline {
namespace {

constexpr int kLeastWidth = 260;
constexpr int kMargin = 8;

// Credits that move upwards and start again once they have left the box.
class CreditsRoll : public QWidget {
  public:
    CreditsRoll(QStringList lines, QWidget* parent) : QWidget(parent), lines_(std::move(lines)) {
        setObjectName(QStringLiteral("Credits"));
        // As wide as its widest line, so no credit is cut at the sides whatever the font.
        int widest = kLeastWidth;
        for (const QString& line : lines_) {
            widest = std::max(widest, fontMetrics().horizontalAdvance(line) + 2 * kMargin);
        }
        setFixedSize(widest, 110);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            offset_ = (offset_ + 1) % (height() + lineHeight() * static_cast<int>(lines_.size()));
            update();
        });
        // One pixel every 40 ms, or about 25 pixels a second.
        timer->start(40);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A black roll on any desktop; white lettering only by day.
        painter.fillRect(rect(), Qt::black);
        // The look is asked for on each repaint, so a switch to night colours shows at the next
        // tick.
        painter.setPen(currentLook() == Look::Night ? night::kRed : QColor(Qt::white));
        int y = height() - offset_;
        for (const QString& line : lines_) {
            painter.drawText(QRect(0, y, width(), lineHeight()), Qt::AlignCenter, line);
            y += lineHeight();
        }
    }

  private:
    // Both the cycle length and the drawing use this height; if they differed, the roll would
    // restart too early or pause on an empty box.
    int lineHeight() const { return fontMetrics().height() + 2; }

    QStringList lines_;
    int offset_ = 0;
};

}  // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Sharpline"));
    // Closing deletes the dialog, so it has to be created with new, and a plain pointer to it is
    // invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(SHARPLINE_VERSION_MAJOR)
                                .arg(SHARPLINE_VERSION_MINOR)
                                .arg(SHARPLINE_VERSION_PATCH);
    auto* title = new QLabel(QStringLiteral("<b>Kelvo Sharpline</b> v%1").arg(version), this);
    auto* credits = new CreditsRoll(
        {QStringLiteral("Sharpline"), QStringLiteral("A focus aid for tethered Kelvo cameras"),
         QString(), QStringLiteral("Take a test shot, point at a detail,"),
         QStringLiteral("magnify it and compare with the last three."), QString(),
         QStringLiteral("Built with Qt %1").arg(QString::fromLatin1(qVersion())), QString(),
         QStringLiteral("Thanks to everyone who tried it out.")},
        this);
    auto* sdk = new QLabel(QStringLiteral("Camera SDK: %1").arg(activeSdkDescription()), this);
    sdk->setObjectName(QStringLiteral("lbCameraSdk"));
    auto* link = new QPushButton(QStringLiteral("Program Folder"), this);
    link->setObjectName(QStringLiteral("cmdLink"));
    link->setToolTip(QStringLiteral("Open the folder Sharpline runs from"));
    connect(link, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath()));
    });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(link);
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(credits);
    layout->addWidget(sdk);
    layout->addLayout(buttons);
    // Holds the dialog at the size its contents ask for, so it widens with the credits and cannot
    // be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace sharpline
