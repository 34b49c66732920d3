#pragma once

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace sharpline {

// The folder browser behind "Browse...", a layer so tests can script the user's choice.
class FolderChooser {
  public:
    virtual ~FolderChooser() = default;
    // Shows a modal folder browser over owner with `preselected` chosen at the start. Returns the
    // chosen folder (empty when the choice has no path) or nothing when the user cancelled.
    virtual std::optional<QString> choose(QWidget* owner, const QString& title,
                                          const QString& preselected) = 0;
};

std::unique_ptr<FolderChooser> makeFolderChooser();

}  // namespace sharpline
