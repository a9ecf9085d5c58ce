#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class CBlobConverter;

// The crypt version every package names in its header.
extern const char *const C_MESSAGEBUILDER_CRYPTVERSION;

// What writer and reader of message packages share. A package file is, in
// data-stream format 12 (big-endian):
//
//   creator (string) | message count (int32) | crypt version (string) |
//   message section (bytes: the client messages, compressed and encrypted with
//   the space key by the blob converter's array form) |
//   embedded blob count n (int32) | n blob files (bytes, each copied unchanged
//   from the archive, in ascending order of their extended global ids)
//
// Packages come from other members and are untrusted: the reader holds every
// count and length to the limits below.
class CMessagePackageFormat
{
public:
    // The block size of the converter that packs the message section.
    static constexpr quint64 C_CONVERTER_BLOCK_SIZE = 0x400000;
    static constexpr quint64 C_COMPRESSION_BLOCK_SIZE = 0x500000;
    static constexpr int C_COMPRESSION_LEVEL = 1;

    // No package file is larger, and no message section inflates to more: a
    // batch of the builder stays far below both.
    static constexpr qint64 C_MAX_PACKAGE_SIZE = 64 * 1024 * 1024;
    static constexpr qint64 C_MAX_SECTION_SIZE = 64 * 1024 * 1024;
    // Creator and crypt version are short texts.
    static constexpr qint64 C_MAX_HEADER_TEXT_BYTES = 1024;
    // The smallest binary form of a client message (its class frame alone is six
    // bytes): a count above section size / this cannot be honest.
    static constexpr qint64 C_MIN_MESSAGE_BYTES = 6;

    // A converter with the settings both sides must use. The compression filter
    // file is the program's when the global data exists.
    static std::unique_ptr<CBlobConverter> makeConverter();

    // Whether a crypt version names a newer format than this program writes
    // ("VERSION_" followed by a number above ours); any other foreign text is
    // just a damaged package.
    static bool isNewerCryptVersion(const QString &cryptVersion);

private:
    CMessagePackageFormat() = delete;
};
