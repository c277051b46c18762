// SPDX-License-Identifier: GPL-3.0-or-later
// The test engine without its window: the fixed settings of the reading component, the worker
// that tests each zip of the list, and the callbacks.
#pragma once

#include "common/unzipfile.h"
#include "engines/frame/engineprogress.h"
#include "engines/frame/enginestart.h"

namespace hb::engines {

QString testerTitle(); // "Orvanta Zip Test"

class TesterEngine
{
public:
    // Sets the component's fixed settings and its callbacks.
    TesterEngine(TUnzipFile &unzip, EngineProgress &progress);

    // The worker: tests the zip of each line of the list (empty lines name nothing and are
    // skipped), then closes the list.
    void run(EngineControl &control, ListFile &list);

    // 0 when every zip of the list tested clean; 2 when a test failed (a damaged, missing or
    // unreadable zip) or the run was cancelled.
    int exitCode() const { return m_failed ? 2 : 0; }

private:
    TUnzipFile &m_unzip;
    EngineProgress &m_progress;
    bool m_failed = false;
};

} // namespace hb::engines
