// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/settings/settingsform.h"

#include <algorithm>

namespace hb::studio {

namespace {

bool holdsLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

bool containsWithoutCase(const QStringList &list, const QString &text)
{
    return list.contains(text, Qt::CaseInsensitive);
}

} // namespace

// A null target is replaced by the form's own m_noTarget, whose default methods do nothing, so
// m_target is never null afterwards.
SettingsForm::SettingsForm(QString studioFolder, SettingsTarget *target)
    : m_folder(std::move(studioFolder)), m_target(target ? target : &m_noTarget)
{
}

// m_appliedSteps records the step savers just applied, so a later failed save can be rolled back
// to them.
void SettingsForm::load()
{
    treeText = readTreeText(m_folder);
    m_target->applyTreeText(treeText);
    loadFavorites();
    steps = readStepSavers(m_folder);
    m_target->applyStepSavers(steps);
    m_appliedSteps = steps;
}

void SettingsForm::loadFavorites()
{
    // m_lists keeps the lists as on disk (with the name pairs); m_folders is the editable copy
    // that the folder page changes.
    m_lists = readFavoriteLists(m_folder);
    m_folders = m_lists.folders;
}

bool SettingsForm::enforceBitmapRule()
{
    // Acts only while cool toolbars are off and the box is not yet checked; returns false when
    // nothing had to change.
    if (treeText.coolBars || treeText.noBitmap)
        return false;
    treeText.noBitmap = true;
    return true;
}

void SettingsForm::browsed(const QString &folder)
{
    // An empty result (a cancelled dialog) leaves favesText as it was; e.g. "C:/Zips" becomes
    // "C:/Zips/", and "C:/Zips/" stays as is.
    if (folder.isEmpty())
        return;
    favesText = folder.endsWith(u'/') ? folder : folder + u'/';
}

bool SettingsForm::addItem()
{
    // A folder line ends with "/", as "Browse..." and the hard-disk search give it.
    const QString folder =
        favesText.isEmpty() || favesText.endsWith(u'/') ? favesText : favesText + u'/';
    // The duplicate test comes before the flag, so re-adding a listed folder does not count as a
    // change, while an empty text or one with a line break does set the flag yet is not appended.
    if (containsWithoutCase(m_folders, folder))
        return false;
    m_changed = true;
    if (folder.isEmpty() || holdsLineBreak(folder))
        return false;
    m_folders << folder;
    return true;
}

bool SettingsForm::deleteItems(const QList<int> &rows)
{
    QList<int> sorted = rows;
    // Rows are sorted from high to low and duplicates removed so that each removal leaves the
    // indices still to be removed unchanged; e.g. {1, 3, 1} becomes {3, 1}, and rows out of range
    // are skipped.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    bool removed = false;
    for (int row : sorted) {
        if (row < 0 || row >= m_folders.size())
            continue;
        m_folders.removeAt(row);
        removed = true;
    }
    if (removed)
        m_changed = true;
    return removed;
}

void SettingsForm::removeAll()
{
    m_folders.clear();
    m_changed = true;
}

void SettingsForm::mergeFound(const QStringList &found)
{
    // Found folders are appended as given, with no "/" added; the list grows during the loop, so
    // repeats within found are dropped too. The changed flag is not set here.
    for (const QString &folder : found)
        if (!holdsLineBreak(folder) && !containsWithoutCase(m_folders, folder))
            m_folders << folder;
}

void SettingsForm::showing()
{
    // cList is a snapshot: folder edits made afterwards show there only at the next showing().
    m_nameFolders = m_folders;
    m_nameSelection = -1;
    folderText.clear();
}

int SettingsForm::pairIndex(const QString &folder) const
{
    // namePairs is a flat list of folder line, name line, folder line, name line; the loop visits
    // only folder lines and ignores an unpaired last line. E.g. ["A/", "Alpha", "B/", "Beta"] with
    // "b/" gives 2, and the name is at 3.
    for (qsizetype i = 0; i + 1 < m_lists.namePairs.size(); i += 2)
        if (m_lists.namePairs[i].compare(folder, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void SettingsForm::selectNameFolder(int row)
{
    if (row < 0 || row >= m_nameFolders.size()) {
        m_nameSelection = -1;
        return;
    }
    m_nameSelection = row;
    const int pair = pairIndex(m_nameFolders[row]);
    folderText = pair >= 0 ? m_lists.namePairs[pair + 1] : QString();
}

bool SettingsForm::activateDescription()
{
    if (m_nameSelection < 0 || m_nameSelection >= m_nameFolders.size())
        return false;
    // The flag is set even when the stored name ends up unchanged.
    m_changed = true;
    QString name = folderText;
    name.remove(u'\r');
    name.remove(u'\n');
    const QString &folder = m_nameFolders[m_nameSelection];
    const int pair = pairIndex(folder);
    // A folder without a pair gets a new pair at the end; otherwise only its name line is
    // replaced, with an empty name stored as given.
    if (pair < 0)
        m_lists.namePairs << folder << name;
    else
        m_lists.namePairs[pair + 1] = name;
    return true;
}

void SettingsForm::startZipPreferences()
{
    // m_folder ends with "/" (a constructor precondition), so the engine paths are plain
    // concatenations.
    const QString engines = m_folder + QStringLiteral("ExecutableEngine/");
    m_target->startEditor(engines + QStringLiteral("hbpackcfg"),
                          {engines + QStringLiteral("hbpacker.hbs")});
}

void SettingsForm::startUnzipPreferences()
{
    const QString engines = m_folder + QStringLiteral("ExecutableEngine/");
    m_target->startEditor(engines + QStringLiteral("hbunpackcfg"),
                          {engines + QStringLiteral("hbunpacker.hbs")});
}

std::vector<platform::FileError> SettingsForm::accept()
{
    // The three writes are independent: a failed one is recorded and the next still runs, and only
    // what was written is applied.
    std::vector<platform::FileError> failures;
    // 1. The tree texts and looks.
    platform::FileError error = writeTreeText(m_folder, treeText);
    if (error.ok())
        m_target->applyTreeText(treeText);
    else
        failures.push_back(error);
    // 2. The favourite folders and their names, then read back as the scan will read them.
    FavoriteLists lists = m_lists;
    lists.folders = m_folders;
    error = writeFavoriteLists(m_folder, lists);
    if (error.ok()) {
        // The lists are read back from disk, so both m_lists and the editable m_folders hold what
        // was saved before the target is told.
        loadFavorites();
        m_target->favoritesSaved(m_lists);
    } else {
        failures.push_back(error);
    }
    // 3. The step savers.
    error = writeStepSavers(m_folder, steps);
    if (error.ok()) {
        m_target->applyStepSavers(steps);
        m_appliedSteps = steps;
    } else {
        failures.push_back(error);
    }
    // 4. New texts show at once.
    m_target->showDesktopAgain();
    return failures;
}

void SettingsForm::acceptedAndClosed()
{
    // The refresh needs both a favourites edit since the last load, cancel or close and the
    // RefreshAfterChanges step saver on in the current steps; the flag is cleared either way.
    if (m_changed && steps[StepSaver::RefreshAfterChanges])
        m_target->refreshNeighborhood();
    m_changed = false;
}

void SettingsForm::cancel()
{
    // favesText and the folder-names page are left as they are; nothing read here is passed to the
    // target.
    m_changed = false;
    loadFavorites();
    treeText = readTreeText(m_folder);
    steps = readStepSavers(m_folder);
}

} // namespace hb::studio
