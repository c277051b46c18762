// SPDX-License-Identifier: GPL-3.0-or-later
// The one function every message box of the system goes through.
//
// Callable from any thread and from programs without a window. Who answers, in this order:
//   1. a handler installed in the process (tests);
//   2. HB_MESSAGEBOX_LOG=<file>: the box is appended to the file as one JSON object per line
//      ({"caption","text","icon","buttons","default","answer"[,"input"]}) and answered from the
//      next item of HB_MESSAGEBOX_ANSWERS (comma-separated button names, "OK:secret" also types
//      "secret" into the text field), or with the default button when the list is used up;
//   3. the widget presenter, once a program with windows installed it (platform/gui): a real
//      dialog; off the user-interface thread it is opened there, parentless and not blocking the
//      other windows, and the calling thread waits for its answer;
//   4. otherwise the box is written to standard error and answered with its default button.
#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace hb::platform {

enum class MsgIcon { None, Information, Warning, Error, Question };

enum class MsgButton { Ok, Cancel, Yes, No, YesToAll, NoToAll, Rename, Abort, Retry, Ignore, Close };

struct MessageBoxRequest
{
    QString caption; // empty: the system's default caption "Error"
    QString text;
    MsgIcon icon = MsgIcon::None;
    std::vector<MsgButton> buttons{MsgButton::Ok};
    int defaultIndex = 0;         // index into buttons; the first unless a caller says otherwise
    bool hasTextField = false;    // a line the user types into (password boxes)
    bool textIsPassword = false;  // the field shows "*"
    QString textFieldLabel;
    QString textFieldValue;       // initial text of the field
};

struct MessageBoxAnswer
{
    MsgButton button = MsgButton::Ok;
    QString text; // what the user typed, when the box has a text field
};

using MessageBoxHandler = std::function<MessageBoxAnswer(const MessageBoxRequest &)>;

// Shows the box and returns the user's answer (see the order above).
MessageBoxAnswer showMessageBox(const MessageBoxRequest &request);

// Convenience for the plain case: text, caption, icon, buttons; returns the button pressed.
MsgButton messageBox(const QString &text, const QString &caption, MsgIcon icon,
                     std::vector<MsgButton> buttons = {MsgButton::Ok}, int defaultIndex = 0);

// "The standard error box": the program's title as caption, an error icon, OK, and the error's
// text followed by the system's reason when there is one.
void showStandardErrorBox(const QString &programTitle, const QString &text,
                          const QString &systemReason = {});

// The caption a box without one gets.
QString defaultCaption();

// Installs a handler that answers every box of this process (tests); returns the previous one.
// An empty handler removes it.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// Installed by platform/gui for programs with windows; not meant for tests.
void setMessageBoxPresenter(MessageBoxHandler presenter);

// Button names as HB_MESSAGEBOX_ANSWERS and the log spell them: "OK", "Cancel", "Yes", "No",
// "Yes to All", "No to All", "Rename", "Abort", "Retry", "Ignore", "Close". Parsing also takes
// them without blanks and in any case.
QString buttonName(MsgButton button);
bool parseButtonName(const QString &name, MsgButton *button);
QString iconName(MsgIcon icon);

} // namespace hb::platform
