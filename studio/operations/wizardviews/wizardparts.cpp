// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/wizardviews/wizardparts.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace hb::studio {

Qt::WindowFlags wizardWindowFlags()
{
    // CustomizeWindowHint drops the default decorations and WindowTitleHint adds back only the
    // title bar.
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
}

QPushButton *namedButton(const QString &objectName, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    return b;
}

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("StatusText"));
    QFont big = label->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    label->setFont(big);
    return label;
}

void showCentred(QWidget *window)
{
    // A window already visible keeps its place; otherwise its middle goes to the middle of the
    // screen's available area, e.g. 1920×1040 and a 600×400 window give a top-left of 660, 320.
    if (!window->isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->show();
    // raise and activateWindow bring an open window to the front with the focus.
    window->raise();
    window->activateWindow();
}

} // namespace hb::studio
