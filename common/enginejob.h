// SPDX-License-Identifier: GPL-3.0-or-later
// The engine-job protocol: what a caller hands to an engine in its list file. Every caller writes
// its list, and every engine reads it, through this one writer and this one reader.
//
// Command line: "<engine>" kavel "<list file>" "<settings file>" (hbtester takes no settings
// file). The list file is made by the caller in its own folder, private to the user (mode 0600),
// and deleted after the engine has ended (common/enginerun.h does all of that).
//
// List file: one entry a line, every line ended by CR LF (readers also take LF alone). File-system
// paths travel byte for byte as the file system names them (they need not be UTF-8); names of
// entries inside zip files are written in UTF-8. The layouts:
//
//   compress (hbpacker)   target zip; folder trees (each with everything beneath it); "$";
//                         folders (only the files directly inside); "$"; single files; "$".
//                         A section also ends at the end of the file; a file may hold several
//                         jobs, callers write one.
//   expand   (hbunpacker) per zip: zip path, destination folder (empty: the zip's own folder),
//                         item lines, "$". A list with no zip is the single line "$".
//   install  (hbunpacker) zip path, destination, one "folder/*.*" line per folder that holds
//                         files, one "folder/" line per stored folder that holds nothing, "$".
//   view     (hbunpacker) three lines: zip path, destination, one item line; no "$".
//   test     (hbtester)   one zip path a line.
//
// Item lines name entries inside a zip, "/" between folders and no leading "/": folder + "*.*"
// names every file stored directly in that folder (the top level has an empty folder part),
// folder + "/" names the stored folder entry of exactly that name, and any other line names one
// entry by its exact name. (A stored name that itself ends in "/*.*" reads as the folder form.)
//
// What a line cannot carry: a line break ends it, and a line "$" ends a section. So no list ever
// holds a name with a control character (C0, DEL or C1: line breaks, tabs, escapes ...), a name
// that is exactly "$", or an empty name. The writer leaves such an entry out and names it in
// ListText::leftOut; a job or group whose zip path or destination cannot be written is left out
// as a whole. Nothing is ever split, joined, quoted or changed: what is written is what the
// caller named, or it is not written at all.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

class QBuffer;
class QIODevice;

namespace hb::common {

// A file-system path, byte for byte (QFile::encodeName of a path held as text).
using PathBytes = QByteArray;

struct CompressJob
{
    PathBytes zipFile;
    QList<PathBytes> trees;   // each compressed with everything beneath it
    QList<PathBytes> folders; // only the files directly inside
    QList<PathBytes> files;

    bool operator==(const CompressJob &) const = default;
};

struct ExtractGroup
{
    PathBytes zipFile;
    PathBytes destination; // empty: the zip's own folder
    QStringList items;     // item lines (see above)

    bool operator==(const ExtractGroup &) const = default;
};

enum class ExtractLayout { Expand, Install, View };

struct ExtractJob
{
    ExtractLayout layout = ExtractLayout::Expand;
    // Expand: any number of groups. Install: one group. View: one group with one item.
    QList<ExtractGroup> groups;
};

struct TestJob
{
    QList<PathBytes> zipFiles;
};

using EngineJob = std::variant<CompressJob, ExtractJob, TestJob>;

// A list file's content as the writer made it.
struct ListText
{
    QByteArray bytes;
    QStringList leftOut;  // the names left out, in readable form (see readableName)
    bool hasWork = false; // false: nothing is left for the engine to do
};

ListText writeList(const CompressJob &job);
ListText writeList(const ExtractJob &job);
ListText writeList(const TestJob &job);
ListText writeList(const EngineJob &job);

// True when the name can stand on a line of a list file (see above).
bool isWritableName(const QByteArray &name);
bool isWritableName(const QString &name);

// A name as a box shows it: control characters as "\n", "\r", "\t" or "\xHH" / "\uHHHH", other
// bytes that are not UTF-8 as "\xHH"; an empty name as "".
QString readableName(const QByteArray &name);
QString readableName(const QString &name);

// The text of the one box that names the entries left out of a list.
QString leftOutText(const QStringList &leftOut);

// Reads a list file one line at a time, while the file stays open (the engines hold it open while
// their worker reads). A line is returned without its CR LF or LF.
class ListReader
{
public:
    explicit ListReader(QIODevice *device); // an open device, not owned
    explicit ListReader(const QByteArray &bytes);
    ~ListReader();
    ListReader(const ListReader &) = delete;
    ListReader &operator=(const ListReader &) = delete;

    bool atEnd() const;
    QByteArray readLine(); // empty at the end

private:
    std::unique_ptr<QBuffer> m_buffer;
    QIODevice *m_device;
};

// The next compression job; false when the list is at its end.
bool readCompressJob(ListReader &list, CompressJob *job);
// The next extraction group (expand, install or view); lone "$" lines are skipped; a group ends at
// "$" or at the end of the list. False when the list is at its end.
bool readExtractGroup(ListReader &list, ExtractGroup *group);
// The next zip of a test list; false at the end.
bool readTestZip(ListReader &list, PathBytes *zipFile);

} // namespace hb::common
