// SPDX-License-Identifier: GPL-3.0-or-later
// The view's rules without a process: extensions, the names that may be joined to a folder, and
// "view.txt" as data.
#include "platform/textfile.h"
#include "studio/operations/view/viewrules.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hb::studio;

TEST(ViewRules, ExtensionsAndNames)
{
    struct Case
    {
        QString inner, name, extension;
        bool inside;
    };
    // Each row gives a path inside the zip, its last name, its lower-case extension after the last
    // dot ("archive.tar.gz" gives "gz", while "a.b/noext" gives none) and whether it stays inside
    // the folder.
    const Case cases[] = {
        {u"docs/readme.TXT"_qs, u"readme.TXT"_qs, u"txt"_qs, true},
        {u"a.b/noext"_qs, u"noext"_qs, QString(), true},
        {u"archive.tar.gz"_qs, u"archive.tar.gz"_qs, u"gz"_qs, true},
        {u"we:ird*\"name\".Png"_qs, u"we:ird*\"name\".Png"_qs, u"png"_qs, true},
        {u"../escape.txt"_qs, u"escape.txt"_qs, u"txt"_qs, false},
        {u"docs/../../x.txt"_qs, u"x.txt"_qs, u"txt"_qs, false},
        {u"/etc/passwd"_qs, u"passwd"_qs, QString(), false},
        {u"docs//x.txt"_qs, u"x.txt"_qs, u"txt"_qs, false},
        {u"./x.txt"_qs, u"x.txt"_qs, u"txt"_qs, false},
        {u"docs/"_qs, QString(), QString(), false},
        {QString(), QString(), QString(), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(itemName(c.inner), c.name) << c.inner.toStdString();
        EXPECT_EQ(itemExtension(c.inner), c.extension) << c.inner.toStdString();
        EXPECT_EQ(staysInside(c.inner), c.inside) << c.inner.toStdString();
    }
}

TEST(ViewRules, ViewTxtIsDataAndAMissingFileIsEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + u'/';
    // Without a view.txt the set is empty.
    EXPECT_TRUE(readViewExtensions(folder).isEmpty());
    ASSERT_TRUE(
        hb::platform::writeFileAtomic(folder + u"view.txt"_qs, "png\r\n.JPG\n\n  pdf  \n*\n"));
    EXPECT_EQ(readViewExtensions(folder),
              (QSet<QString>{u"png"_qs, u"jpg"_qs, u"pdf"_qs, u"*"_qs}));
}
