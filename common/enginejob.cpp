// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/enginejob.h"

#include <QBuffer>

namespace hb::common {

namespace {

// A line holding only "$" ends a section, which is why "$" itself can never be written as a name.
const QByteArray kEnd = QByteArrayLiteral("$");
// Lines are written with CR LF; ListReader::readLine strips the LF and then a CR, so a list that
// uses bare LF reads back the same.
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// Tests code points, not bytes: C0 controls, DEL and the C1 range U+0080..U+009F.
bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// No control character, in any of the forms a file-system name may hold: a byte below 0x20, DEL,
// or a C1 character encoded in UTF-8 (0xC2 0x80..0x9F).
bool hasNoControlBytes(const QByteArray &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x20 || b == 0x7F)
            return false;
        if (b == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return false;
        }
    }
    return true;
}

// A destination may be empty (the zip's own folder); every other rule holds.
bool isWritableDestination(const QByteArray &destination)
{
    return destination.isEmpty() || isWritableName(destination);
}

QString escaped(char32_t c)
{
    switch (c) {
    case U'\n':
        return QStringLiteral("\\n");
    case U'\r':
        return QStringLiteral("\\r");
    case U'\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (c < 0x100)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

// Only control characters are escaped; every other character is copied unchanged.
QString readableText(const QString &text)
{
    QString out;
    for (char32_t c : text.toUcs4())
        out += isControl(c) ? escaped(c) : QString::fromUcs4(&c, 1);
    return out;
}

// The length of the UTF-8 sequence a lead byte starts; 0 when it cannot start one.
int sequenceLength(unsigned char lead)
{
    // Continuation bytes 0x80..0xBF, 0xC0, 0xC1 and 0xF5 and above return 0 because no valid UTF-8
    // sequence can start with them.
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Appends lines to a ListText it does not own and records the readable form of every name it
// refuses.
class ListWriter
{
public:
    explicit ListWriter(ListText *text) : m_text(text) {}

    void line(const QByteArray &bytes) { m_text->bytes += bytes + kLineEnd; }
    void end() { line(kEnd); }

    // Writes the name when it can stand on a line, else names it as left out.
    template <typename Name> bool entry(const Name &name)
    {
        if (!isWritableName(name)) {
            leaveOut(name);
            return false;
        }
        line(toBytes(name));
        return true;
    }

    template <typename Name> void leaveOut(const Name &name)
    {
        m_text->leftOut << readableName(name);
    }

private:
    static QByteArray toBytes(const QByteArray &name) { return name; }
    static QByteArray toBytes(const QString &name) { return name.toUtf8(); }

    ListText *m_text;
};

// Reads up to and including the next "$" line, which is consumed but not returned; without one it
// returns everything up to the end of the input.
QList<QByteArray> readSection(ListReader &list)
{
    QList<QByteArray> lines;
    while (!list.atEnd()) {
        QByteArray line = list.readLine();
        if (line == kEnd)
            break;
        lines << std::move(line);
    }
    return lines;
}

} // namespace

bool isWritableName(const QByteArray &name)
{
    return !name.isEmpty() && name != kEnd && hasNoControlBytes(name);
}

bool isWritableName(const QString &name)
{
    // Unlike the byte overload, this one checks code points, so a C1 character is caught whatever
    // its encoding.
    if (name.isEmpty() || name == QLatin1String("$"))
        return false;
    for (char32_t c : name.toUcs4())
        if (isControl(c))
            return false;
    // A lone surrogate would come back as another character.
    return QString::fromUtf8(name.toUtf8()) == name;
}

QString readableName(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("\"\"") : readableText(name);
}

// Valid UTF-8 sequences are decoded and passed through readableText, while each stray byte is
// escaped alone; "a\xFFb" becomes the text a\xffb.
QString readableName(const QByteArray &name)
{
    if (name.isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    qsizetype i = 0;
    while (i < name.size()) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const int length = sequenceLength(lead);
        if (length > 0 && i + length <= name.size()) {
            const QString decoded = QString::fromUtf8(name.mid(i, length));
            // A decoded sequence that holds U+FFFD was invalid, unless its bytes are the real
            // encoding of U+FFFD; "\xE2\x28\xA1" fails here, so \xe2 is escaped and decoding
            // restarts at "(".
            if (!decoded.contains(QChar::ReplacementCharacter) ||
                name.mid(i, length) == QByteArrayLiteral("\xEF\xBF\xBD")) {
                out += readableText(decoded);
                i += length;
                continue;
            }
        }
        out += escaped(lead); // a byte that is not part of a UTF-8 character
        ++i;
    }
    return out;
}

QString leftOutText(const QStringList &leftOut)
{
    return QStringLiteral("These names cannot be handed to the engine (they hold a line break or "
                          "another control character, or are \"$\" or empty) and are left out:"
                          "\n\n") +
           leftOut.join(QLatin1Char('\n'));
}

// The layout is the zip name, then the trees, folders and files sections, each closed by "$". An
// unwritable zip name gives empty bytes and no work.
ListText writeList(const CompressJob &job)
{
    ListText text;
    ListWriter out(&text);
    if (!out.entry(job.zipFile))
        return {{}, text.leftOut, false};
    for (const QList<PathBytes> *section : {&job.trees, &job.folders, &job.files}) {
        for (const PathBytes &source : *section)
            text.hasWork = out.entry(source) || text.hasWork;
        out.end();
    }
    return text;
}

ListText writeList(const ExtractJob &job)
{
    ListText text;
    ListWriter out(&text);
    // Each group is written as zip, destination, items and "$". A group with a bad zip or
    // destination is dropped entirely, with both names recorded.
    for (const ExtractGroup &group : job.groups) {
        const bool zipOk = isWritableName(group.zipFile);
        const bool destinationOk = isWritableDestination(group.destination);
        if (!zipOk || !destinationOk) {
            if (!zipOk)
                out.leaveOut(group.zipFile);
            if (!destinationOk)
                out.leaveOut(group.destination);
            continue;
        }
        QStringList items;
        for (const QString &item : group.items) {
            if (isWritableName(item))
                items << item;
            else
                out.leaveOut(item);
        }
        if (items.isEmpty())
            continue; // a group without items chooses nothing
        out.line(group.zipFile);
        out.line(group.destination);
        if (job.layout == ExtractLayout::View) {
            // The view layout names one entry and has no end line; it holds one group.
            out.line(items.constFirst().toUtf8());
            text.hasWork = true;
            break;
        }
        for (const QString &item : std::as_const(items))
            out.line(item.toUtf8());
        out.end();
        text.hasWork = true;
    }
    // An expand job that chooses nothing still produces a valid list made of one end line.
    if (!text.hasWork && job.layout == ExtractLayout::Expand)
        text.bytes = kEnd + kLineEnd; // the expand list that chooses nothing
    return text;
}

ListText writeList(const TestJob &job)
{
    ListText text;
    ListWriter out(&text);
    // Same ordering as in the compress list: each zip is written or recorded whatever hasWork
    // already holds.
    for (const PathBytes &zip : job.zipFiles)
        text.hasWork = out.entry(zip) || text.hasWork;
    return text;
}

ListText writeList(const EngineJob &job)
{
    // Dispatches to the overload for whichever job type the variant holds.
    return std::visit([](const auto &j) { return writeList(j); }, job);
}

// The device is not owned; a null or closed device reads as already at its end.
ListReader::ListReader(QIODevice *device) : m_device(device) {}

// Reads from its own QBuffer, opened read-only, which lives as long as the reader.
ListReader::ListReader(const QByteArray &bytes)
    : m_buffer(std::make_unique<QBuffer>()), m_device(m_buffer.get())
{
    m_buffer->setData(bytes);
    m_buffer->open(QIODevice::ReadOnly);
}

ListReader::~ListReader() = default;

bool ListReader::atEnd() const
{
    return !m_device || !m_device->isOpen() || m_device->atEnd();
}

QByteArray ListReader::readLine()
{
    if (atEnd())
        return {};
    // Returns an empty line at the end of input; "abc\r\n" comes back as "abc".
    QByteArray line = m_device->readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Returns false only when nothing is left to read; missing sections come back empty.
bool readCompressJob(ListReader &list, CompressJob *job)
{
    if (list.atEnd())
        return false;
    *job = CompressJob();
    job->zipFile = list.readLine();
    job->trees = readSection(list);
    job->folders = readSection(list);
    job->files = readSection(list);
    return true;
}

bool readExtractGroup(ListReader &list, ExtractGroup *group)
{
    *group = ExtractGroup();
    QByteArray zip;
    // Leading "$" lines are skipped, so the empty expand list "$\r\n" yields false.
    do {
        if (list.atEnd())
            return false;
        zip = list.readLine();
    } while (zip == kEnd);
    group->zipFile = zip;
    if (list.atEnd())
        return true;
    group->destination = list.readLine();
    // A "$" where the destination should be ends a group that has no destination and no items.
    if (group->destination == kEnd) {
        group->destination.clear();
        return true;
    }
    // For a view list, which has no end line, this reads the single item through to the end of the
    // input.
    for (const QByteArray &item : readSection(list))
        group->items << QString::fromUtf8(item);
    return true;
}

bool readTestZip(ListReader &list, PathBytes *zipFile)
{
    if (list.atEnd())
        return false;
    *zipFile = list.readLine();
    return true;
}

} // namespace hb::common
