// SPDX-License-Identifier: GPL-3.0-or-later
#include "quickpack/tcontextzip.h"

#include "platform/filedialog.h"
#include "platform/folders.h"
#include "platform/gui/dialogloop.h"
#include "platform/messagebox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb::quickpack {

// Opens a save dialog at startFolder with the ZIP and all-files filters and "ZIP" as the default
// extension. onSaveAs treats an empty result as no choice.
QString askForZipFile(QWidget *parent, const QString &startFolder)
{
    return platform::chooseFile(
        platform::FileDialogKind::SaveFile, QStringLiteral("Save Zip File As"), startFolder,
        {QStringLiteral("ZIP files (*.ZIP *.zip)"), QStringLiteral("All files (*)")},
        QStringLiteral("ZIP"), parent);
}

int runQuickPack(QuickPack &job)
{
    // Without directives, no window is built: a plain box is shown and the program exits with 0.
    if (!job.hasDirectives()) {
        platform::messageBox(QStringLiteral("Directive(s) not found."), TContextZip::programTitle(),
                             platform::MsgIcon::None);
        return 0;
    }
    // The window lives on the stack, and job must outlive it. showUntilFinished returns only once
    // the dialog is done, so exitCode() is read after onOk or Cancel has set it.
    TContextZip window(&job);
    platform::showUntilFinished(window); // hidden while the engine runs
    return window.exitCode();
}

// Every widget is parented to the dialog, so Qt deletes them with it. m_job is borrowed, not
// owned.
TContextZip::TContextZip(QuickPack *job, QWidget *parent)
    : QDialog(parent), m_job(job), m_zipName(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("Save As..."), this)),
      m_tree(new QCheckBox(QStringLiteral("Compress recursively (include sub-folders)"), this)),
      m_enh(new QCheckBox(QStringLiteral("Store in the folder used previously"), this))
{
    setObjectName(QStringLiteral("TContextZip"));
    setWindowTitle(QStringLiteral("Compress into Zip"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The size is fixed at 336 by 187, so the whole layout below must fit inside it.
    setFixedSize(336, 187);

    m_zipName->setObjectName(QStringLiteral("zipName"));
    m_browse->setObjectName(QStringLiteral("Browse"));
    // With auto-default off, pressing Enter while Browse has focus still reaches OK, the default
    // button, and so runs onOk.
    m_browse->setAutoDefault(false);
    m_tree->setObjectName(QStringLiteral("Tree"));
    m_enh->setObjectName(QStringLiteral("enh"));

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *zipRow = new QHBoxLayout;
    // The stretch factor of 1 gives all spare width in the row to the edit, not to the button.
    zipRow->addWidget(m_zipName, 1);
    zipRow->addWidget(m_browse);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(10, 8, 10, 8);
    panelLayout->setSpacing(6);
    panelLayout->addWidget(new QLabel(QStringLiteral("Target Zip:"), panel));
    panelLayout->addLayout(zipRow);
    panelLayout->addWidget(m_tree);
    panelLayout->addWidget(m_enh);
    // The stretch keeps the controls packed at the top of the sunken panel.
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

    // Opening: the state file's choices, then the proposal.
    m_enh->setChecked(m_job->state().enh);
    // setChecked emits toggled, not clicked, so onEnhClicked does not run here. The edit keeps the
    // name from initialZipName.
    m_tree->setChecked(m_job->state().tree);
    m_zipName->setText(m_job->initialZipName());
    // In drop mode the target name cannot be changed: the enh box and Browse are hidden and the
    // edit is disabled. Only the recursion box and the buttons stay usable.
    if (m_job->dropMode()) {
        m_enh->hide();
        m_browse->hide();
        m_zipName->setEnabled(false);
    }

    // clicked fires only on a user click, never on setChecked, so these slots react to the user
    // alone.
    connect(m_enh, &QCheckBox::clicked, this, &TContextZip::onEnhClicked);
    connect(m_browse, &QPushButton::clicked, this, &TContextZip::onSaveAs);
    // The result of startSetup is ignored, and the dialog stays open while the setup program runs.
    connect(setup, &QPushButton::clicked, this, [this] { m_job->startSetup(); });
    connect(ok, &QPushButton::clicked, this, &TContextZip::onOk);
    // After Cancel, m_exitCode keeps its initial 0.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TContextZip::onEnhClicked()
{
    // The edit's current text, typed or proposed, goes to moveToFolder together with the new tick
    // state. The returned name replaces it.
    m_zipName->setText(m_job->moveToFolder(m_zipName->text(), m_enh->isChecked()));
}

void TContextZip::onSaveAs()
{
    const QString chosen = askForZipFile(this, m_job->saveDialogFolder());
    // On an empty result the edit keeps whatever it held.
    if (!chosen.isEmpty())
        m_zipName->setText(chosen);
}

void TContextZip::onOk()
{
    // Because of trimmed(), a name of only spaces counts as none. The warning is shown and the
    // dialog stays open for another try.
    if (namePart(m_zipName->text()).trimmed().isEmpty()) {
        // No file name: the edit would name a folder, which is no zip.
        platform::messageBox(QStringLiteral("Please name the target zip file."), programTitle(),
                             platform::MsgIcon::Warning);
        return;
    }
    // The window is hidden first. processEvents lets the hide take effect before compress runs on
    // this thread.
    hide();
    QCoreApplication::processEvents();
    // The compress result goes straight to report, which shows any boxes and yields the exit code.
    m_exitCode =
        m_job->report(m_job->compress(m_zipName->text(), m_enh->isChecked(), m_tree->isChecked()));
    // An exit code of 0 ends the dialog as Accepted and any other code as Rejected. Either one
    // ends showUntilFinished.
    done(m_exitCode == 0 ? QDialog::Accepted : QDialog::Rejected);
}

} // namespace hb::quickpack
