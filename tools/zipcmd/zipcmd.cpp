// SPDX-License-Identifier: GPL-3.0-or-later
// zipcmd: runs one operation of a zip library and prints every message and the return code.
//
//   zipcmd hbunzip <code> <zip> [--Field=value | --Flag ...]
//   zipcmd hbzip   <code> <zip> [--Field=value | --Flag ...]
//
// Options are the command record's fields and flags: --lpszFileSpec='*.*', --lpszEncryptCode=pw,
// --lpszDestination=dir, --action=1..3, --overwrite=1..3, --overwriteReadOnly, --preserveFolders,
// --dosifyNames, --maxThreads=n, --QuietFlag, --TestFlag, --RecurseFlag, --USO_MINORCANCEL,
// --lpszItemList=, --lpszStoreSuffixes=, --lpszComment=, --CompFactor=n, and the other flag
// names of hbziplib.h without their prefix (--FixFlag, --EncryptFlag, --ZSO_RELATIVEPATH ...).
// Exact items (in place of lpszFileSpec / lpszItemList): --exact=N:name, --exact=F:folder/,
// --exact=T:folder/ (repeatable, in order; the name is taken byte for byte), and
// --exactFile=<file> with items in the record's form, each a kind letter and bytes, ended by a
// zero byte (for names with line breaks or for many names). --textFile=<Field>:<file> sets a
// text field from a file's bytes (a long lpszItemList or lpszFileSpec).
// Tool options: --lib=<folder> (default: the build's installation folder, or $HB_ZIPLIB_DIR),
// --answers=Yes,No,Rename,OK:secret (answers to questions, in order; then the default; for the
// next-medium question "OK" keeps the prefilled path and "OK:PATH" names the medium's path),
// --list (with code 1: also fetch and print every member), --progress (print callbacks),
// --cancelAt=<percent> (the major callback cancels at that percent), --cancelMinorAt=<percent>
// (the minor callback answers cancel at that percent; honoured with --ZSO_MINORCANCEL),
// --holdAt=<n> (the n-th progress callback, major or minor, counted from 1 without those of a
// lock wait, prints "held <n>" and waits: until the file --releaseOn=<path> exists, or for ever
// without it; tests hold a run mid-way this way to start another, or kill it there).
// --NoWaitFlag sets HB_OPT_NO_WAIT.
// Output lines: "message <n> box <t> <p1> <p2>: <text>", "member ...", "count <n>",
// "comment <text>", "major <percent> <text>", "minor <percent> <text>", and last
// "rc <code> <text>". The exit status is the return code.
#include "platform/ziplib/include/hbziplib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

struct State
{
    std::vector<std::string> answers;
    size_t nextAnswer = 0;
    bool progress = false;
    int cancelAt = -1;
    int cancelMinorAt = -1;
    long holdAt = 0;
    std::string releaseOn;
    long callbacks = 0;
    bool inLockWait = false;
};

// Counts a progress callback and holds the run at the one asked for. The callbacks of a lock wait
// (a minor "Waiting: " and the major that follows it) do not count: how many come depends on time.
void countAndHold(State *st, bool minor, const char *text)
{
    const bool waiting = minor && std::strncmp(text, "Waiting: ", 9) == 0;
    const bool skip = waiting || (!minor && st->inLockWait);
    st->inLockWait = waiting;
    if (skip || st->holdAt <= 0 || ++st->callbacks != st->holdAt)
        return;
    std::printf("held %ld\n", st->holdAt);
    std::fflush(stdout);
    while (st->releaseOn.empty() || access(st->releaseOn.c_str(), F_OK) != 0)
        usleep(10000);
}

const std::map<std::string, int> kAnswerNames = {
    {"ok", HB_ID_OK},        {"cancel", HB_ID_CANCEL},     {"yes", HB_ID_YES},
    {"no", HB_ID_NO},        {"yestoall", HB_ID_YESTOALL}, {"notoall", HB_ID_NOTOALL},
    {"rename", HB_ID_RENAME}};

int onMessage(void *user, int number, int boxType, int64_t p1, int64_t p2, char *text,
              size_t textSize, char *title, size_t titleSize, int *result)
{
    auto *st = static_cast<State *>(user);
    std::printf("message %d box %d %lld %lld: %s\n", number, boxType, (long long)p1, (long long)p2,
                text);
    if (number != HB_MSG_ITEM && titleSize > 0)
        std::snprintf(title, titleSize, "zipcmd");
    const bool question = boxType == HB_BOX_OVERWRITE || boxType == HB_BOX_PASSWORD ||
                          boxType == HB_BOX_MEDIUM || boxType == HB_BOX_YESNO;
    if (st->nextAnswer >= st->answers.size() || !question)
        return 0; // the box type's default answer
    std::string a = st->answers[st->nextAnswer++];
    std::string typed;
    if (auto colon = a.find(':'); colon != std::string::npos) {
        typed = a.substr(colon + 1);
        a.resize(colon);
    }
    std::string key;
    for (char c : a)
        if (c != ' ')
            key += char(std::tolower(static_cast<unsigned char>(c)));
    auto it = kAnswerNames.find(key);
    *result = it == kAnswerNames.end() ? HB_ID_CANCEL : it->second;
    if (boxType == HB_BOX_PASSWORD)
        std::snprintf(text, textSize, "%s", typed.c_str());
    // The medium question: "OK" keeps the prefilled path (from byte p2 of the text on),
    // "OK:PATH" names another.
    if (boxType == HB_BOX_MEDIUM && *result == HB_ID_OK) {
        const std::string path =
            typed.empty() && p2 >= 0 && size_t(p2) <= std::strlen(text) ? text + p2 : typed;
        std::snprintf(text, textSize, "%s", path.c_str());
    }
    std::printf("answer %s\n", a.c_str());
    return 1;
}

int onMajor(void *user, const char *text, int percent)
{
    auto *st = static_cast<State *>(user);
    if (st->progress)
        std::printf("major %d %s\n", percent, text);
    countAndHold(st, false, text);
    return st->cancelAt >= 0 && percent >= st->cancelAt;
}

int onMinor(void *user, const char *text, int percent)
{
    auto *st = static_cast<State *>(user);
    if (st->progress)
        std::printf("minor %d %s\n", percent, text);
    countAndHold(st, true, text);
    return st->cancelMinorAt >= 0 && percent >= st->cancelMinorAt;
}

void printMember(const HbZipCommand &c)
{
    const unsigned char *r = c.memberInfo;
    auto le32 = [&](int o) {
        return uint32_t(r[o]) | uint32_t(r[o + 1]) << 8 | uint32_t(r[o + 2]) << 16 |
               uint32_t(r[o + 3]) << 24;
    };
    std::printf(
        "member %s size %llu csize %llu crc %08X time %s attr %u%s mode %o method %u name %s\n",
        reinterpret_cast<const char *>(r + 38), (unsigned long long)c.memberSize,
        (unsigned long long)c.memberCompressedSize, le32(16),
        reinterpret_cast<const char *>(r + 20), r[298],
        (r[299] & HB_MEMBER_ENCRYPTED) ? " encrypted" : "", unsigned(r[300] | r[301] << 8),
        c.memberMethod, c.memberName);
}

bool readWholeFile(const std::string &path, std::string *bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    bytes->resize(size_t(in.tellg()));
    in.seekg(0);
    return bool(in.read(bytes->data(), std::streamsize(bytes->size())));
}

std::string defaultLibraryFolder()
{
    if (const char *env = std::getenv("HB_ZIPLIB_DIR"))
        return env;
    return HB_INSTALL_DIR;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: zipcmd hbunzip|hbzip <code> <zip> [--Field=value ...]\n");
        return 2;
    }
    // Line by line, so that a test reading the output sees each line when it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string entryName = argv[1];
    if (entryName != "hbunzip" && entryName != "hbzip") {
        std::fprintf(stderr, "zipcmd: unknown library entry %s\n", argv[1]);
        return 2;
    }
    const int code = std::atoi(argv[2]);
    State st;
    std::vector<std::string> keep; // storage for the record's strings
    keep.reserve(argc);
    HbZipCommand c{};
    c.structSize = sizeof c;
    c.version = HB_ZIP_COMMAND_VERSION;
    c.lpszZipFile = argv[3];
    c.preserveFolders = 1;
    c.user = &st;
    c.onMessage = onMessage;
    c.onMajor = onMajor;
    c.onMinor = onMinor;
    std::string libFolder = defaultLibraryFolder();
    bool list = false;
    std::string exact; // exact items, each ended by a zero byte
    bool haveExact = false;

    const std::map<std::string, std::pair<uint32_t *, uint32_t>> flags = {
        {"RecurseFlag", {&c.Options, HB_OPT_RECURSE}},
        {"FixFlag", {&c.Options, HB_OPT_FIX}},
        {"FixHarderFlag", {&c.Options, HB_OPT_FIX_HARDER}},
        {"DeleteOriginalFlag", {&c.Options, HB_OPT_DELETE_ORIGINAL}},
        {"GrowExistingFlag", {&c.Options, HB_OPT_GROW_EXISTING}},
        {"NoDirectoryNamesFlag", {&c.Options, HB_OPT_NO_DIRECTORY_NAMES}},
        {"AddCommentFlag", {&c.Options, HB_OPT_ADD_COMMENT}},
        {"IncludeSysHiddenFlag", {&c.Options, HB_OPT_INCLUDE_SYS_HIDDEN}},
        {"QuietFlag", {&c.Options, HB_OPT_QUIET}},
        {"TestFlag", {&c.Options, HB_OPT_TEST}},
        {"NoWaitFlag", {&c.Options, HB_OPT_NO_WAIT}},
        {"EncryptFlag", {&c.ZipFormats, HB_FMT_ENCRYPT}},
        {"DontCompressTheseSuffixesFlag", {&c.ZipFormats, HB_FMT_DONT_COMPRESS_SUFFIXES}},
        {"USO_MINORCANCEL", {&c.wUnzipSubOptions, HB_USO_MINORCANCEL}},
        {"ZSO_RELATIVEPATH", {&c.wZipSubOptions, HB_ZSO_RELATIVEPATH}},
        {"ZSO_MINORCANCEL", {&c.wZipSubOptions, HB_ZSO_MINORCANCEL}},
        {"ZSO_MANGLELONGNAMES", {&c.wZipSubOptions, HB_ZSO_MANGLELONGNAMES}},
        {"ZSO_SKIPLOCKEDFILES", {&c.wZipSubOptions, HB_ZSO_SKIPLOCKEDFILES}},
        {"MV_USEMULTI", {&c.wMultiVolControl, HB_MV_USEMULTI}},
        {"MV_FORMAT", {&c.wMultiVolControl, HB_MV_FORMAT}},
        {"MV_WIPE", {&c.wMultiVolControl, HB_MV_WIPE}},
        {"MV_SUBDIR", {&c.wMultiVolControl, HB_MV_SUBDIR}},
        {"MV_SYSHIDE", {&c.wMultiVolControl, HB_MV_SYSHIDE}},
        {"MV_CDFIRST", {&c.wMultiVolControl, HB_MV_CDFIRST}}};
    const std::map<std::string, const char **> texts = {
        {"lpszFileSpec", &c.lpszFileSpec},           {"lpszEncryptCode", &c.lpszEncryptCode},
        {"lpszDestination", &c.lpszDestination},     {"lpszItemList", &c.lpszItemList},
        {"lpszStoreSuffixes", &c.lpszStoreSuffixes}, {"lpszComment", &c.lpszComment}};
    const std::map<std::string, uint32_t *> numbers = {{"action", &c.action},
                                                       {"overwrite", &c.overwrite},
                                                       {"overwriteReadOnly", &c.overwriteReadOnly},
                                                       {"preserveFolders", &c.preserveFolders},
                                                       {"dosifyNames", &c.dosifyNames},
                                                       {"maxThreads", &c.maxThreads},
                                                       {"CompFactor", &c.CompFactor}};

    for (int i = 4; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            std::fprintf(stderr, "zipcmd: unexpected argument %s\n", argv[i]);
            return 2;
        }
        arg.erase(0, 2);
        std::string value;
        bool hasValue = false;
        if (auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            hasValue = true;
        }
        if (auto f = flags.find(arg); f != flags.end()) {
            if (!hasValue || value != "0")
                *f->second.first |= f->second.second;
            else
                *f->second.first &= ~f->second.second;
        } else if (auto t = texts.find(arg); t != texts.end()) {
            keep.push_back(value);
            *t->second = keep.back().c_str();
        } else if (auto n = numbers.find(arg); n != numbers.end()) {
            *n->second = hasValue ? uint32_t(std::strtoul(value.c_str(), nullptr, 10)) : 1u;
        } else if (arg == "lib") {
            libFolder = value;
        } else if (arg == "answers") {
            size_t start = 0;
            while (start <= value.size()) {
                size_t end = value.find(',', start);
                if (end == std::string::npos)
                    end = value.size();
                st.answers.push_back(value.substr(start, end - start));
                start = end + 1;
            }
        } else if (arg == "exact") {
            if (value.size() < 2 || value[1] != ':') {
                std::fprintf(stderr, "zipcmd: --exact takes <kind>:<name>\n");
                return 2;
            }
            exact += value[0] + value.substr(2);
            exact += '\0';
            haveExact = true;
        } else if (arg == "textFile") {
            const size_t colon = value.find(':');
            const auto t = texts.find(value.substr(0, colon));
            std::string bytes;
            if (colon == std::string::npos || t == texts.end() ||
                !readWholeFile(value.substr(colon + 1), &bytes)) {
                std::fprintf(stderr, "zipcmd: --textFile takes <Field>:<readable file>\n");
                return 2;
            }
            keep.push_back(bytes);
            *t->second = keep.back().c_str();
        } else if (arg == "exactFile") {
            std::string bytes;
            if (!readWholeFile(value, &bytes)) {
                std::fprintf(stderr, "zipcmd: cannot read %s\n", value.c_str());
                return 2;
            }
            size_t start = 0;
            while (start < bytes.size()) {
                size_t end = bytes.find('\0', start);
                if (end == std::string::npos)
                    end = bytes.size();
                if (end > start) {
                    exact.append(bytes, start, end - start);
                    exact += '\0';
                }
                start = end + 1;
            }
            haveExact = true;
        } else if (arg == "list") {
            list = true;
        } else if (arg == "progress") {
            st.progress = true;
        } else if (arg == "cancelAt") {
            st.cancelAt = std::atoi(value.c_str());
        } else if (arg == "cancelMinorAt") {
            st.cancelMinorAt = std::atoi(value.c_str());
        } else if (arg == "holdAt") {
            st.holdAt = std::atol(value.c_str());
        } else if (arg == "releaseOn") {
            st.releaseOn = value;
        } else {
            std::fprintf(stderr, "zipcmd: unknown option --%s\n", arg.c_str());
            return 2;
        }
    }
    if (haveExact) {
        exact += '\0';
        c.exactItems = exact.data();
    }
    if (!libFolder.empty() && libFolder.back() != '/')
        libFolder += '/';
    const std::string libPath = libFolder + "lib" + entryName + "32.so";
    void *lib = dlopen(libPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "zipcmd: cannot load %s: %s\n", libPath.c_str(), dlerror());
        return 2;
    }
    auto entry = reinterpret_cast<HbZipEntry>(dlsym(lib, entryName.c_str()));
    if (!entry) {
        std::fprintf(stderr, "zipcmd: %s has no entry %s\n", libPath.c_str(), entryName.c_str());
        return 2;
    }
    std::vector<char> returnString;
    if (entryName == "hbunzip" && code == HB_OP_COMMENT) {
        // The comment is fetched into a buffer sized by operation 5, as the component does.
        if (int rc = entry(&c, HB_OP_COMMENT_SIZE)) {
            std::printf("rc %d %s\n", rc, hbZipErrorText(rc));
            return rc;
        }
        returnString.assign(size_t(c.count) + 1, 0);
        c.lpszReturnString = returnString.data();
        c.returnStringSize = returnString.size();
    }
    int rc = entry(&c, code);
    if (rc == 0 && entryName == "hbunzip") {
        if (code == HB_OP_COUNT || code == HB_OP_COMMENT_SIZE)
            std::printf("count %lld\n", (long long)c.count);
        if (code == HB_OP_COMMENT)
            std::printf("comment %s\n", c.lpszReturnString);
        if (code == HB_OP_NEXT_MEMBER)
            printMember(c);
        if (code == HB_OP_COUNT && list) {
            for (int64_t i = 0; i < c.count && rc == 0; ++i) {
                rc = entry(&c, HB_OP_NEXT_MEMBER);
                if (rc == 0)
                    printMember(c);
            }
        }
    }
    if (entryName == "hbunzip")
        entry(&c, HB_OP_RELEASE);
    std::printf("rc %d %s\n", rc, hbZipErrorText(rc));
    std::fflush(stdout);
    dlclose(lib);
    return rc;
}
