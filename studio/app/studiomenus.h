// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar and the two toolbar sets of the main window, made from TMain's command set: the
// advanced set (the toolbars tCompress, tExpand, tTools, tHelp, tFile, tView, each mirroring its
// menu) and the simple set (tSimple, ten large captioned buttons). Every item uses the command's
// one action, so menu item, buttons and pop-up items of a command reach one handler.
#pragma once

#include "studio/core/commands.h"

#include <QList>
#include <QObject>
#include <QPixmap>

class QMenu;
class QToolBar;
class QToolButton;
class QAction;

namespace hb::studio {

class TMain;

class StudioMenus : public QObject
{
    Q_OBJECT
public:
    explicit StudioMenus(TMain &window);

    // "File", "View", "Zip", "Unzip", "Tools", "Help".
    QMenu *menu(const QString &title) const;
    QList<QMenu *> menus() const { return m_menus; }
    QToolBar *toolbar(const QString &objectName) const;
    QList<QToolBar *> advancedToolbars() const { return m_advanced; }
    QToolBar *simpleToolbar() const { return m_simple; }
    QList<QToolBar *> allToolbars() const { return m_advanced + QList<QToolBar *>{m_simple}; }

    // Every action a toolbar offers: its buttons and the items of their drop-down menus.
    static QList<QAction *> actionsOf(QToolBar *bar);
    // Every action of a menu and its submenus.
    static QList<QAction *> actionsOf(QMenu *menu);

    // The advanced band is shown and the simple one hidden, or the reverse.
    void setAdvanced(bool advanced);
    bool advanced() const { return m_isAdvanced; }
    // Whether the toolbar bands carry their background picture ("nobmp" off).
    void setBandPicture(bool on);
    bool bandPicture() const { return m_hasPicture; }
    // Whether the seven toolbars are drawn flat ("usecool").
    void setFlat(bool flat);
    bool flat() const { return m_flat; }

private:
    QMenu *addMenu(const QString &title, const QString &objectName);
    QToolBar *addToolBar(const QString &objectName, const QString &title);
    QToolButton *addDropDown(QToolBar *bar, const QString &objectName, QAction *main,
                             const QList<QAction *> &items, const QString &hint = {});
    void buildMenus();
    void buildToolbars();

    TMain &m_window;
    QList<QMenu *> m_menus;
    QList<QToolBar *> m_advanced;
    QToolBar *m_simple = nullptr;
    QPixmap m_picture; // the kept band picture
    bool m_isAdvanced = true;
    bool m_hasPicture = true;
    bool m_flat = true;
};

// The picture of a command's menu item and buttons: the desktop theme's, else the style's.
QIcon commandIcon(Command command);

} // namespace hb::studio
