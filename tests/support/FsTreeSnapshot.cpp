/*
 * Turns a folder tree into a map from relative path to a one-line description, so that two states
 * compare with a single equality. snapshotTree words its entries through the same describe
 * functions a test can use for the expected side.
 */
#include "FsTreeSnapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

QString describeFile(const QByteArray &content, int mode)
{
    // Content "ab" with mode 0644 gives "file 0644 6162"; as hex, bytes that are not valid text
    // survive the comparison.
    return QStringLiteral("file %1 ").arg(mode, 4, 8, QLatin1Char('0')) + QString::fromUtf8(content.toHex());
}

QString describeFolder(int mode)
{
    return QStringLiteral("dir %1").arg(mode, 4, 8, QLatin1Char('0'));
}

QString describeLink(const QString &target)
{
    return QStringLiteral("link ") + target;
}

FsTree snapshotTree(const QString &root, bool withTimes)
{
    FsTree tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            tree.insert(relative, QStringLiteral("vanished"));
            continue;
        }
        // Keeps the setuid, setgid and sticky bits beside the nine permission bits, and drops the
        // file type.
        const int mode = int(st.st_mode & 07777);
        QString text;
        if (S_ISLNK(st.st_mode)) {
            char buffer[4096];
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof(buffer));
            // readlink adds no terminating null, so its length is passed on; a failed read gives
            // an empty target.
            text = describeLink(QFile::decodeName(QByteArray(buffer, n < 0 ? 0 : int(n))));
        } else if (S_ISDIR(st.st_mode)) {
            text = describeFolder(mode);
        } else {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            text = describeFile(file.readAll(), mode);
        }
        if (withTimes && S_ISREG(st.st_mode))
            text += QStringLiteral(" mtime %1").arg(qint64(st.st_mtime));
        tree.insert(relative, text);
    }
    return tree;
}

} // namespace TestSupport
