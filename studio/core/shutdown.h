// SPDX-License-Identifier: GPL-3.0-or-later
// The two ways the Studio ends while tasks may run: closing the main window, and "Terminate!".
#pragma once

#include <functional>

namespace hb::studio {

struct ShutdownActions
{
    std::function<void()> saveViewOptions; // "viewopts.txt"
    std::function<void()> showTaskList;
    // Ends the process at once (no clean-up, no saving); tests replace it.
    std::function<void(int exitCode)> endProcess;
};

// The main window's close: the view options are saved first, always. Returns true when the window
// may close; with tasks running the user chooses to see them (false), end at once (the process
// ends with 0 and this does not return) or stay (false).
bool confirmMainWindowClose(const ShutdownActions &actions);

// "Terminate!": asks "Kill Studio?" whatever runs; Yes ends the process at once with exit code 1.
void terminateStudio(const ShutdownActions &actions);

// The default for ShutdownActions::endProcess.
[[noreturn]] void endProcessAtOnce(int exitCode);

} // namespace hb::studio
