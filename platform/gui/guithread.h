// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a dialog on the user-interface thread for a caller on any thread, which waits for it.
// Internal to platform/gui.
#pragma once

#include <QApplication>
#include <QThread>

namespace hb::platform::detail {

// Returns show()'s result; a default answer when the program has no QApplication.
template <typename Answer, typename Show> Answer runOnGuiThread(Show show)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !qobject_cast<QApplication *>(app))
        return {};
    if (QThread::currentThread() == app->thread())
        return show();
    Answer answer;
    QMetaObject::invokeMethod(
        app, [&] { answer = show(); }, Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace hb::platform::detail
