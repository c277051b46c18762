// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/files/tcomments.h"

#include "studio/operations/files/zipcomments.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb::studio {

// Only the title hint is given with CustomizeWindowHint, so the title bar has no close or menu
// buttons.
TComments::TComments(ZipCommentEditor &editor, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_editor(editor)
{
    setObjectName(QStringLiteral("TComments"));
    setWindowTitle(QStringLiteral("Zip File Comments"));
    // Application modality also applies to show(), so the window blocks the others without a
    // nested event loop.
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 9, 9, 9);
    Label1 =
        new QLabel(QStringLiteral("Please enter/update comments for this zip file below:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFixedSize(337, 89);
    layout->addWidget(Memo1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bAccept = new QPushButton(QStringLiteral("Accept "), this);
    bAccept->setObjectName(QStringLiteral("bAccept"));
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    for (QPushButton *b : {bAccept, bCancel}) {
        // Without auto-default, neither button becomes the default when it gets focus, so Enter
        // never presses Accept or Cancel.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    setFixedSize(355, 160);
    connect(bAccept, &QPushButton::clicked, this, &TComments::accept);
    // Cancel only hides; the next showForTarget reads the comment again, so whatever was typed is
    // dropped.
    connect(bCancel, &QPushButton::clicked, this, &QWidget::hide);
}

void TComments::showForTarget()
{
    // The comment is read afresh each time; a failed read leaves the box empty.
    Memo1->setPlainText(m_editor.read());
    show();
    raise();
    activateWindow();
    Memo1->setFocus();
}

// This override replaces QDialog::accept, so accepting goes through the editor and closes only
// when the write succeeded.
void TComments::accept()
{
    // Refused: the library said why; the text stays for the user to change.
    if (m_editor.accept(Memo1->toPlainText()))
        hide();
}

void TComments::closeEvent(QCloseEvent *event)
{
    // No title-bar buttons: only "Accept " and "Cancel" close it.
    event->ignore();
}

void TComments::keyPressEvent(QKeyEvent *event)
{
    // Escape is handled like Cancel, hiding without writing, instead of going on to QDialog's own
    // handling.
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace hb::studio
