// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/widgetfiledialog.h"

#include "platform/filedialog.h"
#include "platform/gui/guithread.h"

#include <QFileDialog>

namespace hb::platform {

namespace {

// Builds and runs a modal dialog. The parent is used only when it is a widget; otherwise the
// dialog has none.
FileDialogAnswer presentOnGuiThread(const FileDialogRequest &request)
{
    // A start "folder" that names a file opens its folder with the file selected.
    QFileDialog dialog(qobject_cast<QWidget *>(request.parent), request.caption, request.folder);
    dialog.setObjectName(QStringLiteral("hbFileDialog"));
    switch (request.kind) {
    case FileDialogKind::OpenFile:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogKind::OpenFiles:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileDialogKind::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileDialogKind::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // A folder chooser takes no name filters, so any given are ignored for FileDialogKind::Folder.
    if (!request.filters.isEmpty() && request.kind != FileDialogKind::Folder)
        dialog.setNameFilters(request.filters);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    FileDialogAnswer answer;
    if (dialog.exec() == QDialog::Accepted)
        answer.paths = dialog.selectedFiles();
    // accepted needs both an accepted dialog and at least one selected path.
    answer.accepted = !answer.paths.isEmpty();
    return answer;
}

FileDialogAnswer present(const FileDialogRequest &request)
{
    // Hands the call to the user-interface thread and blocks the calling thread until the dialog
    // closes. Without a QApplication, a default-constructed answer comes back.
    return detail::runOnGuiThread<FileDialogAnswer>([&] { return presentOnGuiThread(request); });
}

} // namespace

void installWidgetFileDialogs()
{
    // Registers present as the presenter that showFileDialog goes through.
    setFileDialogPresenter(present);
}

} // namespace hb::platform
