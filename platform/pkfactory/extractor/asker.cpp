// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pkfactory/extractor/asker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The environment handed unchanged to each dialog program that posix_spawn starts.
extern char **environ;

namespace hb::sfx {

namespace {

// The icon's word in the log's "icon" field; a value outside the enum gives "none".
const char *iconName(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return "information";
    case Icon::Warning:
        return "warning";
    case Icon::Error:
        return "error";
    case Icon::Question:
        return "question";
    }
    return "none";
}

// A display counts as present when DISPLAY (X11) or WAYLAND_DISPLAY is set and not empty.
bool hasDisplay()
{
    const char *x = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Compares without case and blanks, so "yestoall", "Yes to All" and "YES TO ALL" all give
// Button::YesToAll; false for a name of no button, which leaves *out untouched.
bool parseButton(std::string name, Button *out)
{
    std::string wanted;
    for (char c : name)
        if (c != ' ')
            wanted += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (Button b :
         {Button::Ok, Button::Cancel, Button::Yes, Button::No, Button::YesToAll, Button::NoToAll}) {
        std::string known;
        for (const char *p = buttonName(b); *p; ++p)
            if (*p != ' ')
                known += char(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
        if (known == wanted) {
            *out = b;
            return true;
        }
    }
    return false;
}

// No buttons gives OK, and a defaultIndex outside the list falls back to the first button: with
// buttons {Yes, No} and defaultIndex 5, the default is Yes.
Button defaultOf(const Box &box)
{
    if (box.buttons.empty())
        return Button::Ok;
    if (box.defaultIndex < 0 || size_t(box.defaultIndex) >= box.buttons.size())
        return box.buttons.front();
    return box.buttons[size_t(box.defaultIndex)];
}

// Runs a dialog program directly with the arguments, standard output captured; its exit code,
// or -1 when it could not run.
int runTool(const std::vector<std::string> &args, std::string *out)
{
    // The child's standard input is /dev/null, so a dialog program never waits on the package's
    // terminal. The pipe is O_CLOEXEC, but the dup2 onto descriptor 1 clears that flag in the
    // child. The parent then closes its write end, so the read loop sees end of file once the
    // child exits.
    out->clear();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    pid_t pid = -1;
    // argv[0] is a full path from findOnPath: posix_spawn (not posix_spawnp) does no PATH search.
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    // The whole output is read before waitpid, so a child that writes more than the pipe holds
    // cannot block.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out->append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal also counts as -1, like one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Dialog programs end their printed value with one line end; only that last one is removed.
std::string withoutLastLineEnd(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// One line from standard input; false at its end.
bool readTerminalLine(std::string *line, bool hidden)
{
    // Echo is turned off only when a password is wanted and standard input is a terminal;
    // otherwise the line is read as it comes.
    termios saved{};
    const bool hide = hidden && ::tcgetattr(0, &saved) == 0;
    if (hide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(0, TCSAFLUSH, &quiet);
    }
    line->clear();
    bool any = false;
    char c;
    // Reads one byte at a time, so nothing after the line end is taken from standard input. It
    // returns true for an empty line ("\n" alone) and for a last line without a line end; false
    // only when nothing at all could be read.
    while (::read(0, &c, 1) == 1) {
        any = true;
        if (c == '\n')
            break;
        line->push_back(c);
    }
    // The line end typed while echo was off is not shown, so one is written to standard error to
    // keep the next output on a new line.
    if (hide) {
        ::tcsetattr(0, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    return any;
}

} // namespace

// The spelling shared by the log, HB_MESSAGEBOX_ANSWERS, the dialog labels and the terminal menu.
const char *buttonName(Button button)
{
    switch (button) {
    case Button::Ok:
        return "OK";
    case Button::Cancel:
        return "Cancel";
    case Button::Yes:
        return "Yes";
    case Button::No:
        return "No";
    case Button::YesToAll:
        return "Yes to All";
    case Button::NoToAll:
        return "No to All";
    }
    return "OK";
}

std::string jsonString(const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence is copied; anything else becomes U+FFFD.
        size_t len = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k)
            ok = (p[i + k] & 0xC0) == 0x80;
        // These reject overlong forms (E0 followed by a byte below A0, F0 followed by one below
        // 90), the UTF-16 surrogates (ED A0 and up) and code points above U+10FFFF (F4 90 and up).
        if (ok && len == 3)
            ok = !(c == 0xE0 && p[i + 1] < 0xA0) && !(c == 0xED && p[i + 1] >= 0xA0);
        if (ok && len == 4)
            ok = !(c == 0xF0 && p[i + 1] < 0x90) && !(c == 0xF4 && p[i + 1] >= 0x90);
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
    return out;
}

std::string findOnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    // The loop runs while start <= size, so a trailing ":" still yields one last, empty folder,
    // which is then skipped.
    const std::string list = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string folder = list.substr(start, end - start);
        start = end + 1;
        // Only absolute folders: a relative one would depend on where the package was started.
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat st
        {
        };
        // The candidate must be a regular file and executable, so a folder or a non-executable
        // file of that name is passed over.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Picks the one channel every later call uses. The log wins over everything, then a dialog program
// when there is a display, then the terminal; when none applies, m_channel stays empty and ask()
// answers nobody.
Asker::Asker()
{
    const char *log = std::getenv("HB_MESSAGEBOX_LOG");
    if (log && *log) {
        m_channel = "log";
        return;
    }
    if (hasDisplay()) {
        const char *desktop = std::getenv("XDG_CURRENT_DESKTOP");
        // kdialog is taken on KDE, or anywhere zenity is missing; otherwise zenity is taken when
        // present.
        const bool kde = desktop && std::strstr(desktop, "KDE");
        const std::string zenity = findOnPath("zenity");
        const std::string kdialog = findOnPath("kdialog");
        if (!kdialog.empty() && (kde || zenity.empty())) {
            m_channel = "kdialog";
            m_tool = kdialog;
        } else if (!zenity.empty()) {
            m_channel = "zenity";
            m_tool = zenity;
        } else if (std::getenv("DISPLAY") && !(m_tool = findOnPath("xmessage")).empty()) {
            m_channel = "xmessage";
        }
        if (!m_channel.empty())
            return;
    }
    // With a display but no dialog program found, the terminal is still tried.
    if (::isatty(0))
        m_channel = "terminal";
}

Answer Asker::ask(const Box &box)
{
    if (m_channel == "log")
        return fromLog(box);
    if (m_channel == "zenity")
        return withZenity(box);
    if (m_channel == "kdialog")
        return withKdialog(box);
    if (m_channel == "xmessage")
        return withXmessage(box);
    if (m_channel == "terminal")
        return onTerminal(box);
    // Empty channel: Answer{} keeps asked false.
    return Answer{};
}

void Asker::report(const Box &box, bool unattended)
{
    // A dialog is skipped when unattended, but the log always records the box. When the box could
    // not be shown, the same text goes to standard output instead.
    if ((m_channel == "log" || (!unattended && !m_channel.empty())) && ask(box).asked)
        return;
    std::printf("%s: %s\n", box.caption.c_str(), box.text.c_str());
    std::fflush(stdout);
}

// Always answers: the button is the box's default and the text the proposed value, unless an
// answer item overrides them.
Answer Asker::fromLog(const Box &box)
{
    Answer answer;
    answer.asked = true;
    answer.button = defaultOf(box);
    answer.text = box.fieldValue;
    // The answers: comma-separated button names, "OK:text" also types text.
    const char *all = std::getenv("HB_MESSAGEBOX_ANSWERS");
    std::vector<std::string> items;
    if (all) {
        std::string item;
        for (const char *p = all;; ++p) {
            if (*p == ',' || *p == 0) {
                if (!item.empty())
                    items.push_back(item);
                item.clear();
                if (*p == 0)
                    break;
            } else {
                item += *p;
            }
        }
    }
    // Counts every box, answered from the list or not, so the nth box takes the nth item; once the
    // list runs out, every later box takes its default.
    const int index = m_answersUsed++;
    if (index < int(items.size())) {
        const std::string &item = items[size_t(index)];
        // "OK:secret" gives OK and the text "secret"; ":secret" keeps the default button and only
        // sets the text; an unknown name keeps the default.
        const size_t colon = item.find(':');
        Button b;
        if (parseButton(item.substr(0, colon), &b))
            answer.button = b;
        if (colon != std::string::npos)
            answer.text = item.substr(colon + 1);
    }
    std::string line = "{\"caption\":" + jsonString(box.caption) +
                       ",\"text\":" + jsonString(box.text) +
                       ",\"icon\":" + jsonString(iconName(box.icon)) + ",\"buttons\":[";
    for (size_t i = 0; i < box.buttons.size(); ++i)
        line += (i ? "," : "") + jsonString(buttonName(box.buttons[i]));
    line += "],\"default\":" + jsonString(buttonName(defaultOf(box))) +
            ",\"answer\":" + jsonString(buttonName(answer.button));
    if (box.textField)
        line += ",\"input\":" + jsonString(answer.text);
    line += "}\n";
    // Opened for each box, appending and created 0600, so each box adds one line even across
    // several runs.
    const int fd =
        ::open(std::getenv("HB_MESSAGEBOX_LOG"), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const ssize_t written = ::write(fd, line.data(), line.size());
        (void)written;
        ::close(fd);
    }
    return answer;
}

Answer Asker::withZenity(const Box &box)
{
    // The mode option is later inserted right after the program path, ahead of these options.
    std::vector<std::string> args{m_tool, "--title=" + box.caption, "--no-markup"};
    if (!m_picture.empty())
        args.push_back("--window-icon=" + m_picture);
    Answer answer;
    if (box.textField) {
        args.insert(args.begin() + 1, "--entry");
        args.push_back("--text=" + box.text);
        args.push_back("--entry-text=" + box.fieldValue);
        if (box.password)
            args.push_back("--hide-text");
        std::string out;
        const int rc = runTool(args, &out);
        if (rc < 0)
            return answer;
        answer.asked = true;
        // Exit code 0 means OK; any other code, such as the window being closed, means Cancel.
        answer.button = rc == 0 ? Button::Ok : Button::Cancel;
        answer.text = withoutLastLineEnd(out);
        return answer;
    }
    const std::vector<Button> &b = box.buttons;
    if (b.size() <= 1) {
        args.insert(args.begin() + 1, box.icon == Icon::Error     ? "--error"
                                      : box.icon == Icon::Warning ? "--warning"
                                                                  : "--info");
        args.push_back("--text=" + box.text);
        // Whatever the exit code, the answer is the single button; a box with no buttons shows and
        // answers OK.
        args.push_back(std::string("--ok-label=") + buttonName(b.empty() ? Button::Ok : b[0]));
        std::string out;
        const int rc = runTool(args, &out);
        answer.asked = rc >= 0;
        answer.button = b.empty() ? Button::Ok : b[0];
        return answer;
    }
    // The first button is OK, the last Cancel, those between are extra buttons whose label
    // zenity prints.
    args.insert(args.begin() + 1, "--question");
    args.push_back("--text=" + box.text);
    args.push_back(std::string("--ok-label=") + buttonName(b.front()));
    args.push_back(std::string("--cancel-label=") + buttonName(b.back()));
    // With {Yes, No, YesToAll, NoToAll}, Yes is OK, NoToAll is Cancel, and No and YesToAll become
    // extra buttons.
    for (size_t i = 1; i + 1 < b.size(); ++i)
        args.push_back(std::string("--extra-button=") + buttonName(b[i]));
    std::string out;
    const int rc = runTool(args, &out);
    if (rc < 0)
        return answer;
    answer.asked = true;
    answer.button = rc == 0 ? b.front() : b.back();
    Button extra;
    // A click on an extra button gives a non-zero exit code plus its printed label, which
    // parseButton maps back to the button; without a known label, the last button is taken.
    if (rc != 0 && !out.empty() && parseButton(withoutLastLineEnd(out), &extra))
        answer.button = extra;
    return answer;
}

Answer Asker::withKdialog(const Box &box)
{
    std::vector<std::string> args{m_tool, "--title", box.caption};
    Answer answer;
    std::string out;
    const std::vector<Button> &b = box.buttons;
    if (box.textField) {
        // The password form gets no initial text, so the proposed value is offered only for a
        // visible field.
        args.insert(args.end(), {box.password ? "--password" : "--inputbox", box.text});
        if (!box.password)
            args.push_back(box.fieldValue);
        const int rc = runTool(args, &out);
        // When kdialog could not run, asked is false and the button and text read as a cancel.
        answer.asked = rc >= 0;
        answer.button = rc == 0 ? Button::Ok : Button::Cancel;
        answer.text = withoutLastLineEnd(out);
        return answer;
    }
    if (b.size() <= 1) {
        // Information and question both use the plain message box.
        args.insert(args.end(), {box.icon == Icon::Error     ? "--error"
                                 : box.icon == Icon::Warning ? "--sorry"
                                                             : "--msgbox",
                                 box.text});
        answer.asked = runTool(args, &out) >= 0;
        answer.button = b.empty() ? Button::Ok : b[0];
        return answer;
    }
    if (b.size() == 2) {
        args.insert(args.end(), {"--yesno", box.text, "--yes-label", buttonName(b[0]), "--no-label",
                                 buttonName(b[1])});
        const int rc = runTool(args, &out);
        answer.asked = rc >= 0;
        answer.button = rc == 0 ? b[0] : b[1];
        return answer;
    }
    // More than two buttons: one choice of a list, the default ticked.
    args.insert(args.end(), {"--radiolist", box.text});
    for (size_t i = 0; i < b.size(); ++i)
        args.insert(args.end(),
                    {std::to_string(i), buttonName(b[i]), b[i] == defaultOf(box) ? "on" : "off"});
    const int rc = runTool(args, &out);
    answer.asked = rc >= 0;
    answer.button = Button::Cancel;
    const std::string tag = withoutLastLineEnd(out);
    // The printed tag picks the button; a zero exit code with an unknown tag stays Cancel, and any
    // other exit code takes the last button.
    for (size_t i = 0; rc == 0 && i < b.size(); ++i)
        if (tag == std::to_string(i))
            answer.button = b[i];
    if (rc != 0)
        answer.button = b.back();
    return answer;
}

Answer Asker::withXmessage(const Box &box)
{
    // xmessage has no text field: a proposed value is shown and taken as it is, and a
    // password cannot be typed (the question counts as cancelled).
    Answer answer;
    if (box.textField && box.password) {
        answer.asked = true;
        answer.button = Button::Cancel;
        return answer;
    }
    std::string buttons;
    // Each button returns 10 plus its index: {OK, Cancel} gives "OK:10,Cancel:11", so exit code 11
    // means Cancel.
    for (size_t i = 0; i < box.buttons.size(); ++i)
        buttons +=
            (i ? "," : "") + std::string(buttonName(box.buttons[i])) + ":" + std::to_string(10 + i);
    std::string text = box.text;
    if (box.textField)
        text += "\n\n" + box.fieldValue;
    // "--" ends the options, so a text that begins with "-" is still shown as text.
    std::vector<std::string> args{m_tool,     "-title", box.caption, "-center",
                                  "-buttons", buttons,  "-default",  buttonName(defaultOf(box)),
                                  "--",       text};
    std::string out;
    const int rc = runTool(args, &out);
    if (rc < 0)
        return answer;
    answer.asked = true;
    // Any other exit code, such as a closed window, takes the last button, or Cancel when there
    // are no buttons.
    answer.button = rc >= 10 && size_t(rc - 10) < box.buttons.size()
                        ? box.buttons[size_t(rc - 10)]
                        : (box.buttons.empty() ? Button::Cancel : box.buttons.back());
    answer.text = box.fieldValue;
    return answer;
}

Answer Asker::onTerminal(const Box &box)
{
    Answer answer;
    answer.asked = true;
    // Questions go to standard error, so standard output stays for the reports.
    std::fprintf(stderr, "\n%s\n%s\n", box.caption.c_str(), box.text.c_str());
    if (box.textField) {
        if (!box.password && !box.fieldValue.empty())
            std::fprintf(stderr, "[%s] ", box.fieldValue.c_str());
        std::fprintf(stderr, "> ");
        std::fflush(stderr);
        std::string line;
        // End of input cancels the question.
        if (!readTerminalLine(&line, box.password)) {
            answer.button = Button::Cancel;
            return answer;
        }
        answer.button = Button::Ok;
        // An empty line keeps the proposed value; for a password it stays empty.
        answer.text = line.empty() && !box.password ? box.fieldValue : line;
        return answer;
    }
    if (box.buttons.size() <= 1) {
        answer.button = box.buttons.empty() ? Button::Ok : box.buttons[0];
        return answer;
    }
    // The menu is shown again until a usable answer comes. A number from 1 to the count picks by
    // position ("2" is the second button; strtol also takes "2x"), an empty line picks the
    // default, and end of input the last button.
    for (;;) {
        for (size_t i = 0; i < box.buttons.size(); ++i)
            std::fprintf(stderr, "  %zu) %s%s\n", i + 1, buttonName(box.buttons[i]),
                         box.buttons[i] == defaultOf(box) ? " (default)" : "");
        std::fprintf(stderr, "> ");
        std::fflush(stderr);
        std::string line;
        if (!readTerminalLine(&line, false)) {
            answer.button = box.buttons.back();
            return answer;
        }
        if (line.empty()) {
            answer.button = defaultOf(box);
            return answer;
        }
        const long n = std::strtol(line.c_str(), nullptr, 10);
        if (n >= 1 && size_t(n) <= box.buttons.size()) {
            answer.button = box.buttons[size_t(n - 1)];
            return answer;
        }
        Button named;
        // A button's name also works, even one the box does not offer.
        if (parseButton(line, &named)) {
            answer.button = named;
            return answer;
        }
    }
}

bool Asker::choose(const Checklist &list, std::vector<size_t> *chosen, bool *asked)
{
    chosen->clear();
    *asked = true;
    // Pushes every index, in order, when the answer means all files.
    auto all = [&] {
        for (size_t i = 0; i < list.names.size(); ++i)
            chosen->push_back(i);
    };
    std::string out;
    if (m_channel == "zenity" || m_channel == "kdialog") {
        std::vector<std::string> args{m_tool};
        if (m_channel == "zenity") {
            // The hidden second column carries each name's 1-based number, so zenity prints
            // numbers separated by "|" instead of names.
            args.insert(args.end(),
                        {"--list", "--checklist", "--title=" + list.caption, "--text=" + list.text,
                         "--column=Extract", "--column=No", "--column=File", "--hide-column=2",
                         "--print-column=2", "--separator=|", "--width=600", "--height=400"});
            for (size_t i = 0; i < list.names.size(); ++i)
                args.insert(args.end(), {"TRUE", std::to_string(i + 1), list.names[i]});
        } else {
            args.insert(args.end(),
                        {"--title", list.caption, "--separate-output", "--checklist", list.text});
            for (size_t i = 0; i < list.names.size(); ++i)
                args.insert(args.end(), {std::to_string(i + 1), list.names[i], "on"});
        }
        // Exit code -1 means nobody could be asked; any other non-zero code is a cancel with asked
        // left true.
        const int rc = runTool(args, &out);
        if (rc < 0) {
            *asked = false;
            return false;
        }
        if (rc != 0)
            return false;
        std::string number;
        // The appended line end closes the last number. Numbers are 1-based, so "1|3" gives
        // indexes 0 and 2, and numbers outside the list are dropped. No ticked entry returns true
        // with an empty list.
        out += '\n';
        for (char c : out) {
            if (c == '|' || c == '\n') {
                const long n = number.empty() ? 0 : std::strtol(number.c_str(), nullptr, 10);
                if (n >= 1 && size_t(n) <= list.names.size())
                    chosen->push_back(size_t(n - 1));
                number.clear();
            } else {
                number += c;
            }
        }
        return true;
    }
    // Elsewhere one box: the files listed by number; the field takes "all" or the numbers to
    // extract separated by blanks.
    Box box;
    box.caption = list.caption;
    box.text = list.text + "\n";
    for (size_t i = 0; i < list.names.size(); ++i)
        box.text += "\n" + std::to_string(i + 1) + ". " + list.names[i];
    box.text += "\n\nType \"all\" or the numbers of the files to extract.";
    box.icon = Icon::Question;
    box.buttons = {Button::Ok, Button::Cancel};
    // The log and the terminal get a text field; xmessage, which has none, can only extract
    // everything.
    box.textField = m_channel != "xmessage";
    box.fieldValue = "all";
    const Answer answer = ask(box);
    if (!answer.asked) {
        *asked = false;
        return false;
    }
    if (answer.button != Button::Ok)
        return false;
    if (answer.text == "all" || !box.textField) {
        all();
        return true;
    }
    std::string number;
    // The appended blank closes the last number. Blanks or commas separate numbers, so "1, 3"
    // gives indexes 0 and 2. Numbers out of range are ignored, and a repeated number is kept
    // twice.
    for (char c : answer.text + " ") {
        if (c == ' ' || c == ',') {
            const long n = number.empty() ? 0 : std::strtol(number.c_str(), nullptr, 10);
            if (n >= 1 && size_t(n) <= list.names.size())
                chosen->push_back(size_t(n - 1));
            number.clear();
        } else {
            number += c;
        }
    }
    return true;
}

} // namespace hb::sfx
