// SPDX-License-Identifier: GPL-3.0-or-later
// The Control Panel library in process: its answers to each message, and the preference editors
// it starts (stand-ins in a copied installation) on the settings files of `RootDir`.
#include "tests/shellext/extensionloader.h"
#include "tests/shellext/shellfixture.h"

#include "platform/messagebox.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <vector>

using namespace hb::test;
using namespace hb::shellext;

namespace {

// Each test gets its own registered copy of the installation and loads the panel library from that
// copy, so changes made to RootDir do not carry over to other tests.
class Panel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here skips the test body, so a broken installation or library is
        // reported once, before any message is sent.
        ASSERT_TRUE(install.isValid());
        ASSERT_TRUE(library.isLoaded());
        applet = library.entry<CPlAppletFn>("CPlApplet");
        ASSERT_TRUE(applet);
    }
    // Every message goes through the one entry point with a null window and two pointer-sized
    // parameters; structures are passed as their addresses cast to std::intptr_t.
    long send(std::uint32_t message, std::intptr_t p1 = 0, std::intptr_t p2 = 0)
    {
        return applet(nullptr, message, p1, p2);
    }
    void setRootDir(const QString &value)
    {
        // Overwrites the RootDir value under the product key with full access, replacing what
        // registration wrote, so the library's later lookups of the installation follow the new
        // value.
        auto key = hb::platform::RegistryKey::open(hb::platform::Hive::LocalMachine,
                                                   QStringLiteral("SOFTWARE\\Orvanta\\Harbel 98"),
                                                   hb::platform::KeyAccess::Full);
        ASSERT_TRUE(key && key->writeString(QStringLiteral("RootDir"), value));
    }

    ShellInstallation install;
    // Members are built in declaration order, so install already holds its folder when this path
    // is formed.
    LoadedLibrary library{install.folder() + QStringLiteral("libhbpanel.so")};
    CPlAppletFn applet = nullptr;
};

// The size field is filled and every other field holds a marker value (flags 77, appletData -1,
// null strings); afterwards a test can tell whether the library wrote each field.
CplAppletInfo emptyInfo()
{
    return CplAppletInfo{sizeof(CplAppletInfo), 77, nullptr, nullptr, nullptr, -1};
}

} // namespace

TEST_F(Panel, MessagesAnswerAsTheControlPanelExpects)
{
    const QByteArray icon = QFile::encodeName(install.folder() + QStringLiteral("hbstudio.ico"));
    // Init must come first; the count of 2 matches the two rows below, numbered 0 and 1.
    EXPECT_EQ(send(CPL_Init), 1);
    EXPECT_EQ(send(CPL_GetCount), 2);
    const struct
    {
        std::intptr_t number;
        const char *name;
        const char *description;
    } applets[] = {
        {0, "Orvanta Unzip", "Configures how zip files are to be decompressed."},
        {1, "Orvanta Zip", "Configures how zip files are to be created and modified."},
    };
    // Each applet is asked twice, so answers that change between inquiries fail the test.
    for (int round = 0; round < 2; ++round) // asked twice: the same answers
        for (const auto &a : applets) {
            SCOPED_TRACE(a.name);
            CplAppletInfo info = emptyInfo();
            EXPECT_EQ(send(CPL_NewInquire, a.number, reinterpret_cast<std::intptr_t>(&info)), 0);
            EXPECT_STREQ(info.name, a.name);
            EXPECT_STREQ(info.description, a.description);
            // appletData echoes the applet number; CPL_DblClk later receives this value as its
            // data.
            EXPECT_EQ(info.appletData, a.number);
            ASSERT_TRUE(info.icon);
            EXPECT_EQ(QByteArray(info.icon), icon); // both show the Studio's icon
        }
    // Any other applet number fills nothing; other messages do nothing.
    for (std::intptr_t number : {std::intptr_t(2), std::intptr_t(5), std::intptr_t(-1)}) {
        CplAppletInfo info = emptyInfo();
        EXPECT_EQ(send(CPL_NewInquire, number, reinterpret_cast<std::intptr_t>(&info)), 0);
        // The flags still hold 77 and the name is still null, which shows the library left the
        // structure untouched.
        EXPECT_EQ(info.flags, 77u);
        EXPECT_EQ(info.name, nullptr);
        EXPECT_EQ(info.appletData, -1);
    }
    // Covers the older inquiry message, select and stop, and the unknown numbers 0, 9 and 1000;
    // each must answer 0.
    for (std::uint32_t message : {std::uint32_t(CPL_Inquire), std::uint32_t(CPL_Select),
                                  std::uint32_t(CPL_Stop), 0u, 9u, 1000u})
        EXPECT_EQ(send(message, 1, 1), 0) << message;
    EXPECT_EQ(send(CPL_Exit), 0);
}

TEST_F(Panel, DoubleClickStartsTheEditorOnTheSettingsFile)
{
    const QString engines = install.folder() + QStringLiteral("ExecutableEngine/");
    const struct
    {
        std::intptr_t data;
        const char *editor;
        const char *settings;
    } cases[] = {{1, "hbpackcfg", "hbpacker.hbs"}, {0, "hbunpackcfg", "hbunpacker.hbs"}};
    ASSERT_EQ(send(CPL_Init), 1);
    for (const auto &c : cases) {
        const QString editor = engines + QLatin1String(c.editor);
        // Records are appended across starts, so the test counts them first and then waits for
        // exactly one more.
        const int before = int(readRecords(editor).size());
        EXPECT_EQ(send(CPL_DblClk, c.data, c.data), 0);
        const QList<Arguments> records = waitForRecords(editor, before + 1);
        ASSERT_EQ(records.size(), before + 1) << c.editor;
        // The editor gets a single argument: the path of its settings file in the engine folder,
        // as file-name bytes.
        EXPECT_EQ(records.last(),
                  Arguments{QFile::encodeName(engines + QLatin1String(c.settings))});
    }
    send(CPL_Exit);
}

TEST_F(Panel, AnInstallationThatNoLongerExistsLosesTheIconAndShowsTheBoxes)
{
    // RootDir names a folder in the sandbox that does not exist, so every path the library builds
    // from it is missing.
    setRootDir(install.sandbox().root() + QStringLiteral("moved away/"));
    std::vector<hb::platform::MessageBoxRequest> boxes;
    // Each box request is collected instead of being shown, and the default answer is returned.
    hb::platform::setMessageBoxHandler([&](const hb::platform::MessageBoxRequest &r) {
        boxes.push_back(r);
        return hb::platform::MessageBoxAnswer{};
    });
    EXPECT_EQ(send(CPL_Init), 1);
    CplAppletInfo info = emptyInfo();
    send(CPL_NewInquire, 1, reinterpret_cast<std::intptr_t>(&info));
    ASSERT_TRUE(info.icon);
    // The icon pointer is still set, but it points to an empty string.
    EXPECT_STREQ(info.icon, ""); // the icon is missing
    // A failed start answers 1, where a successful one answers 0.
    EXPECT_EQ(send(CPL_DblClk, 1, 1), 1);
    EXPECT_EQ(send(CPL_DblClk, 0, 0), 1);
    // The handler is removed before the assertions, so a failed ASSERT cannot leave it holding a
    // reference to the local vector.
    hb::platform::setMessageBoxHandler({});
    // One box per double click, in the order sent: applet 1 (zip) first, then applet 0 (unzip).
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral(
                  "Error launching compression configuration engine. Please re-install Harbel."));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Orvanta Zip"));
    EXPECT_EQ(boxes[1].text,
              QStringLiteral(
                  "Error launching decompression configuration engine. Please re-install Harbel."));
    EXPECT_EQ(boxes[1].caption, QStringLiteral("Orvanta Unzip"));
    for (const auto &box : boxes)
        EXPECT_EQ(box.icon, hb::platform::MsgIcon::Error);
    send(CPL_Exit);
}
