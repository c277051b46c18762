// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/view/tpassdlg.h"

#include "studio/operations/view/rememberedpassword.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb::studio {

TPassDlg::TPassDlg(RememberedPassword &remembered, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_remembered(remembered)
{
    setObjectName(QStringLiteral("TPassDlg"));
    setWindowTitle(QStringLiteral("Enter Password"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("The item you chose has been protected by a password. "
                                           "Please enter the password below. Enter an empty "
                                           "password to cancel."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    vPass = new QLineEdit(this);
    vPass->setObjectName(QStringLiteral("vPass"));
    vPass->setEchoMode(QLineEdit::Password);
    // These hints keep an input method from showing, predicting or learning the typed password.
    vPass->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    layout->addWidget(vPass);
    Proceed = new QPushButton(QStringLiteral("Proceed"), this);
    Proceed->setObjectName(QStringLiteral("Proceed"));
    // As the default button, Proceed is pressed by Enter in the field.
    Proceed->setDefault(true);
    layout->addWidget(Proceed, 0, Qt::AlignHCenter);
    // Only Proceed stores the text; Escape rejects the dialog and leaves the remembered password
    // as it was.
    connect(Proceed, &QPushButton::clicked, this, [this] {
        m_remembered.set(vPass->text());
        accept();
    });
    setFixedWidth(340);
}

QString TPassDlg::ask()
{
    // The dialog is centred on its owner before exec() shows it; without an owner Qt's own
    // placement is used.
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    exec();
    // The remembered text is returned whether the dialog was accepted or rejected, so a rejection
    // returns the password remembered earlier.
    return m_remembered.text();
}

} // namespace hb::studio
