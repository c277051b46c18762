// SPDX-License-Identifier: GPL-3.0-or-later
// `TContextZip`, the window of the quick compress dialog ("Compress into Zip").
#pragma once

#include "quickpack/quickpack.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace hb::quickpack {

class TContextZip : public QDialog
{
    Q_OBJECT
public:
    explicit TContextZip(QuickPack *job, QWidget *parent = nullptr);

    // The save dialog; returns the chosen path or an empty text. Tests replace it.
    using ZipChooser = std::function<QString(QWidget *parent, const QString &startFolder)>;
    void setZipChooser(ZipChooser chooser) { m_chooser = std::move(chooser); }

    static QString programTitle() { return QStringLiteral("Orvanta Zip"); }

private:
    void onEnhClicked();
    void onSaveAs();
    void onOk();

    QuickPack *m_job;
    QLineEdit *m_zipName;
    QPushButton *m_browse;
    QCheckBox *m_tree;
    QCheckBox *m_enh;
    ZipChooser m_chooser;
};

// "Save Zip File As": default extension "ZIP", ZIP files and all files.
QString askForZipFile(QWidget *parent, const QString &startFolder);

} // namespace hb::quickpack
