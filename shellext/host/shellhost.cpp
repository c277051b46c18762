// SPDX-License-Identifier: GPL-3.0-or-later
#include "shellext/host/shellhost.h"

#include "shellext/frame/droplist.h"
#include "shellext/frame/guidtext.h"
#include "shellext/host/extensionlibrary.h"
#include "shellext/host/shellstore.h"
#include "platform/filenames.h"
#include "platform/messagebox.h"

#include <QStringList>

#include <memory>
#include <utility>

namespace hb::shellext {

namespace {

using platform::MsgIcon;

const QString kHostCaption = QStringLiteral("Orvanta Harbel");

// What the product's entries take, for a selection the shell would not have offered them for
// (GNOME Files runs its scripts for any selection). The caption is the library's error caption.
struct EntryRule
{
    const char *clsid;
    const char *caption;
    const char *takes;
};
const EntryRule kEntryRules[] = {
    {"{A130C400-95CC-11D1-956F-00207811CFC1}", "Orvanta Zip2EXE",
     "\"Make Self Extracting...\" takes exactly one zip file."},
    {"{11C853F0-92D0-11D1-9561-00207811CFC1}", "Orvanta Zip",
     "\"Compress into Zip...\" takes one or more files, folders or drives."},
    {"{B9CCF694-933A-11D1-9563-00207811CFC1}", "Orvanta Unzip",
     "\"Decompress...\" takes zip files only."},
    {"{B3DF3351-4F87-11D2-B8CE-000000000000}", "Orvanta Drag and Drop",
     "The drop handler takes files dropped onto a zip file."},
};

void showNotTaken(const QString &clsid)
{
    for (const EntryRule &rule : kEntryRules)
        if (clsid.compare(QLatin1String(rule.clsid), Qt::CaseInsensitive) == 0) {
            platform::messageBox(QLatin1String(rule.takes), QLatin1String(rule.caption),
                                 MsgIcon::Information);
            return;
        }
    platform::messageBox(QStringLiteral("The entry ") + clsid +
                             QStringLiteral(" does not take the selected items."),
                         kHostCaption, MsgIcon::Information);
}

int fail(const QString &text)
{
    platform::messageBox(text, kHostCaption, MsgIcon::Error);
    return 1;
}

QString hresultText(HResult r)
{
    return QStringLiteral("0x%1")
        .arg(quint32(r), 8, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

// One reference to an interface, released at the end of the scope.
template <typename T> class Ref
{
public:
    Ref() = default;
    explicit Ref(T *p) : m_p(p) {}
    ~Ref() { reset(); }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Ref &operator=(Ref &&other) noexcept
    {
        reset();
        m_p = std::exchange(other.m_p, nullptr);
        return *this;
    }
    void reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    void **out()
    {
        reset();
        return reinterpret_cast<void **>(&m_p);
    }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};

// The menu the host offers: it records the entries inserted.
class RecordingMenu final : public IMenu
{
public:
    bool InsertItem(std::uint32_t position, std::uint32_t commandId, const char *text) override
    {
        if (!text)
            return false;
        const qsizetype at = std::min<qsizetype>(position, entries.size());
        entries.insert(at, {commandId, QString::fromUtf8(text)});
        return true;
    }
    struct Entry
    {
        std::uint32_t command;
        QString text;
    };
    QList<Entry> entries;
};

QList<QByteArray> absolutePaths(const QList<QByteArray> &arguments)
{
    QList<QByteArray> paths;
    for (const QByteArray &a : arguments)
        paths.append(platform::fileNameBytes(
            QString(platform::absoluteFilePath(platform::fileNameFromBytes(a)))));
    return paths;
}

// The arguments after the command: an optional "--" first.
QList<QByteArray> pathArguments(QList<QByteArray> rest)
{
    if (!rest.isEmpty() && rest.first() == "--")
        rest.removeFirst();
    return rest;
}

// A class of the store, loaded: its library and a new instance asked for iid.
struct Instance
{
    std::unique_ptr<ExtensionLibrary> library;
    Ref<IUnknown> object;
    QString problem; // set when it could not be made: the box text
};

Instance makeInstance(const QString &folder, const QString &clsidText, const Guid &clsid)
{
    Instance result;
    const QString name = serverLibraryName(clsidText);
    if (name.isEmpty()) {
        result.problem =
            QStringLiteral("The class ") + clsidText + QStringLiteral(" is not registered.");
        return result;
    }
    result.library = std::make_unique<ExtensionLibrary>(folder, name);
    if (!result.library->isLoaded()) {
        result.problem = QStringLiteral("The library \"") + name +
                         QStringLiteral("\" of the class ") + clsidText +
                         QStringLiteral(" could not be loaded: ") + result.library->error();
        return result;
    }
    HResult r = S_Ok;
    Ref<IClassFactory> factory(result.library->classObject(clsid, &r));
    if (factory)
        r = factory->CreateInstance(nullptr, IID_IUnknown, result.object.out());
    if (!succeeded(r) || !result.object)
        result.problem = QStringLiteral("The library \"") + name +
                         QStringLiteral("\" does not serve the class ") + clsidText +
                         QStringLiteral(" (error ") + hresultText(r) + QStringLiteral(").");
    return result;
}

// Initialises a context menu with the selection and queries its entry. Returns the menu
// interface, or null when the extension declines the selection (*declined) or fails (*problem).
IContextMenu *initialisedMenu(IUnknown *object, const QList<QByteArray> &selection,
                              RecordingMenu *menu, bool *declined, QString *problem)
{
    *declined = false;
    Ref<IShellExtInit> init;
    Ref<IContextMenu> contextMenu;
    if (!succeeded(object->QueryInterface(IID_IShellExtInit, init.out())) ||
        !succeeded(object->QueryInterface(IID_IContextMenu, contextMenu.out()))) {
        *problem = QStringLiteral("is not a context-menu extension");
        return nullptr;
    }
    auto *data = new FileListDataObject(selection);
    const HResult r = init->Initialize(nullptr, data, nullptr);
    data->Release();
    if (!succeeded(r)) {
        *declined = true;
        return nullptr;
    }
    const HResult added = contextMenu->QueryContextMenu(menu, 0, 1, 0x7FFF, CMF_Normal);
    if (!succeeded(added) || added == 0 || menu->entries.isEmpty()) {
        *problem = QStringLiteral("added no menu entry (") + hresultText(added) + QLatin1Char(')');
        return nullptr;
    }
    IContextMenu *out = contextMenu.get();
    out->AddRef();
    return out;
}

// A context-menu extension made, initialised with the selection and asked for its entry.
struct OpenedMenu
{
    Instance instance;
    RecordingMenu menu;
    Ref<IContextMenu> contextMenu; // null when declined or failed
    bool declined = false;         // initialisation refused the selection
    QString problem;               // the box text when it failed
};

std::unique_ptr<OpenedMenu> openMenu(const QString &folder, const QString &clsidText,
                                     const Guid &clsid, const QList<QByteArray> &selection)
{
    auto opened = std::make_unique<OpenedMenu>();
    opened->instance = makeInstance(folder, clsidText, clsid);
    if (!opened->instance.problem.isEmpty()) {
        opened->problem = opened->instance.problem;
        return opened;
    }
    QString problem;
    opened->contextMenu = Ref<IContextMenu>(initialisedMenu(
        opened->instance.object.get(), selection, &opened->menu, &opened->declined, &problem));
    if (!opened->contextMenu && !opened->declined)
        opened->problem = QStringLiteral("The extension ") + clsidText + QLatin1Char(' ') +
                          problem + QLatin1Char('.');
    return opened;
}

int invoke(const QList<QByteArray> &rest, const QString &folder)
{
    if (rest.isEmpty())
        return 2;
    const QString clsidText = platform::fileNameFromBytes(rest.first());
    const std::optional<Guid> clsid = parseGuid(clsidText);
    if (!clsid)
        return fail(QStringLiteral("\"") + clsidText +
                    QStringLiteral("\" is not a class identifier."));
    const QList<QByteArray> selection = absolutePaths(pathArguments(rest.mid(1)));
    if (serverLibraryName(clsidText).isEmpty())
        return fail(QStringLiteral("The class ") + clsidText +
                    QStringLiteral(" is not registered."));
    if (!isFindExtension(clsidText) &&
        !offeredClasses(selection).contains(clsidText, Qt::CaseInsensitive)) {
        showNotTaken(clsidText);
        return 0;
    }
    const std::unique_ptr<OpenedMenu> opened = openMenu(folder, clsidText, *clsid, selection);
    if (opened->declined) {
        showNotTaken(clsidText);
        return 0;
    }
    if (!opened->contextMenu)
        return fail(opened->problem);
    IContextMenu *contextMenu = opened->contextMenu.get();
    // The shell asks for the help text before it invokes; an extension without one may decline.
    char help[260] = {};
    contextMenu->GetCommandString(0, GCS_HelpTextA, nullptr, help, sizeof help);
    CmInvokeCommandInfo info{sizeof(CmInvokeCommandInfo),
                             0,
                             nullptr,
                             verbFromOffset(0),
                             nullptr,
                             nullptr,
                             SW_ShowNormal,
                             0,
                             nullptr};
    const HResult r = contextMenu->InvokeCommand(&info);
    if (!succeeded(r))
        return fail(QStringLiteral("The extension ") + clsidText +
                    QStringLiteral(" refused the command (error ") + hresultText(r) +
                    QStringLiteral(")."));
    return 0;
}

int list(const QList<QByteArray> &rest, const QString &folder, std::FILE *out)
{
    const QList<QByteArray> selection = absolutePaths(pathArguments(rest));
    QStringList lines;
    for (const QString &clsidText : offeredClasses(selection)) {
        const std::optional<Guid> clsid = parseGuid(clsidText);
        if (!clsid)
            continue; // a handler that names no class is no entry
        const std::unique_ptr<OpenedMenu> opened = openMenu(folder, clsidText, *clsid, selection);
        if (opened->declined)
            continue;
        if (!opened->contextMenu)
            return fail(opened->problem);
        for (const RecordingMenu::Entry &entry : opened->menu.entries)
            lines.append(clsidText + QLatin1Char('\t') + entry.text);
    }
    for (const QString &line : lines)
        std::fprintf(out, "%s\n", line.toUtf8().constData());
    return std::fflush(out) == 0 ? 0 : 1;
}

int drop(const QList<QByteArray> &rest, const QString &folder)
{
    if (rest.isEmpty())
        return 2;
    const QByteArray zip = absolutePaths({rest.first()}).first();
    const QList<QByteArray> sources = absolutePaths(pathArguments(rest.mid(1)));
    const QString clsidText = dropHandlerOf(zip);
    const std::optional<Guid> clsid = parseGuid(clsidText);
    if (!clsid)
        return fail(QStringLiteral("\"") + platform::fileNameFromBytes(zip) +
                    QStringLiteral("\" takes no drops: its type has no drop handler."));
    Instance instance = makeInstance(folder, clsidText, *clsid);
    if (!instance.problem.isEmpty())
        return fail(instance.problem);
    Ref<IPersistFile> persist;
    Ref<IDropTarget> target;
    if (!succeeded(instance.object->QueryInterface(IID_IPersistFile, persist.out())) ||
        !succeeded(instance.object->QueryInterface(IID_IDropTarget, target.out())))
        return fail(QStringLiteral("The extension ") + clsidText +
                    QStringLiteral(" is not a drop handler."));
    HResult r = persist->Load(zip.constData(), 0);
    if (!succeeded(r))
        return fail(QStringLiteral("The drop handler ") + clsidText +
                    QStringLiteral(" refused the zip file (error ") + hresultText(r) +
                    QStringLiteral(")."));
    auto *data = new FileListDataObject(sources);
    std::uint32_t effect = DropEffect_Copy | DropEffect_Move | DropEffect_Link;
    r = target->DragEnter(data, 0, Point{0, 0}, &effect);
    if (succeeded(r) && effect != DropEffect_None)
        r = target->Drop(data, 0, Point{0, 0}, &effect);
    data->Release();
    if (!succeeded(r))
        return fail(QStringLiteral("The drop handler ") + clsidText +
                    QStringLiteral(" refused the drop (error ") + hresultText(r) +
                    QStringLiteral(")."));
    // The host never moves or deletes what was dropped, whatever effect the handler asked for.
    return 0;
}

int panel(const QList<QByteArray> &rest, const QString &folder)
{
    bool numeric = false;
    const long wanted = rest.size() == 1 ? rest.first().toLong(&numeric) : 0;
    if (!numeric)
        return 2;
    ExtensionLibrary library(folder, QStringLiteral("libhbpanel.so"));
    auto applet = reinterpret_cast<CPlAppletFn>(library.symbol("CPlApplet"));
    if (!applet)
        return fail(
            QStringLiteral("The Control Panel library \"libhbpanel.so\" could not be loaded: ") +
            library.error());
    if (applet(nullptr, CPL_Init, 0, 0) == 0)
        return fail(QStringLiteral("The Control Panel library \"libhbpanel.so\" did not start."));
    const long count = applet(nullptr, CPL_GetCount, 0, 0);
    long number = -1;
    QList<std::intptr_t> data;
    for (long i = 0; i < count; ++i) {
        CplAppletInfo info{sizeof(CplAppletInfo), 0, nullptr, nullptr, nullptr, -1};
        applet(nullptr, CPL_NewInquire, i, reinterpret_cast<std::intptr_t>(&info));
        data.append(info.appletData);
        if (info.name && info.appletData == wanted && number < 0)
            number = i;
    }
    int rc = 0;
    if (number < 0)
        rc = fail(QStringLiteral("The Control Panel library has no applet ") +
                  QString::number(wanted) + QLatin1Char('.'));
    else if (applet(nullptr, CPL_DblClk, number, wanted) != 0)
        rc = 1; // the applet showed why
    for (long i = 0; i < count; ++i)
        applet(nullptr, CPL_Stop, i, data.at(i));
    applet(nullptr, CPL_Exit, 0, 0);
    return rc;
}

} // namespace

int runShellHost(const QList<QByteArray> &arguments, const QString &folder, std::FILE *out)
{
    if (arguments.isEmpty())
        return 2;
    const QByteArray command = arguments.first();
    const QList<QByteArray> rest = arguments.mid(1);
    if (command == "invoke")
        return invoke(rest, folder);
    if (command == "--list")
        return list(rest, folder, out);
    if (command == "drop")
        return drop(rest, folder);
    if (command == "panel")
        return panel(rest, folder);
    return 2;
}

} // namespace hb::shellext
