/*
 * Asks for a folder with Qt's file dialog, blocking in exec() until the user accepts or cancels.
 */
#include "platform/folder_chooser.h"

#include <QFileDialog>

namespace sharpline {
namespace {

class QtFolderChooser final : public FolderChooser {
  public:
    std::optional<QString> choose(QWidget* owner, const QString& title,
                                  const QString& preselected) override {
        QFileDialog dialog(owner, title, preselected);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        const QStringList chosen = dialog.selectedFiles();
        // Both branches are a QString, so the result holds a value even when nothing is selected;
        // only a cancel gives the empty optional.
        return chosen.isEmpty() ? QString() : chosen.first();
    }
};

}  // namespace

std::unique_ptr<FolderChooser> makeFolderChooser() {
    return std::make_unique<QtFolderChooser>();
}

}  // namespace sharpline
