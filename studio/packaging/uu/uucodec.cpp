// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/packaging/uu/uucodec.h"

#include "platform/core/cp437.h"

#include <QFile>
#include <QStringDecoder>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb::packaging {

// Each identifier has one fixed text; any other code gives an empty string.
QString uuErrorText(int code)
{
    switch (code) {
    case E_WRITE:
        return QStringLiteral("Error writing to file");
    case E_CLOSE:
        return QStringLiteral("Error closing file");
    case E_UNEXPECTED_EOL:
        return QStringLiteral("Unexpected end of line");
    case E_EOL_NOT_FOUND:
        return QStringLiteral("EOL not found");
    case E_FILE_NOT_FOUND:
        return QStringLiteral("File not found");
    case E_OPEN:
        return QStringLiteral("Error opening file");
    case E_LINE_BEFORE_BEGIN:
        return QStringLiteral("Line found before 'BEGIN'");
    case E_ARCTYPE:
        return QStringLiteral("Invalid or unsupported archive type for this operation");
    case E_FILENAME:
        return QStringLiteral("Invalid file name");
    case E_METHOD:
        return QStringLiteral("Unsupported compression method");
    default:
        return {};
    }
}

// The last return is reached only by a value outside the five enumerators, and gives the same 10
// as Ten.
int progressPercent(TProgressNotify notify)
{
    switch (notify) {
    case TProgressNotify::Five:
        return 5;
    case TProgressNotify::Ten:
        return 10;
    case TProgressNotify::Fifteen:
        return 15;
    case TProgressNotify::Twenty:
        return 20;
    case TProgressNotify::TwentyFive:
        return 25;
    }
    return 10;
}

namespace {

// Value 0 is written as the grave accent rather than the blank; values 1 to 63 become codes 33 to
// 95, so value 1 is "!".
CharMap makeUuMap()
{
    CharMap m{};
    m[0] = '`';
    for (int v = 1; v < 64; ++v)
        m[v] = 32 + v;
    return m;
}

// Value v is the v-th character of the 64-character string; its terminating NUL at index 64 is
// never read.
CharMap makeXxMap()
{
    static const char chars[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    CharMap m{};
    for (int v = 0; v < 64; ++v)
        m[v] = static_cast<unsigned char>(chars[v]);
    return m;
}

} // namespace

// The function-local static is built once, on the first call, even when several threads make that
// first call together.
const CharMap &uuCharMap()
{
    static const CharMap m = makeUuMap();
    return m;
}

const CharMap &xxCharMap()
{
    static const CharMap m = makeXxMap();
    return m;
}

// The -1 entries of a short map are skipped by the c >= 0 test, and the r[c] < 0 test keeps the
// lower value of a duplicated character. The blank is set to 0 afterwards in every map, so for UU
// both the blank and the grave accent decode to 0.
ReverseTable makeReverseTable(const CharMap &map)
{
    ReverseTable r;
    r.fill(-1);
    for (int v = 0; v < 64; ++v) {
        const int c = map[v];
        if (c >= 0 && c < 256 && r[c] < 0)
            r[c] = v;
    }
    r[' '] = 0;
    return r;
}

// Example with the UU map: "Cat" (0x43 0x61 0x74) gives values 16, 54, 5, 52, so the line is
// "#0V%T", where "#" is map[3]. Four bytes give two groups, the second padded with two zero bytes:
// 9 characters.
void appendEncodedLine(const CharMap &map, const unsigned char *data, int n, std::string &out)
{
    out.push_back(static_cast<char>(map[n & 63]));
    for (int i = 0; i < n; i += 3) {
        const unsigned b0 = data[i];
        const unsigned b1 = i + 1 < n ? data[i + 1] : 0;
        const unsigned b2 = i + 2 < n ? data[i + 2] : 0;
        out.push_back(static_cast<char>(map[b0 >> 2]));
        out.push_back(static_cast<char>(map[((b0 & 3) << 4) | (b1 >> 4)]));
        out.push_back(static_cast<char>(map[((b1 & 15) << 2) | (b2 >> 6)]));
        out.push_back(static_cast<char>(map[b2 & 63]));
    }
}

int decodeDataLine(const ReverseTable &reverse, const char *line, std::size_t len,
                   unsigned char out[kMaxLineBytes])
{
    if (len == 0)
        return -1;
    // n can be 0 to 63; a line starting with a blank gives 0 and writes nothing, while -1 comes
    // only from a first character outside the map.
    const int n = reverse[static_cast<unsigned char>(line[0])];
    if (n < 0)
        return -1;
    // A character outside the map, or one missing because the line ended early, has the value 0.
    auto value = [&](std::size_t i) -> unsigned {
        // Index 85 and beyond reads as 0, so at most 21 groups at positions 1 to 84 are looked at,
        // matching the largest n of 63.
        if (i >= len || i >= static_cast<std::size_t>(kMaxDataLineChars))
            return 0;
        const int v = reverse[static_cast<unsigned char>(line[i])];
        return v < 0 ? 0u : static_cast<unsigned>(v);
    };
    int written = 0;
    // The last group writes only what n still needs: n = 4 reads two groups and takes one byte
    // from the second.
    for (std::size_t pos = 1; written < n; pos += 4) {
        const unsigned c0 = value(pos), c1 = value(pos + 1), c2 = value(pos + 2),
                       c3 = value(pos + 3);
        const unsigned char bytes[3] = {
            static_cast<unsigned char>((c0 << 2) | (c1 >> 4)),
            static_cast<unsigned char>(((c1 & 15) << 4) | (c2 >> 2)),
            static_cast<unsigned char>(((c2 & 3) << 6) | c3),
        };
        for (int k = 0; k < 3 && written < n; ++k)
            out[written++] = bytes[k];
    }
    // The result is the length character's count, not the number of characters consumed.
    return n;
}

QString fileNamePart(const QString &path)
{
    // Without a slash lastIndexOf gives -1, and mid(0) returns the whole path.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString nextVolumeName(const QString &base, int n, TNextVolumeName how, bool longFilenames)
{
    const qsizetype slash = base.lastIndexOf(u'/');
    const QString folder = base.left(slash + 1);
    const QString name = base.mid(slash + 1);
    const QString number = QString::number(n);
    const qsizetype digits = number.size();
    const qsizetype dot = name.lastIndexOf(u'.');

    // Example: "/v/data.uue" with n = 2 keeps ".uu" and gives "/v/data.uu2"; n = 12 keeps ".u" and
    // gives "data.u12"; n = 1000 keeps nothing and drops the dot too: "data1000".
    if (how == nvChangeExt) {
        if (dot < 0)
            return folder + name + number;
        const qsizetype keep = std::max<qsizetype>(0, 4 - digits);
        return folder + name.left(dot) + name.mid(dot).left(keep) + number;
    }
    // Example: "report.uue" with n = 3 gives "repor3.uue"; with longFilenames the stem is cut to 7
    // characters, so it stays "report" and gives "report3.uue".
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    const qsizetype stemLength = longFilenames ? std::max<qsizetype>(0, 8 - digits)
                                               : std::max<qsizetype>(0, stem.size() - digits);
    return folder + stem.left(stemLength) + number + ext;
}

QString withEncExtension(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // Requiring the dot after the last slash keeps a dot in a folder name from counting:
    // "/a.b/file" gives "/a.b/file.enc", while "/x/f.uue" gives "/x/f.enc".
    if (dot > slash)
        return path.left(dot) + QStringLiteral(".enc");
    return path + QStringLiteral(".enc");
}

// The type of a file: 5 bytes or fewer have none; "MZ" marks a program, never UU text; then the
// archive signatures in the first four bytes; then the extension, compared without regard to
// case. A file that cannot be read is typed by its extension alone, so that a decode of it
// reports that it cannot be opened.
TArcType detectArcType(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat test then reads the
    // head only of regular files, and anything else is typed by its extension.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        struct stat st = {};
        unsigned char head[4] = {};
        ssize_t got = -1;
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (regular)
            got = ::read(fd, head, sizeof head);
        ::close(fd);
        if (regular) {
            // The size test comes before every signature, so a file of 5 bytes or fewer is atNone
            // even with a known extension.
            if (st.st_size <= 5)
                return atNone;
            if (got >= 2 && head[0] == 'M' && head[1] == 'Z')
                return atExe;
            // The signatures are compared only when all four bytes were read.
            if (got == 4) {
                if (head[0] == 'P' && head[1] == 'K' &&
                    ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6) ||
                     (head[2] == 7 && head[3] == 8)))
                    return atZip;
                if (std::memcmp(head, "Rar!", 4) == 0)
                    return atRar;
                if (std::memcmp(head, "MSCF", 4) == 0)
                    return atCab;
                if (std::memcmp(head, "ZOO ", 4) == 0)
                    return atZoo;
                if (head[0] == 0x1F && head[1] == 0x8B)
                    return atGZip;
                if (head[0] == 0x1F && head[1] == 0x9D)
                    return atZ;
                if (head[0] == 0x60 && head[1] == 0xEA)
                    return atArj;
            }
        }
    }
    // Files that could not be opened, are not regular, or matched no signature land here. The
    // uppercased part from the last dot decides, so "x.tar.gz" gives ".GZ" and atGZip.
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return atUnknown;
    const QString ext = name.mid(dot).toUpper();
    struct Entry
    {
        const char *ext;
        TArcType type;
    };
    static const Entry table[] = {
        {".UUE", atUUE}, {".XXE", atUUE}, {".ENC", atUUE}, {".TAR", atTar},
        {".Z", atZ},     {".GZ", atGZip}, {".ZIP", atZip}, {".ZOO", atZoo},
        {".LHA", atLha}, {".LZH", atLha}, {".ARC", atArc}, {".ARJ", atArj},
        {".BH", atBH},   {".PAK", atPak}, {".CAB", atCab}, {".RAR", atRar},
    };
    for (const Entry &e : table) {
        if (ext == QLatin1String(e.ext))
            return e.type;
    }
    return atUnknown;
}

QString decodeOemName(const std::string &bytes)
{
    // The decoder is stateless and checked after the whole name; one invalid sequence sends the
    // entire name through code page 437, one character per byte, so no name is decoded half and
    // half.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError())
        return text;
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (const char ch : bytes)
        out.append(QChar(hb::core::cp437ToUnicode(static_cast<unsigned char>(ch))));
    return out;
}

} // namespace hb::packaging
