// SPDX-License-Identifier: GPL-3.0-or-later
// SettingsForm: the rules of the settings window TfSettings, without a widget. It holds what the
// window's controls show (the tree texts and looks, the step savers, the favourite folder list
// sList, the folder-names page), the favourite lists as last loaded, and the changed flag that
// editing the favourite folders or their names sets. What "Accept " applies goes to a
// SettingsTarget (the Studio), which the form knows only through that interface.
//
// "Accept " writes the three kinds of option files and applies each one that was written. A file
// that cannot be written is never taken for saved: the failures come back for one warning box,
// the window stays open with the user's edits, and what was written stays applied.
#pragma once

#include "platform/textfile.h"
#include "studio/core/studiooptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace hb::studio {

// What the settings apply to, and what starts the preference editors.
class SettingsTarget
{
public:
    virtual ~SettingsTarget() = default;
    virtual void applyTreeText(const TreeTextOptions &options) {}
    virtual void applyStepSavers(const StepSavers &steps) {}
    // The favourite lists as they now are on disk.
    virtual void favoritesSaved(const FavoriteLists &lists) {}
    // Shows the desktop root again in the contents list when it is selected (new texts).
    virtual void showDesktopAgain() {}
    virtual void refreshNeighborhood() {}
    // Starts a preference editor without waiting; a failure is not reported.
    virtual void startEditor(const QString &program, const QStringList &arguments) {}
};

class SettingsForm
{
public:
    // studioFolder ends with "/"; target may be null (nothing is applied).
    SettingsForm(QString studioFolder, SettingsTarget *target);

    QString studioFolder() const { return m_folder; }

    // At creation: "treetext.txt" loaded and applied, the favourite lists loaded, "savestep.txt"
    // loaded and applied.
    void load();

    // The controls of the first two pages.
    TreeTextOptions treeText;
    StepSavers steps;

    // While "Use cool toolbars" is off, "Do not display toolbar bitmap" is checked and greyed.
    bool bitmapChoiceEnabled() const { return treeText.coolBars; }
    // Applies that rule; true when it checked the box.
    bool enforceBitmapRule();

    // --- Favourite folder page ------------------------------------------------------------------
    QString favesText;                                       // sFaves
    const QStringList &folders() const { return m_folders; } // sList
    // "Browse...": the chosen folder, with "/" appended when it has none, goes into sFaves.
    void browsed(const QString &folder);
    // "Add Item to List": the text, with "/" appended when it has none, is appended unless the
    // list holds it already (without regard to case); the changed flag is set then, and also for
    // an empty text. A text with a line break is no line of the list file and is not appended.
    // True when the list grew.
    bool addItem();
    // "Delete Selected Items": true when any was removed (the changed flag is set then).
    bool deleteItems(const QList<int> &rows);
    // "Remove All Items".
    void removeAll();
    // "Search My Hard Disks Now!": the flag is set before the search; then every found folder not
    // in the list yet (without regard to case) is appended in found order.
    void diskSearchStarting() { m_changed = true; }
    void mergeFound(const QStringList &found);

    // --- Folder-names page -----------------------------------------------------------------------
    // Showing the window: cList becomes a copy of sList with nothing selected; sFolderText is
    // emptied.
    void showing();
    const QStringList &nameFolders() const { return m_nameFolders; } // cList
    int nameSelection() const { return m_nameSelection; }
    QString folderText; // sFolderText
    // Selecting a folder in cList puts its display name into sFolderText (empty without one).
    void selectNameFolder(int row);
    // "Activate New Description of Folder": only with a folder selected. Line breaks in the text
    // are dropped (a name is one line). True when something was done.
    bool activateDescription();
    const FavoriteLists &favoriteLists() const { return m_lists; }

    // --- Engine page -----------------------------------------------------------------------------
    void startZipPreferences();
    void startUnzipPreferences();

    // --- Accept and Cancel -----------------------------------------------------------------------
    // Steps 1 to 4 of "Accept ". Returns the files that could not be written (none: the window
    // closes, then acceptedAndClosed()).
    std::vector<platform::FileError> accept();
    // Steps 6 and 7: the refresh when the favourites changed and the setting asks for it.
    void acceptedAndClosed();
    // "Cancel": every edit discarded, the files read again; nothing is applied.
    void cancel();

    bool changed() const { return m_changed; }
    // The step savers as last applied (loaded, or written by "Accept ").
    const StepSavers &appliedSteps() const { return m_appliedSteps; }

private:
    void loadFavorites();
    int pairIndex(const QString &folder) const; // index of the folder line in the pairs, or -1

    QString m_folder;
    SettingsTarget *m_target;
    SettingsTarget m_noTarget;
    QStringList m_folders;
    FavoriteLists m_lists;
    StepSavers m_appliedSteps;
    QStringList m_nameFolders;
    int m_nameSelection = -1;
    bool m_changed = false;
};

} // namespace hb::studio
