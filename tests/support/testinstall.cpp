// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/testinstall.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cctype>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::test {

namespace {
// The variables applyToThisProcess saves and overwrites; environment() sets every one of them, so
// each gets a sandbox value.
const char *const kVariables[] = {
    "HOME",           "TMPDIR",          "XDG_CONFIG_HOME",   "XDG_DATA_HOME",
    "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_TEMPLATES_DIR", "QT_QPA_PLATFORM",
    "LC_ALL"};
}

// The sandbox's state. dir owns the temporary folder and root is its path with a trailing "/".
// install stays empty without a copy. saved holds each variable's value from before the first
// applyToThisProcess, or nullopt when it was unset.
struct Sandbox::Data
{
    QTemporaryDir dir;
    QString root;
    QString install;
    bool valid = false;
    bool applied = false;
    std::map<QByteArray, std::optional<QByteArray>> saved;
};

// If unzip cannot start or fails, its output is empty and so is the list; nothing else reports the
// failure. Sorting keeps the result independent of the order the entries were stored in.
QStringList unzipNames(const QString &zip)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip});
    p.waitForFinished(60000);
    QStringList names =
        QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

QString buildInstallationFolder()
{
    return QStringLiteral(HB_BUILD_ROOT_DIR);
}

// valid is set once the folders exist. When a copy is asked for, it is then replaced by whether
// the copy succeeded, so a failed copy makes the whole sandbox invalid.
Sandbox::Sandbox(bool withInstallation) : d(std::make_unique<Data>())
{
    d->dir.setAutoRemove(true);
    if (!d->dir.isValid())
        return;
    // The root is widened to 0755 so other users can reach the folders below it.
    d->root = d->dir.path() + QLatin1Char('/');
    ::chmod(QFile::encodeName(d->root).constData(), 0755);
    QDir root(d->root);
    // After this loop the runtime folder is narrowed to 0700, because the XDG base-directory rules
    // expect a runtime folder that only its owner can enter.
    for (const char *sub : {"home", "tmp", "config", "data", "cache", "runtime", "home/Templates"})
        root.mkpath(QLatin1String(sub));
    ::chmod(QFile::encodeName(d->root + QStringLiteral("runtime")).constData(), 0700);
    d->valid = true;
    if (withInstallation) {
        d->install = d->root + QStringLiteral("Harbel98/");
        QString source = buildInstallationFolder();
        // This drops the trailing "/" that buildInstallationFolder ends with; the target does not
        // exist yet, so cp creates it as the copy itself.
        source.chop(1);
        // A real copy: links are resolved so programs find their own folder here.
        const int rc = QProcess::execute(
            QStringLiteral("cp"),
            {QStringLiteral("-RL"), QStringLiteral("--preserve=mode"), source, d->install});
        // QProcess::execute gives -2 when cp cannot start and -1 when it crashes, so only an exit
        // code of 0 plus an existing copy counts.
        d->valid = rc == 0 && QFile::exists(d->install);
    }
}

// The body runs before d and its temporary folder are destroyed, so variables are restored and
// permissions widened first; auto-removal then deletes the tree. Variables that were unset before
// are unset again, not set empty.
Sandbox::~Sandbox()
{
    if (d->applied) {
        for (const auto &[name, value] : d->saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    // Make read-only leftovers removable.
    if (d->valid)
        QProcess::execute(QStringLiteral("chmod"),
                          {QStringLiteral("-R"), QStringLiteral("u+rwX"), d->dir.path()});
}

bool Sandbox::isValid() const
{
    return d->valid;
}
QString Sandbox::root() const
{
    return d->root;
}
QString Sandbox::home() const
{
    return d->root + QStringLiteral("home");
}
QString Sandbox::tempFolder() const
{
    return d->root + QStringLiteral("tmp");
}
QString Sandbox::installFolder() const
{
    return d->install;
}
QString Sandbox::engineFolder() const
{
    return d->install.isEmpty() ? QString() : d->install + QStringLiteral("ExecutableEngine/");
}

// This starts from this process's environment so PATH and the like pass through. The two
// message-box variables are removed so the runner's own settings never reach a child; runProgram's
// extra items can add them back.
QProcessEnvironment Sandbox::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("TMPDIR"), tempFolder());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), d->root + QStringLiteral("config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), d->root + QStringLiteral("data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), d->root + QStringLiteral("cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), d->root + QStringLiteral("runtime"));
    env.insert(QStringLiteral("XDG_TEMPLATES_DIR"), home() + QStringLiteral("/Templates"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("HB_MESSAGEBOX_LOG"));
    env.remove(QStringLiteral("HB_MESSAGEBOX_ANSWERS"));
    return env;
}

void Sandbox::applyToThisProcess()
{
    const QProcessEnvironment env = environment();
    for (const char *name : kVariables) {
        // Values are saved on the first call only; otherwise a second call would record the
        // sandbox values as the ones to restore.
        if (!d->applied)
            d->saved[QByteArray(name)] = qEnvironmentVariableIsSet(name)
                                             ? std::optional<QByteArray>(qgetenv(name))
                                             : std::nullopt;
        qputenv(name, env.value(QLatin1String(name)).toLocal8Bit());
    }
    d->applied = true;
}

// Returns started=false and exitCode -1 when the program does not start within 10 s. A run past
// timeoutMs is killed and, like a crash, reports -1; output gathered before the kill is still
// returned.
ProgramRun runProgram(const Sandbox &sandbox, const QString &program, const QStringList &arguments,
                      const QStringList &extraEnvironment, const QString &workingFolder,
                      int timeoutMs)
{
    ProgramRun run;
    QProcess process;
    QProcessEnvironment env = sandbox.environment();
    for (const QString &item : extraEnvironment) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Items without "=" or with an empty name are skipped. Only the first "=" splits, so
        // "A=b=c" sets A to "b=c".
        if (eq > 0)
            env.insert(item.left(eq), item.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    // Standard input is the null device, so a child that reads it sees end of file at once instead
    // of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return run;
    run.started = true;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        run.exitCode = -1;
    } else {
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QStringList runAsUnprivileged(const Sandbox &sandbox)
{
    if (::geteuid() != 0)
        return {};
    // lchown changes links themselves, not their targets, so nothing outside the sandbox changes
    // owner. The root is changed separately because the iterator yields only entries below it.
    // Failures are ignored.
    QDirIterator it(sandbox.root(),
                    QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    ::lchown(QFile::encodeName(sandbox.root()).constData(), 65534, 65534);
    while (it.hasNext())
        ::lchown(QFile::encodeName(it.next()).constData(), 65534, 65534);
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
            QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")};
}

// Only letters and digits survive: "step 1 'fly away'" becomes "step1flyaway". The cast keeps a
// negative char away from isalnum.
std::string caseName(const char *description)
{
    std::string name;
    for (const char *c = description; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

// A missing or unreadable file gives an empty list. Blank lines are skipped, but a line that is
// not a JSON object still adds an empty map, so the count matches the non-blank lines.
QList<QVariantMap> readMessageBoxLog(const QString &path)
{
    QList<QVariantMap> boxes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (!line.trimmed().isEmpty())
            boxes.append(QJsonDocument::fromJson(line).object().toVariantMap());
    return boxes;
}

} // namespace hb::test
