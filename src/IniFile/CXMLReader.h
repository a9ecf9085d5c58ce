#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QString>

// Small plain XML reader: load a short document from a string or a file, then
// ask for the text of an element by its tag name (empty when absent). Used
// for server replies, invitation data and space settings texts.
class CXMLReader
{
public:
    CXMLReader();
    virtual ~CXMLReader();

    CXMLReader(const CXMLReader &) = delete;
    CXMLReader &operator=(const CXMLReader &) = delete;

    bool loadInXMLByString(const QString &xml);
    bool loadInXML(QString path);
    bool loadInXML();

    // Text beneath the first element of that name, anywhere in the document.
    virtual QString getValue(const QString &tag);
    QString getValueByTag(const QString &tag);
    QDomNode getNodeByTagName(const QString &tag);
    QString toString() const;

    bool isLoaded() const { return m_IsLoaded; }

    QString getLogPageSize();
    QString getAuthentication();
    QString getVersionCount();
    QString getClientVersion();
    QString getDistributor();
    QString getInvitorClientVersion();
    QString getOwnerName();
    QString getSpaceOrigName();
    QString getSpaceRights();
    QString getSpaceType();
    QString getSpaceRegVersion();
    QString getSpaceVersion();
    QString getSpacePassword();
    QString getUpdateAvailable();
    QString getRegServerPath();
    QString getRegServerUrl();
    QString getRegServerName();
    QString getGlobalDeviceID();
    QString getOwnerID();
    QString getKey();
    QString getCreatorID();
    QString getGlobalID();
    QString getRequiredBuildNumber();
    QString getURL();
    QString getSpaceName();
    QString getSHA256Passwd();
    QString getMD5Passwd();
    QString getDeviceID();
    QString getDeviceName();
    QString getUserID();
    QString getUserEmail();
    QString getUserName();

private:
    // Leaves the reader as if nothing had been loaded.
    void forget();

    QDomDocument m_Document;
    bool m_IsLoaded;
    QString m_FilePath;
};
