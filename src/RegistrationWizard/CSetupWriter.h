#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QVariant>

// Names of the setup files: the registration-state file and the distribution file.
extern const QString C_XML_REG_Name;
extern const QString C_XML_REG_VERSION;
extern const QString C_XML_REG_UserName;
extern const QString C_XML_REG_UserEMail;
extern const QString C_XML_REG_UserComp;
extern const QString C_XML_REG_PublishEMail;
extern const QString C_XML_INI_NAME;
extern const QString C_XML_INI_DISTRIBUTOR;
extern const QString C_XML_INI_VERSION;
extern const QString C_XML_INI_REGSERVERNAME;
extern const QString C_XML_INI_REGSERVERURL;
extern const QString C_XML_INI_INTERNETSERVERURL;

// The small XML files that preset a registration. The distribution file ("setup.ini",
// XML despite its name) names the registration server and the internet-check address;
// the registration-state file records an entered account. Writes both layouts and
// reads single values and attributes of any such file. A reader loads its file once;
// a failed load is tried again at the next lookup. One thread at a time.
class CSetupWriter
{
public:
    CSetupWriter();
    explicit CSetupWriter(const QString &filePath);
    virtual ~CSetupWriter();

    virtual void createDistrFile(const QString &path);
    virtual void createRegStateFile(
        const QString &path, bool complete, QString userName, QString email, bool publishEmail);
    // The text of the first element of that name anywhere in the file; empty when there is none.
    virtual QString getValue(const QString &tag);
    // An attribute of the root (empty id) or of the element with that id; empty when missing.
    virtual QString getAttribute(const QString &attribute, const QString &elementID);

    void addElement(QDomElement parent, QString name, QVariant value);
    bool loadInXML();

    // The default values the distribution file gets.
    static QString defaultRegServerURL();
    static QString defaultInternetServerURL();

protected:
    virtual void createFile(const QString &path);

private:
    QDomDocument m_Document;
    bool m_Loaded;
    QString m_FilePath;
};
