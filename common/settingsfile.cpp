// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/settingsfile.h"

#include "common/logging.h"
#include "platform/folders.h"
#include "platform/messagebox.h"
#include "platform/textfile.h"

#include <QFile>

#include <cerrno>

namespace hb::common {

namespace {

// Reads a settings file the way the engines always have: a stream of values where integers skip
// blanks and line breaks and discard the rest of their line, and texts take one whole line.
class SettingsReader
{
public:
    // Takes the whole file content. m_line counts lines from 1 as line breaks are passed.
    explicit SettingsReader(QByteArray data) : m_data(std::move(data)) {}

    // False when the token is not a number; the file's position then is undefined.
    bool readInteger(int *value)
    {
        // Blanks and line breaks before the token are skipped and lines are counted, so a blank
        // integer line takes its number from the next line.
        const qsizetype size = m_data.size();
        while (m_pos < size && isSpace(m_data.at(m_pos))) {
            if (m_data.at(m_pos) == '\n')
                ++m_line;
            ++m_pos;
        }
        // The end of the data reads as 0 and succeeds, so a short file fills its missing integers
        // with 0.
        if (m_pos >= size) {
            *value = 0;
            return true;
        }
        // Remembered before the read, so an error names the line the bad token is on.
        m_tokenLine = m_line;
        QByteArray token;
        // At most 32 characters; anything longer is cut off by skipRestOfLine together with the
        // rest of the line. For " 7 fast\r\n" the token is "7" and " fast" is discarded.
        while (m_pos < size && !isSpace(m_data.at(m_pos)) && token.size() < 32)
            token += m_data.at(m_pos++);
        skipRestOfLine();
        bool ok = false;
        // Decimal only, with an optional sign; "12abc" and out-of-range numbers are input errors.
        const qlonglong number = token.toLongLong(&ok, 10);
        if (!ok || number < INT_MIN || number > INT_MAX || token.contains(' '))
            return false;
        *value = static_cast<int>(number);
        return true;
    }

    QString readText()
    {
        const qsizetype size = m_data.size();
        if (m_pos >= size)
            return {};
        // A text is the rest of the current line. After readInteger that is the whole next line,
        // since the integer's line was already discarded.
        qsizetype end = m_data.indexOf('\n', m_pos);
        const qsizetype next = end < 0 ? size : end + 1;
        if (end < 0)
            end = size;
        qsizetype lineEnd = end;
        // One trailing CR is dropped, so "abc\r\n" gives "abc", the same as "abc\n".
        if (lineEnd > m_pos && m_data.at(lineEnd - 1) == '\r')
            --lineEnd;
        const QString text = QString::fromUtf8(m_data.constData() + m_pos, lineEnd - m_pos);
        m_pos = next;
        // The line count grows only when a line break was consumed; a last line without one leaves
        // it as it is.
        if (end < size)
            ++m_line;
        return text;
    }

    // Only "TRUE" exactly counts: "true", "TRUE " or a missing line all read as false.
    bool readBoolean() { return readText() == QStringLiteral("TRUE"); }

    int tokenLine() const { return m_tokenLine; }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void skipRestOfLine()
    {
        const qsizetype end = m_data.indexOf('\n', m_pos);
        if (end < 0) {
            m_pos = m_data.size();
        } else {
            m_pos = end + 1;
            ++m_line;
        }
    }

    QByteArray m_data;
    qsizetype m_pos = 0;
    int m_line = 1;
    // 0 until a token has been read.
    int m_tokenLine = 0;
};

// A null error is ignored, so every function here can take an optional error pointer.
void setError(SettingsError *error, SettingsError::Kind kind, const QString &path, int systemError,
              int line = 0)
{
    if (!error)
        return;
    error->kind = kind;
    error->path = path;
    error->systemError = systemError;
    error->line = line;
}

// Reads an integer line into field; a token that is not a number is the reader's input error.
bool readIntegerField(SettingsReader &in, int *field, const QString &path, SettingsError *error)
{
    // The field is set only on success, so after an input error it keeps the caller's value.
    int value = 0;
    if (!in.readInteger(&value)) {
        setError(error, SettingsError::InvalidNumber, path, 0, in.tokenLine());
        qCWarning(lcCommon) << "invalid number in" << path << "line" << in.tokenLine();
        return false;
    }
    *field = value;
    return true;
}

bool openSettings(const QString &path, QByteArray *data, SettingsError *error)
{
    QFile file(path);
    // errno is cleared first so a stale value is not reported. An open failure that leaves it at 0
    // is reported as ENOENT, and a failed read as EIO.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, SettingsError::CannotOpen, path, errno ? errno : ENOENT);
        return false;
    }
    *data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, SettingsError::CannotOpen, path, errno ? errno : EIO);
        return false;
    }
    // Success clears an error object that may still hold an earlier failure.
    setError(error, SettingsError::None, path, 0);
    return true;
}

// A value that would break its line is written without the line break, so the layout keeps its
// line count.
QString oneLine(QString text)
{
    // For example, "a\r\nb" becomes "ab", so each value stays on its own line of the layout.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

QString boolText(bool value)
{
    // The spelling that readBoolean takes as true.
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

bool writeLines(const QString &path, const QStringList &lines, SettingsError *error)
{
    platform::FileError fileError;
    if (!platform::writeTextLines(path, lines, &fileError)) {
        setError(error, SettingsError::CannotWrite, path, fileError.error);
        return false;
    }
    setError(error, SettingsError::None, path, 0);
    return true;
}

} // namespace

// Differs from the defaults in compressionFactor 9 instead of 5, in having no store suffixes
// instead of .ZIP;.CAB, in storeFolders set, and in the password given. Every other field is set
// to its default value explicitly.
CompressionSettings CompressionSettings::forViewEdit(const QString &password)
{
    CompressionSettings s;
    s.action = 4;
    s.compressionFactor = 9;
    s.priority = 3;
    s.password = password;
    s.storeSuffixes.clear();
    s.storeFolders = true;
    s.relativeOnly = true;
    s.growExisting = true;
    s.dosifyNames = false;
    s.deleteOriginals = false;
    s.spanMedia = false;
    s.improveDecompressionSpeed = true;
    s.prepareMedia = 0;
    s.eraseSubfolders = true;
    s.eraseSystemHidden = true;
    s.logFile.clear();
    return s;
}

// Differs from the defaults only in overwrite 3 (always) instead of 2 (ask), and in the password
// given.
DecompressionSettings DecompressionSettings::forViewOrInstall(const QString &password)
{
    DecompressionSettings s;
    s.action = 1;
    s.overwrite = 3;
    s.overwriteReadOnly = true;
    s.priority = 3;
    s.password = password;
    s.preserveFolders = true;
    s.dosifyNames = false;
    s.folderSuffix = QStringLiteral("$");
    s.logFile.clear();
    return s;
}

QString SettingsError::text() const
{
    const QString quoted = QLatin1Char('"') + path + QLatin1Char('"');
    switch (kind) {
    case None: return {};
    case CannotOpen: return QStringLiteral("Cannot open ") + quoted;
    case CannotWrite: return QStringLiteral("Cannot write ") + quoted;
    case InvalidNumber:
        return QStringLiteral("Invalid numeric input in ") + quoted + QStringLiteral(", line ") +
               QString::number(line);
    }
    // Reached only for a kind outside the enum.
    return {};
}

QString SettingsError::reason() const
{
    // Empty for None and InvalidNumber, which carry no system error.
    return systemError ? platform::systemErrorText(systemError) : QString();
}

bool readCompressionSettings(const QString &path, CompressionSettings *s, SettingsError *error)
{
    QByteArray data;
    if (!openSettings(path, &data, error))
        return false;
    SettingsReader in(std::move(data));
    auto integer = [&](int *field) { return readIntegerField(in, field, path, error); };
    if (!integer(&s->action) || !integer(&s->compressionFactor) || !integer(&s->priority))
        return false;
    s->password = in.readText();
    s->storeSuffixes = in.readText();
    s->storeFolders = in.readBoolean();
    s->relativeOnly = in.readBoolean();
    s->growExisting = in.readBoolean();
    s->dosifyNames = in.readBoolean();
    s->deleteOriginals = in.readBoolean();
    s->spanMedia = in.readBoolean();
    s->improveDecompressionSpeed = in.readBoolean();
    if (!integer(&s->prepareMedia))
        return false;
    s->eraseSubfolders = in.readBoolean();
    s->eraseSystemHidden = in.readBoolean();
    s->logFile = in.readText();
    return true;
}

bool writeCompressionSettings(const QString &path, const CompressionSettings &s,
                              SettingsError *error)
{
    // Every line of the layout is written, with texts stripped of line breaks and booleans as TRUE
    // or FALSE, so the reader finds each value on its own line in the order it expects.
    const QStringList lines{
        QString::number(s.action),        QString::number(s.compressionFactor),
        QString::number(s.priority),      oneLine(s.password),
        oneLine(s.storeSuffixes),         boolText(s.storeFolders),
        boolText(s.relativeOnly),         boolText(s.growExisting),
        boolText(s.dosifyNames),          boolText(s.deleteOriginals),
        boolText(s.spanMedia),            boolText(s.improveDecompressionSpeed),
        QString::number(s.prepareMedia),  boolText(s.eraseSubfolders),
        boolText(s.eraseSystemHidden),    oneLine(s.logFile),
    };
    return writeLines(path, lines, error);
}

bool readDecompressionSettings(const QString &path, DecompressionSettings *s,
                               SettingsError *error)
{
    QByteArray data;
    if (!openSettings(path, &data, error))
        return false;
    SettingsReader in(std::move(data));
    auto integer = [&](int *field) { return readIntegerField(in, field, path, error); };
    if (!integer(&s->action) || !integer(&s->overwrite))
        return false;
    s->overwriteReadOnly = in.readBoolean();
    if (!integer(&s->priority))
        return false;
    s->password = in.readText();
    s->preserveFolders = in.readBoolean();
    s->dosifyNames = in.readBoolean();
    s->folderSuffix = in.readText();
    s->logFile = in.readText();
    return true;
}

bool writeDecompressionSettings(const QString &path, const DecompressionSettings &s,
                                SettingsError *error)
{
    const QStringList lines{
        QString::number(s.action),   QString::number(s.overwrite), boolText(s.overwriteReadOnly),
        QString::number(s.priority), oneLine(s.password),          boolText(s.preserveFolders),
        boolText(s.dosifyNames),     oneLine(s.folderSuffix),      oneLine(s.logFile),
    };
    return writeLines(path, lines, error);
}

void showSettingsError(const QString &programTitle, const SettingsError &error)
{
    // Nothing is shown when error holds no failure.
    if (!error.ok())
        platform::showStandardErrorBox(programTitle, error.text(), error.reason());
}

} // namespace hb::common
