// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/files/zipcomments.h"

#include "common/unzipfile.h"
#include "common/zipfile.h"
#include "platform/messagebox.h"
#include "studio/core/neighborhood.h"
#include "studio/core/zipmessages.h"
#include "studio/operations/files/filecommands.h"
#include "studio/operations/files/libraryfolders.h"

namespace hb::studio {

namespace {
// The caption of each box this file shows itself.
const QString kCaption = QStringLiteral("Comments Error");
} // namespace

ZipCommentEditor::ZipCommentEditor(QStringList libraryFolders)
    : m_folders(std::move(libraryFolders))
{
}

ZipCommentEditor::~ZipCommentEditor() = default;

// Made on first use and kept, so the message callback is set once and later runs reuse the same
// component.
TUnzipFile &ZipCommentEditor::reader()
{
    if (!m_reader) {
        m_reader = makeZipReader(m_folders);
        m_reader->OnMessageCallback = mainWindowZipMessage;
    }
    return *m_reader;
}

TZipFile &ZipCommentEditor::writer()
{
    if (!m_writer) {
        m_writer = makeZipWriter(m_folders);
        m_writer->OnMessageCallback = mainWindowZipMessage;
    }
    return *m_writer;
}

// The library answers a zip another holds at once, without a box of its own.
bool ZipCommentEditor::busy(int returnCode) const
{
    // Any other failure has already had the library's box; only the busy code gets a box here.
    if (returnCode != HB_ZE_BUSY)
        return false;
    platform::messageBox(QStringLiteral("The zip file \"") + m_target +
                             QStringLiteral("\" is being changed by another program or task. "
                                            "Please try again when it is done."),
                         kCaption, platform::MsgIcon::Warning);
    return true;
}

bool ZipCommentEditor::begin(const QString &zipPath)
{
    // The target is kept even when the size check fails, and read and accept use it.
    m_target = zipPath;
    TUnzipFile &r = reader();
    r.lpszZipFile = zipPath;
    // Options are set on every run, because the same kept reader serves both begin and read.
    r.Options = HB_OPT_NO_WAIT;
    if (r.Run(HB_OP_COMMENT_SIZE))
        return true;
    busy(r.returnCode());
    return false;
}

QString ZipCommentEditor::read()
{
    TUnzipFile &r = reader();
    r.lpszZipFile = m_target;
    r.Options = HB_OPT_NO_WAIT;
    // The size and the text in one go: the zip may have changed since begin().
    if (!r.Run(HB_OP_COMMENT_SIZE) || !r.Run(HB_OP_COMMENT)) {
        busy(r.returnCode());
        return {};
    }
    // After code 6, the comment text is in lpszReturnString.
    return r.lpszReturnString;
}

bool ZipCommentEditor::accept(const QString &text)
{
    TZipFile &w = writer();
    w.lpszZipFile = m_target;
    // With empty item lists the run adds no files, so only the comment changes. They are cleared
    // each time because the writer is kept between calls.
    w.lpszItemList.clear();
    w.exactItems.clear();
    w.lpszComment = text;
    w.Options = TZipFile::AddCommentFlag | HB_OPT_NO_WAIT;
    const bool done = w.Run(HB_OP_ADD_EXISTING);
    // Reset so the comment flag does not stay on the kept writer for its next use.
    w.Options = 0;
    if (!done)
        busy(w.returnCode());
    return done;
}

CommentCommand::CommentCommand(ZipCommentEditor &editor, std::function<void()> showWindow)
    : m_editor(editor), m_showWindow(std::move(showWindow))
{
}

std::vector<Command> CommentCommand::commands() const
{
    return {Command::ZipComment};
}

void CommentCommand::start(Command, StudioContext &context)
{
    Neighborhood &model = context.model();
    const QString path = zipPathOfNode(model, model.selected());
    // An empty path is taken to mean that no zip file is selected.
    if (path.isEmpty()) {
        platform::messageBox(QStringLiteral("Please select a zip file to enter/update comments."),
                             kCaption, platform::MsgIcon::Information);
        return;
    }
    // The window is shown only when begin succeeded. Without a showWindow callback, only the check
    // runs.
    if (m_editor.begin(path) && m_showWindow)
        m_showWindow();
}

} // namespace hb::studio
