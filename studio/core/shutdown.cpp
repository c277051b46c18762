// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/shutdown.h"

#include "platform/messagebox.h"
#include "studio/core/taskregistry.h"

#include <QString>

#include <cstdio>
#include <unistd.h>

namespace hb::studio {

using platform::MsgButton;
using platform::MsgIcon;

namespace {
// The owner's endProcess replaces the immediate exit when one is set.
void end(const ShutdownActions &actions, int code)
{
    if (actions.endProcess)
        actions.endProcess(code);
    else
        endProcessAtOnce(code);
}
} // namespace

void endProcessAtOnce(int exitCode)
{
    // _exit skips the stdio flushing done by a normal exit, so every open C stream is flushed
    // first.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

// View options are saved first, whatever the answer; the window may close only when no task is
// active.
bool confirmMainWindowClose(const ShutdownActions &actions)
{
    if (actions.saveViewOptions)
        actions.saveViewOptions();
    if (!HasActiveTasks())
        return true;
    const MsgButton answer = platform::messageBox(
        QStringLiteral("There are still active tasks. Click \"YES\" to open the active task window. "
                       "Click \"NO\" to shutdown anyway. Click \"CANCEL\" to abort shutdown."),
        QStringLiteral("Unable to Shutdown"), MsgIcon::Warning,
        {MsgButton::Yes, MsgButton::No, MsgButton::Cancel});
    if (answer == MsgButton::Yes) {
        if (actions.showTaskList)
            actions.showTaskList();
    } else if (answer == MsgButton::No) {
        // Shuts down despite the running tasks, with exit code 0.
        end(actions, 0);
    }
    // Yes and Cancel both keep the window open; this is also reached after No when a supplied
    // endProcess returns.
    return false;
}

void terminateStudio(const ShutdownActions &actions)
{
    const MsgButton answer = platform::messageBox(
        QStringLiteral("WARNING! This operation will immediately end your Harbel session. Are you "
                       "sure you want to do this?\n\nThis operation is inherently dangerous, and "
                       "recommended for use if and only if the Studio is not stable, parts of it "
                       "are not responding, or can not be shutdown normally (try to click the "
                       "close button on the title bar first)."),
        QStringLiteral("Kill Studio?"), MsgIcon::Error, {MsgButton::Yes, MsgButton::No});
    // Any other answer leaves the Studio running; Yes ends it with exit code 1.
    if (answer == MsgButton::Yes)
        end(actions, 1);
}

} // namespace hb::studio
