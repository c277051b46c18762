// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/core/contentslist.h"

#include "platform/textfile.h"

#include <algorithm>

namespace hb::studio {

// Titles for the known column indices; any other value gives an empty string.
QString columnTitle(int column)
{
    switch (column) {
    case ColName:
        return QStringLiteral("Name");
    case ColDate:
        return QStringLiteral("Date and Time");
    case ColSize:
        return QStringLiteral("Size");
    case ColRatio:
        return QStringLiteral("Ratio");
    case ColCrc:
        return QStringLiteral("CRC32");
    case ColAttributes:
        return QStringLiteral("Attribute");
    case ColType:
        return QStringLiteral("File Type");
    default:
        return {};
    }
}

// Resetting the shared folder drops this list's hold on it. m_types is left as it was.
void ContentsList::clear()
{
    m_rows.clear();
    m_folder.reset();
}

void ContentsList::showFolder(Neighborhood &model, Node *node)
{
    clear();
    ZipRecord *zip = model.ZipOfNode(node);
    if (!zip)
        return;
    m_types = &model.types();
    m_folder = zip->sharedFolder(model.FolderOfNode(node));
    if (!m_folder)
        return; // a zip without top-level files shown at its top level
    // The node is greyed exactly while its folder holds toggles.
    const bool greyed = !m_folder->Toggles.isEmpty();
    // The model is notified only when the flag actually changes, not every time the folder is
    // shown.
    if (node->greyed != greyed) {
        node->greyed = greyed;
        model.ui().nodeChanged(node);
    }
    const int count = m_folder->count();
    m_rows.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        ContentsRow &row = m_rows[size_t(i)];
        row.kind = ContentsRow::Entry;
        row.name = m_folder->name(i);
        row.entry = int(i);
        // chosen is read from the zip now; updateEntryMarks refreshes it later without rebuilding
        // the rows.
        row.chosen = zip->isChosen(*m_folder, int(i));
    }
}

// Fills one row per child node, in child order, with its id, kind and marks. A node the model does
// not contain gives an empty list. Under the my-zip-files and favorite-folder groups, zip children
// also get their date, size and ratio copied at this moment, so later changes to the zip need
// another call.
void ContentsList::showChildren(Neighborhood &model, Node *node)
{
    clear();
    if (!model.contains(node))
        return;
    const bool group = node->kind == NodeKind::MyZipFiles || node->kind == NodeKind::FavoriteFolder;
    m_rows.reserve(size_t(node->childCount()));
    for (const auto &child : node->children) {
        ContentsRow row;
        row.node = child->id;
        row.nodeKind = child->kind;
        row.chosen = child->chosenMark;
        row.link = child->linkMark;
        row.greyed = child->greyed;
        if (group) {
            // Links show a full path as their text; the row shows the file name.
            row.name = fileNameOfPath(child->text);
            // A Zip child without a zip record is shown as a Structural row.
            if (child->kind == NodeKind::Zip && child->zip) {
                row.kind = ContentsRow::Zip;
                row.zipDate = child->zip->DateText;
                row.zipSize = QString::number(child->zip->TotalSize);
                row.zipRatio = ratioText(quint64(child->zip->RatioTenths));
            } else {
                row.kind =
                    child->kind == NodeKind::Link ? ContentsRow::Link : ContentsRow::Structural;
            }
        } else {
            row.name = child->text;
            row.kind = child->kind == NodeKind::Link ? ContentsRow::Link : ContentsRow::Structural;
        }
        m_rows.push_back(std::move(row));
    }
}

// Only Entry rows are updated, and only while a folder is shown. zip must be the record the folder
// came from, since row.entry indexes that folder.
void ContentsList::updateEntryMarks(const ZipRecord &zip)
{
    if (!m_folder)
        return;
    for (ContentsRow &row : m_rows)
        if (row.kind == ContentsRow::Entry)
            row.chosen = zip.isChosen(*m_folder, row.entry);
}

// r must be a valid row index; it is not checked. Zip rows answer from their copied texts, while
// Entry rows ask the folder each time and so follow its current data. Link and structural rows
// show only the name.
QString ContentsList::text(int r, int column) const
{
    const ContentsRow &row = m_rows[size_t(r)];
    if (column == ColName)
        return row.name;
    if (row.kind == ContentsRow::Zip) {
        switch (column) {
        case ColDate:
            return row.zipDate;
        case ColSize:
            return row.zipSize;
        case ColRatio:
            return row.zipRatio;
        default:
            return {};
        }
    }
    if (row.kind != ContentsRow::Entry || !m_folder)
        return {};
    const int i = row.entry;
    switch (column) {
    case ColDate:
        return m_folder->dateText(i);
    case ColSize:
        return m_folder->sizeText(i);
    case ColRatio:
        return m_folder->ratioText(i);
    case ColCrc:
        return m_folder->crcText(i);
    case ColAttributes:
        return m_folder->attributeText(i);
    case ColType:
        // The type column is blank while showFolder has never set m_types.
        return m_types ? m_types->typeOf(m_folder->name(i)) : QString();
    default:
        return {};
    }
}

// Only ASCII a to z are shifted by 32 to A to Z; other letters such as é stay as they are, so the
// order does not depend on the locale. For example, "readme.Txt" becomes "README.TXT".
QString ContentsList::upperAscii(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return upper;
}

int ContentsList::compareNames(const QString &a, const QString &b)
{
    // A case-sensitive comparison of the uppercased texts gives an ASCII case-insensitive order by
    // UTF-16 code unit.
    return QString::compare(upperAscii(a), upperAscii(b), Qt::CaseSensitive);
}

void ContentsList::sort(SortKey key)
{
    // Keys are computed once per row; rows whose key is equal keep their fill order.
    struct Keyed
    {
        QString name;
        QString text;  // type or ratio
        qint64 number; // size; -1 for rows without a size
        size_t index;
    };
    std::vector<Keyed> keyed(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Keyed &k = keyed[i];
        k.index = i;
        k.name = upperAscii(m_rows[i].name);
        k.number = -1;
        switch (key) {
        case SortKey::Type: {
            // The type key is the uppercased text from the last dot, dot included: "a.tar.gz"
            // gives ".GZ". A name without a dot gets an empty key, which sorts first.
            const qsizetype dot = k.name.lastIndexOf(u'.');
            k.text = dot < 0 ? QString() : k.name.mid(dot);
            break;
        }
        // Entry rows take their size in KB through sizeKb; Zip rows parse their displayed size
        // text. All other rows keep -1, so they sort ahead of every sized row.
        case SortKey::Size:
            if (m_rows[i].kind == ContentsRow::Entry && m_folder)
                k.number = qint64(sizeKb(m_folder->Infos[size_t(m_rows[i].entry)].size));
            else if (m_rows[i].kind == ContentsRow::Zip)
                k.number = m_rows[i].zipSize.toLongLong();
            break;
        case SortKey::Ratio:
            // Orders by the displayed ratio text, compared as strings.
            k.text = text(int(i), ColRatio);
            break;
        default:
            break;
        }
    }
    // Size and ratio ties are not broken by name; stable_sort keeps such rows in their fill order.
    // Any other key sorts by the uppercased name.
    auto less = [key](const Keyed &a, const Keyed &b) {
        switch (key) {
        case SortKey::Type:
            if (a.text != b.text)
                return a.text < b.text;
            return a.name < b.name;
        case SortKey::Size:
            return a.number < b.number;
        case SortKey::Ratio:
            return a.text < b.text;
        default:
            return a.name < b.name;
        }
    };
    std::stable_sort(keyed.begin(), keyed.end(), less);
    std::vector<ContentsRow> sorted;
    sorted.reserve(m_rows.size());
    // Each row is moved exactly once, by its saved index, into the new order, which then replaces
    // m_rows.
    for (const Keyed &k : keyed)
        sorted.push_back(std::move(m_rows[k.index]));
    m_rows = std::move(sorted);
}

// Reads viewopts.txt from the studio folder: the first line is the style and the second the sort
// key. A missing file or line keeps the ViewOptions defaults, and a line that is not a number
// gives 0 through toInt.
ViewOptions readViewOptions(const QString &studioFolder)
{
    ViewOptions options;
    QStringList lines;
    if (!platform::readTextLines(studioFolder + QStringLiteral("viewopts.txt"), &lines))
        return options;
    if (lines.size() > 0)
        options.style = lines[0].trimmed().toInt();
    if (lines.size() > 1)
        options.sortKey = lines[1].trimmed().toInt();
    return options;
}

// Writes the style and the sort key as two lines, in the order readViewOptions expects, and
// returns the write error to the caller.
platform::FileError writeViewOptions(const QString &studioFolder, const ViewOptions &options)
{
    platform::FileError error;
    platform::writeTextLines(studioFolder + QStringLiteral("viewopts.txt"),
                             {QString::number(options.style), QString::number(options.sortKey)},
                             &error);
    return error;
}

} // namespace hb::studio
