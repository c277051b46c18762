// SPDX-License-Identifier: GPL-3.0-or-later
// `TContextUnzip`, the window of the quick decompress program ("Decompress from Zip"), a sibling
// of the quick compress dialog.
#pragma once

#include "quickunpack/quickunpack.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace hb::quickunpack {

class TContextUnzip : public QDialog
{
    Q_OBJECT
public:
    explicit TContextUnzip(QuickUnpack *job, QWidget *parent = nullptr);

    // The folder browser; returns the chosen folder or an empty text. Tests replace it.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &startFolder)>;
    void setFolderChooser(FolderChooser chooser) { m_chooser = std::move(chooser); }

    static QString programTitle() { return QStringLiteral("Orvanta Unzip"); }

private:
    void onBrowse();
    void onOk();

    QuickUnpack *m_job;
    QLabel *m_sources;
    QLineEdit *m_folderName;
    QCheckBox *m_enh;
    FolderChooser m_chooser;
};

QString askForFolder(QWidget *parent, const QString &startFolder);

// The names of the zip files as the window lists them: the first name, and how many more.
QString sourcesText(const QList<ZipJob> &zips);

} // namespace hb::quickunpack
