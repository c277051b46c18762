// SPDX-License-Identifier: GPL-3.0-or-later
// SX, the builder of a self-extracting package: reads the zip's entries, fills a package script
// through the factory's calls in a fixed order and asks the factory to build.
//
// Every build works in a private folder (MakeTempFolder) that it removes at its end: the script
// "hbpool.pks" (a copy of the kind's template) and, for the setup kind with a setup program, the
// stub control file "hbstubrun.txt" and a private copy of the zip "hbpool.zip" into which the
// stub runner and the control file are added; key 100 then names that copy. The user's zip is
// only read. The builder stops at the first call the factory refuses, with that code's message.
// cancel() removes the script, which stops the factory's build (it answers 29) and leaves the
// output path as it was.
#pragma once

#include "studio/packaging/sfx/packagefactory.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace hb::studio::sfx {

enum class PackageKindIndex { Standard = 0, Enhanced = 1, Setup = 2 };

// A copy of the wizard's fields, taken when the build starts.
struct BuildRequest
{
    QString zip;                  // sZip
    int kind = 0;                 // eType
    bool old = false;             // the 16-bit choice
    QString cert, key, soft, url; // Step2
    QString text, logo;           // sText, sLogo
    QString exec;                 // the entry chosen in sExec; empty: none
    QString param, windowClass;   // cParam, wClass
    QString info, save;           // Info, Save
    QString studioFolder;         // the Studio's own folder, with "/": templates, picture,
                                  // stub runner and the zip libraries
};

struct BuildResult
{
    enum Outcome { Built, ZipUnreadable, Failed, Cancelled };
    Outcome outcome = Failed;
    int code = 0;    // the failing code (factory or zip library)
    QString caption; // the box to show, when text is not empty
    QString text;
    int nextStep() const { return outcome == Built ? 8 : outcome == ZipUnreadable ? 2 : 1; }
};

// What the builder shows on the way (synchronous calls onto the user-interface thread).
struct BuildProgress
{
    std::function<void()> preparingSetup;   // "Preparing Setup Data..."
    std::function<void()> makingExecutable; // "Making Executable..."
};

class PackageBuilder
{
public:
    PackageBuilder(PackageFactory &factory, BuildProgress progress = {});

    BuildResult run(const BuildRequest &request);
    // Any thread: the build stops at its next step, or the factory at its next piece.
    void cancel();
    bool cancelled() const { return m_cancelled.load(); }

    // The template of a kind ("standard.pks", "enhanced.pks", "setupscr.pks").
    static QString templateName(int kind);

private:
    bool readEntries(const QString &zip, const QString &libraryFolder, bool *keepModes);
    int addStubFiles(const BuildRequest &request, const QString &folder, QString *copy);
    bool setString(int key, const QString &value, int *code);
    bool setInt(int key, int value, int *code);
    bool removeKey(int key, int *code);

    PackageFactory &m_factory;
    BuildProgress m_progress;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_scriptMutex;
    QByteArray m_script; // while a build runs
};

} // namespace hb::studio::sfx
