// SPDX-License-Identifier: GPL-3.0-or-later
// Where the self-extracting package wizard is reached: the Studio's command "Make EXE" (preset
// from the selected zip or a node inside one), and the whole program with "$EXE$".
#pragma once

#include "studio/operations/operation.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace hb::studio::sfx {

class TxWizard;

class SelfExtractingOperation : public Operation
{
public:
    explicit SelfExtractingOperation(QString studioFolder);
    ~SelfExtractingOperation() override;
    std::vector<Command> commands() const override { return {Command::SelfExtracting}; }
    // The form is created on first use and kept until the Studio ends; it is shown modally.
    void start(Command command, StudioContext &context) override;

private:
    QString m_folder;
    std::unique_ptr<TxWizard> m_wizard;
};

// "$EXE$" mode: the wizard is the whole program (title "Harbel EXE Maker"); arguments are the
// program's arguments after "$EXE$": the first, when present, goes into the zip field.
std::unique_ptr<TxWizard> createExeMaker(const QString &studioFolder, const QStringList &arguments);
// Runs it until it closes; a build that was cancelled ends before this returns.
int runExeMaker(const QString &studioFolder, const QStringList &arguments);

} // namespace hb::studio::sfx
