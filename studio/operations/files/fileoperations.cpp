// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/files/fileoperations.h"

#include "studio/operations/files/filecommands.h"
#include "studio/operations/files/tcomments.h"
#include "studio/operations/files/transferprogress.h"

#include <QWidget>

namespace hb::studio {

FileOperations::FileOperations(QWidget *mainWindow, QStringList libraryFolders)
    : m_main(mainWindow), m_editor(std::move(libraryFolders))
{
}

FileOperations::~FileOperations() = default;

std::unique_ptr<Operation> FileOperations::fileCommands()
{
    QWidget *main = m_main;
    // The runner captures only the main window pointer, not this, so the file commands do not
    // depend on this object.
    return std::make_unique<FileCommands>(
        [main](const QString &title, const TransferRequest &request) {
            return runTransferWithProgress(main, title, request);
        });
}

std::unique_ptr<Operation> FileOperations::commentCommand()
{
    // The callback captures this, so this FileOperations must outlive the command it returns.
    return std::make_unique<CommentCommand>(m_editor, [this] { commentWindow()->showForTarget(); });
}

TComments *FileOperations::commentWindow()
{
    // m_comments is a QPointer. If the main window destroys the comment window, the pointer
    // becomes null and a new window is made on the next call.
    if (!m_comments)
        m_comments = new TComments(m_editor, m_main);
    return m_comments;
}

} // namespace hb::studio
