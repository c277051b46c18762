// SPDX-License-Identifier: GPL-3.0-or-later
// The file commands with their windows, as the Studio registers them: the File menu's commands
// on whole zip files with the transfer progress window, and "Zip File Comment..." with TComments,
// which the Studio makes at start-up.
#pragma once

#include "studio/operations/files/zipcomments.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class QWidget;

namespace hb::studio {

class Operation;
class TComments;

class FileOperations
{
public:
    // mainWindow owns the windows; libraryFolders as the Studio was given them.
    FileOperations(QWidget *mainWindow, QStringList libraryFolders);
    ~FileOperations();

    std::unique_ptr<Operation> fileCommands();
    std::unique_ptr<Operation> commentCommand();
    // The comment window, made at start-up (and on first use otherwise).
    TComments *commentWindow();
    ZipCommentEditor &commentEditor() { return m_editor; }

private:
    QWidget *m_main;
    ZipCommentEditor m_editor;
    QPointer<TComments> m_comments;
};

} // namespace hb::studio
