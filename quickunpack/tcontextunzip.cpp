// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickunpack/tcontextunzip.h"

#include "platform/filedialog.h"
#include "platform/folders.h"
#include "platform/gui/dialogloop.h"
#include "platform/messagebox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb::quickunpack {

// Opens a folder picker at startFolder, with no filters and no default extension.
QString askForFolder(QWidget *parent, const QString &startFolder)
{
    return platform::chooseFile(platform::FileDialogKind::Folder,
                                QStringLiteral("Decompress into Folder"), startFolder, {}, {},
                                parent);
}

int runQuickUnpack(QuickUnpack &job)
{
    const QString caption = TContextUnzip::programTitle();
    // Without any paths, a plain box is shown and the exit code is 0.
    if (!job.hasArguments()) {
        platform::messageBox(QStringLiteral("Directive(s) not found."), caption,
                             platform::MsgIcon::None);
        return 0;
    }
    // The skipped paths are listed in one box before the window appears.
    if (!job.notZips().isEmpty())
        platform::messageBox(job.notZipText(), caption, platform::MsgIcon::Warning);
    // When no path was a zip, the program ends with 0 after that box, without a window.
    if (job.zips().isEmpty())
        return 0;
    TContextUnzip window(&job);
    // showUntilFinished returns once onOk or Cancel has ended the dialog, so exitCode() is final
    // when it is read.
    platform::showUntilFinished(window); // hidden while the engine runs
    return window.exitCode();
}

QString sourcesText(const QList<ZipJob> &zips)
{
    if (zips.isEmpty())
        return {};
    const QString &first = zips.first().zip;
    // Only the part after the last slash is shown. For example, with three zips and "/d/a.zip"
    // first, the text is "a.zip and 2 more zip files". With two zips it reads "and 1 more zip
    // file".
    QString text = first.mid(first.lastIndexOf(QLatin1Char('/')) + 1);
    if (zips.size() == 2)
        text += QStringLiteral(" and 1 more zip file");
    else if (zips.size() > 2)
        text += QStringLiteral(" and %1 more zip files").arg(zips.size() - 1);
    return text;
}

TContextUnzip::TContextUnzip(QuickUnpack *job, QWidget *parent)
    : QDialog(parent), m_job(job), m_sources(new QLabel(this)), m_folderName(new QLineEdit(this)),
      m_enh(new QCheckBox(QStringLiteral("Extract to the folder used previously"), this))
{
    setObjectName(QStringLiteral("TContextUnzip"));
    setWindowTitle(QStringLiteral("Decompress from Zip"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(336, 187);

    m_sources->setObjectName(QStringLiteral("Sources"));
    m_sources->setText(sourcesText(m_job->zips()));
    // The tooltip shows the full path of the first zip, because the label shows only its file
    // name.
    m_sources->setToolTip(m_job->zips().isEmpty() ? QString() : m_job->zips().first().zip);
    m_folderName->setObjectName(QStringLiteral("folderName"));
    m_enh->setObjectName(QStringLiteral("enh"));
    auto *browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("Browse"));
    // With auto-default off, Enter still goes to OK, the default button.
    browse->setAutoDefault(false);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->addWidget(new QLabel(QStringLiteral("Zip File:"), panel), 0, 0);
    // The names span two columns, and column 1 stretches to give long names the spare width.
    grid->addWidget(m_sources, 0, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folderName, 1);
    folderRow->addWidget(browse);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(10, 8, 10, 8);
    panelLayout->setSpacing(6);
    panelLayout->addLayout(grid);
    panelLayout->addWidget(new QLabel(QStringLiteral("Target Folder:"), panel));
    panelLayout->addLayout(folderRow);
    panelLayout->addWidget(m_enh);
    panelLayout->addStretch(1);

    auto *setup = new QPushButton(QStringLiteral("Setup..."), this);
    setup->setObjectName(QStringLiteral("Setup"));
    setup->setAutoDefault(false);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(setup);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);

    // setChecked does not emit clicked, so the proposal from initialTarget stays in the edit.
    m_enh->setChecked(m_job->state().enh);
    m_folderName->setText(m_job->initialTarget());

    connect(m_enh, &QCheckBox::clicked, this,
            [this](bool on) { m_folderName->setText(m_job->targetFor(on)); });
    connect(browse, &QPushButton::clicked, this, &TContextUnzip::onBrowse);
    connect(setup, &QPushButton::clicked, this, [this] { m_job->startSetup(); });
    connect(ok, &QPushButton::clicked, this, &TContextUnzip::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TContextUnzip::onBrowse()
{
    // A relative entry is resolved against the first zip's folder, so the picker opens at the
    // folder that would be used.
    const QString chosen = askForFolder(this, m_job->absoluteTarget(m_folderName->text()));
    if (!chosen.isEmpty())
        m_folderName->setText(withoutTrailingSlash(chosen));
}

void TContextUnzip::onOk()
{
    const QString target = m_folderName->text();
    // The folder is made here, while the window is still visible. The error text comes from
    // lastError().
    if (!m_job->prepareTarget(target)) {
        // The dialog stays, so that another folder can be chosen.
        platform::showStandardErrorBox(programTitle(),
                                       QStringLiteral("Cannot create the folder \"") + target +
                                           QLatin1Char('"'),
                                       platform::systemErrorText(m_job->lastError()));
        return;
    }
    // The window is hidden first. processEvents lets the hide take effect before extract blocks
    // while the engine runs.
    hide();
    QCoreApplication::processEvents();
    // The text exactly as typed goes to extract and report, which each resolve it with
    // absoluteTarget.
    m_exitCode = m_job->report(target, m_job->extract(target, m_enh->isChecked()));
    // An exit code of 0 ends the dialog as Accepted and any other code as Rejected.
    done(m_exitCode == 0 ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace hb::quickunpack
