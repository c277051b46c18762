// SPDX-License-Identifier: GPL-3.0-or-later
// SetupWizard: the rules of the setup wizard TfSetup, without a widget. Nine steps, automatic or
// custom setup, the favourite folder list a search adds to, the values of the controls, and
// "Save Settings and Finish!": the favourite files, the ".tmp" rewrites of "treetext.txt" and
// "savestep.txt", the template and the registration, all in the wizard's own folder F.
//
// The favourite list starts from F's "favedirs.txt" (never emptied): each search adds, in found
// order, every found folder not in the list yet (without regard to case).
#pragma once

#include "platform/textfile.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace hb::setup {

// The first argument: "ilk" (an installer's first run), "$RELAUNCH$" (the Studio's setup
// command), anything else or none. Compared exactly.
enum class WizardStart { Plain, FirstRun, Relaunch };
WizardStart wizardStartFrom(const QStringList &arguments);

struct WizardChoices
{
    bool automatic = true;  // "Automatic Setup"; off: "Custom Setup" (manual)
    bool noEmpty = true;    // noempty: "Do not automatically empty this folder"
    bool autoUpdate = true; // autoup
    bool tree = true;       // "Ask for Trees"
    bool folder = true;     // "Ask for Folders"
    bool files = true;      // "Ask for Files"
    bool advanced = false;  // tadv
    bool background = true; // tback
    bool webStyle = true;   // web
};

struct FinishOutcome
{
    enum class Stop { None, File, Registry };
    Stop stop = Stop::None;
    platform::FileError fileError;    // Stop::File: the file and the reason
    QString registryMessage;          // Stop::Registry
    bool registrationSkipped = false; // no write access to the product key
};

class SetupWizard
{
public:
    // folder: F, the wizard's own folder, ending with "/".
    SetupWizard(QString folder, WizardStart start);

    QString folder() const { return m_folder; }
    WizardStart start() const { return m_start; }

    int step() const { return m_step; }
    static QString title(int step, WizardStart start);
    QString title() const { return title(m_step, m_start); }
    bool backEnabled() const { return m_step != 1; }
    bool nextEnabled() const { return m_step != 9; }

    // Next: true when the search must run now, before the step shown (automatic setup entering
    // step 3 goes on to step 9 once the search is done).
    bool next();
    void back();

    WizardChoices choices;
    const QStringList &favorites() const { return m_favorites; }
    // After a search: the found folders join the list.
    void searched(const QStringList &found);
    QString favoriteCountText() const;

    // "Save Settings and Finish!" steps 1 to 4 (and the template). Stops at the first file or
    // registry failure; what was written before stays.
    FinishOutcome finish();

private:
    QString m_folder;
    WizardStart m_start;
    int m_step = 1;
    QStringList m_favorites;
};

// Rewrites folder + name + ".txt" through folder + name + ".tmp": line i of the result is
// rule(i, line i of the file), for i from 1 to count; lines beyond count are dropped, missing
// lines read as empty. The ".tmp" file then replaces the ".txt" file.
bool rewriteThroughTmp(const QString &folder, const QString &name, int count,
                       const std::function<QString(int, const QString &)> &rule,
                       platform::FileError *error);

} // namespace hb::setup
