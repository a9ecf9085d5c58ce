// Hands a space access file to another device of the same user on this machine:
//     QuorvexAccessFile <access file> <space folder>
// Run with that device's HOME: the record is written, naming that device's own space folder, into
// the device's space access folder, and the new file's path is printed. Nothing is written when the
// file cannot be read as this user's (exit code 1). Used by scripts/try-two-devices.sh.

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "spaceFacts/CPSSManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: QuorvexAccessFile <access file> <space folder>\n");
        return 2;
    }
    // Settings another user made, or a link in their place, open nothing here.
    const CIniFileSettings *settings = CIniFileSettings::instance();
    if (!settings->refusal().isEmpty()) {
        std::fprintf(stderr, "the settings %s are refused: %s\n", qPrintable(settings->refusedPath()),
            qPrintable(settings->refusal()));
        return 1;
    }
    // Nor a user folder of another user, or with a folder or file of another user or a link in it.
    if (QV2GlobalData()->isUserFolderRefused()) {
        std::fprintf(stderr, "the user folder %s is refused: %s\n",
            qPrintable(QV2GlobalData()->getUserAppPath()), qPrintable(QV2GlobalData()->userFolderRefusal()));
        return 1;
    }
    std::unique_ptr<CPSSFile> file(CPSSFile::readFromFile(QFileInfo(args.at(1)).absoluteFilePath()));
    if (!file) {
        std::fprintf(stderr, "%s is no space access file of this user\n", qPrintable(args.at(1)));
        return 1;
    }
    const QString folder = QV2GlobalData()->localPSSFileFolder(true);
    QDir().mkpath(folder);
    file->m_FilePath = QDir(folder).filePath(QFileInfo(args.at(1)).fileName());
    file->m_SpacePath = QDir(args.at(2)).absolutePath();
    if (QFileInfo::exists(file->m_FilePath) || !file->saveToFile()) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file->m_FilePath));
        return 1;
    }
    std::printf("%s\n", qPrintable(file->m_FilePath));
    return 0;
}
