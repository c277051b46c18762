// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/compress/compresswizard.h"

#include "platform/filenames.h"

#include <algorithm>

namespace hb::studio {

// Step 5 and any number outside 1 to 4 fall to default and give an empty title.
QString stepTitle(int step)
{
    switch (step) {
    case 1:
        return QStringLiteral("Zip Trees");
    case 2:
        return QStringLiteral("Zip Folders");
    case 3:
        return QStringLiteral("Zip Files");
    case 4:
        return QStringLiteral("Compress Now!");
    default:
        return {};
    }
}

void CompressWizard::setStepOptions(bool trees, bool folders, bool files)
{
    // The options keep the order Trees, Folders, Files, which is the order of SourceList and of
    // steps 1 to 3.
    m_options = {trees, folders, files};
}

bool CompressWizard::shown(int step) const
{
    // Steps 1 to 3 read option index step - 1. Steps 4 and 5 are always shown, and 0, 6 and
    // negative steps never are.
    if (step >= 1 && step <= 3)
        return m_options[size_t(step - 1)];
    return step == 4 || step == kStartStep;
}

void CompressWizard::begin()
{
    m_step = 1;
    m_forward = true;
    // The loop stops at step 4 at the latest, because step 4 is always shown. With all three
    // options off, begin lands on step 4.
    while (!shown(m_step))
        ++m_step;
}

void CompressWizard::move(int delta)
{
    m_forward = delta > 0;
    int step = m_step + delta;
    // Example, with only Files on. From step 4 with delta -1, step 3 is shown and taken. From step
    // 3 with delta -1, steps 2 and 1 are skipped and step reaches 0. That is outside the range, so
    // m_step stays 3, though m_forward is still set.
    while (step >= 1 && step <= kStartStep && !shown(step))
        step += delta;
    // Before the first step shown there is nothing: the current step stays.
    if (step >= 1 && step <= kStartStep)
        m_step = step;
}

void CompressWizard::next()
{
    // On step 5 this does nothing. From step 4 it always reaches step 5, which means compression
    // starts.
    if (nextEnabled())
        move(+1);
}

void CompressWizard::back()
{
    if (backEnabled())
        move(-1);
}

bool CompressWizard::backEnabled() const
{
    // Back looks only backward for a shown step, so it is greyed exactly where move would refuse
    // to go below step 1.
    for (int step = m_step - 1; step >= 1; --step)
        if (shown(step))
            return true;
    return false;
}

QString CompressWizard::title() const
{
    return stepTitle(m_step);
}

bool CompressWizard::add(SourceList which, const QString &path)
{
    if (path.isEmpty())
        return false;
    QStringList &list = m_lists[size_t(which)];
    // Duplicates are judged against the list as it is now, ignoring case. For example, "C:/A"
    // after "c:/a" is refused, and the first spelling stays.
    const bool listed = std::any_of(list.cbegin(), list.cend(), [&](const QString &entry) {
        return entry.compare(path, Qt::CaseInsensitive) == 0;
    });
    if (listed)
        return false;
    list.append(path);
    return true;
}

int CompressWizard::addAll(SourceList which, const QStringList &paths)
{
    int added = 0;
    // Each add sees the paths added before it, so a path repeated within paths is added only once.
    for (const QString &path : paths)
        added += add(which, path) ? 1 : 0;
    return added;
}

void CompressWizard::remove(SourceList which, QList<int> rows)
{
    QStringList &list = m_lists[size_t(which)];
    // Rows are removed from highest to lowest with duplicates dropped, so each removeAt leaves the
    // lower rows still to come at their indexes. For example, rows {1, 3, 1} become {3, 1}. Rows
    // outside the list are skipped.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : std::as_const(rows))
        if (row >= 0 && row < list.size())
            list.removeAt(row);
}

void CompressWizard::clear(SourceList which)
{
    m_lists[size_t(which)].clear();
}

void CompressWizard::setLists(const QStringList &trees, const QStringList &folders,
                              const QStringList &files)
{
    // The lists are emptied first, so a drop replaces them rather than merging into them. The
    // duplicate rule then applies within each new list.
    for (SourceList which : {SourceList::Trees, SourceList::Folders, SourceList::Files})
        clear(which);
    addAll(SourceList::Trees, trees);
    addAll(SourceList::Folders, folders);
    addAll(SourceList::Files, files);
}

common::CompressJob CompressWizard::job() const
{
    auto bytes = [](const QStringList &paths) {
        QList<common::PathBytes> out;
        out.reserve(paths.size());
        for (const QString &path : paths)
            out << platform::fileNameBytes(path);
        return out;
    };
    // The zip path and every listed path are turned into bytes by fileNameBytes, with the lists
    // kept in order. The braces fill CompressJob's fields in their declared order.
    return {platform::fileNameBytes(m_target.zipPath), bytes(list(SourceList::Trees)),
            bytes(list(SourceList::Folders)), bytes(list(SourceList::Files))};
}

} // namespace hb::studio
