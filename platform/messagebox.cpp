// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/messagebox.h"

#include "platform/dialogseam.h"
#include "platform/logging.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace hb::platform {

namespace {

// Built on first call and then shared by every box of the process, so an installed handler, the
// presenter and the answer index that answerFromLog takes all carry over from one box to the next.
detail::DialogSeam<MessageBoxRequest, MessageBoxAnswer> &seam()
{
    static detail::DialogSeam<MessageBoxRequest, MessageBoxAnswer> s;
    return s;
}

// One row per button, tying the enum value to the spelling used by the log and by
// HB_MESSAGEBOX_ANSWERS.
struct ButtonInfo
{
    MsgButton button;
    const char *name;
};

// Both buttonName and parseButtonName search this table, so a button missing from it gets the name
// "OK" and cannot be parsed back.
constexpr ButtonInfo kButtons[] = {
    {MsgButton::Ok, "OK"},           {MsgButton::Cancel, "Cancel"},
    {MsgButton::Yes, "Yes"},         {MsgButton::No, "No"},
    {MsgButton::YesToAll, "Yes to All"}, {MsgButton::NoToAll, "No to All"},
    {MsgButton::Rename, "Rename"},   {MsgButton::Abort, "Abort"},
    {MsgButton::Retry, "Retry"},     {MsgButton::Ignore, "Ignore"},
    {MsgButton::Close, "Close"},
};

// A box without buttons is answered with OK, and an index outside the list falls back to the first
// button: with buttons {Yes, No}, defaultIndex 5 or -1 both give Yes.
MsgButton defaultButton(const MessageBoxRequest &request)
{
    if (request.buttons.empty())
        return MsgButton::Ok;
    const int i = request.defaultIndex;
    if (i < 0 || i >= static_cast<int>(request.buttons.size()))
        return request.buttons.front();
    return request.buttons[static_cast<size_t>(i)];
}

// HB_MESSAGEBOX_LOG: record the box and answer it from HB_MESSAGEBOX_ANSWERS.
MessageBoxAnswer answerFromLog(const QString &logPath, const MessageBoxRequest &request)
{
    // The answer starts as the default button and the field's initial text, and stays that way
    // when the answer list is used up.
    MessageBoxAnswer answer;
    answer.button = defaultButton(request);
    answer.text = request.textFieldValue;
    {
        // With HB_MESSAGEBOX_ANSWERS="Yes,,OK:secret" the empty item is dropped, so the first box
        // takes "Yes", the second presses OK and types "secret", and a third finds index 2 not
        // below the list size 2 and keeps the default.
        const QStringList answers = qEnvironmentVariable("HB_MESSAGEBOX_ANSWERS")
                                        .split(QLatin1Char(','), Qt::SkipEmptyParts);
        const int index = seam().takeAnswerIndex();
        if (index < answers.size()) {
            const QString item = answers.at(index);
            const qsizetype colon = item.indexOf(QLatin1Char(':'));
            MsgButton button;
            // An unknown name keeps the default button, but text after a colon still applies:
            // "Nope:x" answers with the default button and "x".
            if (parseButtonName(colon < 0 ? item : item.left(colon), &button))
                answer.button = button;
            // "OK:" sets the typed text to empty, unlike "OK", which keeps the field's initial
            // value.
            if (colon >= 0)
                answer.text = item.mid(colon + 1);
        }
    }

    QJsonObject entry;
    // The log records the caption as it would be shown, with "Error" in place of an empty one.
    entry.insert(QStringLiteral("caption"), request.caption.isEmpty() ? defaultCaption()
                                                                       : request.caption);
    entry.insert(QStringLiteral("text"), request.text);
    entry.insert(QStringLiteral("icon"), iconName(request.icon));
    QJsonArray buttons;
    for (MsgButton b : request.buttons)
        buttons.append(buttonName(b));
    entry.insert(QStringLiteral("buttons"), buttons);
    // The default and the answer are logged side by side, so the log shows whether the answer list
    // overrode the default.
    entry.insert(QStringLiteral("default"), buttonName(defaultButton(request)));
    entry.insert(QStringLiteral("answer"), buttonName(answer.button));
    // The "input" key appears only for boxes with a text field.
    if (request.hasTextField)
        entry.insert(QStringLiteral("input"), answer.text);
    // Compact JSON contains no line breaks, so each box becomes exactly one line, and appending
    // keeps the entries of earlier boxes.
    QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    line += '\n';
    QFile log(logPath);
    // When the log cannot be opened, the box is still answered and only a warning is logged.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line);
    else
        qCWarning(lcPlatform) << "cannot write the message-box log" << logPath;
    return answer;
}

// Writes "caption: text" to standard error in the local 8-bit encoding and answers at once without
// reading any input, using the default button and the field's initial text.
MessageBoxAnswer answerOnConsole(const MessageBoxRequest &request)
{
    const QString caption = request.caption.isEmpty() ? defaultCaption() : request.caption;
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                 request.text.toLocal8Bit().constData());
    MessageBoxAnswer answer;
    answer.button = defaultButton(request);
    answer.text = request.textFieldValue;
    return answer;
}

} // namespace

QString defaultCaption()
{
    return QStringLiteral("Error");
}

// Any value without a row in kButtons is named "OK".
QString buttonName(MsgButton button)
{
    for (const ButtonInfo &info : kButtons)
        if (info.button == button)
            return QLatin1String(info.name);
    return QStringLiteral("OK");
}

// Blanks are removed on both sides and case is ignored, so " yes to ALL " and "YesToAll" both give
// YesToAll. When nothing matches, *button is left untouched and false is returned.
bool parseButtonName(const QString &name, MsgButton *button)
{
    QString wanted = name.trimmed();
    wanted.remove(QLatin1Char(' '));
    for (const ButtonInfo &info : kButtons) {
        QString known = QLatin1String(info.name);
        known.remove(QLatin1Char(' '));
        if (known.compare(wanted, Qt::CaseInsensitive) == 0) {
            *button = info.button;
            return true;
        }
    }
    return false;
}

// MsgIcon::None, and any value outside the enum, is named "none".
QString iconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information: return QStringLiteral("information");
    case MsgIcon::Warning: return QStringLiteral("warning");
    case MsgIcon::Error: return QStringLiteral("error");
    case MsgIcon::Question: return QStringLiteral("question");
    case MsgIcon::None: break;
    }
    return QStringLiteral("none");
}

// Returns the previous handler so that a test can put it back when it ends.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    return seam().setHandler(std::move(handler));
}

void setMessageBoxPresenter(MessageBoxHandler presenter)
{
    seam().setPresenter(std::move(presenter));
}

MessageBoxAnswer showMessageBox(const MessageBoxRequest &request)
{
    // The seam chooses who answers; the log answerer and the console answerer are passed in as its
    // fallbacks, together with the name of the variable that turns the log on.
    return seam().show(request, "HB_MESSAGEBOX_LOG", answerFromLog, answerOnConsole);
}

// The request has no text field, so only the pressed button is of use and the typed text is
// dropped.
MsgButton messageBox(const QString &text, const QString &caption, MsgIcon icon,
                     std::vector<MsgButton> buttons, int defaultIndex)
{
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.icon = icon;
    request.buttons = std::move(buttons);
    request.defaultIndex = defaultIndex;
    return showMessageBox(request).button;
}

// Joins text and reason as sentences: with text "Cannot open file" and reason "Access denied", a
// period is added after the text, then the reason follows after a blank and gets its own period,
// giving "Cannot open file. Access denied.".
void showStandardErrorBox(const QString &programTitle, const QString &text,
                          const QString &systemReason)
{
    QString message = text;
    if (!systemReason.isEmpty()) {
        if (!message.isEmpty() && !message.endsWith(QLatin1Char('.')))
            message += QLatin1Char('.');
        message += QLatin1Char(' ') + systemReason;
        if (!message.endsWith(QLatin1Char('.')))
            message += QLatin1Char('.');
    }
    messageBox(message, programTitle, MsgIcon::Error, {MsgButton::Ok});
}

} // namespace hb::platform
