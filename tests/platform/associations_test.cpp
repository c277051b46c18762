// SPDX-License-Identifier: GPL-3.0-or-later
// The associated program of a MIME type: the freedesktop.org lookup over the user's and the
// system's lists, as a table of small folder trees.
#include "platform/associations.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace hb::platform;

namespace {

// Every installed application in the table uses this minimal desktop entry, so a case's answer
// depends only on where the entry lies and on what the lists say; the hidden one appends
// Hidden=true to it.
const char *kEntry = "[Desktop Entry]\nType=Application\nName=X\nExec=/bin/true %f\n";

// One folder tree under a fresh root, the MIME type to look up and the entry the lookup must
// return.
struct Case
{
    const char *name;
    // These files are merged over the shared applications with std::map::insert, which keeps an
    // existing key, so a path that is already among the applications keeps the application's
    // content.
    std::map<QString, QByteArray> files; // below the case's root: config/, sys/, data/
    QStringList desktops;
    QString type;
    // An empty value means the lookup must return a null QString, not an entry.
    QString expected; // the entry's path below the root; empty: none
};

TEST(Associations, LookupTable)
{
    // The user's entry lies in data/, the others in sys/; vendor/tool.desktop is named
    // vendor-tool.desktop in the cache, so an entry in a subfolder is reached by a desktop id that
    // joins the subfolder with '-'.
    const std::map<QString, QByteArray> apps = {
        {u"data/applications/user.desktop"_qs, kEntry},
        {u"sys/applications/system.desktop"_qs, kEntry},
        {u"sys/applications/kdeapp.desktop"_qs, kEntry},
        {u"sys/applications/vendor/tool.desktop"_qs, kEntry},
        {u"sys/applications/hidden.desktop"_qs, QByteArray(kEntry) + "Hidden=true\n"},
    };
    // Order of precedence traced by the cases: a user default that is installed wins over the
    // system list; a default that is not installed falls through; a removed association blanks the
    // system cache unless an added association names another entry; in the cache, hidden.desktop
    // is passed over for the next name; a listed desktop's "<name>-mimeapps.list" comes before the
    // generic list, and a desktop not listed is not read; text/x-csrc finds the text/plain default
    // through its parent type.
    const Case cases[] = {
        {"default in the user's file",
         {{u"config/mimeapps.list"_qs, "[Default Applications]\ntext/plain=user.desktop;\n"},
          {u"sys/applications/mimeapps.list"_qs,
           "[Default Applications]\ntext/plain=system.desktop\n"}},
         {},
         u"text/plain"_qs,
         u"data/applications/user.desktop"_qs},
        {"a default that is not installed falls through to the next list",
         {{u"config/mimeapps.list"_qs, "[Default Applications]\ntext/plain=gone.desktop\n"},
          {u"sys/applications/mimeapps.list"_qs,
           "[Default Applications]\ntext/plain=system.desktop\n"}},
         {},
         u"text/plain"_qs,
         u"sys/applications/system.desktop"_qs},
        {"removed association hides the system cache",
         {{u"config/mimeapps.list"_qs, "[Removed Associations]\nimage/png=system.desktop;\n"},
          {u"sys/applications/mimeinfo.cache"_qs, "[MIME Cache]\nimage/png=system.desktop;\n"}},
         {},
         u"image/png"_qs,
         {}},
        {"added association beside a removed one",
         {{u"config/mimeapps.list"_qs, "[Added Associations]\nimage/png=user.desktop;\n"
                                       "[Removed Associations]\nimage/png=system.desktop;\n"},
          {u"sys/applications/mimeinfo.cache"_qs, "[MIME Cache]\nimage/png=system.desktop;\n"}},
         {},
         u"image/png"_qs,
         u"data/applications/user.desktop"_qs},
        {"the cache alone",
         {{u"sys/applications/mimeinfo.cache"_qs,
           "[MIME Cache]\nimage/png=hidden.desktop;vendor-tool.desktop;\n"}},
         {},
         u"image/png"_qs,
         u"sys/applications/vendor/tool.desktop"_qs},
        {"a desktop-specific list comes before the generic one",
         {{u"config/mimeapps.list"_qs, "[Default Applications]\ntext/plain=user.desktop\n"},
          {u"config/kde-mimeapps.list"_qs, "[Default Applications]\ntext/plain=kdeapp.desktop\n"}},
         {u"kde"_qs},
         u"text/plain"_qs,
         u"sys/applications/kdeapp.desktop"_qs},
        {"another desktop's list is not read",
         {{u"config/mimeapps.list"_qs, "[Default Applications]\ntext/plain=user.desktop\n"},
          {u"config/kde-mimeapps.list"_qs, "[Default Applications]\ntext/plain=kdeapp.desktop\n"}},
         {u"gnome"_qs},
         u"text/plain"_qs,
         u"data/applications/user.desktop"_qs},
        {"a parent type's application (C source is text)",
         {{u"config/mimeapps.list"_qs, "[Default Applications]\ntext/plain=user.desktop\n"}},
         {},
         u"text/x-csrc"_qs,
         u"data/applications/user.desktop"_qs},
        {"none",
         {{u"config/mimeapps.list"_qs, "[Default Applications]\ntext/plain=user.desktop\n"}},
         {},
         u"application/x-msdownload"_qs,
         {}},
    };
    // Each case builds its tree in its own QTemporaryDir, so files from one case never reach the
    // next.
    for (const Case &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The root ends with '/', so the relative keys and the expected entry can be joined to it
        // as they are.
        const QString root = dir.path() + u'/';
        std::map<QString, QByteArray> files = apps;
        files.insert(c.files.begin(), c.files.end());
        for (const auto &[path, content] : files) {
            // Each file's parent folders are made first, so the write only has to create the file
            // itself.
            QDir().mkpath(QFileInfo(root + path).absolutePath());
            ASSERT_TRUE(writeFileAtomic(root + path, content)) << qPrintable(path);
        }
        // The user's config folder holds the mimeapps lists; the data folders are given user first
        // and system second, which is the order the expectations rely on.
        AssociationFolders folders;
        folders.configFolders = {root + u"config/"_qs};
        folders.dataFolders = {root + u"data/"_qs, root + u"sys/"_qs};
        // These names choose which desktop-specific "<name>-mimeapps.list" files are read besides
        // the generic one.
        folders.desktops = c.desktops;
        const QString found = associatedApplication(c.type, folders);
        // A found entry is an absolute path, so the expectation is joined to this case's root; the
        // case name labels any failure.
        EXPECT_EQ(found, c.expected.isEmpty() ? QString() : root + c.expected) << c.name;
    }
}

// The Exec line is split into a program and an argument list, and %f is replaced by the target as
// one whole argument.
TEST(Associations, EntryCommandGivesAnArgumentVectorNeverAShell)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString entry = dir.path() + u"/e.desktop"_qs;
    ASSERT_TRUE(writeFileAtomic(entry, "[Desktop Entry]\nExec=/bin/echo --open %f\n"));
    // A file name with blanks, quotes, a semicolon and "$(...)" stays one argument.
    const QString target = u"/tmp/a b \"q\" ;$(touch x).txt"_qs;
    QString program;
    QStringList args;
    // The program and arguments come back through the two out parameters.
    ASSERT_TRUE(desktopEntryCommand(entry, target, &program, &args));
    EXPECT_EQ(program, u"/bin/echo"_qs);
    // The target arrives unchanged as one element, whatever quotes, blanks or shell syntax it
    // holds.
    EXPECT_EQ(args, (QStringList{u"--open"_qs, target}));
    // A desktop entry that does not exist gives false.
    EXPECT_FALSE(desktopEntryCommand(dir.path() + u"/missing.desktop"_qs, target, &program, &args));
}

} // namespace
