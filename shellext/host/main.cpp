// SPDX-License-Identifier: GPL-3.0-or-later
// hbshellhost: the shell the file managers reach (see shellhost.h for the commands). It runs
// without a Qt application object; the widget library is loaded only when a box is to be shown.
#include "shellext/host/shellhost.h"

#include "platform/filenames.h"
#include "platform/folders.h"
#include "platform/messagebox.h"

#include <cstdio>

#include <dlfcn.h>

namespace {

using ShowBoxFn = void (*)(const hb::platform::MessageBoxRequest *,
                           hb::platform::MessageBoxAnswer *);

// Loads the host's box library (Qt Widgets) at the first box; without it the box goes to
// standard error, so its text is never lost.
hb::platform::MessageBoxAnswer showBox(const hb::platform::MessageBoxRequest &request)
{
    static ShowBoxFn show = [] {
        const QString file = hb::platform::ownFolder() + QStringLiteral("libhbshellhostboxes.so");
        const QByteArray path = hb::platform::fileNameBytes(file);
        void *library = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<ShowBoxFn>(::dlsym(library, "hbShellHostShowBox"))
                       : nullptr;
    }();
    hb::platform::MessageBoxAnswer answer;
    if (show) {
        show(&request, &answer);
    } else {
        std::fprintf(stderr, "%s: %s\n", request.caption.toLocal8Bit().constData(),
                     request.text.toLocal8Bit().constData());
    }
    return answer;
}

} // namespace

int main(int argc, char **argv)
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    hb::platform::setMessageBoxPresenter(showBox);
    const int rc = hb::shellext::runShellHost(arguments, hb::platform::ownFolder(), stdout);
    if (rc == 2)
        std::fprintf(stderr, "usage: hbshellhost invoke <class> [--] [paths...]\n"
                             "       hbshellhost drop <zip> [--] [paths...]\n"
                             "       hbshellhost panel <applet data>\n"
                             "       hbshellhost --list [--] [paths...]\n");
    return rc;
}
