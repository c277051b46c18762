// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pkfactory/factory/packagebuild.h"

#include "platform/core/filelock.h"
#include "platform/core/uniquefd.h"
#include "platform/pkfactory/block/packageblock.h"
#include "platform/pkfactory/factory/relocate.h"
#include "platform/pkfactory/factory/signer.h"
#include "platform/pkfactory/include/pkfactory.h"
#include "platform/pkfactory/script/packagescript.h"
#include "platform/ziplib/zip/newzipfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace hb::pkfactory {

namespace {

// Caps an embedded logo or picture at 16 MiB.
constexpr size_t kMaxEmbedded = 16u << 20;

// Only a regular file within the cap is accepted. Reads are retried after EINTR, and a file that
// ends before its stat size (read returns 0) fails with PK_E_EMBEDDED.
int readSmallFile(const std::string &path, std::string *out)
{
    core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st
    {
    };
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        uint64_t(st.st_size) > kMaxEmbedded)
        return PK_E_EMBEDDED;
    out->resize(size_t(st.st_size));
    size_t done = 0;
    while (done < out->size()) {
        const ssize_t n = ::read(fd.get(), out->data() + done, out->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return PK_E_EMBEDDED;
        done += size_t(n);
    }
    return PK_OK;
}

// The output as an absolute path in an existing folder, checked not to be the zip itself.
int resolveOutput(const std::string &output, const struct stat &zipStat, std::string *absolute)
{
    // Splits the output into folder and name. "pkg" gives folder "." and "/pkg" gives folder "/".
    // "out/" has an empty name and is rejected.
    const size_t slash = output.rfind('/');
    const std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : output.substr(0, slash));
    if (name.empty() || name == "." || name == "..")
        return PK_E_PATHS;
    char resolved[PATH_MAX];
    // Only the folder is resolved, so it must already exist. The root folder gets no extra slash,
    // which avoids "//pkg".
    if (!::realpath(folder.c_str(), resolved))
        return PK_E_PATHS;
    *absolute = std::string(resolved) + (std::string(resolved) == "/" ? "" : "/") + name;
    struct stat st
    {
    };
    // stat follows links, so a link that points at the zip also matches its device and inode. An
    // output that does not exist yet passes.
    if (::stat(absolute->c_str(), &st) == 0) {
        // Writing the package over the zip it is made from would destroy the zip.
        if (S_ISDIR(st.st_mode) || (st.st_dev == zipStat.st_dev && st.st_ino == zipStat.st_ino))
            return PK_E_PATHS;
    }
    return PK_OK;
}

int codeOfOutputFailure(const ziplib::ZipError &e)
{
    // A full disk, an exhausted quota or an I/O error count as write failures. Any other errno
    // counts as failing to open the output.
    return e.sysErrno == ENOSPC || e.sysErrno == EDQUOT || e.sysErrno == EIO ? PK_E_WRITE
                                                                             : PK_E_OPEN;
}

// Performs one package build. The script is held by reference and must outlive the object.
// readKind, readBlockValues and run fill m_block before write encodes it.
class Build
{
public:
    Build(const PackageScript &script, std::string scriptPath, std::string extractorPath)
        : m_script(script), m_scriptPath(std::move(scriptPath)),
          m_extractorPath(std::move(extractorPath))
    {
    }

    // The order is: kind, paths, extractor, the zip under a shared lock, the output path (which
    // needs the zip's stat), the zip directory, the block values, the signer, then writing. The
    // first step that fails returns its code.
    int run()
    {
        if (int rc = readKind())
            return rc;
        const std::string zipPath = m_script.text(PK_KEY_ZIP).value_or(std::string());
        const std::string output = m_script.text(PK_KEY_OUTPUT).value_or(std::string());
        if (zipPath.empty() || output.empty())
            return PK_E_PATHS;
        // The extractor is opened and its size taken here; write later copies exactly that many
        // bytes.
        core::UniqueFd extractor(::open(m_extractorPath.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat extractorStat
        {
        };
        if (!extractor || ::fstat(extractor.get(), &extractorStat) != 0)
            return PK_E_FRONTEND;

        // The zip is only read, under the shared lock every reader of the zip library takes.
        core::FileLock zip;
        const core::LockResult locked = zip.acquire(zipPath, core::LockKind::Shared, true, {});
        if (locked.status == core::LockResult::Missing)
            return PK_E_PATHS;
        if (locked.status != core::LockResult::Locked)
            return locked.sysErrno == ENOENT || locked.sysErrno == ENOTDIR ? PK_E_PATHS : PK_E_OPEN;
        if (!S_ISREG(zip.file().st_mode))
            return PK_E_PATHS;
        std::string outputPath;
        if (int rc = resolveOutput(output, zip.file(), &outputPath))
            return rc;
        ziplib::ArchiveDirectory dir;
        if (ziplib::ZipError e = ziplib::readArchiveDirectory(zip.fd(), &dir))
            return e.code == 18 || e.code == 11 ? PK_E_READ : PK_E_ZIPOFFSETS;
        if (dir.entries.empty())
            return PK_E_NOITEMS;
        if (int rc = readBlockValues())
            return rc;
        Signer signer;
        if (m_block.signatureSlot) {
            std::string why;
            if (!signer.load(m_script.text(PK_KEY_CERTIFICATE).value_or(std::string()),
                             m_script.text(PK_KEY_PRIVATE_KEY).value_or(std::string()), &why))
                return PK_E_SIGN;
            // The certificates are copied into the block before it is encoded, so they travel in
            // the package.
            m_block.certificates = signer.certificates();
        }
        return write(extractor.get(), uint64_t(extractorStat.st_size), zip.fd(), dir, outputPath,
                     signer);
    }

private:
    int readKind()
    {
        // A PK_KEY_16BIT value of 1 is refused before the kind is read.
        if (m_script.number(PK_KEY_16BIT).value_or(0) == 1)
            return PK_E_KIND;
        const std::string kind = m_script.text(PK_KEY_KIND).value_or(std::string());
        if (kind == "standard")
            m_block.kind = PackageKind::Standard;
        else if (kind == "enhanced")
            m_block.kind = PackageKind::Enhanced;
        else if (kind == "setup")
            m_block.kind = PackageKind::Setup;
        else
            return PK_E_KIND;
        return PK_OK;
    }

    int readBlockValues()
    {
        m_block.info = m_script.text(PK_KEY_INFO).value_or(std::string());
        // Only the value 1 turns the option on; any other value, or none, leaves it off.
        m_block.unixModes = m_script.number(PK_KEY_UNIX_MODES).value_or(0) == 1;
        if (m_block.kind == PackageKind::Setup) {
            m_block.setupText = m_script.text(PK_KEY_SETUP_TEXT).value_or(std::string());
            m_block.setupProgram = m_script.text(PK_KEY_SETUP_PROGRAM).value_or(std::string());
            m_block.setupArgument = m_script.text(PK_KEY_SETUP_ARGUMENT).value_or(std::string());
            m_block.privateFolder = m_script.number(PK_KEY_SETUP_PRIVATE_FOLDER).value_or(0) == 1;
            // Without a program to run, a setup package unpacks like a standard one.
            if (m_block.setupProgram.empty())
                m_block.kind = PackageKind::Standard;
            const std::string logo = m_script.text(PK_KEY_LOGO).value_or(std::string());
            if (!logo.empty() && readSmallFile(logo, &m_block.logo) != PK_OK)
                return PK_E_EMBEDDED;
        }
        const std::string picture = m_script.text(PK_KEY_PICTURE).value_or(std::string());
        if (!picture.empty() && readSmallFile(picture, &m_block.picture) != PK_OK)
            return PK_E_EMBEDDED;
        if (m_script.number(PK_KEY_SIGN).value_or(0) == 1) {
            // Signing accepts only the value 1, or no value, for the digest and layout keys.
            // Anything else fails with PK_E_SIGN.
            if (m_script.number(PK_KEY_DIGEST).value_or(1) != 1 ||
                m_script.number(PK_KEY_SIGNATURE_LAYOUT).value_or(1) != 1)
                return PK_E_SIGN;
            m_block.signatureSlot = true;
            m_block.software = m_script.text(PK_KEY_SOFTWARE).value_or(std::string());
            m_block.url = m_script.text(PK_KEY_URL).value_or(std::string());
        }
        return PK_OK;
    }

    // The output is built in a new file in this order: the extractor's bytes, the encoded block,
    // the zip, then optionally the signature patched in and checked. The file replaces the output
    // path only at the end, so a failed build returns before replace is reached.
    int write(int extractorFd, uint64_t extractorSize, int zipFd,
              const ziplib::ArchiveDirectory &dir, const std::string &outputPath,
              const Signer &signer)
    {
        // Files of builds killed half way are removed first (only those no living build holds).
        ziplib::removeLeftovers(outputPath);
        ziplib::NewZipFile file;
        if (ziplib::ZipError e = file.create(outputPath))
            return codeOfOutputFailure(e);
        ziplib::ZipOutput out(file.fd(), 0);
        if (ziplib::ZipError e = out.copyFrom(extractorFd, 0, extractorSize))
            return e.code == 11 ? PK_E_READ : PK_E_WRITE;
        // encodeBlock reports where the signature slot lies inside the block, and the slot's file
        // offset is blockStart plus that. Example: blockStart 500000 and slotInBlock 120 give
        // 500120.
        uint64_t slotInBlock = 0;
        const uint64_t blockStart = out.position();
        const std::string block = encodeBlock(m_block, &slotInBlock);
        if (out.write(block.data(), block.size()) || out.flush())
            return PK_E_WRITE;
        // The stop callback lets a script removed during the copy end appendZip.
        if (ziplib::ZipError e = appendZip(zipFd, dir, out, [this] { return stopped(); }))
            return e.code == 9                    ? PK_E_NOSCRIPT
                   : e.code == 14 || e.code == 15 ? PK_E_WRITE
                   : e.code == 11 || e.code == 18 ? PK_E_READ
                                                  : PK_E_ZIPOFFSETS;
        const uint64_t size = out.position();
        if (m_block.signatureSlot) {
            const uint64_t slot = blockStart + slotInBlock;
            unsigned char digest[kDigestSize];
            // The digest is read back from the file's descriptor after the flush above, over size
            // bytes, with the slot's offset passed along.
            if (!packageDigest(file.fd(), size, slot, digest))
                return PK_E_READ;
            const std::string signature = signer.sign(digest);
            // The signature must be non-empty and no longer than the slot size less 2 bytes.
            if (signature.empty() || signature.size() > kSignatureSlotSize - 2)
                return PK_E_SIGN;
            const std::string content = slotContent(signature);
            if (out.patch(slot, content.data(), content.size()) || out.flush())
                return PK_E_WRITE;
            if (int rc = checkOwnOutput(file.fd(), size, slot))
                return rc;
        }
        // The last moment a caller's cancel (the script removed) keeps the output as it was.
        if (stopped())
            return PK_E_NOSCRIPT;
        if (ziplib::ZipError e = file.replace(0755))
            return codeOfOutputFailure(e);
        file.close();
        return PK_OK;
    }

    // Reads the package back as the extractor will: the block where the extractor ends, and a
    // signature that verifies over the whole file.
    int checkOwnOutput(int fd, uint64_t size, uint64_t expectedSlot)
    {
        // Finds the block where the ELF image ends and reads at most 64 MiB from there. Example: a
        // 10 MiB file whose image ends at 1 MiB gives a 9 MiB read. A block start of zero, or one
        // at or beyond the end of the file, fails the check.
        const uint64_t blockStart = elfImageEnd(fd);
        std::string head(std::min<uint64_t>(size - std::min(size, blockStart), 64u << 20), '\0');
        if (blockStart == 0 || head.empty() ||
            ::pread(fd, head.data(), head.size(), off_t(blockStart)) != ssize_t(head.size()))
            return PK_E_VERIFY;
        PackageBlock read;
        uint64_t blockSize = 0, slot = 0;
        // The decoded block must carry a slot and certificates, and its slot must lie at the
        // offset that was signed.
        if (!decodeBlock(reinterpret_cast<const unsigned char *>(head.data()), head.size(), &read,
                         &blockSize, &slot) ||
            !read.signatureSlot || read.certificates.empty() || blockStart + slot != expectedSlot)
            return PK_E_VERIFY;
        unsigned char digest[kDigestSize];
        // Verifies with the first certificate, as checkSignature also does.
        if (!packageDigest(fd, size, expectedSlot, digest) ||
            !signatureVerifies(read.certificates.front(), digest, read.signature))
            return PK_E_VERIFY;
        return PK_OK;
    }

    // A caller cancels a build by removing its script.
    bool stopped() const { return ::access(m_scriptPath.c_str(), F_OK) != 0; }

    const PackageScript &m_script;
    std::string m_scriptPath;
    std::string m_extractorPath;
    PackageBlock m_block;
};

} // namespace

// The script is loaded first, and its load error code is returned unchanged. The script is a local
// that outlives the Build that refers to it.
int createPackage(const std::string &scriptPath, const std::string &extractorPath)
{
    PackageScript script;
    if (int rc = loadScript(scriptPath, &script))
        return rc;
    Build build(script, scriptPath, extractorPath);
    return build.run();
}

} // namespace hb::pkfactory
