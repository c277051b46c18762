// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/uu/uudecode.h"

#include "studio/packaging/uu/uufile.h"
#include "studio/packaging/uu/uulogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace hb::packaging {

namespace {

// The header scan reads lines in pieces of this many characters.
constexpr std::size_t kHeaderPiece = 80;
// A "begin" line is read whole so that long names survive; a name longer than this is refused.
constexpr std::size_t kMaxBeginLine = 4096;

bool startsWith(const std::string &s, const char *prefix)
{
    return s.rfind(prefix, 0) == 0;
}

QString withSlash(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

// A line of the UU alphabet (blank to grave accent) whose length character's count is exactly
// the number of groups of four that follow it.
bool isUuDataLine(const std::string &line)
{
    if (line.empty())
        return false;
    for (const char c : line)
        if (c < ' ' || c > '`')
            return false;
    const std::size_t count = std::size_t(line[0] - ' ') & 0x3f;
    return line.size() - 1 == (count + 2) / 3 * 4;
}

bool isFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

struct DecodeSettings
{
    QString archiveFile;
    TArcType arcType = atNone;
    QString extractDir;
    int maxHeaderLines = 100;
    TNextVolumeName nextVolumeName = nvChangeExt;
    bool volumeLongFilenames = false;
    int volumeStartNum = 0;
    TProgressNotify progressNotify = TProgressNotify::Ten;
};

class DecodeRun
{
public:
    DecodeRun(TUUDecode *sender, DecodeSettings settings, const std::atomic<bool> *abortFlag)
        : m_sender(sender), m_s(std::move(settings)), m_abort(abortFlag)
    {
    }

    bool run();

private:
    bool body();
    bool scanHeader(std::string *beginName);
    bool openNextVolume();
    void skipVolumeHeader();
    void report(const QString &fn, int code, const QString &details = {});
    QString volumeId() const
    {
        return m_volume > m_s.volumeStartNum ? QString::number(m_volume) : QString();
    }
    void startProgress();
    void progress(bool atEnd);
    bool aborted() const { return m_abort && m_abort->load(std::memory_order_relaxed); }

    TUUDecode *m_sender;
    DecodeSettings m_s;
    const std::atomic<bool> *m_abort;

    detail::InputFile m_in;
    detail::OutputFile m_out;
    detail::ReplacingOutput m_replacing;
    std::string m_pendingLine; // a first data line read ahead for the map detection
    bool m_hasPendingLine = false;
    QString m_currentSource;
    QString m_outputPath;
    CharMap m_map = xxCharMap();
    bool m_autoDetect = true;
    int m_fullLineChar = 'h';
    QString m_method = QStringLiteral("XXdecode");
    int m_volume = 0;
    bool m_askForVolumes = false;
    long long m_step = 1;
    long long m_nextReport = 1;
    int m_lastPercent = -1;
};

void DecodeRun::report(const QString &fn, int code, const QString &details)
{
    QString text = uuErrorText(code);
    if (!details.isEmpty())
        text += QStringLiteral(": ") + details;
    qCDebug(lcUuCodec) << "decode error" << code << text << fn;
    if (m_sender->OnError)
        m_sender->OnError(m_sender, fileNamePart(fn), text, volumeId(), code);
}

bool DecodeRun::run()
{
    if (m_s.archiveFile.isEmpty()) {
        report(m_s.archiveFile, E_FILENAME);
        return false;
    }
    if (m_s.arcType != atUUE) {
        report(m_s.archiveFile, E_ARCTYPE);
        return false;
    }
    if (!m_in.open(m_s.archiveFile)) {
        report(m_s.archiveFile, E_OPEN);
        return false;
    }
    m_currentSource = m_s.archiveFile;
    m_volume = m_s.volumeStartNum;

    if (m_sender->OnActivate)
        m_sender->OnActivate(m_sender);
    const bool ok = body();
    m_in.close();
    if (m_sender->OnDeactivate)
        m_sender->OnDeactivate(m_sender);
    return ok;
}

// Reads the header up to the "begin" line. Each piece of at most 80 characters counts as a line;
// the keywords count only at the start of a line. False when the decode ends here.
bool DecodeRun::scanHeader(std::string *beginName)
{
    std::string piece;
    bool atLineStart = true;
    for (int lines = 0; lines < m_s.maxHeaderLines; ++lines) {
        bool ended = false;
        if (!m_in.readPiece(piece, kHeaderPiece, &ended))
            return false;
        const bool start = atLineStart;
        atLineStart = ended;
        if (!start)
            continue;
        if (startsWith(piece, "begin ")) {
            std::string line = piece;
            if (!ended) {
                std::string rest;
                m_in.readLine(rest, kMaxBeginLine + 1);
                rest.erase(std::remove(rest.begin(), rest.end(), '\r'), rest.end());
                line += rest;
            }
            // "begin ", three mode characters and a blank; the rest is the name, unchanged.
            *beginName = line.size() > 10 ? line.substr(10) : std::string();
            if (line.size() > kMaxBeginLine)
                beginName->assign(1, '\0'); // refused as an invalid name
            return true;
        }
        if (startsWith(piece, "size")) {
            bool isNumber = false;
            QByteArray(piece.size() > 5 ? piece.c_str() + 5 : "").trimmed().toLongLong(&isNumber);
            if (!isNumber)
                return false;
        } else if (startsWith(piece, "table")) {
            std::string first, second;
            bool ended1 = true, ended2 = true;
            m_in.readPiece(first, kHeaderPiece, &ended1);
            m_in.readPiece(second, kHeaderPiece, &ended2);
            lines += 2;
            atLineStart = ended2;
            m_map.fill(-1);
            for (std::size_t i = 0; i < 32; ++i) {
                if (i < first.size())
                    m_map[i] = static_cast<unsigned char>(first[i]);
                if (i < second.size())
                    m_map[32 + i] = static_cast<unsigned char>(second[i]);
            }
            m_autoDetect = false;
        } else if (startsWith(piece, "charmap")) {
            m_map.fill(-1);
            for (std::size_t i = 0; i < 64 && 8 + i < piece.size(); ++i)
                m_map[i] = static_cast<unsigned char>(piece[8 + i]);
            m_autoDetect = false;
        }
    }
    return false;
}

void DecodeRun::startProgress()
{
    m_step = std::max<long long>(1, progressPercent(m_s.progressNotify) * m_in.size() / 100);
    m_nextReport = m_step;
}

void DecodeRun::progress(bool atEnd)
{
    int percent = 100;
    if (!atEnd) {
        if (m_in.position() < m_nextReport)
            return;
        m_nextReport = (m_in.position() / m_step + 1) * m_step;
        percent = m_in.size() > 0
                      ? int(std::min<long long>(100, m_in.position() * 100 / m_in.size()))
                      : 0;
    } else if (m_lastPercent == 100) {
        return;
    }
    m_lastPercent = percent;
    if (m_sender->OnProgress)
        m_sender->OnProgress(m_sender, m_outputPath, percent);
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Finds and opens the next volume. False when the decode stops (reported here).
bool DecodeRun::openNextVolume()
{
    const QString previous = QFileInfo(m_currentSource).absoluteFilePath();
    m_in.close();
    ++m_volume;
    QString path =
        nextVolumeName(m_s.archiveFile, m_volume, m_s.nextVolumeName, m_s.volumeLongFilenames);
    if (m_askForVolumes || !isFile(path)) {
        m_askForVolumes = true;
        if (!m_sender->OnNextVolume) {
            report(path, E_FILE_NOT_FOUND);
            return false;
        }
        for (;;) {
            const qsizetype slash = path.lastIndexOf(u'/');
            QString dir = path.left(slash + 1);
            QString fn = path.mid(slash + 1);
            bool cancel = false;
            m_sender->OnNextVolume(m_sender, dir, fn, QString::number(m_volume), cancel);
            if (cancel) {
                report(m_outputPath, E_EOL_NOT_FOUND);
                return false;
            }
            path = withSlash(dir) + fn;
            if (isFile(path) && QFileInfo(path).absoluteFilePath() != previous &&
                QFileInfo(path).canonicalFilePath() != QFileInfo(previous).canonicalFilePath())
                break;
        }
    }
    m_currentSource = path;
    if (!m_in.open(path)) {
        report(path, E_OPEN);
        return false;
    }
    startProgress();
    return true;
}

// Skips a further volume's header: up to a line that begins with "begin", or up to a line that
// starts with the full-line length character (data before "begin": 25140, not stopping).
void DecodeRun::skipVolumeHeader()
{
    std::string line;
    for (;;) {
        if (aborted())
            return;
        const int c = m_in.peek();
        if (c < 0)
            return;
        if (c == m_fullLineChar) {
            report(m_currentSource, E_LINE_BEFORE_BEGIN,
                   QStringLiteral("line starting with %1 found before \"begin\"").arg(c));
            return;
        }
        m_in.readLine(line, 8);
        if (startsWith(line, "begin"))
            return;
    }
}

bool DecodeRun::body()
{
    startProgress();
    std::string beginName;
    if (!scanHeader(&beginName))
        return false;

    // The map: XX unless the first data line starts with "M"; a table or charmap gives it.
    const int first = m_in.peek();
    if (m_autoDetect) {
        // A short first line (a file of fewer than 45 bytes) has no "M": it is UU text when it
        // is exactly the UU line its length character announces.
        bool uu = first == 'M';
        if (!uu && first >= 0 && first != m_fullLineChar) {
            m_in.readLine(m_pendingLine, kMaxDataLineChars + 2);
            m_hasPendingLine = true;
            while (!m_pendingLine.empty() && m_pendingLine.back() == '\r')
                m_pendingLine.pop_back();
            uu = isUuDataLine(m_pendingLine);
        }
        if (uu) {
            m_map = uuCharMap();
            m_fullLineChar = 'M';
            m_method = QStringLiteral("UUdecode");
        } else if (first >= 0 && first != m_fullLineChar) {
            report(m_s.archiveFile, E_METHOD);
        }
    } else if (first >= 0) {
        m_fullLineChar = first;
    }
    const ReverseTable reverse = makeReverseTable(m_map);

    QStringList folders;
    QString fileName;
    if (!splitOutputName(beginName, &folders, &fileName)) {
        report(decodeOemName(beginName), E_FILENAME);
        return false;
    }
    m_outputPath =
        m_s.extractDir + (folders.isEmpty() ? QString() : folders.join(u'/') + u'/') + fileName;
    // The encoded text itself is never the output: truncating it would destroy it.
    if (m_in.isSameFile(m_outputPath)) {
        report(m_outputPath, E_OPEN);
        return false;
    }
    struct stat st = {};
    if (::lstat(QFile::encodeName(m_outputPath).constData(), &st) == 0 && m_sender->OnFileExists) {
        bool accept = true;
        m_sender->OnFileExists(m_sender, m_outputPath, QFileInfo(m_s.archiveFile).lastModified(),
                               accept);
        if (!accept)
            return false;
    }
    bool extract = true;
    if (m_sender->OnBegin)
        m_sender->OnBegin(m_sender, m_outputPath, 0, extract);
    if (!extract)
        return true;

    qCDebug(lcUuCodec) << m_method << m_s.archiveFile << "into" << m_outputPath;
    const int fd = m_replacing.create(m_s.extractDir, folders, fileName);
    if (fd < 0) {
        report(m_outputPath, E_OPEN);
        if (m_sender->OnEnd)
            m_sender->OnEnd(m_sender, m_outputPath, false);
        return false;
    }
    m_out.adopt(fd);

    // Data lines. A line is read up to its line feed, whatever its length, but only its first
    // kMaxDataLineChars characters are kept: the length character and the 84 characters that the
    // largest count (63 bytes) needs; the rest of a longer line is dropped unread. A character
    // outside the map, and one missing because the line is short, has the value 0. So every line
    // writes exactly the count its length character gives (0 to 63 bytes), no input can write
    // past the line buffer, and the result of any input is defined.
    bool sawEnd = false;
    bool cancelled = false;
    bool stopped = false;
    std::string line;
    unsigned char bytes[kMaxLineBytes];
    while (!sawEnd && !stopped) {
        for (;;) {
            if (aborted()) {
                cancelled = true;
                break;
            }
            if (m_hasPendingLine) {
                line = std::move(m_pendingLine);
                m_hasPendingLine = false;
            } else if (!m_in.readLine(line, kMaxDataLineChars + 2)) {
                break; // the end of the file
            }
            while (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                break; // a lone line feed ends this file's data
            if (startsWith(line, "end")) {
                sawEnd = true;
                break;
            }
            const int n = decodeDataLine(reverse, line.data(), line.size(), bytes);
            if (n > 0 && !m_out.write(std::string_view(reinterpret_cast<const char *>(bytes),
                                                       std::size_t(n)))) {
                report(m_outputPath, E_WRITE);
                stopped = true;
                break;
            }
            progress(false);
        }
        if (sawEnd || stopped || cancelled)
            break;
        if (m_in.failed()) {
            report(m_currentSource, E_OPEN);
            stopped = true;
            break;
        }
        if (!openNextVolume()) {
            stopped = true;
            break;
        }
        skipVolumeHeader();
    }

    if (!m_out.close()) {
        if (!stopped)
            report(m_outputPath, E_WRITE);
        sawEnd = false;
    }
    progress(true);
    m_in.close();
    if (cancelled)
        report(m_outputPath, E_EOL_NOT_FOUND);
    // Only a complete decode takes the target's place; otherwise the target stays as it was.
    bool ok = sawEnd && !stopped && !cancelled;
    if (ok && !m_replacing.commit()) {
        report(m_outputPath, E_WRITE);
        ok = false;
    }
    m_replacing.discard();
    if (m_sender->OnEnd)
        m_sender->OnEnd(m_sender, m_outputPath, ok);
    return ok;
}

} // namespace

bool splitOutputName(const std::string &beginName, QStringList *folders, QString *fileName)
{
    folders->clear();
    fileName->clear();
    if (beginName.find('\0') != std::string::npos)
        return false;
    QString name = decodeOemName(beginName);
    name.replace(u'\\', u'/');
    if (name.size() >= 2 && name[1] == u':' && name[0].unicode() < 128 && name[0].isLetter())
        name = name.mid(2);
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString file = name.mid(slash + 1);
    if (file.isEmpty() || file == u"." || file == u"..")
        return false;
    const QStringList parts = name.left(std::max<qsizetype>(slash, 0)).split(u'/');
    for (const QString &part : parts) {
        if (part == u"..")
            return false;
        if (!part.isEmpty() && part != u".")
            folders->append(part);
    }
    *fileName = file;
    return true;
}

TUUDecode::TUUDecode() = default;

QString TUUDecode::ArchiveFile() const
{
    std::lock_guard lock(m_mutex);
    return m_archiveFile;
}

void TUUDecode::setArchiveFile(const QString &value)
{
    const TArcType type = value.isEmpty() ? atNone : detectArcType(value);
    std::lock_guard lock(m_mutex);
    m_archiveFile = value;
    m_arcType = type;
}

TArcType TUUDecode::ArcType() const
{
    std::lock_guard lock(m_mutex);
    return m_arcType;
}

void TUUDecode::setArcType(TArcType value)
{
    std::lock_guard lock(m_mutex);
    m_arcType = value;
}

QString TUUDecode::ExtractDir() const
{
    std::lock_guard lock(m_mutex);
    return m_extractDir;
}

void TUUDecode::setExtractDir(const QString &value)
{
    std::lock_guard lock(m_mutex);
    m_extractDir = withSlash(value);
}

int TUUDecode::MaxHeaderLines() const
{
    std::lock_guard lock(m_mutex);
    return m_maxHeaderLines;
}

void TUUDecode::setMaxHeaderLines(int value)
{
    std::lock_guard lock(m_mutex);
    m_maxHeaderLines = value;
}

TNextVolumeName TUUDecode::NextVolumeName() const
{
    std::lock_guard lock(m_mutex);
    return m_nextVolumeName;
}

void TUUDecode::setNextVolumeName(TNextVolumeName value)
{
    std::lock_guard lock(m_mutex);
    m_nextVolumeName = value;
}

bool TUUDecode::VolumeLongFilenames() const
{
    std::lock_guard lock(m_mutex);
    return m_volumeLongFilenames;
}

void TUUDecode::setVolumeLongFilenames(bool value)
{
    std::lock_guard lock(m_mutex);
    m_volumeLongFilenames = value;
}

int TUUDecode::VolumeStartNum() const
{
    std::lock_guard lock(m_mutex);
    return m_volumeStartNum;
}

void TUUDecode::setVolumeStartNum(int value)
{
    std::lock_guard lock(m_mutex);
    m_volumeStartNum = std::clamp(value, 0, 10);
}

TProgressNotify TUUDecode::ProgressNotify() const
{
    std::lock_guard lock(m_mutex);
    return m_progressNotify;
}

void TUUDecode::setProgressNotify(TProgressNotify value)
{
    std::lock_guard lock(m_mutex);
    m_progressNotify = value;
}

TCpuType TUUDecode::CpuType() const
{
    std::lock_guard lock(m_mutex);
    return m_cpuType;
}

void TUUDecode::setCpuType(TCpuType value)
{
    std::lock_guard lock(m_mutex);
    m_cpuType = value;
}

bool TUUDecode::Extract(const std::atomic<bool> *abortFlag)
{
    QString archiveFile, extractDir;
    {
        std::lock_guard lock(m_mutex);
        if (m_extractDir.isEmpty()) {
            const qsizetype slash = m_archiveFile.lastIndexOf(u'/');
            m_extractDir = slash >= 0 ? m_archiveFile.left(slash + 1) : QString();
            if (m_extractDir.isEmpty())
                m_extractDir = withSlash(QDir::currentPath());
        }
        archiveFile = m_archiveFile;
        extractDir = m_extractDir;
    }
    return run(archiveFile, ArcType(), extractDir, abortFlag);
}

bool TUUDecode::Extract(const QString &archiveFile, const QString &extractDir,
                        const std::atomic<bool> *abortFlag)
{
    QString dir = withSlash(extractDir);
    if (dir.isEmpty()) {
        const qsizetype slash = archiveFile.lastIndexOf(u'/');
        dir = slash >= 0 ? archiveFile.left(slash + 1) : withSlash(QDir::currentPath());
    }
    const TArcType type = archiveFile.isEmpty() ? atNone : detectArcType(archiveFile);
    return run(archiveFile, type, dir, abortFlag);
}

bool TUUDecode::run(const QString &archiveFile, TArcType arcType, const QString &extractDir,
                    const std::atomic<bool> *abortFlag)
{
    DecodeSettings s;
    {
        std::lock_guard lock(m_mutex);
        if (m_cpuType == cpt80486)
            m_cpuType = cptAuto;
        s = {archiveFile,      arcType,          extractDir,
             m_maxHeaderLines, m_nextVolumeName, m_volumeLongFilenames,
             m_volumeStartNum, m_progressNotify};
    }
    // A relative folder is taken from the current folder.
    if (!s.extractDir.startsWith(u'/'))
        s.extractDir = withSlash(QDir::current().absoluteFilePath(s.extractDir));
    return DecodeRun(this, std::move(s), abortFlag).run();
}

} // namespace hb::packaging
