// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/sfx/sfxoperation.h"

#include "studio/core/neighborhood.h"
#include "studio/core/ziprecords.h"
#include "studio/packaging/sfx/txwizard.h"

#include <QApplication>
#include <QEventLoop>

namespace hb::studio::sfx {

SelfExtractingOperation::SelfExtractingOperation(QString studioFolder)
    : m_folder(std::move(studioFolder))
{
}

SelfExtractingOperation::~SelfExtractingOperation() = default;

void SelfExtractingOperation::start(Command, StudioContext &context)
{
    // The wizard is created once, with the Studio's dialog parent, and reused for every later run
    // of the command.
    if (!m_wizard)
        m_wizard =
            std::make_unique<TxWizard>(m_folder, qobject_cast<QWidget *>(context.dialogParent()));
    const StudioState state = context.state();
    // When a selected node lies in a zip that the model knows, that zip's path is preset.
    // Otherwise the field keeps whatever it held from the last run.
    if (const ZipRecord *zip = state.selected ? context.model().ZipOfNode(state.selected) : nullptr)
        m_wizard->setZip(zip->Path);
    // Each run starts at the first step, and exec blocks until the wizard closes.
    m_wizard->startAtWelcome();
    m_wizard->exec();
}

std::unique_ptr<TxWizard> createExeMaker(const QString &studioFolder, const QStringList &arguments)
{
    // Sets the program's title before the wizard is built.
    QCoreApplication::setApplicationName(QStringLiteral("Harbel EXE Maker"));
    auto wizard = std::make_unique<TxWizard>(studioFolder);
    // Only the first argument is used, and it fills the zip field.
    if (!arguments.isEmpty())
        wizard->setZip(arguments.first());
    wizard->startAtWelcome();
    return wizard;
}

int runExeMaker(const QString &studioFolder, const QStringList &arguments)
{
    std::unique_ptr<TxWizard> wizard = createExeMaker(studioFolder, arguments);
    wizard->exec();
    // Closing the wizard ends the program; a cancelled build stops at its next piece first.
    wizard->waitForBuilder();
    return 0;
}

} // namespace hb::studio::sfx
