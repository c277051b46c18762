// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/wizard/setupwizard.h"

#include "common/registration.h"
#include "platform/folders.h"
#include "setup/common/setupfiles.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

namespace hb::setup {

namespace {

// The settings files store booleans as the upper-case words TRUE and FALSE.
QString boolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace

WizardStart wizardStartFrom(const QStringList &arguments)
{
    // Only the first argument is looked at; any later ones are ignored.
    if (arguments.isEmpty())
        return WizardStart::Plain;
    if (arguments.first() == QStringLiteral("ilk"))
        return WizardStart::FirstRun;
    if (arguments.first() == QStringLiteral("$RELAUNCH$"))
        return WizardStart::Relaunch;
    return WizardStart::Plain;
}

SetupWizard::SetupWizard(QString folder, WizardStart start)
    : m_folder(std::move(folder)), m_start(start)
{
    QStringList lines;
    // If favedirs.txt cannot be read, the list starts empty. Merging its lines into an empty list
    // applies the same duplicate rule to the file's own entries.
    if (platform::readTextLines(m_folder + QStringLiteral("favedirs.txt"), &lines))
        m_favorites = mergeFavoriteFolders({}, lines);
}

QString SetupWizard::title(int step, WizardStart start)
{
    // Any step outside 1 to 9 gives an empty title.
    switch (step) {
    case 1:
        return start == WizardStart::FirstRun ? QStringLiteral("Preparing for First Run...")
                                              : QStringLiteral("Welcome to Easy Setup!");
    case 2:
        return QStringLiteral("Auto or Manual Setup?");
    case 3:
        return QStringLiteral("Zip Neighborhood");
    case 4:
        return QStringLiteral("Temporary Files");
    case 5:
        return QStringLiteral("File Viewing");
    case 6:
        return QStringLiteral("Selections to Zip");
    case 7:
        return QStringLiteral("Engines");
    case 8:
        return QStringLiteral("Windows 98 Style Controls");
    case 9:
        return QStringLiteral("Setup Complete!");
    }
    return {};
}

bool SetupWizard::next()
{
    // Step 9 is the last; Next there changes nothing and asks for no search.
    if (m_step >= 9)
        return false;
    ++m_step;
    // Automatic setup skips steps 3 to 8. From step 2, automatic lands on 9 and returns true, so
    // the caller runs the search step 3 would have offered. Custom setup lands on 3 and returns
    // false.
    if (m_step == 3 && choices.automatic) {
        m_step = 9;
        return true;
    }
    return false;
}

void SetupWizard::back()
{
    if (m_step <= 1)
        return;
    // In automatic setup, Back from 9 returns to 2, mirroring the skip in next. Every other Back
    // steps down by one.
    m_step = m_step == 9 && choices.automatic ? 2 : m_step - 1;
}

void SetupWizard::searched(const QStringList &found)
{
    // Existing entries keep their place; new ones are appended after them.
    m_favorites = mergeFavoriteFolders(m_favorites, found);
}

QString SetupWizard::favoriteCountText() const
{
    // Example: a list of three entries gives "3 favorite locations registered."
    return QString::number(m_favorites.size()) + QStringLiteral(" favorite locations registered.");
}

bool rewriteThroughTmp(const QString &folder, const QString &name, int count,
                       const std::function<QString(int, const QString &)> &rule,
                       platform::FileError *error)
{
    const QString txt = folder + name + QStringLiteral(".txt");
    const QString tmp = folder + name + QStringLiteral(".tmp");
    QStringList lines;
    // If the .txt file cannot be read, nothing is written and the caller gets the read error.
    if (!platform::readTextLines(txt, &lines, error))
        return false;
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out.append(rule(i, i <= lines.size() ? lines[i - 1] : QString()));
    QFile file(tmp);
    const QByteArray data = platform::joinLinesCrLf(out);
    // A short write or failed flush also counts as failure. An errno of 0 is reported as EIO, so
    // the error always carries a code.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
        !file.flush()) {
        *error = platform::FileError{errno ? errno : EIO,
                                     QStringLiteral("Cannot write \"") + tmp + QLatin1Char('"')};
        file.close();
        // The partial .tmp file is removed, so a failed rewrite leaves only the untouched .txt
        // file.
        QFile::remove(tmp);
        return false;
    }
    file.close();
    // "Copy the .tmp file over the .txt file and delete it" in one step: the .txt file is the
    // old or the new one at every moment.
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(txt).constData()) != 0) {
        *error = platform::FileError{errno,
                                     QStringLiteral("Cannot replace \"") + txt + QLatin1Char('"')};
        // After a failed rename the .txt file is as it was, and the .tmp file is dropped.
        QFile::remove(tmp);
        return false;
    }
    return true;
}

FinishOutcome SetupWizard::finish()
{
    FinishOutcome outcome;
    // Each file failure returns at once with Stop::File. The failing call has already filled in
    // outcome.fileError.
    auto fileFailed = [&] {
        outcome.stop = FinishOutcome::Stop::File;
        return outcome;
    };
    // 1. The favourite folder list, to both files, even when empty.
    for (const char *name : {"favedirs.txt", "favedirs.thr"})
        if (!platform::writeTextLines(m_folder + QLatin1String(name), m_favorites,
                                      &outcome.fileError))
            return fileFailed();
    const WizardChoices &c = choices;
    // 2. "treetext.txt": lines 1, 2, 3 and 5 copied; 4 says the toolbar bitmap is not displayed.
    if (!rewriteThroughTmp(
            m_folder, QStringLiteral("treetext"), 6,
            [&](int i, const QString &line) {
                return i == 4 ? boolText(!c.background) : i == 6 ? boolText(c.webStyle) : line;
            },
            &outcome.fileError))
        return fileFailed();
    // 3. "savestep.txt".
    const bool haveFavorites = !m_favorites.isEmpty();
    if (!rewriteThroughTmp(
            m_folder, QStringLiteral("savestep"), 10,
            [&](int i, const QString &line) {
                switch (i) {
                case 1:
                    return haveFavorites ? boolText(true) : line;
                case 2:
                    // Inverted: TRUE when "Always empty" was chosen.
                    return boolText(!c.noEmpty);
                case 5:
                    return boolText(c.tree);
                case 6:
                    return boolText(c.folder);
                case 7:
                    return boolText(c.files);
                case 8:
                    return boolText(c.autoUpdate);
                case 10:
                    return boolText(c.advanced);
                default:
                    return line;
                }
            },
            &outcome.fileError))
        return fileFailed();
    // The template the registration's "New" row names.
    QString copiedTo;
    // A failed template copy stops before the registration is attempted.
    if (!copyNewFileTemplate(m_folder, nullptr, &copiedTo, &outcome.fileError))
        return fileFailed();
    // 4. The registration, F being the wizard's own folder.
    const common::RegistrationResult registration =
        common::registerShell(common::RegistrationPaths{m_folder, platform::userTemplatesFolder()});
    // A failed probe is not an error. The outcome stays Stop::None with registrationSkipped set.
    outcome.registrationSkipped = registration.probeFailed;
    if (!registration.probeFailed && !registration.ok()) {
        // The registration comes last, so when this failure is reported every file has already
        // been written.
        outcome.stop = FinishOutcome::Stop::Registry;
        outcome.registryMessage = registration.message();
    }
    return outcome;
}

} // namespace hb::setup
