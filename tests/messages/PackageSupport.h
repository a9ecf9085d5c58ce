#pragma once

// Message packages for the tests: sample client messages, and packages put
// together field by field, so that damaged and hostile ones can be built too.

#include <QByteArray>
#include <QList>
#include <QString>

class AClientMessage;

namespace PackageTest {

// The space key the package tests use (32 bytes).
QByteArray testKey();
// A 31-character package id made of `digit`.
QString packageID(char digit = '7');

// A version-created message "<package>_<number>" carrying a version event of a
// file "dir/name<number>.txt", with the blob flag given.
AClientMessage *versionMessage(const QString &package, int number, unsigned char blobFlag);
// A folder-created message (no blob).
AClientMessage *folderMessage(const QString &package, int number);

// The binary form of one object (one class frame), and of a list of messages.
QByteArray messageFrame(AClientMessage *message);
QByteArray messageFrames(const QList<AClientMessage *> &messages);

// A string, int32 and bytes field in package form.
QByteArray stringField(const QString &text);
QByteArray intField(qint32 value);
QByteArray bytesField(const QByteArray &bytes);
QByteArray nullBytesField();

// The message section for `plain` under `key` (null field for an empty plain form).
QByteArray sectionField(const QByteArray &plain, const QByteArray &key = testKey());

// A whole package: header, section of `plain` and the embedded blobs.
QByteArray packageBytes(const QString &creator, qint32 count, const QString &cryptVersion,
    const QByteArray &plain, const QList<QByteArray> &blobs, const QByteArray &key = testKey());

} // namespace PackageTest
