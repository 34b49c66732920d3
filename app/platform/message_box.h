#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace sharpline {

enum class MessageIcon { None, Critical, Exclamation, Information, Question };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// The program's title, shown by every box that is given none.
inline const QString kProgramTitle = QStringLiteral("Sharpline");

// Modal message boxes go through this layer so tests can capture them instead of blocking.
class MessageBox {
  public:
    virtual ~MessageBox() = default;

    MessageAnswer show(const QString& text, MessageIcon icon = MessageIcon::None,
                       const QString& title = {}, MessageButtons buttons = MessageButtons::Ok) {
        ++shownCount_;
        return present(text, icon, title.isEmpty() ? kProgramTitle : title, buttons);
    }
    // Boxes shown so far: a caller can tell whether a box took the mouse and keyboard meanwhile.
    int shownCount() const { return shownCount_; }

  protected:
    virtual MessageAnswer present(const QString& text, MessageIcon icon, const QString& title,
                                  MessageButtons buttons) = 0;

  private:
    int shownCount_ = 0;
};

// Shows real modal boxes over a parent window.
class QtMessageBox final : public MessageBox {
  public:
    explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

  protected:
    MessageAnswer present(const QString& text, MessageIcon icon, const QString& title,
                          MessageButtons buttons) override;

  private:
    QPointer<QWidget> parent_;
};

// Records every box and answers with a preset reply; never blocks.
class RecordingMessageBox : public MessageBox {
  public:
    struct Shown {
        QString text;
        MessageIcon icon;
        QString title;
        MessageButtons buttons;
        bool operator==(const Shown&) const = default;
    };

    QList<Shown> shown;
    MessageAnswer answer = MessageAnswer::Ok;

  protected:
    MessageAnswer present(const QString& text, MessageIcon icon, const QString& title,
                          MessageButtons buttons) override {
        shown.append({text, icon, title, buttons});
        return answer;
    }
};

}  // namespace sharpline
