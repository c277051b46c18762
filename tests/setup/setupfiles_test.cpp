// SPDX-License-Identifier: GPL-3.0-or-later
// What the setup programs share: the "New" template put into the user's templates folder, and the
// favourite list a search adds to.
#include "setup/common/setupfiles.h"

#include "tests/support/testinstall.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace hb;

// Returns the marker "<missing>" when the file cannot be opened, so an absent target never
// compares equal to an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct TemplateCase
{
    const char *name;
    const char *templatesDir; // XDG_TEMPLATES_DIR below the sandbox's home ("" = the home itself)
    // A null pointer means no file is written beforehand; any text is written to the target before
    // the copy runs.
    const char *existing; // what the templates folder holds already under the name (null: nothing)
    bool copied;
};

// The first case's folder does not exist yet, so the copy must make it; the third sets
// XDG_TEMPLATES_DIR to the home itself and expects no copy.
const TemplateCase kTemplateCases[] = {
    {"missing: copied, its folder made", "/Vorlagen", nullptr, true},
    {"the user's own under the name: kept", "/Templates", "mine", false},
    {"the templates folder switched off (the home itself): nothing", "", nullptr, false},
};

class NewFileTemplate : public ::testing::TestWithParam<TemplateCase>
{
};

TEST_P(NewFileTemplate, IsCopiedOnlyWhereItBelongs)
{
    const TemplateCase &c = GetParam();
    test::Sandbox s(false);
    ASSERT_TRUE(s.isValid());
    s.applyToThisProcess();
    const QString templates = s.home() + QLatin1String(c.templatesDir);
    qputenv("XDG_TEMPLATES_DIR", QFile::encodeName(templates));
    const QString install = s.root() + QStringLiteral("install/");
    QDir().mkpath(install);
    {
        // Written in its own scope so the QFile closes and flushes before copyNewFileTemplate
        // reads it.
        QFile shipped(install + setup::newFileTemplateName());
        ASSERT_TRUE(shipped.open(QIODevice::WriteOnly));
        shipped.write("shipped");
    }
    const QString target = templates + QLatin1Char('/') + setup::newFileTemplateName();
    if (c.existing) {
        QDir().mkpath(templates);
        QFile mine(target);
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
        mine.write(c.existing);
    }
    QStringList created;
    QString copiedTo;
    platform::FileError error;
    // Success is expected in every case, even when nothing is copied; an empty copiedTo is what
    // tells "not copied" apart.
    ASSERT_TRUE(setup::copyNewFileTemplate(install, &created, &copiedTo, &error))
        << error.message().toStdString();
    EXPECT_EQ(!copiedTo.isEmpty(), c.copied);
    if (c.copied) {
        EXPECT_EQ(readFile(target), QByteArray("shipped"));
        // Only the folder the copy had to make is reported, with its trailing slash.
        EXPECT_EQ(created, QStringList{templates + QLatin1Char('/')});
    } else {
        EXPECT_EQ(readFile(target), c.existing ? QByteArray(c.existing) : QByteArray("<missing>"));
        EXPECT_TRUE(created.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NewFileTemplate, ::testing::ValuesIn(kTemplateCases),
                         [](const auto &info) { return test::caseName(info.param.name); });

TEST(MergeFavoriteFolders, AddsNewFoldersInFoundOrderAndKeepsTheList)
{
    const QStringList list{QStringLiteral("/home/u/Zips/"), QStringLiteral("/data/")};
    const QStringList found{QStringLiteral("/srv/b/"), QStringLiteral("/home/u/zips/"),
                            QStringLiteral("/srv/a/"), QStringLiteral("/bad\nline/"),
                            QStringLiteral("/srv/B/")};
    // The list stays as it was, then found folders follow in found order. "/home/u/zips/" is left
    // out beside "/home/u/Zips/", and "/srv/B/" beside the "/srv/b/" just added, so the match
    // ignores case. "/bad\nline/" is left out for its line break.
    EXPECT_EQ(setup::mergeFavoriteFolders(list, found),
              (QStringList{QStringLiteral("/home/u/Zips/"), QStringLiteral("/data/"),
                           QStringLiteral("/srv/b/"), QStringLiteral("/srv/a/")}));
}

} // namespace
