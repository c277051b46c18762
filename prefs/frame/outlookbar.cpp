// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/frame/outlookbar.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace hb::prefs {

// OutlookBar is a framed column with a title button at the top and OutlookButtons below. The
// buttons sit in an exclusive QButtonGroup whose ids follow the order of the addButton calls. A
// user click emits clicked(id), while setCurrent only checks a button. Each OutlookButton is a
// flat, checkable tool button with its picture above its caption, and its font turns bold while
// the pointer is over it.
OutlookButton::OutlookButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    setCheckable(true);
    setIconSize(QSize(32, 32));
    setCursor(Qt::PointingHandCursor);
    // The buttons are reached with Tab only; a mouse click does not move focus to them.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OutlookButton::enterEvent(QEnterEvent *event)
{
    setHighlighted(true);
    QToolButton::enterEvent(event);
}

void OutlookButton::leaveEvent(QEvent *event)
{
    setHighlighted(false);
    QToolButton::leaveEvent(event);
}

void OutlookButton::setHighlighted(bool on)
{
    // The change is made on a copy of the widget's font, and leaveEvent clears it again, so the
    // bold lasts only while the pointer is over the button.
    QFont f = font();
    f.setBold(on);
    setFont(f);
}

OutlookBar::OutlookBar(const QString &pageTitle, QWidget *parent)
    : QFrame(parent), m_title(new QToolButton(this)), m_column(new QVBoxLayout),
      m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("OutlookBar"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The bar keeps its own dark face whatever the desktop's palette, as the component did.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Button, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);

    m_title->setObjectName(QStringLiteral("OutlookPage"));
    m_title->setText(pageTitle);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_title->setFocusPolicy(Qt::NoFocus);
    QPalette tp = m_title->palette();
    // Child widgets inherit the bar's grey palette; these lines give the title back the
    // application's button colours so it looks like an ordinary raised button.
    tp.setColor(QPalette::Button, QGuiApplication::palette().color(QPalette::Button));
    tp.setColor(QPalette::ButtonText, QGuiApplication::palette().color(QPalette::ButtonText));
    m_title->setPalette(tp);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(m_title);
    m_column->setSpacing(6);
    m_column->setContentsMargins(4, 6, 4, 4);
    layout->addLayout(m_column);
    // The stretch below the column keeps the buttons packed at the top of the bar.
    layout->addStretch(1);

    // With an exclusive group, checking one button unchecks the previous one, so only one page is
    // marked at a time.
    m_group->setExclusive(true);
    // idClicked fires only on a click, not on setChecked, so setCurrent never emits clicked().
    connect(m_group, &QButtonGroup::idClicked, this, &OutlookBar::clicked);
}

OutlookButton *OutlookBar::addButton(const QString &caption, const QIcon &picture,
                                     const QString &objectName)
{
    auto *b = new OutlookButton(this);
    b->setObjectName(objectName);
    b->setText(caption);
    b->setIcon(picture);
    // The id is the count taken before the button is added, so the first button is 0, the second
    // 1, and so on.
    m_group->addButton(b, m_group->buttons().size());
    m_column->addWidget(b);
    return b;
}

OutlookButton *OutlookBar::button(int index) const
{
    // Every button in the group comes from addButton, so the cast holds; an unknown index gives
    // null.
    return static_cast<OutlookButton *>(m_group->button(index));
}

int OutlookBar::count() const
{
    return static_cast<int>(m_group->buttons().size());
}

QString OutlookBar::pageTitle() const
{
    return m_title->text();
}

void OutlookBar::setCurrent(int index)
{
    // An index with no button is ignored.
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
}

} // namespace hb::prefs
