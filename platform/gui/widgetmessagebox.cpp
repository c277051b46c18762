// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/widgetmessagebox.h"

#include "platform/gui/guithread.h"
#include "platform/gui/widgetfiledialog.h"
#include "platform/messagebox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <map>

namespace hb::platform {

namespace {

// None, and any value outside the switch, give NoIcon, which leaves the icon column out.
QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

QDialogButtonBox::ButtonRole roleOf(MsgButton button)
{
    switch (button) {
    case MsgButton::Ok:
    case MsgButton::Yes:
    case MsgButton::YesToAll:
    // Roles decide where the box places each button. They don't decide the answer, which comes
    // from the clicked handler below.
    case MsgButton::Retry: return QDialogButtonBox::AcceptRole;
    case MsgButton::No:
    case MsgButton::NoToAll: return QDialogButtonBox::NoRole;
    case MsgButton::Cancel:
    case MsgButton::Abort:
    case MsgButton::Close: return QDialogButtonBox::RejectRole;
    case MsgButton::Rename:
    case MsgButton::Ignore: return QDialogButtonBox::ActionRole;
    }
    return QDialogButtonBox::ActionRole;
}

// Builds the dialog by hand so that any set of buttons, in the caller's order, and an optional
// text field fit one code path.
MessageBoxAnswer presentOnGuiThread(const MessageBoxRequest &request)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("hbMessageBox"));
    dialog.setWindowTitle(request.caption.isEmpty() ? defaultCaption() : request.caption);
    // CustomizeWindowHint with only the title and close hints leaves out the minimize and maximize
    // buttons.
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                          Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(&dialog);
    auto *row = new QHBoxLayout;
    const QMessageBox::Icon icon = qtIcon(request.icon);
    if (icon != QMessageBox::NoIcon) {
        auto *iconLabel = new QLabel(&dialog);
        QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
        if (icon == QMessageBox::Warning)
            sp = QStyle::SP_MessageBoxWarning;
        else if (icon == QMessageBox::Critical)
            sp = QStyle::SP_MessageBoxCritical;
        else if (icon == QMessageBox::Question)
            sp = QStyle::SP_MessageBoxQuestion;
        iconLabel->setPixmap(dialog.style()->standardIcon(sp).pixmap(32, 32));
        iconLabel->setAlignment(Qt::AlignTop);
        row->addWidget(iconLabel);
    }
    auto *text = new QLabel(request.text, &dialog);
    text->setObjectName(QStringLiteral("text"));
    // Plain text, so markup in the message is shown as written.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    layout->addLayout(row);

    QLineEdit *field = nullptr;
    if (request.hasTextField) {
        if (!request.textFieldLabel.isEmpty())
            layout->addWidget(new QLabel(request.textFieldLabel, &dialog));
        field = new QLineEdit(request.textFieldValue, &dialog);
        field->setObjectName(QStringLiteral("field"));
        if (request.textIsPassword)
            field->setEchoMode(QLineEdit::Password);
        layout->addWidget(field);
    }

    auto *box = new QDialogButtonBox(&dialog);
    // Maps each created button to its MsgButton for the clicked handler.
    std::map<QAbstractButton *, MsgButton> meaning;
    MsgButton answer = MsgButton::Cancel;
    bool hasEscape = false;
    for (size_t i = 0; i < request.buttons.size(); ++i) {
        const MsgButton b = request.buttons[i];
        QPushButton *push = box->addButton(buttonName(b), roleOf(b));
        push->setObjectName(buttonName(b));
        meaning[push] = b;
        // A defaultIndex outside the list, such as -1, leaves no default button.
        if (static_cast<int>(i) == request.defaultIndex)
            push->setDefault(true);
        if (b == MsgButton::Cancel || (request.buttons.size() == 1 && b == MsgButton::Ok))
            hasEscape = true;
    }
    // With no buttons requested, a lone standard Ok is added so the box can still be answered.
    if (request.buttons.empty())
        meaning[box->addButton(QDialogButtonBox::Ok)] = MsgButton::Ok;
    // Every click, Cancel included, ends the dialog as Accepted with the clicked button as the
    // answer. exec() returns anything else only on Escape or the title-bar close.
    QObject::connect(box, &QDialogButtonBox::clicked, &dialog, [&](QAbstractButton *clicked) {
        answer = meaning[clicked];
        dialog.done(QDialog::Accepted);
    });
    layout->addWidget(box);

    // Closing the box with Escape or the title bar answers Cancel where there is one, else the
    // only button.
    if (dialog.exec() != QDialog::Accepted) {
        // Example: {Yes, No, Cancel} gives Cancel, and {Ok} gives Ok. {Yes, No} has no Cancel, so
        // it gives No, the last button. With no buttons, the initial Cancel stays.
        if (hasEscape && !request.buttons.empty())
            answer = request.buttons.size() == 1 ? request.buttons.front() : MsgButton::Cancel;
        else if (!request.buttons.empty())
            answer = request.buttons.back();
    }
    MessageBoxAnswer result;
    result.button = answer;
    // The field belongs to the dialog, which is still alive here, so its text can be read after
    // exec().
    if (field)
        result.text = field->text();
    return result;
}

MessageBoxAnswer present(const MessageBoxRequest &request)
{
    // Same thread hand-off as for file dialogs: callers on any thread block until the box closes.
    return detail::runOnGuiThread<MessageBoxAnswer>([&] { return presentOnGuiThread(request); });
}

} // namespace

void installWidgetMessageBoxes()
{
    // Message boxes and file dialogs are installed together, so one call serves both.
    setMessageBoxPresenter(present);
    installWidgetFileDialogs();
}

} // namespace hb::platform
