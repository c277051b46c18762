// SPDX-License-Identifier: GPL-3.0-or-later
// `TContextUnzip`, the window of the quick decompress program ("Decompress from Zip"), a sibling
// of the quick compress dialog.
#pragma once

#include "quickunpack/quickunpack.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace hb::quickunpack {

class TContextUnzip : public QDialog
{
    Q_OBJECT
public:
    explicit TContextUnzip(QuickUnpack *job, QWidget *parent = nullptr);

    static QString programTitle() { return QStringLiteral("Orvanta Unzip"); }

    // The program's exit code once the dialog has finished: 0 after Cancel or an extraction the
    // engine reported done; 1 when the engine could not run; else the engine's exit code.
    int exitCode() const { return m_exitCode; }

private:
    void onBrowse();
    void onOk();

    QuickUnpack *m_job;
    QLabel *m_sources;
    QLineEdit *m_folderName;
    QCheckBox *m_enh;
    int m_exitCode = 0;
};

// "Decompress into Folder" (platform/filedialog.h).
QString askForFolder(QWidget *parent, const QString &startFolder);

// The program: "Directive(s) not found." without paths; one box naming the paths that are no zip
// files; then, when zip files remain, the window until it finishes. Returns the exit code.
int runQuickUnpack(QuickUnpack &job);

// The names of the zip files as the window lists them: the first name, and how many more.
QString sourcesText(const QList<ZipJob> &zips);

} // namespace hb::quickunpack
