// SPDX-License-Identifier: GPL-3.0-or-later
// hbnotepad: the small plain-text editor the system ships for text files that have no other
// program (it stands where the Windows editor stood).
#pragma once

#include <QMainWindow>

class QPlainTextEdit;

namespace hb::notepad {

class NotepadWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit NotepadWindow(QWidget *parent = nullptr);

    // Loads the file; a missing file opens empty and is created at the first save.
    bool openFile(const QString &path);
    bool save();
    bool saveAs();
    QString filePath() const { return m_path; }
    QPlainTextEdit *editor() const { return m_editor; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool writeTo(const QString &path);
    bool maybeSave();
    void updateTitle();

    QPlainTextEdit *m_editor;
    QString m_path;
    bool m_crlf = false; // the file had CR LF line ends: saving keeps them
};

} // namespace hb::notepad
