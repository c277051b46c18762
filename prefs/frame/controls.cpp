// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/frame/controls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace hb::prefs {

// Builders for the editors' page controls: each one creates a widget under the given parent and
// gives it the form's name as its object name, so every control can be found by that name.
// makeUserMode puts these builders together into the "User Mode:" group box with its own layouts
// and returns the widget pointers in a UserModeControls. It connects no signals, so the caller
// wires the browse button itself. All widgets are owned by their Qt parents.
QCheckBox *makeCheckBox(const QString &text, const QString &name, QWidget *parent)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    return c;
}

QRadioButton *makeRadio(const QString &text, const QString &name, QWidget *parent)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(name);
    return r;
}

QLineEdit *makeEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QComboBox *makeList(const QStringList &items, const QString &name, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    // Each item's index is its position in the list, and the editors store that index.
    c->addItems(items);
    return c;
}

QStringList priorityNames()
{
    // The order is the stored value: a priority of 0 selects "Time Critical" and 6 selects "Idle".
    return {QStringLiteral("Time Critical"), QStringLiteral("Highest"), QStringLiteral("Higher"),
            QStringLiteral("Normal"),        QStringLiteral("Lower"),   QStringLiteral("Lowest"),
            QStringLiteral("Idle")};
}

QWidget *indented(QWidget *control, int indent)
{
    auto *holder = new QWidget(control->parentWidget());
    // Adding the control to this layout reparents it into the holder, so the holder takes the
    // control's place in the page.
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->addWidget(control);
    return holder;
}

UserModeControls makeUserMode(QWidget *parent)
{
    UserModeControls c;
    auto *box = new QGroupBox(QStringLiteral("User Mode:"), parent);
    box->setObjectName(QStringLiteral("UserMode"));
    c.box = box;
    c.interactive = makeRadio(QStringLiteral("Interactive"), QStringLiteral("Interactive"), box);
    c.log = makeRadio(QStringLiteral("Save progress to log file:"), QStringLiteral("Log"), box);
    c.logText = makeEdit(QStringLiteral("LogText"), box);
    c.browse = new QPushButton(QStringLiteral("..."), box);
    c.browse->setObjectName(QStringLiteral("LogBrowse"));
    // Without this, the button would take Enter while it had focus instead of leaving Enter to the
    // dialog's default button.
    c.browse->setAutoDefault(false);
    c.browse->setFixedWidth(24);

    auto *row = new QHBoxLayout;
    // An 18-pixel left margin, the same as the default of indented(), lines the edit up under the
    // radio button's text.
    row->setContentsMargins(18, 0, 0, 0);
    row->addWidget(c.logText, 1);
    row->addWidget(c.browse);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    layout->addWidget(c.interactive);
    layout->addWidget(c.log);
    layout->addLayout(row);
    return c;
}

} // namespace hb::prefs
