// SPDX-License-Identifier: GPL-3.0-or-later
// SetupModule: the setup module's steps, without a widget, run on a worker thread. Every change
// of the window goes through ModuleWindow, whose calls the window makes synchronously on its own
// thread. In order: the registration (F: the module's folder) and the "New" template; the
// hard-disk search and the favourite files; the two preference editors, each started and waited
// for; the two updaters of the original platform, which have no counterpart here and are marked
// done without running anything.
//
// A program that cannot be found or started, or a registration that fails, is reported in the
// standard error box, and the next step runs: the module always reaches its end.
#pragma once

#include <QString>
#include <QStringList>

namespace hb::setup {

class ModuleWindow
{
public:
    virtual ~ModuleWindow() = default;
    // Marks the step line (0 to 5) current.
    virtual void markLine(int line) = 0;
    // Shows the hard-disk search window modally; returns the folders it found.
    virtual QStringList search() = 0;
};

class SetupModule
{
public:
    // folder: F, the module's own folder, ending with "/".
    explicit SetupModule(QString folder) : m_folder(std::move(folder)) {}

    // The six step lines.
    static QStringList lines();

    // The steps 1 to 6 (the caller then ends the program).
    void run(ModuleWindow &window);

    // The command line of an editor as the module hands it to the system: the program path, not
    // quoted, a blank, and its settings file in double quotes.
    QString editorCommandLine(const QString &program, const QString &settings) const;

private:
    void startAndWait(const QString &commandLine);
    QString m_folder;
};

} // namespace hb::setup
