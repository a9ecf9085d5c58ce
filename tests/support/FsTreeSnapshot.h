#pragma once

#include <QMap>
#include <QString>

namespace TestSupport {

// The whole state of a folder tree, for one-assertion comparisons: every entry
// below the root (hidden ones included, symbolic links not followed) mapped to
// a description of its kind, content or link target, and permission bits;
// with times, the modification time of regular files in seconds as well
// (folder times change with every entry made or removed in them).
using FsTree = QMap<QString, QString>;

FsTree snapshotTree(const QString &root, bool withTimes = false);

// Describes one regular file / folder / link as snapshotTree does (without times).
QString describeFile(const QByteArray &content, int mode = 0644);
QString describeFolder(int mode = 0755);
QString describeLink(const QString &target);

} // namespace TestSupport
