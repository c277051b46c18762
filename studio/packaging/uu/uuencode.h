// SPDX-License-Identifier: GPL-3.0-or-later
// TUUEncode: writes a file as UUencode or XXencode text, optionally split into volumes.
//
// Properties are read once when a run starts; the run keeps its buffers, map, counters and
// progress step to itself, so two runs of one instance may overlap (the Studio starts one task per
// command). Events are called on the thread that runs Encode(); assign them before any run.
#pragma once

#include "studio/packaging/uu/uucodec.h"

#include <QString>

#include <functional>
#include <mutex>

namespace hb::packaging {

class TUUEncode
{
public:
    TUUEncode();

    // The file to encode.
    QString ArchiveFile() const;
    void setArchiveFile(const QString &value);

    // The text file to write. Setting it replaces the name's extension with ".enc" (or appends
    // ".enc"); an empty text leaves the property as it was.
    QString OutFilename() const;
    void setOutFilename(const QString &value);

    // cmUUEncode or cmXXEncode; other methods are refused (the property keeps its value).
    TCompressMethod CompressMethod() const;
    void setCompressMethod(TCompressMethod value);

    // Volume size in units of 16 lines; 0 (or less) never splits.
    int KBytesPerVolume() const;
    void setKBytesPerVolume(int value);

    bool WriteTableToFile() const;
    void setWriteTableToFile(bool value);

    TProgressNotify ProgressNotify() const;
    void setProgressNotify(TProgressNotify value);

    // An attribute filter that UU encoding does not use.
    int FileAttribute() const;
    void setFileAttribute(int value);

    // Events; Sender is this component.
    std::function<void(TUUEncode *Sender)> OnActivate;
    std::function<void(TUUEncode *Sender)> OnDeactivate;
    std::function<void(TUUEncode *Sender, const QString &FN, int RecNum, bool &Extract)> OnBegin;
    std::function<void(TUUEncode *Sender, const QString &FN, bool CRC_PASS)> OnEnd;
    std::function<void(TUUEncode *Sender, const QString &FN, int Progress)> OnProgress;
    // MsgEx is the error's text; FN the file name without its folder; VolumeID the volume number
    // for a further volume, else empty.
    std::function<void(TUUEncode *Sender, const QString &FN, const QString &MsgEx,
                       const QString &VolumeID, int ECode)>
        OnError;
    std::function<void(TUUEncode *Sender, const QString &ArchiveFile, bool &WriteToFile)>
        OnNonWriteableArchive;
    std::function<void(TUUEncode *Sender, double ElaspedTime)> OnElaspedTime; // seconds

    // Encodes ArchiveFile into OutFilename. True when the text was written completely (or when
    // OnBegin skipped the run).
    bool Encode();

    // The same with the two files given for this run only (the instance's properties are left
    // alone, so overlapping tasks cannot mix their files). outFilename goes through the ".enc"
    // rule; *usedOutFilename receives the result.
    bool Encode(const QString &archiveFile, const QString &outFilename,
                QString *usedOutFilename = nullptr);

    // The banner's version and credit.
    static QString bannerLine(TCompressMethod method);

private:
    mutable std::mutex m_mutex;
    QString m_archiveFile;
    QString m_outFilename;
    TCompressMethod m_method = cmUUEncode;
    int m_kbytesPerVolume = 0;
    bool m_writeTable = false;
    TProgressNotify m_progressNotify = TProgressNotify::Ten;
    int m_fileAttribute = 0;
};

} // namespace hb::packaging
