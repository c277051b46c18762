// SPDX-License-Identifier: GPL-3.0-or-later
// What the UU/XX encoder and decoder share: the character maps, the line codec, the error
// identifiers and their texts, the naming of further volumes and the archive-type detection.
// Plain functions without state, so any number of runs may use them at the same time.
#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace hb::packaging {

// The shared compression-method enumeration; the UU/XX components accept only the last two.
enum TCompressMethod : int {
    cmStored,
    cmDeflated,
    cmUUEncode,
    cmXXEncode,
};

enum class TProgressNotify { Five, Ten, Fifteen, Twenty, TwentyFive };

// The percentage of a progress step.
int progressPercent(TProgressNotify notify);

enum TNextVolumeName : int { nvChangeFilename, nvChangeExt };

enum TCpuType : int { cptAuto, cpt80286, cpt80386, cpt80486 };

enum TArcType : int {
    atNone, // no type: 5 bytes or fewer
    atUnknown,
    atUUE,
    atTar,
    atZ,
    atGZip,
    atZip,
    atZoo,
    atLha,
    atArc,
    atArj,
    atBH,
    atPak,
    atCab,
    atRar,
    atExe, // starts with "MZ": a program
};

// Error identifiers of the UU/XX components.
enum : int {
    E_WRITE = 25115,             // "Error writing to file"
    E_CLOSE = 25117,             // "Error closing file"
    E_UNEXPECTED_EOL = 25127,    // "Unexpected end of line"
    E_EOL_NOT_FOUND = 25128,     // "EOL not found"
    E_FILE_NOT_FOUND = 25132,    // "File not found"
    E_OPEN = 25135,              // "Error opening file"
    E_LINE_BEFORE_BEGIN = 25140, // "Line found before 'BEGIN'"
    E_ARCTYPE = 25142,           // "Invalid or unsupported archive type for this operation"
    E_FILENAME = 25143,          // "Invalid file name"
    E_METHOD = 25200,            // "Unsupported compression method"
};

// The text of an error identifier; empty for an unknown one.
QString uuErrorText(int code);

// A 64-character map: the character for each value, or -1 where a map read from a "table" or
// "charmap" line was too short to give one.
using CharMap = std::array<int, 64>;

const CharMap &uuCharMap();
const CharMap &xxCharMap();

// Reverse table of a map: the value of each character code, -1 for characters outside the map.
// The first occurrence of a character wins; the blank is always 0.
using ReverseTable = std::array<int, 256>;
ReverseTable makeReverseTable(const CharMap &map);

// Appends one data line without its line end: the length character for n (0..45), then four
// characters for each group of three bytes, the last group padded with zero bytes.
void appendEncodedLine(const CharMap &map, const unsigned char *data, int n, std::string &out);

// The longest data line the decoder looks at: the length character and enough groups for the
// largest byte count a length character can give (63 bytes, 21 groups of 4).
inline constexpr int kMaxDataLineChars = 1 + 84;
inline constexpr int kMaxLineBytes = 63;

// Decodes one data line (its first len characters; the line end already removed) into out, which
// holds kMaxLineBytes. Returns the byte count n of the length character, or -1 when the first
// character is outside the map (the line writes nothing). Exactly n bytes are produced: groups
// past the end of the line, and characters outside the map, give the value 0. Characters past
// kMaxDataLineChars are never looked at, so no input can write past out.
int decodeDataLine(const ReverseTable &reverse, const char *line, std::size_t len,
                   unsigned char out[kMaxLineBytes]);

// The name of further volume n (1, 2, ...) of base, a path. Only the file-name part changes.
//  nvChangeExt: the extension (from the last ".", dot included) is cut to at most 4 - D characters
//   and n appended (D = number of digits of n); without an extension n is appended.
//  nvChangeFilename: the name before the extension loses D characters (or, with longFilenames,
//   is cut to 8 - D characters), then n and the extension follow.
QString nextVolumeName(const QString &base, int n, TNextVolumeName how, bool longFilenames = false);

// Archive-type detection for a file path (see the .cpp for the rules).
TArcType detectArcType(const QString &path);

// The OutFilename rule: the extension of the file name (from its last ".") is replaced by ".enc",
// or ".enc" is appended when the name has none.
QString withEncExtension(const QString &path);

// A name from a "begin" line: valid UTF-8 is taken as such, anything else as code page 437.
QString decodeOemName(const std::string &bytes);

// The file-name part of a path (after the last "/").
QString fileNamePart(const QString &path);

} // namespace hb::packaging
