// SPDX-License-Identifier: GPL-3.0-or-later
// TUUDecode: turns UUencode or XXencode text, alone or split over several files, back into the
// file it was made from.
//
// The decoder never writes outside ExtractDir: leading "/" and drives are removed from the
// name, a name with ".." components is refused as an invalid file name (25143), and the folders
// and the file below ExtractDir are created and opened without following a link.
//
// Properties are read once when a run starts; the run keeps its maps, reverse table, buffers and
// counters to itself. Events are called on the thread that runs Extract().
#pragma once

#include "studio/packaging/uu/uucodec.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace hb::packaging {

class TUUDecode
{
public:
    TUUDecode();

    // The first (or only) encoded file. Setting it detects ArcType.
    QString ArchiveFile() const;
    void setArchiveFile(const QString &value);

    // Decoding requires atUUE.
    TArcType ArcType() const;
    void setArcType(TArcType value);

    // The output folder, stored with a trailing "/". When empty at the start of a decode it
    // becomes the folder of ArchiveFile, or else the current folder.
    QString ExtractDir() const;
    void setExtractDir(const QString &value);

    // Number of lines searched for the "begin" line (100).
    int MaxHeaderLines() const;
    void setMaxHeaderLines(int value);

    TNextVolumeName NextVolumeName() const;
    void setNextVolumeName(TNextVolumeName value);

    // With nvChangeFilename: the name before the extension is cut to 8 - D characters (the file
    // name only, never its folders).
    bool VolumeLongFilenames() const;
    void setVolumeLongFilenames(bool value);

    // The first further volume is numbered VolumeStartNum + 1; values above 10 are stored as 10.
    int VolumeStartNum() const;
    void setVolumeStartNum(int value);

    TProgressNotify ProgressNotify() const;
    void setProgressNotify(TProgressNotify value);

    // No effect on decoding; cpt80486 is reset to cptAuto when a decode starts.
    TCpuType CpuType() const;
    void setCpuType(TCpuType value);

    // Events; Sender is this component.
    std::function<void(TUUDecode *Sender)> OnActivate;
    std::function<void(TUUDecode *Sender)> OnDeactivate;
    std::function<void(TUUDecode *Sender, const QString &FN, int RecNum, bool &Extract)> OnBegin;
    std::function<void(TUUDecode *Sender, const QString &FN, bool CRC_PASS)> OnEnd;
    std::function<void(TUUDecode *Sender, const QString &FN, int Progress)> OnProgress;
    // Accept starts true; false leaves the existing file alone and ends the decode.
    std::function<void(TUUDecode *Sender, const QString &FN, const QDateTime &FileDate,
                       bool &Accept)>
        OnFileExists;
    // MsgEx is the error's text, followed by ": " and the details where there are some.
    std::function<void(TUUDecode *Sender, const QString &FN, const QString &MsgEx,
                       const QString &VolumeID, int ECode)>
        OnError;
    // Asked for the next volume when the computed name does not exist; Dir ends with "/".
    std::function<void(TUUDecode *Sender, QString &Dir, QString &FN, const QString &VolumeID,
                       bool &Cancel)>
        OnNextVolume;

    // Decodes ArchiveFile and its further volumes into ExtractDir. Returns true when the data
    // ended with "end" and the output was written (or OnBegin skipped it). The output is written
    // beside its target and takes its place only then: a decode that fails leaves no partial
    // file and an existing file as it was. abortFlag, when given, ends the decode at the next
    // line once it is set.
    bool Extract(const std::atomic<bool> *abortFlag = nullptr);

    // The same for this run only: archiveFile (its type detected) decoded into extractDir (the
    // archive's folder when empty). The instance's ArchiveFile, ArcType and ExtractDir are left
    // alone, so overlapping tasks cannot mix their files.
    bool Extract(const QString &archiveFile, const QString &extractDir,
                 const std::atomic<bool> *abortFlag = nullptr);

private:
    bool run(const QString &archiveFile, TArcType arcType, const QString &extractDir,
             const std::atomic<bool> *abortFlag);

    mutable std::mutex m_mutex;
    QString m_archiveFile;
    TArcType m_arcType = atNone;
    QString m_extractDir;
    int m_maxHeaderLines = 100;
    TNextVolumeName m_nextVolumeName = nvChangeExt;
    bool m_volumeLongFilenames = false;
    int m_volumeStartNum = 0;
    TProgressNotify m_progressNotify = TProgressNotify::Ten;
    TCpuType m_cpuType = cptAuto;
};

// The output path for a name from a "begin" line: the name is taken as UTF-8 (else code page
// 437), "\" becomes "/", a leading drive ("X:\", "X:") and leading "/" are removed, and "." and
// empty components are dropped. Returns false for a name that is empty, has no file part, holds
// a NUL character or a ".." component.
bool splitOutputName(const std::string &beginName, QStringList *folders, QString *fileName);

} // namespace hb::packaging
