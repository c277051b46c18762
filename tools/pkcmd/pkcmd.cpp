// SPDX-License-Identifier: GPL-3.0-or-later
// pkcmd: drives the package factory from the command line, for tests and reviews (never
// installed).
//
//   pkcmd set <script> <key> <text>        SetPkString
//   pkcmd seti <script> <key> <integer>    SetPkInt
//   pkcmd remove <script> <key>            RemovePkKey
//   pkcmd create <script>                  CreatePkPackage
//   pkcmd build standard|enhanced|setup <zip> <out> [--sExec=ENTRY] [--cParam=TEXT]
//        [--wClass=CLASS] [--Info=TEXT] [--sText=TEXT] [--sLogo=FILE] [--cert=FILE] [--key=FILE]
//        [--soft=TEXT] [--url=TEXT] [--old]
//                                          runs the wizard's builder without a window, with the
//                                          installation folder of libpkfactry.so
// Each prints "rc <code> <message>" (the build: the box text it would show) and exits 0 when
// the code is 0, else 1.
#include "platform/filenames.h"
#include "platform/pkfactory/include/pkfactory.h"
#include "studio/packaging/sfx/packagebuilder.h"
#include "studio/packaging/sfx/sfxmessages.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace hb::studio::sfx;

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: pkcmd set|seti <script> <key> <value>\n"
                 "       pkcmd remove <script> <key>\n"
                 "       pkcmd create <script>\n"
                 "       pkcmd build standard|enhanced|setup <zip> <out> [--sExec= --cParam= "
                 "--wClass= --Info= --sText= --sLogo= --cert= --key= --soft= --url= --old]\n");
    return 2;
}

int report(int rc, const QString &message)
{
    QString flat = message;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::printf("rc %d %s\n", rc, flat.toUtf8().constData());
    return rc == 0 ? 0 : 1;
}

bool parseKey(const char *text, int *key)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < INT32_MIN || value > INT32_MAX)
        return false;
    *key = int(value);
    return true;
}

// The installation folder: where libpkfactry.so was loaded from.
QString installationFolder()
{
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void *>(&CreatePkPackage), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!::realpath(info.dli_fname, resolved))
        return {};
    const QString path = QFile::decodeName(resolved);
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

int build(int argc, char **argv)
{
    if (argc < 5)
        return usage();
    BuildRequest request;
    const std::string kind = argv[2];
    request.kind = kind == "standard" ? 0 : kind == "enhanced" ? 1 : kind == "setup" ? 2 : -1;
    if (request.kind < 0)
        return usage();
    request.zip = hb::platform::fileNameFromBytes(argv[3]);
    request.save = hb::platform::fileNameFromBytes(argv[4]);
    request.url = QStringLiteral("http://");
    request.windowClass = QStringLiteral("InstallShield_Win");
    request.studioFolder = installationFolder();
    for (int i = 5; i < argc; ++i) {
        const QString arg = hb::platform::fileNameFromBytes(argv[i]);
        const auto value = [&](const char *name, QString *field) {
            const QString prefix = QLatin1String(name) + QLatin1Char('=');
            if (!arg.startsWith(prefix))
                return false;
            *field = arg.mid(prefix.size());
            return true;
        };
        if (arg == u"--old")
            request.old = true;
        else if (!value("--sExec", &request.exec) && !value("--cParam", &request.param) &&
                 !value("--wClass", &request.windowClass) && !value("--Info", &request.info) &&
                 !value("--sText", &request.text) && !value("--sLogo", &request.logo) &&
                 !value("--cert", &request.cert) && !value("--key", &request.key) &&
                 !value("--soft", &request.soft) && !value("--url", &request.url))
            return usage();
    }
    TPkctrl factory;
    PackageBuilder builder(factory);
    const BuildResult result = builder.run(request);
    if (result.outcome == BuildResult::Built)
        return report(0, QStringLiteral("built ") + request.save);
    return report(result.code ? result.code : 1, result.text);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    const char *script = argv[2];
    int key = 0;
    if (command == "build")
        return build(argc, argv);
    if (command == "create" && argc == 3) {
        const int rc = CreatePkPackage(script, 0);
        return report(rc, rc ? factoryMessage(rc) : QStringLiteral("created"));
    }
    if (argc < 4 || !parseKey(argv[3], &key))
        return usage();
    int rc = 0;
    if (command == "set" && argc == 5) {
        rc = SetPkString(script, key, argv[4]);
    } else if (command == "seti" && argc == 5) {
        int value = 0;
        if (!parseKey(argv[4], &value))
            return usage();
        rc = SetPkInt(script, key, value);
    } else if (command == "remove" && argc == 4) {
        rc = RemovePkKey(script, key);
    } else {
        return usage();
    }
    return report(rc, rc ? factoryMessage(rc) : QStringLiteral("done"));
}
