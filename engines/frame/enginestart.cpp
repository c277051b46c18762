// SPDX-License-Identifier: GPL-3.0-or-later
#include "engines/frame/enginestart.h"

#include "platform/filenames.h"
#include "platform/messagebox.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace hb::engines {

QString separatorWord()
{
    return QStringLiteral("kavel");
}

StartCheck checkArguments(const QStringList &arguments, int fileCount, bool settingsFile)
{
    // value() yields an empty text for a missing index, so an empty command line or too few
    // arguments fail here or in the loop below.
    if (arguments.value(0) != separatorWord())
        return StartCheck::NotForUser;
    for (int i = 1; i <= fileCount; ++i) {
        const QString path = arguments.value(i);
        // A folder is not a directive file either.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return settingsFile && i == fileCount && !path.isEmpty()
                       ? StartCheck::SettingsMissing
                       : StartCheck::DirectivesMissing;
    }
    return StartCheck::Ok;
}

QString missingSettingsText(const QString &settingsPath, const SettingsFileKind &kind)
{
    // The editor's path is built from the engine's own folder: /opt/app and hbpackcfg give
    // /opt/app/hbpackcfg.
    const QString editor = QCoreApplication::applicationDirPath() + QLatin1Char('/') + kind.editor;
    return QStringLiteral("The %1 settings file \"%2\" does not exist. To create it, open the %1 "
                          "preferences (\"%3\" \"%2\") and choose OK.")
        .arg(kind.description, settingsPath, editor);
}

int reportStartCheck(StartCheck check, const QString &settingsPath, const SettingsFileKind &kind)
{
    using hb::platform::MsgIcon;
    const QString notFound = QStringLiteral("Directive(s) not found.");
    switch (check) {
    case StartCheck::Ok:
        // -1 tells the caller to go on; the other cases return the program's exit code.
        return -1;
    case StartCheck::NotForUser:
        hb::platform::messageBox(QStringLiteral("For internal use only."), QString(), MsgIcon::None);
        return 0;
    case StartCheck::DirectivesMissing:
        hb::platform::messageBox(notFound, QString(), MsgIcon::None);
        return 1;
    case StartCheck::SettingsMissing:
        hb::platform::messageBox(notFound + QStringLiteral("\n\n") +
                                     missingSettingsText(settingsPath, kind),
                                 QString(), MsgIcon::None);
        return 1;
    }
    // Reached only for a value outside the four enumerators.
    return 1;
}

bool ListFile::open(const QString &path)
{
    m_file.setFileName(path);
    return m_file.open(QIODevice::ReadOnly);
}

bool ListFile::atEnd() const
{
    // A file that never opened, or was closed, counts as ended, so readers stop instead of reading
    // from a closed device.
    return !m_file.isOpen() || m_file.atEnd();
}

QString ListFile::readLine()
{
    return platform::fileNameFromBytes(readLineBytes());
}

QByteArray ListFile::readLineBytes()
{
    if (atEnd())
        return {};
    QByteArray line = m_file.readLine();
    // The LF is removed first and then a CR before it, so CR LF and LF endings both give the bare
    // line.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

void ListFile::close()
{
    m_file.close();
}

bool EngineLog::open(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

bool EngineLog::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_file.isOpen();
}

void EngineLog::writeLine(const QString &line)
{
    std::lock_guard lock(m_mutex);
    // Lines written while no log is open are dropped silently.
    if (!m_file.isOpen())
        return;
    m_file.write(line.toUtf8() + "\r\n");
    m_file.flush();
}

void EngineLog::close()
{
    std::lock_guard lock(m_mutex);
    m_file.close();
}

QString removeBrandWord(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1String("ZIPCORE"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return text;
    QString shortened = text;
    // 8 is the seven letters of the word plus the character after it, such as the colon of
    // "ZIPCORE:".
    shortened.remove(at, 8);
    return shortened;
}

} // namespace hb::engines
