// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/neighborhoodsearch.h"

#include "studio/core/neighborhood.h"
#include "studio/search/match/namematch.h"

namespace hb::studio {

namespace {

// Views the UTF-16 storage of a QStringView as a std::u16string_view for the matcher without
// copying, so the result is valid only while the viewed text lives.
std::u16string_view u16(QStringView text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())};
}

// Splits the node text at its last "/" and adds an entry only when the part after it matches; e.g.
// "Work/a.zip" gives name "a.zip" and folder "Work/", while a text without "/" makes lastIndexOf
// return -1, so the name is the whole text and the folder part is empty.
void addIfFound(std::vector<FoundZip> &found, const SearchMatcher &matcher, const Node &node,
                const QString &path)
{
    const qsizetype slash = node.text.lastIndexOf(u'/');
    const QStringView name = QStringView(node.text).mid(slash + 1);
    if (!matcher.matches(u16(name)))
        return;
    found.push_back({name.toString(), node.text.left(slash + 1), path, node.id, node.linkMark});
}

} // namespace

// The name is fetched from the folder record through the hit's two indices only when a row asks
// for it, so hits hold no strings.
QString FoundFiles::name(size_t row) const
{
    const Hit &hit = hits[row];
    return folders[hit.folder].record->name(int(hit.entry));
}

std::vector<FoundZip> findZips(const Neighborhood &model, const QString &text)
{
    std::vector<FoundZip> found;
    // The matcher is built once from the search text and reused for every node or entry below.
    const SearchMatcher matcher(u16(text));
    for (const auto &child : model.myZipFiles()->children)
        addIfFound(found, matcher, *child, child->data);
    for (const auto &folder : model.favoritesRoot()->children)
        for (const auto &child : folder->children)
            addIfFound(found, matcher, *child, child->data);
    return found;
}

FoundFiles findFiles(const Neighborhood &model, const QString &text)
{
    FoundFiles found;
    const SearchMatcher matcher(u16(text));
    for (const ZipRecord *zip : model.openRecords()) {
        for (const std::shared_ptr<FolderRecord> &folder : zip->Folders) {
            // A folder goes into folders only on its first matching entry, so folders without hits
            // cost nothing and each hit's folder index is always the last folder pushed.
            bool listed = false;
            for (int i = 0; i < folder->count(); ++i) {
                if (!matcher.matches(u16(folder->nameView(i))))
                    continue;
                if (!listed) {
                    found.folders.push_back({folder, zip->Path});
                    listed = true;
                }
                found.hits.push_back({quint32(found.folders.size() - 1), quint32(i)});
            }
        }
    }
    return found;
}

} // namespace hb::studio
