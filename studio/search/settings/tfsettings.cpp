// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/search/settings/tfsettings.h"

#include "platform/filedialog.h"
#include "studio/core/studioicons.h"
#include "studio/search/favessearch/tffavessearch.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace hb::studio {

namespace {

// Labels wrap, so the long page texts fit the fixed dialog width.
QLabel *text(const QString &caption, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setWordWrap(true);
    return label;
}

// Pages are made without a parent; adding them to the stacked widget gives them one.
QWidget *page(const char *name)
{
    auto *w = new QWidget;
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // With auto-default off, pressing Enter in a line edit of the dialog does not press this
    // button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The controls must exist before load() and toControls(), since toControls writes into every one
// of them; load() also applies the files to the target at creation.
TfSettings::TfSettings(const QString &studioFolder, SettingsTarget *target, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_form(studioFolder, target)
{
    setObjectName(QStringLiteral("TfSettings"));
    setWindowTitle(QStringLiteral("Orvanta Settings"));
    setModal(true);
    build();
    m_form.load();
    toControls();
    // While the window exists: the bitmap choice follows "Use cool toolbars".
    m_ruleTimer.setInterval(100);
    connect(&m_ruleTimer, &QTimer::timeout, this, &TfSettings::applyBitmapRule);
    m_ruleTimer.start();
}

TfSettings::~TfSettings() = default;

// Each box writes its state into the bool it was given, which points into m_form and lives as long
// as the dialog; writes are skipped while m_syncing, and the box and its bool are kept in m_checks
// so toControls can set them all.
QCheckBox *TfSettings::checkBox(const char *name, const QString &caption, bool *value)
{
    auto *box = new QCheckBox(caption);
    box->setObjectName(QLatin1String(name));
    connect(box, &QCheckBox::toggled, this, [this, value](bool on) {
        if (!m_syncing)
            *value = on;
    });
    m_checks.emplace_back(box, value);
    return box;
}

void TfSettings::build()
{
    // The tab bar and the stacked widget are separate widgets joined only by index, so the tab
    // order must match the order in which the pages are added.
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("Tabs"));
    for (const char16_t *tab :
         {u"Visual", u"Stepsavers", u"Zip Folders", u"Zip Folder Names", u"Zip-Unzip Settings"})
        m_tabs->addTab(QString::fromUtf16(tab));
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("Notebook"));
    m_pages->addWidget(buildVisualPage());
    m_pages->addWidget(buildStepPage());
    m_pages->addWidget(buildFoldersPage());
    m_pages->addWidget(buildNamesPage());
    m_pages->addWidget(buildEnginePage());
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // The trailing space in "Accept " is part of the caption the form's comments also use.
    auto *accept = button(QStringLiteral("Accept "), "Accept", this);
    auto *cancel = button(QStringLiteral("Cancel"), "Cancel", this);
    connect(accept, &QPushButton::clicked, this, &TfSettings::acceptSettings);
    connect(cancel, &QPushButton::clicked, this, &TfSettings::cancelSettings);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(accept);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
    resize(620, 460);
}

QWidget *TfSettings::buildVisualPage()
{
    QWidget *p = page("VisualTreeText");
    auto *layout = new QVBoxLayout(p);
    // Each field row holds an icon, a prompt, a hint and an edit bound to one QString of the
    // form's tree texts.
    auto field = [&](const char *name, StudioIcon icon, const QString &prompt,
                     const QString &usually, QString *value) {
        auto *row = new QHBoxLayout;
        auto *picture = new QLabel(p);
        picture->setPixmap(studioIcons().icon(icon).pixmap(32, 32));
        auto *texts = new QVBoxLayout;
        texts->addWidget(text(prompt, p));
        texts->addWidget(text(usually, p));
        auto *edit = new QLineEdit(p);
        edit->setObjectName(QLatin1String(name));
        // textEdited fires only on user typing and always writes; textChanged also fires on
        // programmatic setText and is therefore guarded by m_syncing.
        connect(edit, &QLineEdit::textEdited, this, [value](const QString &t) { *value = t; });
        connect(edit, &QLineEdit::textChanged, this, [this, value](const QString &t) {
            if (!m_syncing)
                *value = t;
        });
        texts->addWidget(edit);
        row->addWidget(picture, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
        layout->addLayout(row);
        return edit;
    };
    // These references and the pointers taken from them stay valid because m_form is a member of
    // this dialog.
    TreeTextOptions &o = m_form.treeText;
    m_desktopText =
        field("sDesktopText", StudioIcon::Desktop,
              QStringLiteral("Enter the text to display for the top-most level in the tree."),
              QStringLiteral("Usually, this is \"Harbel Desktop\"."), &o.desktopText);
    m_drivesText =
        field("sDrivesText", StudioIcon::Computer,
              QStringLiteral("Enter the text to display for the level that contains zip files."),
              QStringLiteral("Usually, this is \"My Zip Files\"."), &o.drivesText);
    m_networkText =
        field("sNetworkText", StudioIcon::Network,
              QStringLiteral("Enter the text for the level that links to your favorite zip files."),
              QStringLiteral("Usually, this is \"Zip Neighborhood\"."), &o.networkText);
    StepSavers &s = m_form.steps;
    // The AdvancedToolbars step saver shows on this page but is stored with the step savers.
    layout->addWidget(checkBox("abbrevia", stepSaverCaption(StepSaver::AdvancedToolbars),
                               &s.on[size_t(StepSaver::AdvancedToolbars)]));
    // Kept in m_noBitmap so applyBitmapRule can check and grey it.
    m_noBitmap = checkBox(
        "nobmp", QStringLiteral("Do not display toolbar bitmap (useful for low resolutions)"),
        &o.noBitmap);
    layout->addWidget(m_noBitmap);
    layout->addWidget(checkBox("usecool", QStringLiteral("Use cool toolbars"), &o.coolBars));
    layout->addWidget(checkBox(
        "NewSel", QStringLiteral("Use web style activation (single click instead of double click)"),
        &o.webStyle));
    layout->addStretch(1);
    return p;
}

QWidget *TfSettings::buildStepPage()
{
    QWidget *p = page("StepSavers");
    auto *layout = new QVBoxLayout(p);
    layout->addWidget(
        text(QStringLiteral("Below is a list of common tasks that one is likely to perfrom while "
                            "using Harbel. These tasks may be automated if you wish, to reduce "
                            "menial labor."),
             p));
    StepSavers &s = m_form.steps;
    // Each step-saver box is bound to the step's own element of steps.on, indexed by the StepSaver
    // value.
    auto add = [&](QBoxLayout *into, const char *name, StepSaver step) {
        into->addWidget(checkBox(name, stepSaverCaption(step), &s.on[size_t(step)]));
    };
    add(layout, "ssFaves", StepSaver::ReadFavoritesAtStart);
    add(layout, "ssTemp", StepSaver::EraseTempAtStart);
    add(layout, "ssNew", StepSaver::OpenNewZip);
    add(layout, "ssRepair", StepSaver::RefreshAfterChanges);
    add(layout, "ssUpdate", StepSaver::AlwaysUpdateViewed);
    add(layout, "ssPostFaves", StepSaver::ReadAllAfterScan);
    // The three wizard steps go into a group box so they show apart from the start-up and refresh
    // steps.
    auto *group = new QGroupBox(
        QStringLiteral("Steps to Follow in Compression Wizard (uncheck to skip): "), p);
    auto *steps = new QVBoxLayout(group);
    add(steps, "sscTree", StepSaver::CompressTrees);
    add(steps, "sscFolder", StepSaver::CompressFolders);
    add(steps, "sscFiles", StepSaver::CompressFiles);
    layout->addWidget(group);
    layout->addStretch(1);
    return p;
}

QWidget *TfSettings::buildFoldersPage()
{
    QWidget *p = page("ZipFoldersLocations");
    auto *layout = new QVBoxLayout(p);
    layout->addWidget(
        text(QStringLiteral("Enter the locations that contain zip files you frequently use on your "
                            "hard disk. The Studio will then allow you to immediately open zip "
                            "files in those folders without having to manually locating them "
                            "first."),
             p));
    m_faves = new QLineEdit(p);
    m_faves->setObjectName(QStringLiteral("sFaves"));
    // Guarded by m_syncing, so the text only reaches the form when the user edits it, not when
    // toControls sets it.
    connect(m_faves, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!m_syncing)
            m_form.favesText = t;
    });
    // Tool buttons with standard style icons; the tooltip carries the command name.
    auto picture = [&](const char *name, const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(p);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        return b;
    };
    auto *add =
        picture("AddItem", QStringLiteral("Add Item to List"), QStyle::SP_FileDialogNewFolder);
    auto *browse = picture("Browse", QStringLiteral("Browse..."), QStyle::SP_DirOpenIcon);
    auto *remove =
        picture("DeleteItems", QStringLiteral("Delete Selected Items"), QStyle::SP_TrashIcon);
    auto *clear =
        picture("RemoveAll", QStringLiteral("Remove All Items"), QStyle::SP_DialogResetButton);
    auto *row = new QHBoxLayout;
    row->addWidget(m_faves, 1);
    for (QToolButton *b : {add, browse, remove, clear})
        row->addWidget(b);
    layout->addLayout(row);
    m_folders = new QListWidget(p);
    m_folders->setObjectName(QStringLiteral("sList"));
    m_folders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(m_folders, 1);
    layout->addWidget(
        text(QStringLiteral("More conveniently, you can have your hard disks searched "
                            "automatically for folders containing zip files. The above list will "
                            "be updated to include all locations that contain zip files, which "
                            "you can then modify."),
             p));
    auto *search = button(QStringLiteral("Search My Hard Disks Now!"), "SearchDisks", p);
    layout->addWidget(search, 0, Qt::AlignLeft);

    // After each list edit only sList is redrawn; cList keeps its snapshot until the window is
    // shown again.
    connect(add, &QToolButton::clicked, this, [this] {
        m_form.addItem();
        showFolders();
    });
    // The dialog starts at the current favesText; an empty choice leaves the form unchanged, and
    // toControls then redraws every control from the form.
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString folder = platform::chooseFile(platform::FileDialogKind::Folder,
                                                    QStringLiteral("Browse for Folder"),
                                                    m_form.favesText, {}, {}, this);
        m_form.browsed(folder);
        toControls();
    });
    // Only the selected row numbers are passed; the form sorts them, drops repeats and skips rows
    // out of range.
    connect(remove, &QToolButton::clicked, this, [this] {
        QList<int> rows;
        for (const QModelIndex &index : m_folders->selectionModel()->selectedRows())
            rows << index.row();
        m_form.deleteItems(rows);
        showFolders();
    });
    connect(clear, &QToolButton::clicked, this, [this] {
        m_form.removeAll();
        showFolders();
    });
    connect(search, &QPushButton::clicked, this, &TfSettings::searchDisks);
    return p;
}

QWidget *TfSettings::buildNamesPage()
{
    QWidget *p = page("ZipFoldersText");
    auto *layout = new QVBoxLayout(p);
    layout->addWidget(
        text(QStringLiteral("You can specify a display name for every one of your favorite zip "
                            "folders. This will make the folder names more meaningful and much "
                            "easier to identify, and also will allow you to group folders under "
                            "one name."),
             p));
    layout->addWidget(text(QStringLiteral("1. Here is the list of your present favorite zip "
                                          "folders. Select an item."),
                           p));
    m_nameFolders = new QListWidget(p);
    m_nameFolders->setObjectName(QStringLiteral("cList"));
    layout->addWidget(m_nameFolders, 1);
    layout->addWidget(text(QStringLiteral("2. Here is the present description, if any. Enter a new "
                                          "description:"),
                           p));
    m_folderText = new QLineEdit(p);
    m_folderText->setObjectName(QStringLiteral("sFolderText"));
    layout->addWidget(m_folderText);
    auto *activate =
        button(QStringLiteral("Activate New Description of Folder"), "ActivateDescription", p);
    layout->addWidget(activate, 0, Qt::AlignLeft);

    // Selecting a row loads that folder's name into the form, then toControls redraws everything,
    // including cList; m_syncing makes the currentRowChanged signals emitted by that redraw return
    // here at once instead of looping.
    connect(m_nameFolders, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_syncing)
            return;
        m_form.selectNameFolder(row);
        toControls();
    });
    connect(m_folderText, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (!m_syncing)
            m_form.folderText = t;
    });
    // The result is ignored: with no folder selected the button does nothing.
    connect(activate, &QPushButton::clicked, this, [this] { m_form.activateDescription(); });
    return p;
}

QWidget *TfSettings::buildEnginePage()
{
    QWidget *p = page("Engine");
    auto *layout = new QVBoxLayout(p);
    layout->addWidget(
        text(QStringLiteral("You may customize the ways in which files are compressed and "
                            "decompressed. For instance, you can choose to zip files onto multiple "
                            "floppy disks, encrypt items, or select the precise ways in which "
                            "items are unzipped to multiple folders."),
             p));
    auto *zip = button(QStringLiteral("Zip Preferences...    "), "ZipPreferences", p);
    auto *unzip = button(QStringLiteral("Unzip Preferences..."), "UnzipPreferences", p);
    layout->addWidget(zip, 0, Qt::AlignLeft);
    layout->addWidget(unzip, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // The editors are started through the target and not waited for.
    connect(zip, &QPushButton::clicked, this, [this] { m_form.startZipPreferences(); });
    connect(unzip, &QPushButton::clicked, this, [this] { m_form.startUnzipPreferences(); });
    return p;
}

// The controls show the form's values.
void TfSettings::toControls()
{
    // m_syncing is held for the whole redraw so change signals cannot write half-updated values
    // back; e.g. clearing cList emits currentRowChanged(-1), which would otherwise reset the
    // form's selection to -1.
    m_syncing = true;
    const TreeTextOptions &o = m_form.treeText;
    m_desktopText->setText(o.desktopText);
    m_drivesText->setText(o.drivesText);
    m_networkText->setText(o.networkText);
    for (const auto &[box, value] : m_checks)
        box->setChecked(*value);
    m_faves->setText(m_form.favesText);
    showFolders();
    m_nameFolders->clear();
    m_nameFolders->addItems(m_form.nameFolders());
    m_nameFolders->setCurrentRow(m_form.nameSelection());
    m_folderText->setText(m_form.folderText);
    m_syncing = false;
    // The rule runs after syncing ends, so the bitmap box ends up forced even when the loaded
    // files had it off.
    applyBitmapRule();
}

void TfSettings::showFolders()
{
    m_folders->clear();
    m_folders->addItems(m_form.folders());
}

void TfSettings::applyBitmapRule()
{
    // The form is forced first, then the box is set under m_syncing so its toggle does not write
    // back, and it is enabled only with cool toolbars on.
    m_form.enforceBitmapRule();
    m_syncing = true;
    m_noBitmap->setChecked(m_form.treeText.noBitmap);
    m_syncing = false;
    m_noBitmap->setEnabled(m_form.bitmapChoiceEnabled());
}

int TfSettings::currentPage() const
{
    return m_pages->currentIndex();
}

// The name page is refreshed from sList before the controls are filled; open() shows the modal
// dialog and returns at once.
void TfSettings::showSettings()
{
    m_form.showing();
    toControls();
    open();
}

void TfSettings::showNeighborhoodSettings()
{
    // Index 2 is "Zip Folders", the third tab and page added in build().
    m_tabs->setCurrentIndex(2);
    m_pages->setCurrentIndex(2);
    showSettings();
}

void TfSettings::searchDisks()
{
    // The search dialog is made once as a child and kept; its finished signal merges the found
    // folders on every close, however the dialog was closed.
    if (!m_diskSearch) {
        m_diskSearch = new TfFavesSearch(this);
        connect(m_diskSearch, &QDialog::finished, this, [this] {
            m_form.mergeFound(m_diskSearch->found());
            showFolders();
        });
    }
    // The changed flag is set before the search opens, so a search that finds nothing still counts
    // as a change.
    m_form.diskSearchStarting();
    m_diskSearch->open();
}

bool TfSettings::acceptSettings()
{
    // On failure the dialog stays open, and what was written stays applied.
    const std::vector<platform::FileError> failures = m_form.accept();
    if (!failures.empty()) {
        // Nothing is taken for saved that was not: the window stays with the user's edits.
        reportUnsavedOptions(failures, QStringLiteral("Orvanta Settings"));
        return false;
    }
    // done() only while visible, so changeUserMode can save while the window is hidden; the
    // refresh check runs after the dialog has closed.
    if (isVisible())
        done(QDialog::Accepted);
    m_form.acceptedAndClosed();
    return true;
}

void TfSettings::changeUserMode()
{
    // Toggles the advanced-toolbar mode and saves every setting at once through acceptSettings,
    // without showing the window.
    m_form.steps.set(StepSaver::AdvancedToolbars, !m_form.steps[StepSaver::AdvancedToolbars]);
    toControls();
    // No window holds this edit: a mode that could not be saved is dropped, so the window shows
    // the mode in force the next time it is shown.
    if (!acceptSettings()) {
        // On a failed save the steps fall back to the last applied ones, so the toggle is dropped.
        m_form.steps = m_form.appliedSteps();
        toControls();
    }
}

void TfSettings::cancelSettings()
{
    // The form reads the files again and the controls show them; the dialog closes only when it is
    // visible.
    m_form.cancel();
    toControls();
    if (isVisible())
        done(QDialog::Rejected);
}

// Escape and the close button take the same path as "Cancel", so their edits are discarded too.
void TfSettings::reject()
{
    cancelSettings();
}

} // namespace hb::studio
