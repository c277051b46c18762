// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notepad/notepadwindow.h"

#include "platform/filedialog.h"
#include "platform/folders.h"
#include "platform/messagebox.h"
#include "platform/textfile.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace hb::notepad {

// The editor is a child of the window, so Qt deletes it with the window.
NotepadWindow::NotepadWindow(QWidget *parent) : QMainWindow(parent), m_editor(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("TNotepad"));
    m_editor->setObjectName(QStringLiteral("editor"));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    setCentralWidget(m_editor);
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    // Unsaved changes are offered for saving first; a cancelled prompt or failed save leaves the
    // current text open.
    file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] {
        if (!maybeSave())
            return;
        const QString path = platform::chooseFile(platform::FileDialogKind::OpenFile,
                                                  QStringLiteral("Open"), m_path, {}, {}, this);
        // An empty path means the dialog was cancelled.
        if (!path.isEmpty())
            openFile(path);
    });
    file->addAction(QStringLiteral("&Save"), QKeySequence::Save, this, [this] { save(); });
    file->addAction(QStringLiteral("Save &As..."), QKeySequence::SaveAs, this, [this] { saveAs(); });
    file->addSeparator();
    // Exit goes through close(), so closeEvent's save prompt runs just as with the window's close
    // button.
    file->addAction(QStringLiteral("E&xit"), QKeySequence::Quit, this, &QWidget::close);
    // Keeps the title's "*" in step with the document's modified flag whenever that flag flips.
    connect(m_editor->document(), &QTextDocument::modificationChanged, this,
            &NotepadWindow::updateTitle);
    resize(640, 480);
    updateTitle();
}

bool NotepadWindow::openFile(const QString &path)
{
    QFile file(path);
    // The absolute path is what Save writes to and what the dialogs start from.
    m_path = QFileInfo(path).absoluteFilePath();
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            platform::showStandardErrorBox(QStringLiteral("Notepad"),
                                           QStringLiteral("Cannot open \"") + path + QLatin1Char('"'),
                                           file.errorString());
            return false;
        }
        const QByteArray data = file.readAll();
        // One CR LF anywhere marks the whole file for CR LF on saving; the bytes are decoded as
        // UTF-8.
        m_crlf = data.contains("\r\n");
        m_editor->setPlainText(QString::fromUtf8(data));
    } else {
        m_crlf = false;
        m_editor->clear();
    }
    // Loading must not count as an edit; updateTitle is called directly because
    // modificationChanged only fires when the flag changes, and it may already be false.
    m_editor->document()->setModified(false);
    updateTitle();
    return true;
}

bool NotepadWindow::writeTo(const QString &path)
{
    platform::FileError error;
    // Saved by rename, like most editors: programs watching the file see a new one appear.
    QString text = m_editor->toPlainText();
    // toPlainText gives '\n' line ends, so a CR LF file gets them back: "a\nb" is written as
    // "a\r\nb".
    if (m_crlf)
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!platform::writeFileAtomic(path, text.toUtf8(), &error)) {
        platform::showStandardErrorBox(QStringLiteral("Notepad"), error.text,
                                       platform::systemErrorText(error.error));
        return false;
    }
    // The path changes only after a successful write, so a failed Save As keeps the old name.
    m_path = path;
    m_editor->document()->setModified(false);
    // The message disappears after 2000 ms.
    statusBar()->showMessage(QStringLiteral("Saved"), 2000);
    updateTitle();
    return true;
}

bool NotepadWindow::save()
{
    // A document never saved has no path and goes through Save As.
    return m_path.isEmpty() ? saveAs() : writeTo(m_path);
}

bool NotepadWindow::saveAs()
{
    const QString path = platform::chooseFile(platform::FileDialogKind::SaveFile,
                                              QStringLiteral("Save As"), m_path, {}, {}, this);
    // A cancelled dialog gives an empty path and false, so maybeSave keeps the text open.
    return !path.isEmpty() && writeTo(path);
}

bool NotepadWindow::maybeSave()
{
    if (!m_editor->document()->isModified())
        return true;
    const QString name = m_path.isEmpty() ? QStringLiteral("Untitled") : m_path;
    const platform::MsgButton answer = platform::messageBox(
        QStringLiteral("The text in the ") + name +
            QStringLiteral(" file has changed.\n\nDo you want to save the changes?"),
        QStringLiteral("Notepad"), platform::MsgIcon::Warning,
        {platform::MsgButton::Yes, platform::MsgButton::No, platform::MsgButton::Cancel});
    // Yes passes on the save's result, so a failed or cancelled save stops the close or open; No
    // discards the changes; Cancel returns false.
    if (answer == platform::MsgButton::Yes)
        return save();
    return answer == platform::MsgButton::No;
}

void NotepadWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open.
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

void NotepadWindow::updateTitle()
{
    // Only the file's name is shown, with "*" while unsaved, e.g. "*notes.txt - Notepad".
    const QString name = m_path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_path).fileName();
    setWindowTitle((m_editor->document()->isModified() ? QStringLiteral("*") : QString()) + name +
                   QStringLiteral(" - Notepad"));
}

} // namespace hb::notepad
