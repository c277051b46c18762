// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/expand/tewizard.h"

#include "platform/process.h"
#include "studio/operations/expand/expandoperation.h"
#include "studio/operations/wizardviews/shellviews.h"
#include "studio/operations/wizardviews/wizardparts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace hb::studio {

// m_model may be null; the window is still built, but expand() then refuses every request. The
// window starts at its minimum size of 577 by 409.
TeWizard::TeWizard(ExpandOperation &operation, Neighborhood *model, QWidget *parent)
    : QWidget(parent, wizardWindowFlags()), m_op(operation), m_model(model)
{
    setObjectName(QStringLiteral("TeWizard"));
    setWindowTitle(QStringLiteral("Orvanta Unzip"));
    setMinimumSize(577, 409);
    resize(577, 409);

    QLabel *title = titleLabel(QStringLiteral("Unzip Selected Files"), this);

    m_tree = new ShellFolderTree(this);
    m_tree->setObjectName(QStringLiteral("dTree"));
    m_target = new QLineEdit(this);
    m_target->setObjectName(QStringLiteral("etFolder"));
    // The last target used, when there is one.
    m_target->setText(m_op.lastTarget());
    // Choosing a folder in the tree replaces whatever was typed in the target field.
    connect(m_tree, &ShellFolderTree::pathSelected, m_target, &QLineEdit::setText);
    auto *targetLabel = new QLabel(QStringLiteral("Target Folder:"), this);
    targetLabel->setBuddy(m_target);

    auto *settings = namedButton(QStringLiteral("ToolbarButton974"),
                                 QStringLiteral("Decompression Settings..."), this);
    auto *expandButton =
        namedButton(QStringLiteral("ToolbarButton971"), QStringLiteral("Expand"), this);
    auto *refresh = namedButton(QStringLiteral("SpeedButton2"), QStringLiteral("Refresh"), this);
    auto *close = namedButton(QStringLiteral("ToolbarButton972"), QStringLiteral("Close"), this);
    // Enter anywhere in the window presses Expand.
    expandButton->setDefault(true);
    connect(settings, &QPushButton::clicked, this, [this] {
        // A failure to start is not reported.
        const common::EngineValues &e = m_op.setup().engines;
        // The engine values are read on each click, so the current setup is used. The settings
        // program is started detached with the settings path as its only argument, and the wizard
        // does not wait for it.
        platform::startDetached(e.unzipSetup, {e.unzipSettings});
    });
    connect(expandButton, &QPushButton::clicked, this, [this] { expand(); });
    connect(refresh, &QPushButton::clicked, this, [this] {
        // The selection is dropped before the tree is reloaded.
        m_tree->clearSelection();
        m_tree->refresh();
    });
    // Close only hides the window, so the tree and the typed target stay for the next showWizard.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);

    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(
        QStringLiteral("Before decompression, you may review your session settings:"), this));
    side->addWidget(settings, 0, Qt::AlignLeft);
    side->addStretch();
    side->addWidget(targetLabel);
    side->addWidget(m_target);
    side->addWidget(new QLabel(
        QStringLiteral("Click \"Expand\" to start decompression when you are ready."), this));
    auto *body = new QHBoxLayout;
    // The tree and the side column share the width equally (stretch 1 each).
    body->addWidget(m_tree, 1);
    body->addLayout(side, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    buttons->addStretch();
    buttons->addWidget(expandButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    // Extra height goes to the tree and side column, not to the title or the button row.
    layout->addLayout(body, 1);
    layout->addLayout(buttons);
}

void TeWizard::showWizard()
{
    showCentred(this);
}

bool TeWizard::expand()
{
    // The typed text goes unchanged to ExpandOperation, which checks it and shows any refusal. On
    // false the window stays open with the text as it was.
    if (!m_model || !m_op.expand(*m_model, m_target->text()))
        return false;
    hide();
    return true;
}

// Every close request is refused, including QWidget::close(). hide() sends no close event, which
// is why "Close" and a taken expansion still remove the window.
void TeWizard::closeEvent(QCloseEvent *event)
{
    // No border icons: the window closes through "Close" only.
    event->ignore();
}

} // namespace hb::studio
