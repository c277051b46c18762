// SPDX-License-Identifier: GPL-3.0-or-later
// The rows of the contents list: the files of one folder of an open zip file, or the children of
// a structural node of the Zip Neighborhood, in the order of the current sort key. Plain data
// made from the model; the contents view shows it.
#pragma once

#include "platform/textfile.h"
#include "studio/core/neighborhood.h"

#include <QString>

#include <memory>
#include <vector>

namespace hb::studio {

enum class ViewStyle { None = 0, LargeIcons = 1, SmallIcons = 2, List = 3, Report = 4 };
enum class SortKey { None = 0, Name = 1, Type = 2, Size = 3, Ratio = 4 };

enum Column { ColName, ColDate, ColSize, ColRatio, ColCrc, ColAttributes, ColType, ColumnCount };

// The column headers, in order.
QString columnTitle(int column);

// A row stands for its entry (by index in the folder shown) or its node (by identity), never for
// its name: two zip files, links or entries may be named alike.
struct ContentsRow
{
    enum Kind { Entry, Zip, Link, Structural };
    Kind kind = Entry;
    QString name;
    int entry = -1;                     // index in the folder, for entry rows
    quint64 node = 0;                   // the node's identity, for the other rows
    NodeKind nodeKind = NodeKind::Zip;  // the node a non-entry row stands for
    bool chosen = false;                // the chosen mark
    bool link = false;                  // the link mark
    bool greyed = false;                // a greyed node
    QString zipDate, zipSize, zipRatio; // zip rows
};

class ContentsList
{
public:
    // ShowFolder: the files of one folder of an open zip file; empty when it has no record. Sets
    // the node's greyed flag from the folder's toggles. The type texts come from the model's
    // cache, which outlives the list.
    void showFolder(Neighborhood &model, Node *node);
    // ShowChildren: the children of a structural node.
    void showChildren(Neighborhood &model, Node *node);
    void clear();
    // Rows made elsewhere (rows that need no folder: zip, link and structural rows).
    void setRows(std::vector<ContentsRow> rows)
    {
        clear();
        m_rows = std::move(rows);
    }

    // Orders the rows ascending by key (the name order for None).
    void sort(SortKey key);

    int rowCount() const { return int(m_rows.size()); }
    const ContentsRow &row(int i) const { return m_rows[size_t(i)]; }
    ContentsRow &row(int i) { return m_rows[size_t(i)]; }
    QString text(int row, int column) const;
    // The folder being shown, when the list shows a folder.
    const FolderRecord *folder() const { return m_folder.get(); }
    // Recomputes the marks of entry rows after their folder's chosen state changed.
    void updateEntryMarks(const ZipRecord &zip);

    // The comparisons of the four keys (negative, zero, positive); exposed for tests.
    static int compareNames(const QString &a, const QString &b);
    static QString upperAscii(const QString &text);

private:
    std::vector<ContentsRow> m_rows;
    std::shared_ptr<FolderRecord> m_folder;
    TypeNameCache *m_types = nullptr; // the model's, for the type column of entry rows
};

// "viewopts.txt": line 1 the view style, line 2 the sort key; missing or other values read as 0.
struct ViewOptions
{
    int style = 0;
    int sortKey = 0;
};
ViewOptions readViewOptions(const QString &studioFolder);
// Replaces the file as a whole; returns what failed (ok() when it was written).
platform::FileError writeViewOptions(const QString &studioFolder, const ViewOptions &options);

} // namespace hb::studio
