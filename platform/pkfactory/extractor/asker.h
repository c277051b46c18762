// SPDX-License-Identifier: GPL-3.0-or-later
// The extractor's questions and reports. Who answers, in this order:
//   1. HB_MESSAGEBOX_LOG=<file>: each box is appended as one JSON object a line, in the platform's
//      format ({"caption","text","icon","buttons","default","answer"[,"input"]}), and answered
//      from the next item of HB_MESSAGEBOX_ANSWERS ("Yes,No,OK:secret"), else its default;
//   2. with a display: kdialog or zenity found on PATH, started directly (never through a shell),
//      every text one argument; else xmessage (which has no text field);
//   3. the terminal, when standard input is one;
//   4. nobody: ask() reports that no question can be asked.
// Unattended (--yes), reports go to the log when one is named, else to standard output, and no
// question is put at all.
#pragma once

#include <string>
#include <vector>

namespace hb::sfx {

enum class Button { Ok, Cancel, Yes, No, YesToAll, NoToAll };
enum class Icon { Information, Warning, Error, Question };

struct Box
{
    std::string caption = "Orvanta Self Extractor";
    std::string text;
    Icon icon = Icon::Information;
    std::vector<Button> buttons{Button::Ok};
    int defaultIndex = 0;
    bool textField = false; // a line to type into
    bool password = false;  // ... shown as "*"
    std::string fieldValue; // its initial text
};

struct Answer
{
    bool asked = false; // false: nobody could be asked
    Button button = Button::Ok;
    std::string text;
};

// One checklist of the enhanced kind: every name offered, all ticked at first.
struct Checklist
{
    std::string caption = "Orvanta Self Extractor";
    std::string text;
    std::vector<std::string> names;
};

class Asker
{
public:
    Asker();
    // A picture to show beside the boxes, where the dialog program can (a file path).
    void setPicture(const std::string &path) { m_picture = path; }

    // Puts the question; Answer::asked is false when no channel exists.
    Answer ask(const Box &box);
    // A report without a question: through the log or a dialog, or on standard output when
    // unattended or when nobody can be asked.
    void report(const Box &box, bool unattended);
    // The entries to extract (indexes into names); false when cancelled or nobody can be asked.
    bool choose(const Checklist &list, std::vector<size_t> *chosen, bool *asked);

    // Which channel answers: "log", "kdialog", "zenity", "xmessage", "terminal" or "" (none).
    std::string channel() const { return m_channel; }

private:
    Answer fromLog(const Box &box);
    Answer withZenity(const Box &box);
    Answer withKdialog(const Box &box);
    Answer withXmessage(const Box &box);
    Answer onTerminal(const Box &box);

    std::string m_channel;
    std::string m_tool; // the dialog program's path
    std::string m_picture;
    int m_answersUsed = 0;
};

// The name of a button as the log and the answers spell it.
const char *buttonName(Button button);
// A JSON string literal of text (bytes that are not UTF-8 become U+FFFD).
std::string jsonString(const std::string &text);
// The program named on PATH (or, without PATH, in /usr/local/bin, /usr/bin and /bin); empty
// when there is none.
std::string findOnPath(const std::string &name);

} // namespace hb::sfx
