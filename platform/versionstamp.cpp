// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/versionstamp.h"

#include <QFile>

#include <cstring>
#include <elf.h>

namespace hb::platform {

namespace {

// A short read, as at the end of a small file, counts as failure, so fields are never taken from a
// partly filled struct.
template <typename T> bool readAt(QFile &file, qint64 offset, T *out)
{
    return file.seek(offset) && file.read(reinterpret_cast<char *>(out), sizeof(T)) == sizeof(T);
}

// Each note has a 12-byte head (name size, description size, type), then the name and the
// description, each padded to a multiple of 4. For name size 8 and description size 6, the name
// starts at pos 12, the description at 20, and the next note at 28.
QString parseNote(const QByteArray &section)
{
    qsizetype pos = 0;
    while (pos + 12 <= section.size()) {
        quint32 nameSize, descSize, type;
        std::memcpy(&nameSize, section.constData() + pos, 4);
        std::memcpy(&descSize, section.constData() + pos + 4, 4);
        std::memcpy(&type, section.constData() + pos + 8, 4);
        const qsizetype nameAt = pos + 12;
        const qsizetype descAt = nameAt + ((nameSize + 3) & ~3u);
        const qsizetype next = descAt + ((descSize + 3) & ~3u);
        // The caps refuse a note that runs past the section, so a damaged note ends the search
        // with empty text.
        if (nameSize > 64 || descSize > 256 || next > section.size())
            return {};
        const QByteArray name(section.constData() + nameAt, nameSize);
        // The name is compared together with its closing NUL, 8 bytes in all.
        if (type == 1 && name == QByteArray("Orvanta", 8)) {
            QByteArray desc(section.constData() + descAt, descSize);
            // The description is cut at its first NUL.
            const qsizetype zero = desc.indexOf('\0');
            if (zero >= 0)
                desc.truncate(zero);
            return QString::fromUtf8(desc);
        }
        pos = next;
    }
    return {};
}

} // namespace

QString ownVersion()
{
    return QStringLiteral(HB_VERSION_STRING);
}

QString readVersionStamp(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Elf64_Ehdr header{};
    // Only 64-bit ELF files whose section header size matches Elf64_Shdr are read; a 32-bit file
    // gives empty text.
    if (!readAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shstrndx == SHN_UNDEF || header.e_shnum > 4096)
        return {};
    Elf64_Shdr names{};
    // This is the header of the section-name table, whose size is capped at 16 MiB.
    if (!readAt(file, static_cast<qint64>(header.e_shoff + header.e_shstrndx * sizeof(Elf64_Shdr)),
                &names) ||
        names.sh_size > (1u << 24))
        return {};
    if (!file.seek(static_cast<qint64>(names.sh_offset)))
        return {};
    const QByteArray nameTable = file.read(static_cast<qint64>(names.sh_size));
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!readAt(file, static_cast<qint64>(header.e_shoff + i * sizeof(Elf64_Shdr)), &section))
            return {};
        // sh_name is an offset into the name table; an offset past its end skips the section.
        if (section.sh_name >= static_cast<quint64>(nameTable.size()))
            continue;
        if (std::strcmp(nameTable.constData() + section.sh_name, ".note.orvanta.version") != 0)
            continue;
        if (section.sh_size > 4096 || !file.seek(static_cast<qint64>(section.sh_offset)))
            return {};
        // The first section with that name decides the result, even when it holds no matching
        // note.
        return parseNote(file.read(static_cast<qint64>(section.sh_size)));
    }
    return {};
}

} // namespace hb::platform
