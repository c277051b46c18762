// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/uu/uuencode.h"

#include "studio/packaging/uu/uufile.h"
#include "studio/packaging/uu/uulogging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::packaging {

namespace {

// body() takes at most this many source bytes per encoded line; the last data line may carry
// fewer, and a line that carries none ends the data.
constexpr int kBytesPerLine = 45;
// readSome() grows m_in by this many bytes per read call.
constexpr std::size_t kReadChunk = 32768;
// Every line written ends with CR LF, whatever the platform.
const char kCrLf[] = "\r\n";

// A snapshot of the component's properties taken under its mutex, so a run never reads the
// component again; the field order must match the brace lists in both Encode() overloads.
struct EncodeSettings
{
    QString archiveFile;
    QString outFilename;
    TCompressMethod method = cmUUEncode;
    // Multiplied by 16 in body() to give lines per volume; 0 never splits.
    int kbytesPerVolume = 0;
    bool writeTable = false;
    TProgressNotify progressNotify = TProgressNotify::Ten;
};

// One encode: everything it changes lives here, never in the component.
class EncodeRun
{
public:
    // m_s is declared before m_map, so it is already initialised when m_s.method picks the
    // character map; reordering the members would read an unset method.
    EncodeRun(TUUEncode *sender, EncodeSettings settings)
        : m_sender(sender), m_s(std::move(settings)),
          m_map(m_s.method == cmXXEncode ? xxCharMap() : uuCharMap())
    {
    }

    bool run();

private:
    bool body();
    void report(const QString &path, int code, const QString &volumeId = {});
    bool readSome();
    bool put(std::string_view text);
    bool putLine(std::string_view text);
    bool closeCurrent();
    bool openVolume();
    void progress(bool atEnd);

    TUUEncode *m_sender;
    EncodeSettings m_s;
    const CharMap &m_map;

    // -1 whenever no source is open; run() closes it after body(), which can return early with it
    // still open.
    int m_source = -1;
    // Stays 0 for a source that is not a regular file, so progress reports 0 until the end.
    long long m_sourceSize = 0;
    long long m_consumed = 0;
    // Bytes consumed between progress reports, at least 1.
    long long m_step = 1;
    long long m_nextReport = 1;
    // The last percent reported, so the final 100 is not sent twice.
    int m_lastPercent = -1;
    std::string m_in;
    // Offset of the first unencoded byte in m_in; the bytes before it are already written.
    std::size_t m_inBegin = 0;
    bool m_sourceEnded = false;

    detail::OutputFile m_out;
    QString m_currentPath; // the file being written (the output or a volume)
    int m_volumes = 0;     // volumes after the first
};

// Only the file-name part goes to OnError; the debug log gets the full path.
void EncodeRun::report(const QString &path, int code, const QString &volumeId)
{
    const QString text = uuErrorText(code);
    qCDebug(lcUuCodec) << "encode error" << code << text << path;
    if (m_sender->OnError)
        m_sender->OnError(m_sender, fileNamePart(path), text, volumeId, code);
}

// Checks the names and the output's state, then calls OnActivate, OnBegin, body(), OnEnd,
// OnElaspedTime and OnDeactivate in that order; OnEnd is called only when OnBegin let the encode
// go ahead.
bool EncodeRun::run()
{
    if (m_s.archiveFile.isEmpty()) {
        report(m_s.archiveFile, E_FILENAME);
        return false;
    }
    if (m_s.outFilename.isEmpty()) {
        // The output name is empty here, so this literal stands in for it in the error.
        report(QStringLiteral("OutFile"), E_FILENAME);
        return false;
    }

    // An output that is read-only, hidden (a dot name), a folder or a special file is written
    // only when the handler allows it and it can be made an ordinary writeable file.
    const QByteArray outNative = QFile::encodeName(m_s.outFilename);
    struct stat st = {};
    if (::stat(outNative.constData(), &st) == 0) {
        const bool regular = S_ISREG(st.st_mode);
        const bool hidden = fileNamePart(m_s.outFilename).startsWith(u'.');
        if (!regular || hidden || !(st.st_mode & S_IWUSR)) {
            bool writeToFile = false;
            if (m_sender->OnNonWriteableArchive)
                m_sender->OnNonWriteableArchive(m_sender, m_s.outFilename, writeToFile);
            // For example, a regular file with mode 0444 whose handler says yes gets the owner
            // write bit; a hidden regular file that is already writeable needs only the handler's
            // yes; a folder or device never clears, whatever the handler answers.
            const bool cleared = writeToFile && regular &&
                                 ((st.st_mode & S_IWUSR) ||
                                  ::chmod(outNative.constData(), st.st_mode | S_IWUSR) == 0);
            if (!cleared) {
                report(m_s.outFilename, E_WRITE);
                return false;
            }
        }
    }

    QElapsedTimer timer;
    timer.start();
    if (m_sender->OnActivate)
        m_sender->OnActivate(m_sender);
    // If OnBegin sets this to false, body() is skipped and ok stays true, so a skipped run counts
    // as success.
    bool extract = true;
    if (m_sender->OnBegin)
        m_sender->OnBegin(m_sender, m_s.outFilename, 0, extract);
    bool ok = true;
    if (extract) {
        ok = body();
        if (m_source >= 0)
            ::close(m_source);
        m_source = -1;
        if (m_sender->OnEnd)
            m_sender->OnEnd(m_sender, m_s.outFilename, ok);
    }
    if (m_sender->OnElaspedTime)
        m_sender->OnElaspedTime(m_sender, double(timer.nsecsElapsed()) / 1e9);
    if (m_sender->OnDeactivate)
        m_sender->OnDeactivate(m_sender);
    return ok;
}

// Moves the unread bytes to the front of m_in, then reads up to kReadChunk more behind them and
// retries on EINTR. It returns false only on a read error and sets m_sourceEnded when read returns
// 0.
bool EncodeRun::readSome()
{
    if (m_sourceEnded)
        return true;
    if (m_inBegin > 0) {
        m_in.erase(0, m_inBegin);
        m_inBegin = 0;
    }
    const std::size_t have = m_in.size();
    m_in.resize(have + kReadChunk);
    ssize_t n;
    do {
        n = ::read(m_source, m_in.data() + have, kReadChunk);
    } while (n < 0 && errno == EINTR);
    // Clamping n at 0 makes a failed read restore the old size instead of cutting off buffered
    // data.
    m_in.resize(have + std::size_t(std::max<ssize_t>(n, 0)));
    if (n < 0)
        return false;
    if (n == 0)
        m_sourceEnded = true;
    return true;
}

bool EncodeRun::put(std::string_view text)
{
    if (m_out.write(text))
        return true;
    // VolumeID is empty for the first file, else the volume number, e.g. "2" for the second
    // further volume.
    report(m_currentPath, E_WRITE, m_volumes ? QString::number(m_volumes) : QString());
    return false;
}

bool EncodeRun::putLine(std::string_view text)
{
    return put(text) && put(kCrLf);
}

bool EncodeRun::closeCurrent()
{
    bool flushFailed = false;
    // The close also writes out the buffered data; flushFailed tells a failed final write
    // (E_WRITE) apart from a failed close (E_CLOSE).
    if (m_out.close(&flushFailed))
        return true;
    report(m_currentPath, flushFailed ? E_WRITE : E_CLOSE,
           m_volumes ? QString::number(m_volumes) : QString());
    return false;
}

bool EncodeRun::openVolume()
{
    // Further volumes are always named with nvChangeExt from the output name and the volume count.
    m_currentPath =
        m_volumes == 0 ? m_s.outFilename : nextVolumeName(m_s.outFilename, m_volumes, nvChangeExt);
    const int fd = detail::createOutputFile(m_currentPath);
    if (fd < 0) {
        report(m_currentPath, E_OPEN, m_volumes ? QString::number(m_volumes) : QString());
        return false;
    }
    m_out.adopt(fd);
    return true;
}

// Outside the end, a report is made only when m_consumed reaches m_nextReport, which then moves to
// the next multiple of m_step. For example, with m_step 100 and 450 bytes consumed, the next
// report comes at 500 bytes.
void EncodeRun::progress(bool atEnd)
{
    int percent;
    if (atEnd) {
        percent = 100;
    } else {
        if (m_consumed < m_nextReport)
            return;
        m_nextReport = (m_consumed / m_step + 1) * m_step;
        percent =
            m_sourceSize > 0 ? int(std::min<long long>(100, m_consumed * 100 / m_sourceSize)) : 0;
    }
    // When the last step report already said 100, the closing call adds nothing.
    if (atEnd && m_lastPercent == 100)
        return;
    m_lastPercent = percent;
    if (m_sender->OnProgress)
        m_sender->OnProgress(m_sender, m_s.outFilename, percent);
    // Lets the application's event loop run between lines when an application object exists.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool EncodeRun::body()
{
    const QByteArray sourceNative = QFile::encodeName(m_s.archiveFile);
    m_source = ::open(sourceNative.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    // A folder cannot be encoded; failing to open it or to stat it gives the same E_OPEN.
    if (m_source < 0 || ::fstat(m_source, &st) != 0 || S_ISDIR(st.st_mode)) {
        report(m_s.archiveFile, E_OPEN);
        return false;
    }
    m_sourceSize = S_ISREG(st.st_mode) ? st.st_size : 0;
    // For example, if progressPercent gives 10 and the source has 1,000,000 bytes, the step is
    // 100,000; with 5 bytes the product is 0, so the step becomes 1.
    m_step = std::max<long long>(1, progressPercent(m_s.progressNotify) * m_sourceSize / 100);
    m_nextReport = m_step;

    // Writing over the source would destroy it before it is read.
    if (detail::sameFile(m_s.archiveFile, m_s.outFilename)) {
        // This check must come before openVolume(), because createOutputFile truncates the output,
        // which here is the source.
        report(m_s.outFilename, E_OPEN);
        return false;
    }
    if (!openVolume())
        return false;

    // Only the file name, not its folder, goes into the "begin" line, with the mode fixed at 644.
    const std::string sourceName = fileNamePart(m_s.archiveFile).toUtf8().toStdString();
    const std::string beginLine = "begin 644 " + sourceName;
    if (!putLine(TUUEncode::bannerLine(m_s.method).toStdString()) || !putLine({}))
        return false;
    // The table is the 64 map characters written as two lines of 32, followed by a blank line.
    if (m_s.writeTable) {
        std::string first, second;
        for (int v = 0; v < 32; ++v) {
            first.push_back(static_cast<char>(m_map[v]));
            second.push_back(static_cast<char>(m_map[v + 32]));
        }
        if (!putLine("table") || !putLine(first) || !putLine(second) || !putLine({}))
            return false;
    }
    if (!putLine(beginLine))
        return false;

    // A volume holds kbytesPerVolume * 16 lines, counted from 3.
    const long long volumeLines = static_cast<long long>(m_s.kbytesPerVolume) * 16;
    // With KBytesPerVolume 1, a volume holds 16 lines: the count reaches 16 after 13 data lines
    // and the split follows.
    long long lineCount = 3;
    std::string line;
    line.reserve(2 + 60 + 2);
    for (;;) {
        // Refills until a whole 45-byte line is buffered or the source has ended.
        while (m_in.size() - m_inBegin < std::size_t(kBytesPerLine) && !m_sourceEnded) {
            if (!readSome()) {
                // A read error on the source is reported as E_OPEN.
                report(m_s.archiveFile, E_OPEN);
                return false;
            }
        }
        // For example, a 100-byte source gives data lines of 45, 45 and 10 bytes, then a line of 0
        // bytes that ends the loop.
        const int n = int(std::min<std::size_t>(kBytesPerLine, m_in.size() - m_inBegin));
        line.clear();
        appendEncodedLine(m_map, reinterpret_cast<const unsigned char *>(m_in.data()) + m_inBegin,
                          n, line);
        m_inBegin += std::size_t(n);
        if (!putLine(line))
            return false;
        m_consumed += n;
        // The zero-length line is written before this break, and the break comes before the volume
        // check, so the terminating line never opens a new volume.
        if (n == 0)
            break;
        progress(false);
        if (volumeLines > 0 && ++lineCount >= volumeLines) {
            // The volume is full and the last line carried data: go on in the next one.
            if (!closeCurrent())
                return false;
            ++m_volumes;
            if (!openVolume())
                return false;
            // Each further volume starts with "part N" and repeats the "begin" line; the count
            // restarts at 3, the same as in the first volume.
            if (!putLine("part " + std::to_string(m_volumes)) || !putLine(beginLine))
                return false;
            lineCount = 3;
        }
    }
    // The trailer gives the total number of source bytes encoded.
    if (!putLine("end") || !putLine(std::to_string(m_consumed) + " bytes"))
        return false;
    if (m_volumes > 0 && !putLine("encoded into " + std::to_string(m_volumes) + " file(s)"))
        return false;
    if (!closeCurrent())
        return false;
    // 100 percent is sent only once the last volume has closed without error.
    progress(true);
    return true;
}

} // namespace

TUUEncode::TUUEncode() = default;

QString TUUEncode::bannerLine(TCompressMethod method)
{
    return (method == cmXXEncode ? QStringLiteral("XXencode") : QStringLiteral("UUencode")) +
           QStringLiteral(" 1.60 (Orvanta Harbel 98 for Linux)");
}

QString TUUEncode::ArchiveFile() const
{
    std::lock_guard lock(m_mutex);
    return m_archiveFile;
}

void TUUEncode::setArchiveFile(const QString &value)
{
    std::lock_guard lock(m_mutex);
    m_archiveFile = value;
}

QString TUUEncode::OutFilename() const
{
    std::lock_guard lock(m_mutex);
    return m_outFilename;
}

// An empty name is ignored before the lock is taken; other names get the ".enc" rule.
void TUUEncode::setOutFilename(const QString &value)
{
    if (value.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    m_outFilename = withEncExtension(value);
}

TCompressMethod TUUEncode::CompressMethod() const
{
    std::lock_guard lock(m_mutex);
    return m_method;
}

void TUUEncode::setCompressMethod(TCompressMethod value)
{
    // Any other method is ignored and the property keeps its value.
    if (value != cmUUEncode && value != cmXXEncode)
        return;
    std::lock_guard lock(m_mutex);
    m_method = value;
}

int TUUEncode::KBytesPerVolume() const
{
    std::lock_guard lock(m_mutex);
    return m_kbytesPerVolume;
}

void TUUEncode::setKBytesPerVolume(int value)
{
    std::lock_guard lock(m_mutex);
    // Negative sizes are stored as 0, which means no splitting.
    m_kbytesPerVolume = std::max(0, value);
}

bool TUUEncode::WriteTableToFile() const
{
    std::lock_guard lock(m_mutex);
    return m_writeTable;
}

void TUUEncode::setWriteTableToFile(bool value)
{
    std::lock_guard lock(m_mutex);
    m_writeTable = value;
}

TProgressNotify TUUEncode::ProgressNotify() const
{
    std::lock_guard lock(m_mutex);
    return m_progressNotify;
}

void TUUEncode::setProgressNotify(TProgressNotify value)
{
    std::lock_guard lock(m_mutex);
    m_progressNotify = value;
}

int TUUEncode::FileAttribute() const
{
    std::lock_guard lock(m_mutex);
    return m_fileAttribute;
}

void TUUEncode::setFileAttribute(int value)
{
    std::lock_guard lock(m_mutex);
    m_fileAttribute = value;
}

// The properties are copied under the lock and the run goes on without it, so event handlers can
// call this component's getters and setters; std::mutex is not recursive, so holding the lock
// during the run would deadlock them.
bool TUUEncode::Encode()
{
    EncodeSettings s;
    {
        std::lock_guard lock(m_mutex);
        s = {m_archiveFile,     m_outFilename, m_method,
             m_kbytesPerVolume, m_writeTable,  m_progressNotify};
    }
    return EncodeRun(this, std::move(s)).run();
}

bool TUUEncode::Encode(const QString &archiveFile, const QString &outFilename,
                       QString *usedOutFilename)
{
    EncodeSettings s;
    {
        std::lock_guard lock(m_mutex);
        // An empty name stays empty, so run() reports E_FILENAME instead of encoding into a name
        // made only from the extension.
        s = {archiveFile,  outFilename.isEmpty() ? QString() : withEncExtension(outFilename),
             m_method,     m_kbytesPerVolume,
             m_writeTable, m_progressNotify};
    }
    // The name is returned even when the run then fails.
    if (usedOutFilename)
        *usedOutFilename = s.outFilename;
    return EncodeRun(this, std::move(s)).run();
}

} // namespace hb::packaging
