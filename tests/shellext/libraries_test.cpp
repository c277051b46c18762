// SPDX-License-Identifier: GPL-3.0-or-later
// The context-menu libraries and the drop handler in process, loaded from a copied installation
// whose programs are stand-ins: what initialisation answers, the entry, the exact arguments the
// started program receives, offsets and verbs, start failures, unloading, self-registration.
#include "tests/shellext/extensionloader.h"
#include "tests/shellext/shellfixture.h"

#include "common/registration.h"
#include "shellext/frame/droplist.h"
#include "shellext/frame/guidtext.h"
#include "platform/messagebox.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

using namespace hb::test;
using namespace hb::shellext;
using hb::platform::MessageBoxRequest;

namespace {

// One row per context-menu library, giving what the tests expect of it. passesPaths says whether
// the selection follows the marker, exactlyOne means Initialize accepts only a single path, and
// ignoresVerb means InvokeCommand starts the program whatever verb it gets. errorText and caption
// belong to the box shown when the program cannot start.
struct Library
{
    const char *file;
    Guid clsid;
    const char *description;
    const char *menuText;
    const char *program;
    QByteArray marker; // the fixed argument before the paths, if any
    bool passesPaths;
    bool exactlyOne;
    bool ignoresVerb;
    const char *errorText;
    const char *caption;
};

// The row order matters: other tests use kLibraries[1] as the pack library.
const Library kLibraries[] = {
    {"libhbsfxext.so",
     {0xA130C400, 0x95CC, 0x11D1, {0x95, 0x6F, 0x00, 0x20, 0x78, 0x11, 0xCF, 0xC1}},
     "Orvanta Zip2EXE",
     "Make Self Extracting...",
     "hbstudio",
     "$EXE$",
     true,
     true,
     false,
     "Error launching conversion engine. Please re-install Harbel.",
     "Orvanta Zip2EXE"},
    {"libhbpackext.so",
     {0x11C853F0, 0x92D0, 0x11D1, {0x95, 0x61, 0x00, 0x20, 0x78, 0x11, 0xCF, 0xC1}},
     "Orvanta Zip",
     "Compress into Zip...",
     "hbquickpack",
     {},
     true,
     false,
     false,
     "Error launching compression engine. Please re-install Harbel.",
     "Orvanta Zip"},
    {"libhbunpackext.so",
     {0xB9CCF694, 0x933A, 0x11D1, {0x95, 0x63, 0x00, 0x20, 0x78, 0x11, 0xCF, 0xC1}},
     "Orvanta Unzip",
     "Decompress...",
     "hbquickunpack",
     {},
     true,
     false,
     false,
     "Error launching decompression engine. Please re-install Harbel.",
     "Orvanta Unzip"},
    {"libhbfindext.so",
     {0xB805EAD1, 0x502A, 0x11D2, {0xB8, 0xCF, 0, 0, 0, 0, 0, 0}},
     "Orvanta Search Zip Neighborhood",
     "Search the Zip Neighborhood for zip files or files inside zip files...",
     "hbstudio",
     "$FIND$",
     false,
     false,
     true,
     "Error launching Harbel. Please re-install Harbel.",
     "Orvanta Find in Zip"},
};

// The drop handler's class. None of the four context-menu libraries serves it, so
// ClassObjectsAndInterfaces uses it as a foreign class.
const Guid kDropClass{0xB3DF3351, 0x4F87, 0x11D2, {0xB8, 0xCE, 0, 0, 0, 0, 0, 0}};

// Builds a path of exactly length bytes from components of at most 200 'n's. For 300: "/data" is 5
// bytes, so left is 294 and "/" plus 200 n's makes 206; then left is 93 and "/" plus 93 n's makes
// exactly 300. The final left() cuts nothing in that case.
QByteArray longPath(int length)
{
    QByteArray path = "/data";
    while (path.size() < length) {
        const int left = length - int(path.size()) - 1;
        path += '/' + QByteArray(std::min(left, 200), 'n');
    }
    return path.left(length);
}

struct Selection
{
    const char *name;
    QList<QByteArray> paths;
};

// Built once on first call. The selections cover an empty list, blanks, quotes and backslashes,
// shell characters, a line break, bytes that are not UTF-8, and paths of 300 and 4,000 bytes.
const QList<Selection> &selections()
{
    static const QList<Selection> table{
        {"none", {}},
        {"one file", {"/data/a.txt"}},
        {"two files", {"/data/a.txt", "/data/b.txt"}},
        {"a folder", {"/data/dir"}},
        {"a zip", {"/data/a.zip"}},
        {"blanks and quotes", {"/data/my file.txt", "/data/say \"hi\" \\\".zip", "/data/end\\"}},
        {"dollar, percent, break, not UTF-8",
         {"/data/$HOME %F", "/data/line\nbreak", "/data/\xff\xfe.zip"}},
        {"300 characters", {longPath(300)}},
        {"4,000 characters", {longPath(4000)}},
    };
    return table;
}

// Wraps the paths in a FileListDataObject, calls Initialize, then calls Release once. An extension
// that keeps the data object must have taken its own reference. Initialize's result is returned
// unchanged.
HResult initialise(IShellExtInit *init, const QList<QByteArray> &paths)
{
    auto *data = new FileListDataObject(paths);
    const HResult r = init->Initialize(nullptr, data, nullptr);
    data->Release();
    return r;
}

// A context menu initialised with one zip file; null when any step fails.
IContextMenu *menuForAZip(const LoadedLibrary &library, const Guid &clsid)
{
    // The menu comes from the class factory; IShellExtInit is reached through the menu's
    // QueryInterface, so both must be the same object.
    IContextMenu *menu = library.create<IContextMenu>(clsid, IID_IContextMenu);
    void *init = nullptr;
    if (!menu || menu->QueryInterface(IID_IShellExtInit, &init) != S_Ok)
        return nullptr;
    const HResult r = initialise(static_cast<IShellExtInit *>(init), {"/data/a.zip"});
    // The extra reference from QueryInterface is dropped here. The caller owns the returned menu's
    // reference and must Release it.
    static_cast<IShellExtInit *>(init)->Release();
    if (r != S_Ok) {
        menu->Release();
        return nullptr;
    }
    return menu;
}

// Only the size, the verb and the show mode are set; the other fields are zero or null. Callers
// pass verbFromOffset(n) to name a command by its offset.
CmInvokeCommandInfo invokeInfo(const char *verb)
{
    return CmInvokeCommandInfo{
        sizeof(CmInvokeCommandInfo), 0, nullptr, verb, nullptr, nullptr, SW_ShowNormal, 0, nullptr};
}

// Shares one installation across the suite. folder() is used as a prefix for file names, so it
// ends with a separator.
class Libraries : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_install = new ShellInstallation; }
    static void TearDownTestSuite()
    {
        delete s_install;
        s_install = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_install->isValid()); }
    QString folder() const { return s_install->folder(); }
    int recordsOf(const char *program) const
    {
        return int(readRecords(folder() + QLatin1String(program)).size());
    }

    static ShellInstallation *s_install;
};
ShellInstallation *Libraries::s_install = nullptr;

// Answers boxes with OK and keeps them.
struct Boxes
{
    Boxes()
    {
        // Replaces the process-wide box handler: every box is stored and answered with a default
        // answer. The destructor resets the handler, so a Boxes must outlive any call that may
        // show a box.
        hb::platform::setMessageBoxHandler([this](const MessageBoxRequest &r) {
            list.push_back(r);
            return hb::platform::MessageBoxAnswer{};
        });
    }
    ~Boxes() { hb::platform::setMessageBoxHandler({}); }
    std::vector<MessageBoxRequest> list;
};

} // namespace

// Every library is tried with every selection: whether Initialize takes it, the single menu entry
// it adds, and the exact arguments its program receives for offset 0.
TEST_F(Libraries, EachSelectionGivesTheEntryAndTheArgumentsTheProgramReceives)
{
    for (const Library &lib : kLibraries) {
        LoadedLibrary library(folder() + QLatin1String(lib.file));
        ASSERT_TRUE(library.isLoaded()) << lib.file << ": " << ::dlerror();
        for (const Selection &selection : selections()) {
            SCOPED_TRACE(std::string(lib.file) + " / " + selection.name);
            IShellExtInit *init = library.create<IShellExtInit>(lib.clsid, IID_IShellExtInit);
            ASSERT_TRUE(init);
            // Only the self-extractor sets exactlyOne. For it, "none" and "two files" are refused,
            // while "4,000 characters" (one path) is taken.
            const bool taken = !lib.exactlyOne || selection.paths.size() == 1;
            const HResult r = initialise(init, selection.paths);
            EXPECT_EQ(succeeded(r), taken);
            // A refused selection ends the case after releasing init.
            if (!taken) {
                init->Release();
                continue;
            }
            void *object = nullptr;
            ASSERT_EQ(init->QueryInterface(IID_IContextMenu, &object), S_Ok);
            auto *menu = static_cast<IContextMenu *>(object);
            RecordingMenu shellMenu;
            // With position 3, first command 100 and last 200, an extension adding one entry
            // returns 1, the number of command identifiers it used.
            EXPECT_EQ(menu->QueryContextMenu(&shellMenu, 3, 100, 200, CMF_Normal), 1);
            ASSERT_EQ(shellMenu.entries.size(), 1);
            EXPECT_EQ(shellMenu.entries[0].text, QLatin1String(lib.menuText));
            EXPECT_EQ(shellMenu.entries[0].position, 3u);
            EXPECT_EQ(shellMenu.entries[0].command, 100u);

            const int before = recordsOf(lib.program);
            const CmInvokeCommandInfo info = invokeInfo(verbFromOffset(0));
            EXPECT_EQ(menu->InvokeCommand(&info), S_Ok);
            const QList<Arguments> records =
                waitForRecords(folder() + QLatin1String(lib.program), before + 1);
            ASSERT_EQ(records.size(), before + 1);
            // The expected arguments are the marker, if the library has one, followed by the
            // selection only if the library passes paths. Find therefore expects just "$FIND$".
            Arguments expected;
            if (!lib.marker.isEmpty())
                expected.append(lib.marker);
            if (lib.passesPaths)
                expected += selection.paths;
            EXPECT_EQ(records.last(), expected);
            menu->Release();
            init->Release();
        }
        // Once every object made for this library is released, it must report that it can unload.
        EXPECT_EQ(library.canUnloadNow(), S_Ok) << lib.file;
    }
}

TEST_F(Libraries, CommandStringsVerbsAndOffsets)
{
    for (const Library &lib : kLibraries) {
        SCOPED_TRACE(lib.file);
        LoadedLibrary library(folder() + QLatin1String(lib.file));
        IContextMenu *menu = menuForAZip(library, lib.clsid);
        ASSERT_TRUE(menu);

        // Offset 0 succeeds and writes nothing; any other offset is an invalid argument.
        char buffer[16] = "untouched";
        // Help text for offset 0 returns S_Ok without writing, so buffer keeps "untouched".
        EXPECT_EQ(menu->GetCommandString(0, GCS_HelpTextA, nullptr, buffer, sizeof buffer), S_Ok);
        EXPECT_STREQ(buffer, "untouched");
        // Offset 1 does not exist, since each library adds one entry.
        EXPECT_EQ(menu->GetCommandString(1, GCS_VerbA, nullptr, buffer, sizeof buffer),
                  E_InvalidArg);

        // A verb text and offset 1: refused, except by the Find extension, which starts anyway.
        const struct
        {
            const char *verb;
            HResult refused;
        } invocations[] = {{"open", E_Fail}, {verbFromOffset(1), E_InvalidArg}};
        for (const auto &call : invocations) {
            const int before = recordsOf(lib.program);
            const CmInvokeCommandInfo info = invokeInfo(call.verb);
            // Find starts its program for "open" and for offset 1 alike. The others refuse with
            // E_Fail for a verb text and E_InvalidArg for an unknown offset, and start nothing.
            if (lib.ignoresVerb) {
                EXPECT_EQ(menu->InvokeCommand(&info), S_Ok);
                EXPECT_EQ(waitForRecords(folder() + QLatin1String(lib.program), before + 1).size(),
                          before + 1);
            } else {
                EXPECT_EQ(menu->InvokeCommand(&info), call.refused);
                EXPECT_EQ(recordsOf(lib.program), before);
            }
        }
        // A null command info is refused before anything else.
        EXPECT_EQ(menu->InvokeCommand(nullptr), E_InvalidArg);
        menu->Release();
    }
}

// Initialize must pass through the error GetData gives when no file list is offered, rather than
// replacing it.
TEST_F(Libraries, NoFileListNoEntry)
{
    // A data object that offers no dropped-file list: initialisation returns its error.
    class Empty final : public IDataObject
    {
    public:
        // The object lives on the stack, so its counts are fixed at 1 and Release never frees it.
        HResult QueryInterface(const Guid &, void **) override { return E_NoInterface; }
        std::uint32_t AddRef() override { return 1; }
        std::uint32_t Release() override { return 1; }
        HResult GetData(const FormatEtc &, StgMedium *) override { return DV_E_FormatEtc; }
        HResult QueryGetData(const FormatEtc &) override { return DV_E_FormatEtc; }
    } empty;
    for (const Library &lib : kLibraries) {
        LoadedLibrary library(folder() + QLatin1String(lib.file));
        IShellExtInit *init = library.create<IShellExtInit>(lib.clsid, IID_IShellExtInit);
        ASSERT_TRUE(init);
        EXPECT_EQ(init->Initialize(nullptr, &empty, nullptr), DV_E_FormatEtc) << lib.file;
        init->Release();
    }
}

// Each case makes RootDir name a place the program cannot be started from. InvokeCommand still
// returns S_Ok, shows one error box with the library's own text and caption, and starts nothing.
TEST_F(Libraries, AProgramThatCannotStartShowsTheBoxAndReportsSuccess)
{
    const struct
    {
        const char *name;
        QString rootDir; // what RootDir says
    } cases[] = {
        {"a folder that no longer exists", s_install->sandbox().root() + QStringLiteral("gone/")},
        {"an empty RootDir", QString()},
        {"a relative RootDir", QStringLiteral("Harbel98/")},
    };
    auto product = hb::platform::RegistryKey::open(hb::platform::Hive::LocalMachine,
                                                   QStringLiteral("SOFTWARE\\Orvanta\\Harbel 98"),
                                                   hb::platform::KeyAccess::Full);
    ASSERT_TRUE(product);
    // A relative RootDir would name the programs in the current folder: they are there.
    const QString previous = QDir::currentPath();
    // The current folder becomes the sandbox root, so the relative RootDir resolves there to
    // programs that exist. The expected box shows that the libraries do not start a program
    // through a relative RootDir even then.
    ASSERT_TRUE(QDir::setCurrent(s_install->sandbox().root()));
    for (const auto &c : cases) {
        ASSERT_TRUE(product->writeString(QStringLiteral("RootDir"), c.rootDir));
        for (const Library &lib : kLibraries) {
            SCOPED_TRACE(std::string(c.name) + " / " + lib.file);
            LoadedLibrary library(folder() + QLatin1String(lib.file));
            IContextMenu *menu = menuForAZip(library, lib.clsid);
            ASSERT_TRUE(menu);
            const int before = recordsOf(lib.program);
            Boxes boxes;
            const CmInvokeCommandInfo info = invokeInfo(verbFromOffset(0));
            EXPECT_EQ(menu->InvokeCommand(&info), S_Ok);
            ASSERT_EQ(boxes.list.size(), 1u);
            EXPECT_EQ(boxes.list[0].text, QLatin1String(lib.errorText));
            EXPECT_EQ(boxes.list[0].caption, QLatin1String(lib.caption));
            EXPECT_EQ(boxes.list[0].icon, hb::platform::MsgIcon::Error);
            EXPECT_EQ(recordsOf(lib.program), before);
            menu->Release();
        }
    }
    // The current folder and RootDir are restored so later tests start programs from the
    // installation again.
    QDir::setCurrent(previous);
    ASSERT_TRUE(product->writeString(QStringLiteral("RootDir"), folder()));
}

// A class object, or a server lock on it, keeps the library loaded until both are gone. After
// that, 1,600 instances made on eight threads and released on different threads must bring the
// count back to zero.
TEST_F(Libraries, UnloadOnlyWhenEveryObjectIsReleasedAlsoAcrossThreads)
{
    for (const Library &lib : kLibraries) {
        SCOPED_TRACE(lib.file);
        LoadedLibrary library(folder() + QLatin1String(lib.file));
        ASSERT_EQ(library.canUnloadNow(), S_Ok);

        // A class object held, then a lock on it.
        void *factory = nullptr;
        auto get = library.entry<DllGetClassObjectFn>("DllGetClassObject");
        ASSERT_EQ(get(&lib.clsid, &IID_IClassFactory, &factory), S_Ok);
        EXPECT_EQ(library.canUnloadNow(), S_False);
        // The lock outlives the class object's release, so canUnloadNow still answers S_False with
        // no object held.
        static_cast<IClassFactory *>(factory)->LockServer(1);
        static_cast<IClassFactory *>(factory)->Release();
        EXPECT_EQ(library.canUnloadNow(), S_False);
        ASSERT_EQ(get(&lib.clsid, &IID_IClassFactory, &factory), S_Ok);
        // A new class object removes the lock; once it is released too, nothing holds the library.
        static_cast<IClassFactory *>(factory)->LockServer(0);
        static_cast<IClassFactory *>(factory)->Release();
        EXPECT_EQ(library.canUnloadNow(), S_Ok);

        // Instances made on eight threads, released on others.
        constexpr int kThreads = 8, kEach = 200;
        std::vector<std::vector<IUnknown *>> made(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i)
                    made[t].push_back(library.create<IUnknown>(lib.clsid, IID_IUnknown));
            });
        for (auto &t : threads)
            t.join();
        threads.clear();
        for (const auto &list : made)
            for (IUnknown *o : list)
                ASSERT_TRUE(o);
        EXPECT_EQ(library.canUnloadNow(), S_False);
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Thread t releases the objects made by thread (t + 1) % 8, so no object is
                // released on the thread that created it.
                for (IUnknown *o : made[(t + 1) % kThreads])
                    o->Release();
            });
        for (auto &t : threads)
            t.join();
        EXPECT_EQ(library.canUnloadNow(), S_Ok);
    }
}

// An object held from the pack library must not stop the unpack library from unloading.
TEST_F(Libraries, EachLibraryCountsOnlyItsOwnObjects)
{
    LoadedLibrary pack(folder() + QStringLiteral("libhbpackext.so"));
    LoadedLibrary unpack(folder() + QStringLiteral("libhbunpackext.so"));
    IUnknown *held = pack.create<IUnknown>(kLibraries[1].clsid, IID_IUnknown);
    ASSERT_TRUE(held);
    EXPECT_EQ(pack.canUnloadNow(), S_False);
    EXPECT_EQ(unpack.canUnloadNow(), S_Ok);
    held->Release();
    EXPECT_EQ(pack.canUnloadNow(), S_Ok);
}

TEST_F(Libraries, ClassObjectsAndInterfaces)
{
    for (const Library &lib : kLibraries) {
        SCOPED_TRACE(lib.file);
        LoadedLibrary library(folder() + QLatin1String(lib.file));
        auto get = library.entry<DllGetClassObjectFn>("DllGetClassObject");
        // object and inner start as non-null values, so the checks show the libraries write null
        // on failure.
        void *object = reinterpret_cast<void *>(1);
        EXPECT_EQ(get(&kDropClass, &IID_IClassFactory, &object), Class_E_ClassNotAvailable);
        EXPECT_EQ(object, nullptr);
        HResult r = S_Ok;
        // The classes do not offer IDropTarget, and create returns null together with the
        // factory's E_NoInterface.
        EXPECT_EQ(library.create<IUnknown>(lib.clsid, IID_IDropTarget, &r), nullptr);
        EXPECT_EQ(r, E_NoInterface);
        // No aggregation: an outer object is refused.
        ASSERT_EQ(get(&lib.clsid, &IID_IClassFactory, &object), S_Ok);
        auto *factory = static_cast<IClassFactory *>(object);
        IUnknown *outer = factory;
        void *inner = reinterpret_cast<void *>(1);
        // The factory itself is passed as the outer object, and any outer object is refused.
        EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &inner), Class_E_NoAggregation);
        EXPECT_EQ(inner, nullptr);
        factory->Release();
        EXPECT_EQ(library.canUnloadNow(), S_Ok);
    }
}

// DllRegisterServer writes two keys under CLSID: the class key with the description as its default
// value, and InprocServer32 with the library's full path. DllUnregisterServer must remove both,
// and the drop library is checked the same way.
TEST_F(Libraries, SelfRegistrationWritesAndDeletesTheTwoKeys)
{
    using namespace hb::platform;
    std::vector<std::pair<const char *, std::pair<Guid, const char *>>> servers;
    for (const Library &lib : kLibraries)
        servers.push_back({lib.file, {lib.clsid, lib.description}});
    servers.push_back({"libhbdropext.so", {kDropClass, "Orvanta Drop Handler"}});
    for (const auto &[file, server] : servers) {
        SCOPED_TRACE(file);
        // The canonical path is loaded, so the InprocServer32 value can be compared with it
        // directly.
        const QString path = QFileInfo(folder() + QLatin1String(file)).canonicalFilePath();
        LoadedLibrary library(path);
        const QString key = QStringLiteral("CLSID\\") + guidText(server.first);
        ASSERT_EQ(library.entry<DllRegisterServerFn>("DllRegisterServer")(), S_Ok);
        auto classKey = RegistryKey::open(Hive::ClassesRoot, key, KeyAccess::Read);
        ASSERT_TRUE(classKey);
        EXPECT_EQ(classKey->readStringOrEmpty({}), QLatin1String(server.second));
        auto serverKey = RegistryKey::open(
            Hive::ClassesRoot, key + QStringLiteral("\\InprocServer32"), KeyAccess::Read);
        ASSERT_TRUE(serverKey);
        EXPECT_EQ(serverKey->readStringOrEmpty({}), path); // the full path of the library

        ASSERT_EQ(library.entry<DllUnregisterServerFn>("DllUnregisterServer")(), S_Ok);
        EXPECT_FALSE(RegistryKey::open(Hive::ClassesRoot, key, KeyAccess::Read));
        EXPECT_FALSE(RegistryKey::open(Hive::ClassesRoot, key + QStringLiteral("\\InprocServer32"),
                                       KeyAccess::Read));
    }
    // Put the Studio's registration back for the other tests.
    hb::common::registerShell(
        {folder(), s_install->sandbox().root() + QStringLiteral("home/Templates/")});
}

// The drop handler takes its target zip through IPersistFile::Load, offers only copy, and starts
// hbquickpack with "$", the zip and the dropped items, leaving the items where they were.
TEST_F(Libraries, DropStartsQuickCompressInDropModeAndMovesNothing)
{
    const QString data = s_install->sandbox().root() + QStringLiteral("drop/");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("dir")));
    ASSERT_TRUE(writeFileBytes(data + QStringLiteral("a \"b\".txt")));
    const QByteArray zip = QFile::encodeName(data) + "my zip's $1.zip";
    const QList<QByteArray> sources{QFile::encodeName(data) + "dir",
                                    QFile::encodeName(data) + "a \"b\".txt",
                                    QFile::encodeName(data) + "\xff-not-utf8"};

    LoadedLibrary library(folder() + QStringLiteral("libhbdropext.so"));
    IPersistFile *persist = library.create<IPersistFile>(kDropClass, IID_IPersistFile);
    ASSERT_TRUE(persist);
    // The zip name contains a quote and a dollar sign, and the sources include bytes that are not
    // UTF-8, so all of them must pass through byte for byte.
    ASSERT_EQ(persist->Load(zip.constData(), 0), S_Ok);
    void *object = nullptr;
    ASSERT_EQ(persist->QueryInterface(IID_IDropTarget, &object), S_Ok);
    auto *target = static_cast<IDropTarget *>(object);

    auto *dropped = new FileListDataObject(sources);
    // Copy, move and link are all offered, and DragEnter narrows the effect to copy.
    std::uint32_t effect = DropEffect_Copy | DropEffect_Move | DropEffect_Link;
    EXPECT_EQ(target->DragEnter(dropped, 0, {0, 0}, &effect), S_Ok);
    EXPECT_EQ(effect, DropEffect_Copy);
    effect = DropEffect_Move;
    const int before = recordsOf("hbquickpack");
    EXPECT_EQ(target->Drop(dropped, 0x8 /* control held */, {0, 0}, &effect), S_Ok);
    // The drop reports no effect even though a move was asked for, so the caller removes nothing.
    EXPECT_EQ(effect, DropEffect_None);
    const QList<Arguments> records =
        waitForRecords(folder() + QStringLiteral("hbquickpack"), before + 1);
    ASSERT_EQ(records.size(), before + 1);
    EXPECT_EQ(records.last(), (Arguments{"$", zip} + sources));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("dir")));
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("a \"b\".txt")));

    // No data object: failure. A start that fails: the box, and success.
    EXPECT_EQ(target->Drop(nullptr, 0, {0, 0}, &effect), E_Fail);
    // With hbquickpack moved aside the start fails. The drop must still return S_Ok after showing
    // its own box.
    QFile::rename(folder() + QStringLiteral("hbquickpack"),
                  folder() + QStringLiteral("hbquickpack.away"));
    {
        Boxes boxes;
        EXPECT_EQ(target->Drop(dropped, 0, {0, 0}, &effect), S_Ok);
        ASSERT_EQ(boxes.list.size(), 1u);
        EXPECT_EQ(boxes.list[0].text,
                  QStringLiteral("Error launching compression engine. Please re-install Harbel."));
        EXPECT_EQ(boxes.list[0].caption, QStringLiteral("Orvanta Drag and Drop"));
        EXPECT_EQ(boxes.list[0].icon, hb::platform::MsgIcon::Error);
    }
    // Put the program back and release every reference, after which the library must be able to
    // unload.
    QFile::rename(folder() + QStringLiteral("hbquickpack.away"),
                  folder() + QStringLiteral("hbquickpack"));
    dropped->Release();
    target->Release();
    persist->Release();
    EXPECT_EQ(library.canUnloadNow(), S_Ok);
}

TEST_F(Libraries, AnInstallationFolderOfAnyLengthIsNotCut)
{
    // RootDir of 600 characters: the program part of the command line is far past 255 characters
    // and the program still starts, with the whole path.
    QString root = s_install->sandbox().root() + QStringLiteral("long");
    // Appends "/" plus 100 r's until the path reaches 600 characters, then a trailing separator,
    // so RootDir is well past 600 characters.
    while (root.size() < 600)
        root += QStringLiteral("/") + QString(100, QLatin1Char('r'));
    root += QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QFile::copy(folder() + QStringLiteral("hbquickpack"),
                            root + QStringLiteral("hbquickpack")));
    auto product = hb::platform::RegistryKey::open(hb::platform::Hive::LocalMachine,
                                                   QStringLiteral("SOFTWARE\\Orvanta\\Harbel 98"),
                                                   hb::platform::KeyAccess::Full);
    ASSERT_TRUE(product && product->writeString(QStringLiteral("RootDir"), root));
    LoadedLibrary library(folder() + QStringLiteral("libhbpackext.so"));
    IContextMenu *menu = menuForAZip(library, kLibraries[1].clsid);
    ASSERT_TRUE(menu);
    const CmInvokeCommandInfo info = invokeInfo(verbFromOffset(0));
    EXPECT_EQ(menu->InvokeCommand(&info), S_Ok);
    // The copy at the long path is the program that must start, and it receives the one selected
    // zip.
    const QList<Arguments> records = waitForRecords(root + QStringLiteral("hbquickpack"), 1);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.last(), Arguments{"/data/a.zip"});
    menu->Release();
    ASSERT_TRUE(product->writeString(QStringLiteral("RootDir"), folder()));
}
