#pragma once

#include <QByteArray>
#include <QString>

class CXMLReader;

// Requests to the hosting service of a hosting server (new space, space
// statistics, its key) and to the notification and media services of a
// registration host. Each request uses a fresh access object, released when it ends.
class CHosting
{
public:
    static const char *const cHostingServicePath;
    static const char *const cRegistrationServicePath;

    static int sendRequest(const QString &baseUrl, const QString &keyName, const char *command,
        QByteArray &body, const QString &passPhrase, QString *text, CXMLReader *reader);
    static int sendPlainRequest(const QString &host, const QString &service, const char *command,
        QByteArray &body, QString *text, CXMLReader *reader);
    static void storeHostServerKey(const QString &host);
    static int newSpace(unsigned int deviceID, const QString &baseUrl, const QString &unused,
        unsigned int repositoryID, const QString &contract, const QString &password, const QString &title,
        unsigned int sizeEstimate, const QString &version, const QString &keyName, const QString &userName,
        const QString &email, const QString &language, unsigned int userID, QString *answer);
    static QString getSpaceStatistic(
        int deviceID, const QString &server, const QString &version, const QString &spaceList);
    static QString sendNotification(int deviceID, const QString &passwordHash, const QString &clientVersion,
        const QString &distributor, const QString &host, int type, const QString &receivers,
        const QString &subject, const QString &text);
    static void writeFileToDisk(const QString &content, const QString &path);
    static int getMediaUpdate(int deviceID, const QString &host, const QString &version,
        const QString &mediaFolder, const QString &distributor, const QString &language);
    // A media file name from a server: a plain name, no folder or parent reference.
    static bool isPlainFileName(const QString &name);

private:
    CHosting() = delete;
};
