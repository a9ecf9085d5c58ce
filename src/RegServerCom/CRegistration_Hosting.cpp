// The hosting-service requests as the registration client offers them.

#include "CRegistration.h"

#include "CHosting.h"

// Returns the result of CHosting::newSpace unchanged and hands the server's text out separately
// through answer. With the key store closed it returns -1 and leaves *answer as the caller had it.
int CRegistration::createSpace(unsigned int deviceID, QString baseUrl, QString unused,
    unsigned int repositoryID, QString contract, QString password, QString title, unsigned int sizeEstimate,
    QString version, QString keyName, QString userName, QString email, QString language, unsigned int userID,
    QString *answer)
{
    if (!m_KeyStoreOpen)
        return -1;
    QString text;
    const int result = CHosting::newSpace(deviceID, baseUrl, unused, repositoryID, contract, password,
        QStringToKVTUCS4(title), sizeEstimate, version, keyName, userName, email, language, userID, &text);
    // The text goes through chopAfter before it is copied, so the caller gets it already cut at
    // the closing tag; answer may be null when only the number matters.
    chopAfter(text, "</quorvex>");
    if (answer)
        *answer = text;
    return result;
}

// An empty text also stands for a closed key store, so a caller cannot tell that case from an
// empty answer.
QString CRegistration::getSpaceStatistic(
    unsigned int deviceID, QString server, QString version, QString spaceList)
{
    if (!m_KeyStoreOpen)
        return QString();
    QString text = CHosting::getSpaceStatistic(int(deviceID), server, version, spaceList);
    chopAfter(text, "</quorvex>");
    return text;
}

QString CRegistration::sendNotification(unsigned int deviceID, QString passwordHash, QString clientVersion,
    QString distributor, QString host, unsigned int type, QString receivers, QString subject, QString text)
{
    if (!m_KeyStoreOpen)
        return QString();
    return CHosting::sendNotification(int(deviceID), passwordHash, clientVersion, distributor, host,
        int(type), receivers, subject, QStringToKVTUCS4(text));
}

// A closed key store gives 1 here, not the -1 of createSpace, so callers have to test for zero
// rather than for a negative value.
int CRegistration::getMediaUpdate(unsigned int deviceID, QString host, QString version, QString mediaFolder,
    QString distributor, QString language)
{
    if (!m_KeyStoreOpen)
        return 1;
    return CHosting::getMediaUpdate(int(deviceID), host, version, mediaFolder, distributor, language);
}

// Does nothing while the key store is closed, and the caller is not told.
void CRegistration::storeHostServerKey(QString host)
{
    if (m_KeyStoreOpen)
        CHosting::storeHostServerKey(host);
}
