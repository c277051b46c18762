// SPDX-License-Identifier: GPL-3.0-or-later
// The outlook-style bar on the left of the preference editors: one page with a raised title
// button and a column of large picture buttons whose caption turns bold under the mouse.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QToolButton>

class QButtonGroup;
class QVBoxLayout;

namespace hb::prefs {

// A bar button: picture above caption, flat, with the bold highlight font while hovered.
class OutlookButton : public QToolButton
{
    Q_OBJECT
public:
    explicit OutlookButton(QWidget *parent = nullptr);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHighlighted(bool on);
};

class OutlookBar : public QFrame
{
    Q_OBJECT
public:
    OutlookBar(const QString &pageTitle, QWidget *parent = nullptr);

    // Adds a button; its index is the order of the calls.
    OutlookButton *addButton(const QString &caption, const QIcon &picture,
                             const QString &objectName);
    OutlookButton *button(int index) const;
    int count() const;
    QString pageTitle() const;

    // Marks the button of the page shown (without emitting clicked()).
    void setCurrent(int index);

Q_SIGNALS:
    void clicked(int index);

private:
    QToolButton *m_title;
    QVBoxLayout *m_column;
    QButtonGroup *m_group;
};

} // namespace hb::prefs
