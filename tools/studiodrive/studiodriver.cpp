// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/studiodrive/studiodriver.h"

#include "platform/filenames.h"
#include "studio/app/studio.h"
#include "studio/core/contentsview.h"
#include "studio/core/mainwindow.h"
#include "studio/core/taskregistry.h"
#include "studio/operations/repair/repair.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QThread>

namespace hb::studio {

namespace {

// Two minutes, in milliseconds: the one bound shared by settle, waitTasks and waitWindow, so a
// stuck Studio ends a step with a reason and does not hang the run.
constexpr qint64 kSettleLimitMs = 120000;

// Gives each NodeKind the lowercase word that printTree puts first in a node's brackets; a value
// outside the listed cases gives an empty word.
QString kindName(NodeKind kind)
{
    switch (kind) {
    case NodeKind::Desktop:
        return QStringLiteral("desktop");
    case NodeKind::MyZipFiles:
        return QStringLiteral("my-zip-files");
    case NodeKind::FavoritesRoot:
        return QStringLiteral("favorites");
    case NodeKind::FavoriteFolder:
        return QStringLiteral("favorite-folder");
    case NodeKind::Link:
        return QStringLiteral("link");
    case NodeKind::Zip:
        return QStringLiteral("zip");
    case NodeKind::Folder:
        return QStringLiteral("folder");
    }
    return {};
}

// "WINDOW/CONTROL": the window is a top-level widget, the control a widget inside it (or the
// window itself when the control's name is the window's).
QWidget *findControl(const QString &path, QString *why)
{
    // The split is at the first slash, so the control's name may itself hold slashes. A slash at
    // index 0 (empty window name), no slash (-1), or a slash as the last character (empty control
    // name) is refused. For example, "TxWizard/" has its slash at size()-1.
    const qsizetype slash = path.indexOf(u'/');
    if (slash <= 0 || slash == path.size() - 1) {
        *why = QStringLiteral("expected WINDOW/CONTROL");
        return nullptr;
    }
    const QString windowName = path.left(slash);
    const QString controlName = path.mid(slash + 1);
    // Only the first top-level widget with the window's name is searched. If it lacks the control,
    // the reason is given at once, without looking at later windows of the same name.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() != windowName)
            continue;
        if (window->objectName() == controlName)
            return window;
        if (QWidget *control = window->findChild<QWidget *>(controlName))
            return control;
        *why = QStringLiteral("no control ") + controlName + QStringLiteral(" in ") + windowName;
        return nullptr;
    }
    *why = QStringLiteral("no window ") + windowName;
    return nullptr;
}

} // namespace

// Full mode: m_busy stays empty, and settle judges the Studio's own state.
StudioDriver::StudioDriver(Studio &studio, QTextStream &out) : m_studio(&studio), m_out(out) {}

// Wizard-alone mode: m_studio stays null, which is what run and settle test to refuse main-window
// steps and to consult busy().
StudioDriver::StudioDriver(QTextStream &out, std::function<bool()> busy)
    : m_busy(std::move(busy)), m_out(out)
{
}

// Backslashes are doubled so an escape in the output can't be mistaken for text. For example,
// "a\tb" plus U+0001 becomes the characters a, \, t, b, \, x, 0, 1. Characters from 0x20 up, other
// than 0x7F, including non-ASCII ones, pass through unchanged.
QString StudioDriver::escaped(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool StudioDriver::settle()
{
    // In repair mode the Studio has no main window, so main is null, busy stays false, and
    // settling waits only for the quiet passes.
    TMain *main = m_studio ? m_studio->mainWindow() : nullptr;
    QElapsedTimer timer;
    timer.start();
    int quiet = 0; // passes in a row with nothing to wait for
    while (timer.elapsed() < kSettleLimitMs) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Busy means a zip file is being read, a selection is waiting to be listed, or the
        // Studio's open timer still runs. Without a Studio, it is the busy() callback, and no
        // callback counts as never busy.
        const bool busy = m_studio ? main && (main->model().isReading() ||
                                              main->selectionPending() ||
                                              m_studio->openTimer().isActive())
                                   : m_busy && m_busy();
        // Any busy pass resets the count, so five quiet passes must come back to back: at least
        // about 25 ms of sleeping after the last busy pass.
        if (busy) {
            quiet = 0;
            QThread::msleep(5);
            continue;
        }
        // Results of other threads come through the event queue: a few quiet passes in a row.
        if (++quiet >= 5)
            return true;
        QThread::msleep(5);
    }
    return false;
}

QString StudioDriver::run(const QString &step)
{
    // The verb is the text up to the first blank; everything after it is the step's argument and
    // may itself contain blanks.
    const qsizetype blank = step.indexOf(u' ');
    const QString verb = blank < 0 ? step : step.left(blank);
    const QString rest = blank < 0 ? QString() : step.mid(blank + 1);
    QString why;
    const bool windowStep = verb == u"set" || verb == u"click";
    // The repair wizard's mode has a Studio but no main window: only the steps on windows and
    // tasks apply; the package wizard's mode has neither.
    static const QStringList needMainWindow = {
        QStringLiteral("open"),    QStringLiteral("select"),   QStringLiteral("choose"),
        QStringLiteral("command"), QStringLiteral("activate"), QStringLiteral("print")};
    // Refusals come before dispatch. Without a Studio only set and click run. With a Studio but no
    // main window, the verbs in the list are refused, except "print tasks", which reads only the
    // task registry. kill-task, wait-tasks and wait-window are allowed in both Studio modes.
    if (!m_studio && !windowStep)
        why = QStringLiteral("no main window: only set and click steps");
    else if (m_studio && !m_studio->mainWindow() && needMainWindow.contains(verb) &&
             !(verb == u"print" && rest == u"tasks"))
        why = QStringLiteral("there is no main window in this mode");
    else if (verb == u"open")
        why = open(rest);
    else if (verb == u"select")
        why = select(rest);
    else if (verb == u"choose")
        why = choose(rest.split(u' ', Qt::SkipEmptyParts));
    else if (verb == u"command")
        why = command(rest);
    else if (verb == u"set") {
        // Only the first space splits the control from the text, so "set TxWizard/name my file"
        // sets the text "my file"; a control path can't contain a space.
        const qsizetype space = rest.indexOf(u' ');
        why = space < 0 ? QStringLiteral("expected WINDOW/CONTROL TEXT")
                        : set(rest.left(space), rest.mid(space + 1));
    } else if (verb == u"click")
        why = click(rest);
    else if (verb == u"activate") {
        // As with set, the zip path ends at the first space, and the entry, which may contain
        // spaces, is the rest.
        const qsizetype space = rest.indexOf(u' ');
        why = space < 0 ? QStringLiteral("expected ZIP ENTRY")
                        : activate(rest.left(space), rest.mid(space + 1));
    } else if (verb == u"kill-task")
        why = killTask(rest);
    else if (verb == u"wait-tasks")
        why = waitTasks();
    else if (verb == u"wait-window")
        why = waitWindow(rest);
    else if (verb == u"print")
        why = print(rest);
    else
        why = QStringLiteral("unknown step");
    // A step that succeeded still fails if the Studio does not settle after it, so the next step
    // never starts mid-reading.
    if (why.isEmpty() && !settle())
        why = QStringLiteral("the Studio did not settle");
    return why;
}

QString StudioDriver::open(const QString &pathArgument)
{
    if (pathArgument.isEmpty())
        return QStringLiteral("expected PATH");
    // The path is made absolute before both OpenZip and FindZip, so a relative argument finds the
    // same record it opened.
    const QString path = platform::absoluteFilePath(pathArgument);
    Neighborhood &model = m_studio->mainWindow()->model();
    model.OpenZip(path, nullptr);
    if (!settle())
        return QStringLiteral("the reading did not end");
    // A failed read leaves no zip record; the main window's status line is the only reason
    // available, so it is quoted.
    if (!model.FindZip(path))
        return QStringLiteral("not opened: ") + m_studio->mainWindow()->statusLine()->text();
    return {};
}

QString StudioDriver::select(const QString &target, Node **selected)
{
    TMain &main = *m_studio->mainWindow();
    Neighborhood &model = main.model();
    // "PATH//FOLDER" is split at the first double slash. Empty parts of FOLDER are skipped, so
    // "a.zip//sub/" and "a.zip//sub" select the same node.
    const qsizetype split = target.indexOf(QStringLiteral("//"));
    const QString zipPath = platform::absoluteFilePath(split < 0 ? target : target.left(split));
    const QString folder = split < 0 ? QString() : target.mid(split + 2);
    ZipRecord *zip = model.FindZip(zipPath);
    if (!zip)
        return QStringLiteral("no open zip file ") + zipPath;
    Node *at = zip->ZipNode;
    for (const QString &part : folder.split(u'/', Qt::SkipEmptyParts)) {
        Node *next = nullptr;
        // The loop does not stop at a match, so with two child folders of the same text the last
        // one is taken.
        for (const auto &child : at->children)
            if (child->kind == NodeKind::Folder && child->text == part)
                next = child.get();
        if (!next)
            return QStringLiteral("no folder ") + folder + QStringLiteral(" in ") + zipPath;
        at = next;
    }
    model.select(at);
    main.selectionSettled();
    // choose uses this out-parameter to learn which node was selected, and from it which folder's
    // entries to toggle.
    if (selected)
        *selected = at;
    return {};
}

QString StudioDriver::choose(const QStringList &args)
{
    if (args.isEmpty())
        return QStringLiteral("expected PATH [NAME...]");
    Node *node = nullptr;
    if (QString why = select(args.first(), &node); !why.isEmpty())
        return why;
    Neighborhood &model = m_studio->mainWindow()->model();
    const FolderRecord *folder = model.ZipOfNode(node)->folder(model.FolderOfNode(node));
    QList<int> entries;
    // With no names, every index from 0 to count-1 is toggled; a missing folder record then
    // toggles nothing. With names, a missing folder makes every name fail.
    if (args.size() == 1) {
        for (int i = 0; folder && i < folder->count(); ++i)
            entries << i;
    } else {
        for (const QString &name : args.mid(1)) {
            const int i = folder ? folder->indexOf(name) : -1;
            if (i < 0)
                return QStringLiteral("no entry ") + name + QStringLiteral(" in ") + args.first();
            entries << i;
        }
    }
    model.toggleEntries(node, entries);
    // The contents list is refilled so that printList and activate see the new marks.
    m_studio->mainWindow()->refillContents();
    return {};
}

QString StudioDriver::command(const QString &name)
{
    // Only the first command text whose object name matches is tried; a greyed action is reported
    // rather than triggered.
    for (const CommandText &text : commandTexts()) {
        if (QLatin1String(text.objectName) != name)
            continue;
        QAction *action = m_studio->mainWindow()->action(text.command);
        if (!action->isEnabled())
            return QStringLiteral("the action is greyed");
        action->trigger();
        return {};
    }
    return QStringLiteral("no action ") + name;
}

QString StudioDriver::set(const QString &path, const QString &text)
{
    QString why;
    QWidget *control = findControl(path, &why);
    if (!control)
        return why;
    // Checks run in this order, so a non-checkable button falls through to the final "cannot set
    // a" reason with its class name.
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(text);
        return {};
    }
    if (auto *edit = qobject_cast<QPlainTextEdit *>(control)) {
        edit->setPlainText(text);
        return {};
    }
    if (auto *button = qobject_cast<QAbstractButton *>(control); button && button->isCheckable()) {
        if (text != u"TRUE" && text != u"FALSE")
            return QStringLiteral("expected TRUE or FALSE");
        button->setChecked(text == u"TRUE");
        return {};
    }
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        // findText matches exactly by Qt's default. An editable combo box takes an unlisted text
        // as its edit text; a non-editable one refuses it.
        const int index = combo->findText(text);
        if (index < 0 && !combo->isEditable())
            return QStringLiteral("no item ") + text;
        if (index >= 0)
            combo->setCurrentIndex(index);
        else
            combo->setEditText(text);
        return {};
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(control)) {
        // The view shows the file system directly, or through a sorting proxy.
        auto *proxy = qobject_cast<QAbstractProxyModel *>(view->model());
        auto *files =
            qobject_cast<QFileSystemModel *>(proxy ? proxy->sourceModel() : view->model());
        if (!files)
            return QStringLiteral("not a folder tree or file list");
        // The text is a file-system path; it is looked up in the source model, then mapped through
        // the proxy, when there is one, into the view's own indexes.
        const QModelIndex source = files->index(text);
        const QModelIndex index = proxy ? proxy->mapFromSource(source) : source;
        if (!index.isValid())
            return QStringLiteral("no such path ") + text;
        view->setCurrentIndex(index);
        view->scrollTo(index);
        return {};
    }
    return QStringLiteral("cannot set a ") + QLatin1String(control->metaObject()->className());
}

QString StudioDriver::click(const QString &path)
{
    QString why;
    QWidget *control = findControl(path, &why);
    if (!control)
        return why;
    // Only an enabled button is clicked; any other control, or a greyed button, gives a reason
    // instead.
    auto *button = qobject_cast<QAbstractButton *>(control);
    if (!button)
        return QStringLiteral("not a button");
    if (!button->isEnabled())
        return QStringLiteral("the button is greyed");
    button->click();
    return {};
}

QString StudioDriver::activate(const QString &zip, const QString &entry)
{
    // For "sub/dir/a.txt", slash is 7: the folder is "sub/dir/" and the name "a.txt". Without a
    // slash, slash is -1: the folder is empty, the name is the whole entry, and the zip itself is
    // selected.
    const qsizetype slash = entry.lastIndexOf(u'/');
    const QString folder = entry.left(slash + 1);
    const QString name = entry.mid(slash + 1);
    if (QString why = select(folder.isEmpty() ? zip : zip + QStringLiteral("//") + folder);
        !why.isEmpty())
        return why;
    ContentsView *view = m_studio->mainWindow()->contents();
    const ContentsList &list = view->contentsModel()->list();
    // The first entry row with that exact name is selected and then activated, the same pair of
    // calls a double click makes.
    for (int r = 0; r < list.rowCount(); ++r) {
        if (list.row(r).kind != ContentsRow::Entry || list.row(r).name != name)
            continue;
        view->selectRow(r);
        view->activate();
        return {};
    }
    return QStringLiteral("no entry ") + entry;
}

QString StudioDriver::killTask(const QString &name)
{
    // The registry is searched first so an unknown name gives "no task" rather than reaching
    // terminateTask, whose nonzero result is reported as an error code.
    for (const TaskRecord &record : taskRegistry().records())
        if (record.Name == name) {
            const int error = taskRegistry().terminateTask(name);
            return error == 0 ? QString() : QStringLiteral("Error code: ") + QString::number(error);
        }
    return QStringLiteral("no task ") + name;
}

QString StudioDriver::waitTasks()
{
    QElapsedTimer timer;
    timer.start();
    // The repair thread is not in the task list, but it is waited for as the tasks are.
    while (HasActiveTasks() || RepairRunner::anyRunning()) {
        if (timer.elapsed() > kSettleLimitMs)
            return QStringLiteral("tasks still run");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return {};
}

QString StudioDriver::waitWindow(const QString &name)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Only a visible top-level widget counts, so a window that exists but is hidden keeps the
        // wait going until the time limit.
        for (const QWidget *window : QApplication::topLevelWidgets())
            if (window->objectName() == name && window->isVisible())
                return {};
        if (timer.elapsed() > kSettleLimitMs)
            return QStringLiteral("no window ") + name + QStringLiteral(" shown");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

QString StudioDriver::print(const QString &what)
{
    if (what == u"tree")
        printTree();
    else if (what == u"list")
        printList();
    else if (what == u"actions")
        printActions();
    else if (what == u"tasks")
        printTasks();
    else if (what == u"windows")
        printWindows();
    else
        return QStringLiteral("expected tree, list, actions, tasks or windows");
    // Flushed at once so the printed lines come before any reason that a later failing step writes
    // to standard error.
    m_out.flush();
    return {};
}

// "<two blanks per level><text> [<kind> chosen link greyed expanded selected]", in tree order.
void StudioDriver::printTree()
{
    Neighborhood &model = m_studio->mainWindow()->model();
    // A depth-first walk with an explicit stack. Children are pushed in reverse, so the first
    // child is popped first and the output is in tree order, with two blanks per level.
    std::vector<std::pair<const Node *, int>> stack{{model.desktop(), 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        QString flags = kindName(node->kind);
        if (node->chosenMark)
            flags += QStringLiteral(" chosen");
        if (node->linkMark)
            flags += QStringLiteral(" link");
        if (node->greyed)
            flags += QStringLiteral(" greyed");
        if (node->expanded)
            flags += QStringLiteral(" expanded");
        if (node == model.selected())
            flags += QStringLiteral(" selected");
        m_out << QString(depth * 2, u' ') << escaped(node->text) << " [" << flags << "]\n";
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.emplace_back(it->get(), depth + 1);
    }
}

// The rows in list order: the seven columns separated by tabs, then the marks in brackets.
void StudioDriver::printList()
{
    const ContentsList &list = m_studio->mainWindow()->contents()->contentsModel()->list();
    for (int r = 0; r < list.rowCount(); ++r) {
        QStringList columns;
        // ColumnCount texts are joined by tabs, and escaping keeps a tab inside a text from being
        // read as a separator.
        for (int c = 0; c < ColumnCount; ++c)
            columns << escaped(list.text(r, c));
        QString marks;
        if (list.row(r).chosen)
            marks += QStringLiteral(" chosen");
        if (list.row(r).link)
            marks += QStringLiteral(" link");
        if (list.row(r).greyed)
            marks += QStringLiteral(" greyed");
        // Each mark starts with a space, so the result is trimmed; a row without marks prints
        // "[]".
        m_out << columns.join(u'\t') << "\t[" << marks.trimmed() << "]\n";
    }
}

// "<object name> <enabled 0/1> <checked 0/1>", in the order of the commands.
void StudioDriver::printActions()
{
    for (const CommandText &text : commandTexts()) {
        const QAction *action = m_studio->mainWindow()->action(text.command);
        // The flags are written as 1 or 0, in the order of commandTexts.
        m_out << text.objectName << ' ' << (action->isEnabled() ? 1 : 0) << ' '
              << (action->isChecked() ? 1 : 0) << '\n';
    }
}

// The running tasks' names, newest first, as the task list shows them.
void StudioDriver::printTasks()
{
    const std::vector<TaskRecord> records = taskRegistry().records();
    // The registry's records are printed in reverse order, to match the task list's newest-first
    // order.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        m_out << escaped(it->Name) << '\n';
}

// The windows shown, one a line: object name and caption, in the application's order.
void StudioDriver::printWindows()
{
    // Hidden top-level widgets are skipped, so only the windows on screen are listed, in the
    // application's order.
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            m_out << window->objectName() << ' ' << escaped(window->windowTitle()) << '\n';
}

} // namespace hb::studio
