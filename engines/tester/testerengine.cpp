// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/tester/testerengine.h"

namespace hb::engines {

QString testerTitle()
{
    return QStringLiteral("Orvanta Zip Test");
}

// Every zip is tested with the same fixed settings: quiet, test and recurse flags, every entry
// ("*.*"), no password and the minor-cancel sub-option.
TesterEngine::TesterEngine(TUnzipFile &unzip, EngineProgress &progress)
    : m_unzip(unzip), m_progress(progress)
{
    m_unzip.Options = TUnzipFile::QuietFlag | TUnzipFile::TestFlag | TUnzipFile::RecurseFlag;
    m_unzip.lpszFileSpec = QStringLiteral("*.*");
    m_unzip.wUnzipSubOptions = TUnzipFile::USO_MINORCANCEL;
    m_unzip.lpszEncryptCode.clear();
    // Each progress callback returns the cancel flag, which the component reads as a request to
    // stop.
    m_unzip.OnMajorCallback = [this](const QString &, int percent) {
        m_progress.setLowerText(m_unzip.lpszZipFile);
        m_progress.setOverallPercent(percent);
        return m_progress.cancel.load();
    };
    // The item text starts with a 9-character word ("Testing: ").
    m_unzip.OnMinorCallback = [this](const QString &itemText, int percent) {
        m_progress.setUpperText(itemText.mid(9));
        m_progress.setItemPercent(percent);
        return m_progress.cancel.load();
    };
    // Only per-item messages keep the component's title. Returning 0 always leaves the box to the
    // component.
    m_unzip.OnMessageCallback = [](int number, int, qint64, qint64, QString &, QString &title,
                                   int &) {
        if (number != HB_MSG_ITEM)
            title = testerTitle();
        return 0;
    };
}

void TesterEngine::run(EngineControl &control, ListFile &list)
{
    // The component's threads stop at the control's gate while the run is paused.
    m_unzip.pauseGate = &control.gate;
    while (!control.cancelled()) {
        if (control.cancelled() || list.atEnd())
            break;
        const QString zip = list.readLine();
        // Empty lines are skipped and change neither the progress nor the exit code.
        if (zip.isEmpty())
            continue;
        m_progress.setUpperText(zip);
        m_unzip.lpszZipFile = zip;
        // The library reports damage in its own boxes; the result only decides the exit code.
        if (control.pass() && !m_unzip.Run(HB_OP_EXTRACT))
            m_failed = true;
    }
    // A cancel inside the loop ends it, and this marks the run failed so the exit code is 2.
    if (control.cancelled())
        m_failed = true;
    list.close();
}

} // namespace hb::engines
