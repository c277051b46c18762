// SPDX-License-Identifier: GPL-3.0-or-later
// zipcmd, the developers' driver: one operation, every message, the return code.
#include "tests/platform/ziplib/ziptest.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace hb::ziptest;

namespace {

// Runs the driver through the shell and returns everything it printed, with stderr merged into
// stdout so messages and result lines keep their order. *status gets the exit code, or -1 when a
// signal ended the driver. Only the program path is quoted here, so callers must quote any path
// inside arguments themselves.
std::string run(const std::string &arguments, int *status)
{
    std::string out;
    FILE *p = popen((std::string("'") + HB_ZIPCMD + "' " + arguments + " 2>&1").c_str(), "r");
    char buf[4096];
    size_t n;
    // Reads to end of file before pclose, so the driver never blocks on a full pipe while this
    // side waits for it.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = pclose(p);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

} // namespace

TEST(ZipCmd, PrintsMembersMessagesAndTheReturnCode)
{
    const std::string base = makeTempFolder();
    writeFile(base + "/a.zip",
              buildZip({storedEntry("a.txt", "A"), deflatedEntry("b.txt", "BBBB")}));
    int status = -1;
    // Operation 1 with --list prints "count", one "name" line per member and a closing "rc" line
    // that holds the return code and its text.
    std::string out = run("hbunzip 1 '" + base + "/a.zip' --list", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("count 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("name b.txt\n"), std::string::npos) << out;
    EXPECT_NE(out.find("rc 0 Successful operation\n"), std::string::npos) << out;

    // a.txt already exists here, so extraction raises the message 10 box 3 question. The scripted
    // answer Rename leaves the extracted copy at "a (2).txt" and keeps "old" in place.
    writeFile(base + "/out/a.txt", "old");
    out = run("hbunzip 8 '" + base + "/a.zip' --lpszDestination='" + base +
                  "/out' --overwrite=2 --answers=Rename",
              &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("message 10 box 3"), std::string::npos) << out;
    EXPECT_EQ(readFile(base + "/out/a (2).txt"), "A");

    // For a missing archive, the code 18 shows up three times: as the exit status, inside the
    // message 1 box 2 text and on the rc line.
    out = run("hbunzip 8 '" + base + "/missing.zip' --TestFlag", &status);
    EXPECT_EQ(status, 18);
    EXPECT_NE(out.find("message 1 box 2 18 2: ZIPCORE: file not found: "), std::string::npos)
        << out;
    EXPECT_NE(out.find("rc 18 File not found or no read permission"), std::string::npos) << out;

    // An option that names no field ends the driver with status 2; x.zip need not exist for this.
    out = run("hbunzip 8 x.zip --NoSuchField=1", &status);
    EXPECT_EQ(status, 2);
    removeTree(base);
}

TEST(ZipCmd, DrivesTheWriterWithEveryField)
{
    const std::string base = makeTempFolder();
    writeFile(base + "/src/a.txt", "alpha");
    writeFile(base + "/src/b.cab", "cabinet");
    int status = -1;
    // The suffix is given as .CAB, and b.cab is still expected to be stored at 0%, although
    // CompFactor is 9. --progress makes the "minor" progress lines appear.
    std::string out = run("hbzip 4 '" + base + "/w.zip' --lpszItemList='\"" + base +
                              "/src/*.*\"' --ZSO_RELATIVEPATH --CompFactor=9 --EncryptFlag "
                              "--lpszEncryptCode=pw --DontCompressTheseSuffixesFlag "
                              "--lpszStoreSuffixes=.CAB --progress",
                          &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("minor 0 Adding:  a.txt\n"), std::string::npos) << out;
    EXPECT_NE(out.find("message 13 box 0 1 0:   adding: b.cab (stored 0%)"), std::string::npos)
        << out;
    EXPECT_NE(out.find("rc 0 Successful operation\n"), std::string::npos) << out;
    // Operation 3 writes the comment, and operation 6 of the reader prints it back as a "comment"
    // line.
    out = run("hbzip 3 '" + base + "/w.zip' --AddCommentFlag --lpszComment='note'", &status);
    EXPECT_EQ(status, 0) << out;
    out = run("hbunzip 6 '" + base + "/w.zip'", &status);
    EXPECT_NE(out.find("comment note\n"), std::string::npos) << out;
    // Operation 2 deletes the listed member, so one of the two members is left.
    out = run("hbzip 2 '" + base + "/w.zip' --lpszItemList='\"a.txt\"'", &status);
    EXPECT_EQ(status, 0) << out;
    out = run("hbunzip 1 '" + base + "/w.zip'", &status);
    EXPECT_NE(out.find("count 1\n"), std::string::npos) << out;
    removeTree(base);
}

TEST(ZipCmd, ExactItemsFromOptionsAndFromAFile)
{
    const std::string base = makeTempFolder();
    writeFile(base + "/e.zip", buildZip({storedEntry("*", "star"), storedEntry("a\nb", "ab"),
                                         storedEntry("c.txt", "c")}));
    int status = -1;
    // With the exact form N:, "*" is a literal name and not a wildcard, so only the member named
    // "*" is extracted.
    std::string out =
        run("hbunzip 8 '" + base + "/e.zip' --exact='N:*' --lpszDestination='" + base + "/out'",
            &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(listTree(base + "/out"), std::vector<std::string>{"*"});
    // A name with a line break, and one that matches nothing, from a file of items.
    writeFile(base + "/items", std::string("Na\nb\0Nnothing\0", 15));
    out = run("hbzip 2 '" + base + "/e.zip' --exactFile='" + base + "/items'", &status);
    EXPECT_EQ(status, 0) << out;
    // A member name with a line break is deleted as written. A name that matches nothing gives
    // only a message 2 box 1 warning with code 12, and the exit status stays 0.
    EXPECT_NE(out.find("message 13 box 0 1 0: deleting: a\nb\n"), std::string::npos) << out;
    EXPECT_NE(out.find("message 2 box 1 12 0: ZIPCORE: not in the zip file: nothing\n"),
              std::string::npos)
        << out;
    out = run("hbunzip 1 '" + base + "/e.zip'", &status);
    EXPECT_NE(out.find("count 2\n"), std::string::npos) << out;
    // A quoted list from a file, and options that are not of the form.
    writeFile(base + "/quoted", "\"c.txt\"");
    // --textFile=field:path loads the field's value from a file, here a quoted item list for
    // lpszItemList.
    out =
        run("hbzip 2 '" + base + "/e.zip' --textFile=lpszItemList:'" + base + "/quoted'", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("deleting: c.txt"), std::string::npos) << out;
    // --exact without the colon form is refused before anything runs: status 2 and no rc line.
    EXPECT_EQ(run("hbzip 2 x.zip --exact=N", &status).find("rc "), std::string::npos);
    EXPECT_EQ(status, 2);
    run("hbzip 2 x.zip --textFile=NoField:/dev/null", &status);
    EXPECT_EQ(status, 2);
    removeTree(base);
}
