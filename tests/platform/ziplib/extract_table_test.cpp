// SPDX-License-Identifier: GPL-3.0-or-later
// Extraction choices: action x overwrite choice x state of the existing file, then renaming,
// folder names, short names, times and permissions.
#include "tests/platform/ziplib/ziptest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

using namespace hb::ziptest;
namespace fs = std::filesystem;

namespace {

// The state of the file already at the destination before extraction. Older and Newer are one day
// either side of the entry's time, Same matches it exactly, and ReadOnly is both one day older and
// mode 0444 (see prepare).
enum class State { Missing, Older, Same, Newer, ReadOnly };

// Used only to build the SCOPED_TRACE text, so a failing combination can be found among the 45
// runs.
const char *stateName(State s)
{
    switch (s) {
    case State::Missing:
        return "missing";
    case State::Older:
        return "older";
    case State::Same:
        return "same";
    case State::Newer:
        return "newer";
    case State::ReadOnly:
        return "read-only";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

// The entry's time: 2025-01-01 00:00 local, as RawEntry's default DOS time says.
time_t entryTime()
{
    // tm_year counts from 1900, so 125 gives 2025, and the zeroed tm_mon with tm_mday 1 gives
    // January 1st at midnight. tm_isdst -1 lets mktime decide daylight saving itself, so the
    // result matches a local DOS stamp converted the same way.
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Creates the pre-existing file for a state, holding "old content" so a later read shows whether
// extraction replaced it; Missing creates nothing.
void prepare(const std::string &path, State s)
{
    if (s == State::Missing)
        return;
    writeFile(path, "old content");
    time_t t = entryTime();
    // 86400 seconds is one day. ReadOnly also takes the older time, so only the read-only rule
    // separates its column from Older in the table below: Older is replaced under every action,
    // ReadOnly under none.
    if (s == State::Older || s == State::ReadOnly)
        t -= 86400;
    if (s == State::Newer)
        t += 86400;
    // Access and modification times are both set to t.
    const timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    if (s == State::ReadOnly)
        chmod(path.c_str(), 0444);
}

} // namespace

TEST(ZipExtractTable, ActionOverwriteAndExistingFile)
{
    // replaced[action - 1][state]: whether the entry replaces (or creates) the file when
    // overwriting is allowed; "never" turns every replacement of an existing file into a skip,
    // "ask" asks exactly where a replacement would happen (answered Yes here).
    const State states[] = {State::Missing, State::Older, State::Same, State::Newer,
                            State::ReadOnly};
    // Rows are actions 1 to 3; columns follow the order of states[]. For example, action 2 with a
    // Same file gives false, because the file is not older than the entry.
    const bool replaced[3][5] = {
        // missing older same  newer  read-only (read-only files not to be overwritten)
        {true, true, true, true, false},    // 1 extract all
        {true, true, false, false, false},  // 2 add to existing files: missing or older
        {false, true, false, false, false}, // 3 bring existing files up to date: older only
    };
    const std::string base = makeTempFolder();
    // One archive with a single stored entry serves all 3 x 3 x 5 runs.
    writeFile(base + "/a.zip", buildZip({storedEntry("f.txt", "new content")}));
    for (unsigned action = 1; action <= 3; ++action) {
        for (unsigned overwrite = 1; overwrite <= 3; ++overwrite) {
            for (size_t si = 0; si < 5; ++si) {
                const State s = states[si];
                SCOPED_TRACE("action " + std::to_string(action) + " overwrite " +
                             std::to_string(overwrite) + " state " + stateName(s));
                // Each combination gets its own folder, so no run sees another's file; action 2,
                // overwrite 3, state index 4 gives "d234".
                const std::string dest = base + "/d" + std::to_string(action) +
                                         std::to_string(overwrite) + std::to_string(si);
                prepare(dest + "/f.txt", s);
                Unzip u;
                u.setZip(base + "/a.zip");
                u.setDestination(dest);
                u.c.action = action;
                u.c.overwrite = overwrite;
                // Forbids replacing read-only files, which is what the table's last column
                // assumes.
                u.c.overwriteReadOnly = 0;
                // One queued Yes answer is enough, since the single entry can raise at most one
                // question.
                u.answers = {{HB_ID_YES, ""}};
                EXPECT_EQ(u.run(HB_OP_EXTRACT), 0) << u.allText();
                const bool exists = s != State::Missing;
                bool expectNew = replaced[action - 1][si];
                if (exists && overwrite == HB_OVERWRITE_NEVER)
                    expectNew = false;
                bool asked = false;
                for (const auto &m : u.messages)
                    asked = asked || m.number == HB_MSG_OVERWRITE;
                // A question is expected only where an existing file would be replaced under
                // "ask". Action 3, ask, Older asks; action 3, ask, Same does not, since no
                // replacement happens.
                EXPECT_EQ(asked, exists && expectNew && overwrite == HB_OVERWRITE_ASK);
                const std::string content = readFile(dest + "/f.txt");
                // Three outcomes: new content where replaced or created, old content where kept,
                // and no file where it was missing and not created.
                if (expectNew)
                    EXPECT_EQ(content, "new content");
                else if (exists)
                    EXPECT_EQ(content, "old content");
                else
                    EXPECT_FALSE(fs::exists(dest + "/f.txt"));
            }
        }
    }
    removeTree(base);
}

TEST(ZipExtractTable, AnswersToTheOverwriteQuestion)
{
    const std::string base = makeTempFolder();
    // All four entries collide with existing files. The extra "a (2).txt" forces a rename to step
    // past the first numbered name.
    writeFile(base + "/a.zip", buildZip({storedEntry("a.txt", "A"), storedEntry("b.txt", "B"),
                                         storedEntry("c.txt", "C"), storedEntry("noext", "N")}));
    for (const char *n : {"a.txt", "b.txt", "c.txt", "noext"})
        writeFile(base + "/out/" + n, "old");
    writeFile(base + "/out/a (2).txt", "taken");
    Unzip u;
    u.setZip(base + "/a.zip");
    u.setDestination(base + "/out");
    u.c.overwrite = HB_OVERWRITE_ASK;
    // a: Rename ("a (2).txt" is taken, so "a (3).txt"); b: No; c: Yes to All (and noext follows)
    u.answers = {{HB_ID_RENAME, ""}, {HB_ID_NO, ""}, {HB_ID_YESTOALL, ""}};
    ASSERT_EQ(u.run(HB_OP_EXTRACT), 0) << u.allText();
    EXPECT_EQ(readFile(base + "/out/a.txt"), "old");
    EXPECT_EQ(readFile(base + "/out/a (3).txt"), "A");
    EXPECT_EQ(readFile(base + "/out/b.txt"), "old");
    EXPECT_EQ(readFile(base + "/out/c.txt"), "C");
    EXPECT_EQ(readFile(base + "/out/noext"), "N");
    int asked = 0;
    for (const auto &m : u.messages)
        if (m.number == HB_MSG_OVERWRITE) {
            ++asked;
            // Every overwrite question must use the overwrite box type.
            EXPECT_EQ(m.boxType, HB_BOX_OVERWRITE);
        }
    EXPECT_EQ(asked, 3);

    // A read-only file is replaced when that is allowed.
    chmod((base + "/out/b.txt").c_str(), 0444);
    Unzip ro;
    ro.setZip(base + "/a.zip");
    ro.setSpec("b.txt");
    ro.setDestination(base + "/out");
    ro.c.overwrite = HB_OVERWRITE_ALWAYS;
    ro.c.overwriteReadOnly = 1;
    ASSERT_EQ(ro.run(HB_OP_EXTRACT), 0) << ro.allText();
    EXPECT_EQ(readFile(base + "/out/b.txt"), "B");
    removeTree(base);
}

TEST(ZipExtractTable, FolderNamesShortNamesTimesAndModes)
{
    const std::string base = makeTempFolder();
    RawEntry setuid = storedEntry("bin/tool", "#!/bin/sh\n");
    // The high 16 bits of the external attributes hold a Unix mode; 0104755 is a regular file with
    // set-user-ID and permissions 0755.
    setuid.external = 0104755u << 16;
    RawEntry ro = storedEntry("docs/read only.txt", "r");
    // 0100444 is a regular file readable by all and writable by none.
    ro.external = 0100444u << 16;
    RawEntry dos = storedEntry("docs/DOSRO.TXT", "d");
    dos.madeBy = 0x0014;
    dos.external = 0x21; // read-only, archive
    writeFile(base + "/a.zip", buildZip({folderEntry("bin/"), setuid, ro, dos,
                                         storedEntry("docs/A Long File Name.html", "l")}));
    Unzip u;
    u.setZip(base + "/a.zip");
    u.setDestination(base + "/tree");
    u.c.Options = HB_OPT_RECURSE;
    ASSERT_EQ(u.run(HB_OP_EXTRACT), 0) << u.allText();
    struct stat st
    {
    };
    ASSERT_EQ(stat((base + "/tree/bin/tool").c_str(), &st), 0);
    // Only the permission bits survive; the set-user-ID bit 04000 is dropped.
    EXPECT_EQ(st.st_mode & 07777, 0755u); // no set-user-ID
    // The file takes the entry's stored time, the default that entryTime reproduces.
    EXPECT_EQ(st.st_mtim.tv_sec, entryTime());
    ASSERT_EQ(stat((base + "/tree/docs/read only.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    ASSERT_EQ(stat((base + "/tree/docs/DOSRO.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(stat((base + "/tree/bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, entryTime()); // folder times are restored after their files

    Unzip flat;
    flat.setZip(base + "/a.zip");
    flat.setDestination(base + "/flat");
    flat.c.Options = HB_OPT_RECURSE;
    // Without folders every file lands directly in "flat", and no folder entries appear in the
    // listing.
    flat.c.preserveFolders = 0;
    ASSERT_EQ(flat.run(HB_OP_EXTRACT), 0) << flat.allText();
    EXPECT_EQ(
        listTree(base + "/flat"),
        (std::vector<std::string>{"A Long File Name.html", "DOSRO.TXT", "read only.txt", "tool"}));

    Unzip dosify;
    dosify.setZip(base + "/a.zip");
    dosify.setDestination(base + "/dos");
    dosify.c.Options = HB_OPT_RECURSE;
    // Names become upper case with spaces removed. "A Long File Name.html" exceeds eight
    // characters, so it becomes six letters plus "~1" with the extension cut to three:
    // "ALONGF~1.HTM". "read only.txt" fits once the space is gone, giving "READONLY.TXT". Folder
    // names are upper-cased too.
    dosify.c.dosifyNames = 1;
    ASSERT_EQ(dosify.run(HB_OP_EXTRACT), 0) << dosify.allText();
    EXPECT_EQ(listTree(base + "/dos"),
              (std::vector<std::string>{"BIN/", "BIN/TOOL", "DOCS/", "DOCS/ALONGF~1.HTM",
                                        "DOCS/DOSRO.TXT", "DOCS/READONLY.TXT"}));

    // Items: one folder's files only, and quoted names.
    Unzip some;
    some.setZip(base + "/a.zip");
    some.setDestination(base + "/some");
    some.setSpec("\"docs/read only.txt\" bin/*.*");
    ASSERT_EQ(some.run(HB_OP_EXTRACT), 0) << some.allText();
    EXPECT_EQ(listTree(base + "/some"),
              (std::vector<std::string>{"bin/", "bin/tool", "docs/", "docs/read only.txt"}));
    Unzip none;
    none.setZip(base + "/a.zip");
    none.setDestination(base + "/none");
    none.setSpec("nothing.txt");
    // A spec matching no entry makes the run return HB_ZE_NONE rather than 0.
    EXPECT_EQ(none.run(HB_OP_EXTRACT), HB_ZE_NONE);
    removeTree(base);
}

TEST(ZipExtractTable, NamesWithoutTheUtf8FlagAreReadAsCp437)
{
    const std::string base = makeTempFolder();
    // Without flag bit 11 (0x0800, the zip format's UTF-8 flag), name bytes are read as CP437 and
    // converted to UTF-8. The flagged entry's bytes are used as they are.
    RawEntry cp437 = storedEntry("caf\x82.txt", "c"); // 0x82 is "é" in CP437
    RawEntry flagged = storedEntry("\xE2\x82\xAC.txt", "e");
    flagged.flags = 0x0800;
    writeFile(base + "/a.zip", buildZip({cp437, flagged}));
    Unzip u;
    u.setZip(base + "/a.zip");
    u.setDestination(base + "/out");
    ASSERT_EQ(u.run(HB_OP_EXTRACT), 0) << u.allText();
    // The first expected name carries the two-byte UTF-8 form of that CP437 character; the second
    // is byte-for-byte the flagged name.
    EXPECT_EQ(listTree(base + "/out"),
              (std::vector<std::string>{"caf\xC3\xA9.txt", "\xE2\x82\xAC.txt"}));
    removeTree(base);
}
