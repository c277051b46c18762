// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/app/studiomenus.h"

#include "studio/core/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace hb::studio {

namespace {

using C = Command;

// Pairs a command with a desktop theme icon name, which is tried first, and a style standard
// pixmap, which is used when the theme has no such icon.
struct Picture
{
    Command command;
    const char *theme;
    QStyle::StandardPixmap fallback;
};

// Commands absent from this table get no picture from commandIcon: SmallIcons, ListStyle, Report,
// the four sort keys, HelpWebHelp, the three other web entries, AboutSystem and all pop-up
// commands. Several commands share a theme name. commandIcon scans linearly, so order does not
// matter, and if a command were listed twice the first entry would win.
constexpr Picture kPictures[] = {
    {C::OpenFile, "document-open", QStyle::SP_DialogOpenButton},
    {C::RefreshFile, "view-refresh", QStyle::SP_BrowserReload},
    {C::CloseFile, "document-close", QStyle::SP_DialogCloseButton},
    {C::UpdateFavorites, "bookmarks", QStyle::SP_DirLinkIcon},
    {C::OpenAllLinked, "folder-open", QStyle::SP_DirOpenIcon},
    {C::StopOpeningLinked, "process-stop", QStyle::SP_BrowserStop},
    {C::CloneFile, "edit-copy", QStyle::SP_FileLinkIcon},
    {C::CopyFile, "edit-copy", QStyle::SP_FileLinkIcon},
    {C::MoveFile, "go-jump", QStyle::SP_ArrowForward},
    {C::Terminate, "application-exit", QStyle::SP_MessageBoxCritical},
    {C::LargeIcons, "view-list-icons", QStyle::SP_FileDialogContentsView},
    {C::ChooseViewStyle, "view-list-details", QStyle::SP_FileDialogDetailedView},
    {C::ChooseViewType, "view-sort-ascending", QStyle::SP_ArrowDown},
    {C::ExpandAll, "list-add", QStyle::SP_ToolBarVerticalExtensionButton},
    {C::CollapseAll, "list-remove", QStyle::SP_TitleBarShadeButton},
    {C::SelectAll, "edit-select-all", QStyle::SP_DialogApplyButton},
    {C::UnselectAll, "edit-clear", QStyle::SP_DialogResetButton},
    {C::Find, "edit-find", QStyle::SP_FileDialogContentsView},
    {C::BackOneLevel, "go-up", QStyle::SP_FileDialogToParent},
    {C::TaskList, "view-process-tree", QStyle::SP_FileDialogListView},
    {C::CreateNewFile, "document-new", QStyle::SP_FileIcon},
    {C::IntoSelectedFile, "archive-insert", QStyle::SP_FileDialogNewFolder},
    {C::ZipComment, "document-edit", QStyle::SP_FileDialogInfoView},
    {C::EraseSelected, "edit-delete", QStyle::SP_TrashIcon},
    {C::UnzipSelected, "archive-extract", QStyle::SP_DialogSaveButton},
    {C::InstallApplication, "system-software-install", QStyle::SP_DriveHDIcon},
    {C::TestSelected, "dialog-ok", QStyle::SP_DialogYesButton},
    {C::Settings, "preferences-system", QStyle::SP_ComputerIcon},
    {C::ChangeUserMode, "preferences-desktop", QStyle::SP_FileDialogDetailedView},
    {C::SetupWizard, "system-run", QStyle::SP_MediaPlay},
    {C::SelfExtracting, "application-x-executable", QStyle::SP_DesktopIcon},
    {C::UUEncode, "text-x-generic", QStyle::SP_FileDialogDetailedView},
    {C::UUDecode, "text-x-generic", QStyle::SP_FileDialogListView},
    {C::RepairZip, "tools-check-spelling", QStyle::SP_DialogApplyButton},
    {C::DeleteTemporary, "user-trash", QStyle::SP_TrashIcon},
    {C::HelpOldStyle, "help-contents", QStyle::SP_DialogHelpButton},
    {C::OrvantaOnTheWeb, "internet-web-browser", QStyle::SP_DriveNetIcon},
    {C::About, "help-about", QStyle::SP_MessageBoxInformation},
};

// A toolbar of a band: tiled with the band picture while it has one, else drawn by the style.
class BandToolBar : public QToolBar
{
public:
    using QToolBar::QToolBar;
    // A null pixmap switches the bar back to the style's own painting. update schedules a repaint
    // so the change shows at once.
    void setPicture(const QPixmap &picture)
    {
        m_picture = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // With no picture the base class paints the bar, which keeps the native look.
        if (m_picture.isNull()) {
            QToolBar::paintEvent(event);
            return;
        }
        QPainter p(this);
        // The 64-by-64 picture is repeated over the whole bar rect, so bars of any length are
        // covered. The base painting is skipped entirely.
        p.drawTiledPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
};

// The band picture: a soft vertical gradient with faint diagonal lines.
QPixmap makeBandPicture()
{
    // The gradient fill covers every pixel before anything else is drawn, so the pixmap's
    // uninitialised contents never show.
    QPixmap picture(64, 64);
    QPainter p(&picture);
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(0xf4, 0xf1, 0xe6));
    g.setColorAt(1, QColor(0xdc, 0xd5, 0xbd));
    p.fillRect(picture.rect(), g);
    p.setPen(QColor(0xcf, 0xc7, 0xaa, 90));
    // Steps of 8 from -64 give 16 diagonals of slope -1. The line at x = -64 runs from (-64,64) to
    // (0,0) and only touches the corner; the one at x = 56 runs to (120,0) and crosses only the
    // bottom-right. Because 8 divides 64, the lines meet again across the edges where tiles join.
    for (int x = -64; x < 64; x += 8)
        p.drawLine(x, 64, x + 64, 0);
    return picture;
}

} // namespace

// Linear search of kPictures. A command that is not listed gets a null icon. QIcon::fromTheme
// returns the style icon when the theme lacks the name.
QIcon commandIcon(Command command)
{
    for (const Picture &p : kPictures)
        if (p.command == command)
            return QIcon::fromTheme(QLatin1String(p.theme),
                                    QApplication::style()->standardIcon(p.fallback));
    return {};
}

// Parented to the window, so Qt deletes this object together with the window. Icons are set before
// the toolbars are built because addDropDown copies the first item's icon at build time.
StudioMenus::StudioMenus(TMain &window) : QObject(&window), m_window(window)
{
    // Only actions without an icon get the command's picture, so any icon TMain already gave is
    // kept. The result of m_window.action is dereferenced unchecked, so it must return an action
    // for every command in the table.
    for (const CommandText &text : commandTexts())
        if (QAction *a = m_window.action(text.command); a->icon().isNull())
            a->setIcon(commandIcon(text.command));
    // The picture is made once and kept, so setBandPicture can put it back after it has been
    // turned off.
    m_picture = makeBandPicture();
    buildMenus();
    buildToolbars();
    // Both setters walk allToolbars and the buttons inside them, so they have to run after
    // buildToolbars.
    setBandPicture(true);
    setFlat(true);
}

// Menus are appended to m_menus in the order they are added. That is the menu bar order, and it is
// what menus() returns.
QMenu *StudioMenus::addMenu(const QString &title, const QString &objectName)
{
    QMenu *menu = m_window.menuBar()->addMenu(title);
    menu->setObjectName(objectName);
    m_menus << menu;
    return menu;
}

// title() returns a copy, so removing every '&' leaves the menu's text unchanged; "File" therefore
// finds "&File". The comparison is case-sensitive and returns the first match, or null.
QMenu *StudioMenus::menu(const QString &title) const
{
    for (QMenu *m : m_menus)
        if (m->title().remove(u'&') == title)
            return m;
    return nullptr;
}

void StudioMenus::buildMenus()
{
    // a looks up the window's single action for a command, so menus and toolbars hold the same
    // QAction objects.
    auto a = [this](Command c) { return m_window.action(c); };

    QMenu *file = addMenu(QStringLiteral("&File"), QStringLiteral("mFile"));
    file->addActions({a(C::OpenFile), a(C::RefreshFile), a(C::CloseFile)});
    file->addSeparator();
    file->addActions({a(C::UpdateFavorites), a(C::OpenAllLinked), a(C::StopOpeningLinked)});
    file->addSeparator();
    file->addActions({a(C::CloneFile), a(C::CopyFile), a(C::MoveFile)});
    file->addSeparator();
    file->addAction(a(C::Terminate));

    QMenu *view = addMenu(QStringLiteral("&View"), QStringLiteral("mView"));
    view->addActions({a(C::LargeIcons), a(C::SmallIcons), a(C::ListStyle), a(C::Report)});
    // The submenu has its own object name but is not added to m_menus, so menu() cannot find it by
    // title. actionsOf(QMenu*) reaches its items through the View menu.
    QMenu *arrange = view->addMenu(QStringLiteral("Arrange Icons"));
    arrange->setObjectName(QStringLiteral("mArrangeIcons"));
    arrange->addActions({a(C::ByName), a(C::ByType), a(C::BySize), a(C::ByRatio)});
    view->addSeparator();
    view->addActions({a(C::ExpandAll), a(C::CollapseAll)});
    view->addSeparator();
    view->addActions({a(C::SelectAll), a(C::UnselectAll)});
    view->addSeparator();
    view->addActions({a(C::Find), a(C::BackOneLevel)});
    view->addSeparator();
    view->addAction(a(C::TaskList));

    QMenu *zip = addMenu(QStringLiteral("&Zip"), QStringLiteral("mZip"));
    zip->addActions({a(C::CreateNewFile), a(C::IntoSelectedFile)});
    zip->addSeparator();
    zip->addAction(a(C::ZipComment));
    zip->addSeparator();
    zip->addAction(a(C::EraseSelected));

    QMenu *unzip = addMenu(QStringLiteral("&Unzip"), QStringLiteral("mUnzip"));
    unzip->addActions({a(C::UnzipSelected), a(C::InstallApplication)});
    unzip->addSeparator();
    unzip->addAction(a(C::TestSelected));

    QMenu *tools = addMenu(QStringLiteral("&Tools"), QStringLiteral("mTools"));
    tools->addActions({a(C::Settings), a(C::ChangeUserMode), a(C::SetupWizard)});
    tools->addSeparator();
    tools->addActions({a(C::SelfExtracting), a(C::UUEncode), a(C::UUDecode), a(C::RepairZip)});
    tools->addSeparator();
    tools->addAction(a(C::DeleteTemporary));

    QMenu *help = addMenu(QStringLiteral("&Help"), QStringLiteral("mHelp"));
    help->addActions({a(C::HelpOldStyle), a(C::HelpWebHelp)});
    help->addSeparator();
    help->addActions({a(C::OrvantaOnTheWeb), a(C::UpgradeToNewest), a(C::PartnershipProgram),
                      a(C::EmailComments)});
    help->addSeparator();
    help->addActions({a(C::About), a(C::AboutSystem)});
}

// Every bar is created as a BandToolBar, and setBandPicture relies on this when it casts each
// toolbar. Bars are fixed at the top with 20-pixel icons and no captions; the simple band
// overrides the size and style afterwards.
QToolBar *StudioMenus::addToolBar(const QString &objectName, const QString &title)
{
    auto *bar = new BandToolBar(title, &m_window);
    bar->setObjectName(objectName);
    bar->setMovable(false);
    bar->setIconSize(QSize(20, 20));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_window.addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

// With a main action, a click triggers that action and the arrow opens the menu. With none, the
// whole button opens the menu and shows the first item's icon, so items must not be empty in that
// case. The menu is a child of the button, and the button belongs to the bar.
QToolButton *StudioMenus::addDropDown(QToolBar *bar, const QString &objectName, QAction *main,
                                      const QList<QAction *> &items, const QString &hint)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(objectName);
    auto *menu = new QMenu(button);
    menu->addActions(items);
    if (main) {
        button->setDefaultAction(main);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
        button->setIcon(items.first()->icon());
        button->setPopupMode(QToolButton::InstantPopup);
    }
    // With an empty hint the button keeps whatever tool tip its default action gives.
    if (!hint.isEmpty())
        button->setToolTip(hint);
    button->setMenu(menu);
    bar->addWidget(button);
    return button;
}

void StudioMenus::buildToolbars()
{
    auto a = [this](Command c) { return m_window.action(c); };
    // Called here only for CopyFile, whose hint in the table is not null.
    auto hint = [](Command c) { return QString::fromUtf16(commandText(c).hint); };

    // The advanced band: two rows, the file and view bars below the others.
    QToolBar *compress = addToolBar(QStringLiteral("tCompress"), QStringLiteral("Zip"));
    compress->addActions(
        {a(C::CreateNewFile), a(C::IntoSelectedFile), a(C::ZipComment), a(C::EraseSelected)});
    QToolBar *expand = addToolBar(QStringLiteral("tExpand"), QStringLiteral("Unzip"));
    expand->addActions({a(C::UnzipSelected), a(C::InstallApplication), a(C::TestSelected)});
    QToolBar *tools = addToolBar(QStringLiteral("tTools"), QStringLiteral("Tools"));
    tools->addActions(
        {a(C::Settings), a(C::ChangeUserMode), a(C::SetupWizard), a(C::SelfExtracting)});
    // The UU pair gets a fixed hint because neither command has one in the table.
    addDropDown(tools, QStringLiteral("tbUUCode"), nullptr, {a(C::UUEncode), a(C::UUDecode)},
                QStringLiteral("UUEncode / UUDecode"));
    tools->addActions({a(C::RepairZip), a(C::DeleteTemporary)});
    QToolBar *help = addToolBar(QStringLiteral("tHelp"), QStringLiteral("Help"));
    // HelpOldStyle is both the action triggered by a click and the first menu item.
    addDropDown(help, QStringLiteral("tbHelp"), a(C::HelpOldStyle),
                {a(C::HelpOldStyle), a(C::HelpWebHelp)});
    addDropDown(help, QStringLiteral("tbWeb"), a(C::OrvantaOnTheWeb),
                {a(C::OrvantaOnTheWeb), a(C::UpgradeToNewest), a(C::PartnershipProgram),
                 a(C::EmailComments), a(C::AboutSystem)});
    help->addAction(a(C::About));
    // The break starts a new row: the four bars above share the first row, and file and view take
    // the second.
    m_window.addToolBarBreak(Qt::TopToolBarArea);
    QToolBar *file = addToolBar(QStringLiteral("tFile"), QStringLiteral("File"));
    file->addActions({a(C::OpenFile), a(C::RefreshFile), a(C::CloseFile), a(C::UpdateFavorites),
                      a(C::OpenAllLinked), a(C::StopOpeningLinked)});
    addDropDown(file, QStringLiteral("tbCopyMove"), nullptr,
                {a(C::CloneFile), a(C::CopyFile), a(C::MoveFile)}, hint(C::CopyFile));
    file->addAction(a(C::Terminate));
    QToolBar *view = addToolBar(QStringLiteral("tView"), QStringLiteral("View"));
    addDropDown(view, QStringLiteral("tbViewStyle"), a(C::ChooseViewStyle),
                {a(C::LargeIcons), a(C::SmallIcons), a(C::ListStyle), a(C::Report)});
    addDropDown(view, QStringLiteral("tbViewType"), a(C::ChooseViewType),
                {a(C::ByName), a(C::ByType), a(C::BySize), a(C::ByRatio)});
    view->addActions({a(C::ExpandAll), a(C::CollapseAll), a(C::SelectAll), a(C::UnselectAll),
                      a(C::Find), a(C::BackOneLevel), a(C::TaskList)});
    // This list, in creation order, is what setAdvanced toggles; allToolbars appends m_simple
    // after it.
    m_advanced = {compress, expand, tools, help, file, view};

    // The simple band: the ten captioned commands, large, in a row of their own.
    m_window.addToolBarBreak(Qt::TopToolBarArea);
    // Placed after a second break, so the simple band sits on a row of its own that setAdvanced
    // shows or hides as a whole.
    m_simple = addToolBar(QStringLiteral("tSimple"), QStringLiteral("Harbel"));
    m_simple->setIconSize(QSize(32, 32));
    m_simple->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The buttons take their captions from each action's text, shown under 32-pixel icons.
    m_simple->addActions({a(C::OpenFile), a(C::CreateNewFile), a(C::IntoSelectedFile),
                          a(C::UnzipSelected), a(C::InstallApplication), a(C::Find),
                          a(C::SelfExtracting), a(C::RepairZip), a(C::Settings),
                          a(C::ChangeUserMode)});
    // In the simple band the mode button leads back to the advanced set.
    if (auto *mode = qobject_cast<QToolButton *>(m_simple->widgetForAction(a(C::ChangeUserMode))))
        mode->setObjectName(QStringLiteral("tbAdvanced"));
}

// Searches both sets by object name and returns the first match or null. Drop-down buttons are not
// toolbars, so they are not found here.
QToolBar *StudioMenus::toolbar(const QString &objectName) const
{
    for (QToolBar *bar : allToolbars())
        if (bar->objectName() == objectName)
            return bar;
    return nullptr;
}

// In toolbar order, collects each tool button's default action and then its menu items, skipping
// separators and repeats. HelpOldStyle, the default and first item of tbHelp, therefore appears
// once. For tView the result begins ChooseViewStyle, LargeIcons, SmallIcons, ListStyle, Report.
// Actions whose widget is not a QToolButton are left out.
QList<QAction *> StudioMenus::actionsOf(QToolBar *bar)
{
    QList<QAction *> actions;
    for (QAction *action : bar->actions()) {
        if (action->isSeparator())
            continue;
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action))) {
            if (button->defaultAction() && !actions.contains(button->defaultAction()))
                actions << button->defaultAction();
            if (button->menu())
                for (QAction *item : actionsOf(button->menu()))
                    if (!actions.contains(item))
                        actions << item;
        }
    }
    return actions;
}

// Depth-first: a submenu's items are spliced in where the submenu stands, with no check for
// repeats. For View, the four style actions come before ByName to ByRatio.
QList<QAction *> StudioMenus::actionsOf(QMenu *menu)
{
    QList<QAction *> actions;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            actions << actionsOf(action->menu());
        else
            actions << action;
    }
    return actions;
}

// Only records the flag and toggles visibility; the ChangeUserMode action itself is not touched.
// m_simple is dereferenced, so this relies on buildToolbars having run, which the constructor
// ensures.
void StudioMenus::setAdvanced(bool advanced)
{
    m_isAdvanced = advanced;
    for (QToolBar *bar : m_advanced)
        bar->setVisible(advanced);
    m_simple->setVisible(!advanced);
}

// The static_cast holds because addToolBar creates every bar as a BandToolBar. Passing a null
// pixmap returns the bars to the style's painting.
void StudioMenus::setBandPicture(bool on)
{
    m_hasPicture = on;
    for (QToolBar *bar : allToolbars())
        static_cast<BandToolBar *>(bar)->setPicture(on ? m_picture : QPixmap());
}

// findChildren searches recursively, so the drop-down buttons and the buttons QToolBar makes for
// plain actions all get the value. It is applied now, so buttons added after this call are not
// updated.
void StudioMenus::setFlat(bool flat)
{
    m_flat = flat;
    for (QToolBar *bar : allToolbars())
        for (QToolButton *button : bar->findChildren<QToolButton *>())
            button->setAutoRaise(flat);
}

} // namespace hb::studio
