// SPDX-License-Identifier: GPL-3.0-or-later
// `TContextZip`, the window of the quick compress dialog ("Compress into Zip").
#pragma once

#include "quickpack/quickpack.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace hb::quickpack {

class TContextZip : public QDialog
{
    Q_OBJECT
public:
    explicit TContextZip(QuickPack *job, QWidget *parent = nullptr);

    static QString programTitle() { return QStringLiteral("Orvanta Zip"); }

    // The program's exit code once the dialog has finished: 0 after Cancel or a compression the
    // engine reported done; 1 when the engine could not run; else the engine's exit code.
    int exitCode() const { return m_exitCode; }

private:
    void onEnhClicked();
    void onSaveAs();
    void onOk();

    QuickPack *m_job;
    QLineEdit *m_zipName;
    QPushButton *m_browse;
    QCheckBox *m_tree;
    QCheckBox *m_enh;
    int m_exitCode = 0;
};

// "Save Zip File As" (platform/filedialog.h): default extension "ZIP", ZIP files and all files.
QString askForZipFile(QWidget *parent, const QString &startFolder);

// The program: "Directive(s) not found." without directives, else the window until it finishes
// (after the engine has ended, or on Cancel). Returns the exit code.
int runQuickPack(QuickPack &job);

} // namespace hb::quickpack
