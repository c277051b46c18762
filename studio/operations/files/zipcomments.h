// SPDX-License-Identifier: GPL-3.0-or-later
// "Zip File Comment...": the comment of the selected zip file, read through the main window's
// zip reader (codes 5 and 6) and written through its zip writer (code 3 with AddCommentFlag),
// both answered by the main window's library message handler (title "Orvanta Harbix", the brand
// word taken out). The library writes a new comment in place, under the zip's lock.
//
// Everything runs on the user-interface thread, so the library is asked not to wait for a zip
// another program holds: such a zip gets a box of its own, and the comment stays as it was.
// ZipCommentEditor holds the rules; TComments (tcomments.h) only shows them.
#pragma once

#include "studio/operations/operation.h"

#include <QStringList>

#include <functional>
#include <memory>

class TUnzipFile;
class TZipFile;

namespace hb::studio {

class ZipCommentEditor
{
public:
    explicit ZipCommentEditor(QStringList libraryFolders = {});
    ~ZipCommentEditor();

    // Takes zipPath as the comment target and asks for its comment's size (code 5); false when
    // that failed (the library, or this editor for a busy zip, showed why).
    bool begin(const QString &zipPath);
    const QString &target() const { return m_target; }
    // The target's comment (codes 5 and 6); empty after a failure the library showed.
    QString read();
    // Writes text as the target's comment (code 3 with AddCommentFlag). False when the library
    // refused (a comment of more than 65,535 bytes, a read-only zip ...): its box was shown and
    // the zip is unchanged.
    bool accept(const QString &text);

private:
    TUnzipFile &reader();
    TZipFile &writer();
    bool busy(int returnCode) const;

    QStringList m_folders;
    std::unique_ptr<TUnzipFile> m_reader;
    std::unique_ptr<TZipFile> m_writer;
    QString m_target;
};

// The command: with a zip file selected, the editor begins on it and the comment window is
// shown; showWindow is the window's part (tests answer it themselves).
class CommentCommand : public Operation
{
public:
    CommentCommand(ZipCommentEditor &editor, std::function<void()> showWindow);
    std::vector<Command> commands() const override;
    void start(Command command, StudioContext &context) override;

private:
    ZipCommentEditor &m_editor;
    std::function<void()> m_showWindow;
};

} // namespace hb::studio
