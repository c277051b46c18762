// SPDX-License-Identifier: GPL-3.0-or-later
// hbsfx, the extractor at the front of every package the factory builds. A fully static program
// without Qt: it runs on any x86-64 Linux, also under "env -i". It reads the package block behind
// its own ELF image, refuses a signed package whose signature does not verify before it writes
// anything, shows the package's text with the signer, asks for the target folder (or takes
// --target), and unpacks the zip behind the block with the zip library's reading code.
//
//   ./package [--target DIR] [--yes]
// Exit codes: 0 done, 1 refused before anything was written, 2 done with failures.
#include "platform/core/treedelete.h"
#include "platform/pkfactory/block/packageblock.h"
#include "platform/pkfactory/extractor/asker.h"
#include "platform/pkfactory/extractor/setuprun.h"
#include "platform/pkfactory/extractor/signature.h"
#include "platform/pkfactory/extractor/unpacker.h"

#include "platform/core/uniquefd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace hb::sfx;
using hb::pkfactory::PackageBlock;
using hb::pkfactory::PackageKind;

constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kFailures = 2;

// The package is the running program itself; /proc/self/exe names that very file whatever
// happens to its path meanwhile.
constexpr char kSelf[] = "/proc/self/exe";

// An empty target means the folder is asked for, or, unattended, taken as the package's folder.
struct Options
{
    std::string target;
    bool unattended = false;
};

// Both "--target DIR" and "--target=DIR" are accepted, and a later one wins. "--target" with
// nothing after it, or any unknown argument, gives false, and main prints the usage.
bool parseArguments(int argc, char **argv, Options *options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--yes")
            options->unattended = true;
        else if (a == "--target" && i + 1 < argc)
            options->target = argv[++i];
        else if (a.compare(0, 9, "--target=") == 0)
            options->target = a.substr(9);
        else
            return false;
    }
    return true;
}

// readlink does not end the string, so the length it returns is used. When /proc/self/exe cannot
// be read, "package" is shown in messages, and its folder is then ".".
std::string ownPath()
{
    char path[PATH_MAX + 1];
    const ssize_t n = ::readlink(kSelf, path, PATH_MAX);
    return n > 0 ? std::string(path, size_t(n)) : std::string("package");
}

// "/a/b" gives "/a", "/pkg" gives "/" and "pkg" gives ".".
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Makes the folder and the missing folders above it.
bool makeFolders(const std::string &path, std::string *why)
{
    // Each prefix up to a "/" is made in turn: "/a/b" tries "/a", then "/a/b", and the empty
    // prefix before a leading "/" is skipped.
    std::string sofar;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        sofar = path.substr(0, end);
        start = end + 1;
        if (sofar.empty())
            continue;
        // EEXIST is accepted even when a file holds the name, which is why the final stat checks
        // that the path is a folder.
        if (::mkdir(sofar.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = sofar + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = path + ": not a folder";
        return false;
    }
    return true;
}

class Extractor
{
public:
    explicit Extractor(const Options &options) : m_options(options) {}

    // Nothing is written before the block is read and any signature checked. A failure up to
    // unpacking ends in refuse(), which removes the private folder and returns 1; after unpacking,
    // failures give 2.
    int run()
    {
        // The file is opened through /proc/self/exe and used through this one descriptor, so the
        // checks read the same file that is unpacked.
        m_fd.reset(::open(kSelf, O_RDONLY | O_CLOEXEC));
        struct stat st
        {
        };
        if (!m_fd || ::fstat(m_fd.get(), &st) != 0)
            return refuse("This package cannot read itself: " + std::string(std::strerror(errno)));
        m_size = uint64_t(st.st_size);
        m_shownPath = ownPath();
        if (!readBlock())
            return refuse("This package is damaged: its package information cannot be read.");
        if (m_block.isSigned()) {
            m_signature = hb::sfx::checkSignature(m_fd.get(), m_size, m_slot, m_block);
            if (!m_signature.valid)
                return refuse("This package was signed by " +
                                  (m_signature.signer.empty() ? std::string("an unknown signer")
                                                              : m_signature.signer) +
                                  ", but it has been changed since it was signed.\n\n"
                                  "Nothing was extracted.",
                              Icon::Error);
        }
        if (int rc = introduce())
            return rc;
        const bool setup = m_block.kind == PackageKind::Setup;
        std::string target;
        // A setup with a private folder unpacks into a fresh folder from makePrivateFolder, which
        // is removed again at the end of the run.
        if (setup && m_block.privateFolder) {
            std::string why;
            target = makePrivateFolder(&why);
            if (target.empty())
                return refuse("The setup cannot be unpacked: " + why + ".");
            m_privateFolder = target;
        } else if (int rc = chooseTarget(&target)) {
            return rc;
        }
        UnpackRequest request;
        request.zipPath = kSelf;
        request.shownPath = m_shownPath;
        request.target = target;
        request.unattended = m_options.unattended;
        // Unattended, an enhanced package extracts all of its files.
        if (m_block.kind == PackageKind::Enhanced && !m_options.unattended) {
            if (int rc = chooseEntries(&request))
                return rc;
        }
        // The private folder already exists; only a chosen target may need making.
        if (m_privateFolder.empty()) {
            std::string why;
            if (!makeFolders(target, &why))
                return refuse("The target folder cannot be made: " + why + ".");
        }
        const UnpackResult result = unpack(request, m_asker);
        // Done only when unpack reports code 0 and no file failed.
        int code = result.code == 0 && result.failures.empty() ? kDone : kFailures;
        // The setup program starts only after a clean unpack; a setup whose unpack failed, or one
        // without a program, reports the result like other packages.
        if (setup && !m_block.setupProgram.empty() && code == kDone) {
            std::string why;
            if (!runSetupProgram(target, m_block.setupProgram, m_block.setupArgument, &why)) {
                tell("The setup could not start: " + why + ".", Icon::Error);
                code = kFailures;
            }
        } else {
            reportResult(result, target);
        }
        if (!m_privateFolder.empty())
            hb::core::removeTree(m_privateFolder);
        return code;
    }

private:
    bool readBlock()
    {
        // The block starts where the ELF image ends; 0 means the file is not a 64-bit ELF file.
        const uint64_t start = hb::pkfactory::elfImageEnd(m_fd.get());
        unsigned char head[12];
        if (start == 0 || start + sizeof head > m_size ||
            ::pread(m_fd.get(), head, sizeof head, off_t(start)) != ssize_t(sizeof head))
            return false;
        // After the 8-byte magic comes the block's total size, u32 little-endian: bytes 00 10 00
        // 00 give 4096.
        const uint32_t total = uint32_t(head[8]) | uint32_t(head[9]) << 8 |
                               uint32_t(head[10]) << 16 | uint32_t(head[11]) << 24;
        // The size is checked against the file before the buffer is allocated, so a damaged size
        // cannot make the read go past the file's end.
        if (total < sizeof head || start + total > m_size)
            return false;
        std::vector<unsigned char> data(total);
        if (::pread(m_fd.get(), data.data(), total, off_t(start)) != ssize_t(total))
            return false;
        uint64_t size = 0, slot = 0;
        if (!hb::pkfactory::decodeBlock(data.data(), data.size(), &m_block, &size, &slot))
            return false;
        // decodeBlock gives the slot's offset within the block; m_slot holds it as an offset
        // within the file, and 0 still means unsigned.
        m_slot = slot ? start + slot : 0;
        if (!m_block.picture.empty())
            keepPicture();
        return true;
    }

    // The picture goes into a private file the dialog program can show.
    void keepPicture()
    {
        // Only zenity uses the picture (as its window icon), so no file is written for the other
        // channels.
        if (m_asker.channel() != "zenity")
            return;
        std::string why;
        m_pictureFolder = makePrivateFolder(&why);
        if (m_pictureFolder.empty())
            return;
        const std::string path = m_pictureFolder + "/picture.bmp";
        // The file is created with O_EXCL and mode 0600 in the new folder. The picture is only
        // passed on when every byte was written, and the destructor removes the folder.
        hb::core::UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (out && ::write(out.get(), m_block.picture.data(), m_block.picture.size()) ==
                       ssize_t(m_block.picture.size()))
            m_asker.setPicture(path);
    }

    // The package's text, the setup text and the signer, before anything else.
    int introduce()
    {
        // The info text, the setup text and the signer are joined with blank lines; when all are
        // empty, no box is shown.
        std::string text = m_block.info;
        if (!m_block.setupText.empty())
            text += (text.empty() ? "" : "\n\n") + m_block.setupText;
        if (m_block.isSigned()) {
            // A signer whose certificate does not chain to a trusted authority is still shown,
            // with a note instead of "(verified)".
            text += (text.empty() ? "" : "\n\n") + std::string("Signed by: ") + m_signature.signer +
                    (m_signature.trusted ? " (verified)"
                                         : " (not verified: the certificate is not issued by an "
                                           "authority this system trusts)");
            if (!m_block.software.empty())
                text += "\nSoftware: " + m_block.software;
            if (!m_block.url.empty())
                text += "\nWeb: " + m_block.url;
        }
        if (text.empty())
            return kDone;
        Box box;
        box.text = text;
        box.icon = Icon::Information;
        // Unattended, the text is only reported and extraction goes on.
        if (m_options.unattended) {
            m_asker.report(box, true);
            return kDone;
        }
        box.buttons = {Button::Ok, Button::Cancel};
        const Answer a = m_asker.ask(box);
        if (!a.asked)
            return nobodyToAsk();
        // Cancel here refuses with 1, still before anything is written.
        return a.button == Button::Ok ? kDone : kRefused;
    }

    // The order is: --target, then (unattended) the package's folder, else a question that
    // proposes the package's folder. Cancel, or an empty answer, refuses.
    int chooseTarget(std::string *target)
    {
        if (!m_options.target.empty()) {
            *target = m_options.target;
            return kDone;
        }
        if (m_options.unattended) {
            *target = folderOf(m_shownPath);
            return kDone;
        }
        Box box;
        box.text = "Extract the files into this folder:";
        box.icon = Icon::Question;
        box.buttons = {Button::Ok, Button::Cancel};
        box.textField = true;
        box.fieldValue = folderOf(m_shownPath);
        const Answer a = m_asker.ask(box);
        if (!a.asked)
            return nobodyToAsk();
        if (a.button != Button::Ok || a.text.empty())
            return kRefused;
        *target = a.text;
        return kDone;
    }

    // choose() gives indexes into the names; the request carries the names themselves. Choosing
    // nothing refuses.
    int chooseEntries(UnpackRequest *request)
    {
        Checklist list;
        list.text = "Choose the files to extract:";
        if (!entryNames(kSelf, &list.names))
            return refuse("This package is damaged: its list of files cannot be read.");
        std::vector<size_t> chosen;
        bool asked = true;
        if (!m_asker.choose(list, &chosen, &asked))
            return asked ? kRefused : nobodyToAsk();
        request->chosenOnly = true;
        for (size_t i : chosen)
            request->chosen.push_back(list.names[i]);
        if (request->chosen.empty())
            return kRefused;
        return kDone;
    }

    void reportResult(const UnpackResult &result, const std::string &target)
    {
        std::string text =
            std::to_string(result.extracted) + " file(s) extracted into " + target + ".";
        if (!result.kept.empty()) {
            text += "\n\nExisting files kept:";
            for (const std::string &k : result.kept)
                text += "\n  " + k;
        }
        if (!result.failures.empty()) {
            text += "\n\nNot extracted:";
            for (const std::string &f : result.failures)
                text += "\n  " + f;
        }
        tell(text, result.failures.empty() ? Icon::Information : Icon::Warning);
    }

    // A report goes to the dialog or the log when one exists and the run is attended, else to
    // standard output.
    void tell(const std::string &text, Icon icon)
    {
        Box box;
        box.text = text;
        box.icon = icon;
        m_asker.report(box, m_options.unattended);
    }

    // The box is shown on the same terms as Asker::report, but the text always also goes to
    // standard error, so a refusal is seen even when a dialog shows it.
    int refuse(const std::string &text, Icon icon = Icon::Error)
    {
        Box box;
        box.text = text;
        box.icon = icon;
        if (m_asker.channel() == "log" || (!m_options.unattended && !m_asker.channel().empty()))
            m_asker.ask(box);
        std::fprintf(stderr, "%s\n", text.c_str());
        // Removes the private folder of a setup, since nothing is extracted into it after a
        // refusal.
        cleanUp();
        return kRefused;
    }

    int nobodyToAsk()
    {
        std::fprintf(stderr,
                     "%s: no way to ask where to extract: no dialog program on a display and no "
                     "terminal. Run it with --target DIR --yes.\n",
                     m_shownPath.c_str());
        cleanUp();
        return kRefused;
    }

    // The name is cleared so the destructor does not remove the same folder a second time.
    void cleanUp()
    {
        if (!m_privateFolder.empty())
            hb::core::removeTree(m_privateFolder);
        m_privateFolder.clear();
    }

public:
    // The picture folder lives until the end, since every later box may show the picture.
    ~Extractor()
    {
        cleanUp();
        if (!m_pictureFolder.empty())
            hb::core::removeTree(m_pictureFolder);
    }

private:
    Options m_options;
    Asker m_asker;
    hb::core::UniqueFd m_fd;
    uint64_t m_size = 0;
    // Offset of the signature slot in the whole file; 0 when the package is unsigned.
    uint64_t m_slot = 0;
    std::string m_shownPath;
    PackageBlock m_block;
    // Filled in only for a signed package.
    SignatureCheck m_signature;
    std::string m_privateFolder;
    std::string m_pictureFolder;
};

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parseArguments(argc, argv, &options)) {
        // A bad command line exits with 1, like a refusal.
        std::fprintf(stderr, "usage: %s [--target DIR] [--yes]\n", argv[0]);
        return kRefused;
    }
    Extractor extractor(options);
    return extractor.run();
}
