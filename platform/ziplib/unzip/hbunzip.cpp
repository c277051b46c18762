// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of libhbunzip32.so: one command record, one operation code.
#include "platform/core/bytes.h"
#include "platform/ziplib/include/hbziplib.h"

#include "platform/ziplib/common/messenger.h"
#include "platform/ziplib/common/names.h"
#include "platform/ziplib/common/ziplock.h"
#include "platform/ziplib/common/zipformat.h"
#include "platform/ziplib/unzip/archive.h"
#include "platform/ziplib/unzip/extract.h"

#include <cstring>
#include <exception>

namespace hb::ziplib {

namespace {

using core::putLe16;
using core::putLe32;

// What operations 1 and 2 keep between calls, owned by one command record.
struct Iteration
{
    std::string path;
    ArchiveDirectory directory;
    size_t next = 0;
};

int openDirectory(HbZipCommand *cmd, Messenger &msg, Archive &archive)
{
    if (!cmd->lpszZipFile || !*cmd->lpszZipFile) {
        msg.error(HB_ZE_PARMS, "no zip file given");
        return HB_ZE_PARMS;
    }
    if (ZipError e = archive.open(cmd->lpszZipFile, &msg)) {
        msg.error(e.code, e.text, e.sysErrno);
        return e.code;
    }
    return HB_ZE_OK;
}

void release(HbZipCommand *cmd)
{
    delete static_cast<Iteration *>(cmd->iteration);
    cmd->iteration = nullptr;
}

int countMembers(HbZipCommand *cmd, Messenger &msg)
{
    release(cmd);
    Archive archive;
    if (int rc = openDirectory(cmd, msg, archive))
        return rc;
    msg.warnings(archive.directory().warnings, archive.path());
    auto *it = new Iteration;
    it->path = archive.path();
    it->directory = archive.takeDirectory();
    cmd->iteration = it;
    cmd->count = int64_t(it->directory.entries.size());
    return HB_ZE_OK;
}

int nextMember(HbZipCommand *cmd, Messenger &msg)
{
    if (!cmd->iteration) {
        if (int rc = countMembers(cmd, msg))
            return rc;
    }
    auto *it = static_cast<Iteration *>(cmd->iteration);
    if (it->next >= it->directory.entries.size())
        return HB_ZE_NONE;
    const size_t index = it->next++;
    const CentralEntry &e = it->directory.entries[index];
    unsigned char *r = cmd->memberInfo;
    std::memset(r, 0, HB_MEMBER_INFO_SIZE);
    putLe16(r + 0, e.madeBy);
    putLe32(r + 2, e.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(e.size));
    putLe32(r + 6, e.compressedSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(e.compressedSize));
    putLe16(r + 10, e.method);
    putLe16(r + 12, e.flags);
    putLe16(r + 14, e.internalAttributes);
    putLe32(r + 16, e.crc);
    writeDosDateTimeText(e.dosTime, reinterpret_cast<char *>(r + 20));
    const std::string shortName = cutUtf8(e.name, HB_MEMBER_NAME_SIZE - 1);
    std::memcpy(r + 38, shortName.data(), shortName.size());
    r[298] = attributeByte(e);
    r[299] = e.encrypted() ? HB_MEMBER_ENCRYPTED : 0;
    putLe16(r + 300, e.externalAttributes >> 16);
    // The directory stays with the iteration, so its name can be handed out as it is.
    cmd->memberName = e.name.c_str();
    cmd->memberSize = e.size;
    cmd->memberCompressedSize = e.compressedSize;
    cmd->memberMethod = e.realMethod;
    cmd->memberIndex = uint32_t(index);
    return HB_ZE_OK;
}

std::string commentText(const ArchiveDirectory &dir)
{
    // The archive comment has no UTF-8 flag of its own: valid UTF-8 stays, else CP437.
    return isValidUtf8(dir.comment) ? dir.comment : cp437ToUtf8(dir.comment);
}

int comment(HbZipCommand *cmd, Messenger &msg, bool copy)
{
    Archive archive;
    if (int rc = openDirectory(cmd, msg, archive))
        return rc;
    const std::string text = commentText(archive.directory());
    if (!copy) {
        cmd->count = int64_t(text.size());
        return HB_ZE_OK;
    }
    if (!cmd->lpszReturnString) {
        msg.error(HB_ZE_PARMS, "no buffer for the comment");
        return HB_ZE_PARMS;
    }
    size_t room = cmd->returnStringSize;
    if (room == 0 && cmd->count >= 0)
        room = size_t(cmd->count) + 1;
    if (room == 0)
        return HB_ZE_PARMS;
    const std::string fitted = cutUtf8(text, room - 1);
    std::memcpy(cmd->lpszReturnString, fitted.data(), fitted.size());
    cmd->lpszReturnString[fitted.size()] = 0;
    cmd->count = int64_t(fitted.size());
    return HB_ZE_OK;
}

// Every operation that reads the zip holds its shared lock while it reads (hbziplib.h,
// "Locking"); a zip that cannot be opened is left to the operation to report.
int lockForReading(HbZipCommand *cmd, Messenger &msg, int operation, ZipLock &lock)
{
    const bool reads = operation == HB_OP_COUNT || operation == HB_OP_COMMENT_SIZE ||
                       operation == HB_OP_COMMENT || operation == HB_OP_EXTRACT ||
                       (operation == HB_OP_NEXT_MEMBER && !cmd->iteration);
    if (!reads || !cmd->lpszZipFile || !*cmd->lpszZipFile)
        return HB_ZE_OK;
    int openErrno = 0;
    const int rc = lock.acquire(cmd, msg, cmd->lpszZipFile, false, &openErrno);
    return rc == HB_ZE_OPEN ? HB_ZE_OK : rc;
}

} // namespace

} // namespace hb::ziplib

extern "C" __attribute__((visibility("default"))) int hbunzip(HbZipCommand *cmd, int operation)
{
    using namespace hb::ziplib;
    if (!cmd || cmd->structSize != sizeof(HbZipCommand) || cmd->version != HB_ZIP_COMMAND_VERSION)
        return HB_ZE_PARMS;
    Messenger msg(cmd);
    try {
        ZipLock lock;
        if (int rc = lockForReading(cmd, msg, operation, lock))
            return rc;
        switch (operation) {
        case HB_OP_COUNT:
            return countMembers(cmd, msg);
        case HB_OP_NEXT_MEMBER:
            return nextMember(cmd, msg);
        case HB_OP_COMMENT_SIZE:
            return comment(cmd, msg, false);
        case HB_OP_COMMENT:
            return comment(cmd, msg, true);
        case HB_OP_EXTRACT:
            return extractOrTest(cmd);
        case HB_OP_RELEASE:
            release(cmd);
            return HB_ZE_OK;
        default:
            return HB_ZE_PARMS;
        }
    } catch (...) {
        return reportException(msg, std::current_exception());
    }
}
