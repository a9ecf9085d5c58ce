#pragma once

#include "dbapi/CDBApiFileEntry.h"
#include "dbapi/CDBApiVersionEntry.h"
#include "dbapi/CDBVersionMetaEntry.h"
#include "dbapi/CDeviceEntry.h"
#include "dbapi/CSpaceEntry.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "socketApi/CXmlProtocolHandler.h"

#include <QList>

class QXmlStreamReader;
class QXmlStreamWriter;
class CDBAPI;
class CAPIInterfaceController;

// The "query" provider of the socket API: local programs ask for spaces, members, devices,
// folders, files, versions and metadata, and may have a version's content restored into the
// restored-versions folder. Every request is answered at once; nothing is kept between requests.
class CQueryProtocolHandler : public CXmlProtocolHandler
{
    Q_OBJECT

public:
    // How many versions go with a file: none, the current one, all.
    enum _IncludeIdentifier_
    {
        eIncludeNone = 0,
        eIncludeLast = 1,
        eIncludeAll = 2
    };

    Q_INVOKABLE CQueryProtocolHandler(const CChannelConfig *channelConfig, const CApiConfig *portConfig,
        AChannelPeer *peer, QObject *parent);
    Q_INVOKABLE CQueryProtocolHandler(
        const CChannelConfig *channelConfig, const CApiConfig *portConfig, AChannelPeer *peer);
    ~CQueryProtocolHandler() override;

    bool initialize() override;
    bool finalize() override;
    void process(const QByteArray &in, QByteArray &out) override;
    void process(const QByteArray &in) override;
    using CXmlProtocolHandler::process;

    _IncludeIdentifier_ parseInclude(const QVariant &value, const QString *method);

    // The records of the replies.
    void spaceEntryToXml(QXmlStreamWriter &xmlOut, const CSpaceEntry &space);
    void userEntryToXml(QXmlStreamWriter &xmlOut, const CSpaceEntry &space, const CUserEntry &user);
    void userDeviceEntryToXml(QXmlStreamWriter &xmlOut, const CSpaceEntry &space, const CUserEntry &user,
        const CDeviceEntry &device);
    void userMetaEntryToXml(QXmlStreamWriter &xmlOut, const CSpaceEntry &space, const CUserEntry &user,
        const CUserMetaEntry &meta);
    int apiFileEntryToXml(QXmlStreamWriter &xmlOut, const CDBApiFileEntry &file, _IncludeIdentifier_ include,
        const QList<CDBApiVersionEntry> &versions);
    void apiVersionEntryToXml(QXmlStreamWriter &xmlOut, const CDBApiVersionEntry &version);
    void versionMetaEntryToXml(QXmlStreamWriter &xmlOut, const CDBVersionMetaEntry &meta);
    int writeVersions(QXmlStreamWriter &xmlOut, const CDBApiFileEntry &file, _IncludeIdentifier_ include,
        const QList<CDBApiVersionEntry> &versions);

    // The time form of the records: "yyyy-MM-dd hh:mm:ss:zzz".
    static QString timeText(const QDateTime &time);

signals:
    void switchToChannelConfig(const CChannelConfig *channelConfig);

protected:
    Q_INVOKABLE bool getallusers(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getuser(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getallusermetas(
        QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getusermeta(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getalldevices(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getdevice(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getallspaces(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getspace(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getdircontent(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getfileordir(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getallversions(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getversion(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getallversionmetas(
        QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool getversionmeta(QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);
    Q_INVOKABLE bool internalblobtofile(
        QXmlStreamReader *xmlIn, QXmlStreamWriter *xmlOut, const QString *method);

private:
    // Reads required attributes as bytes; false once one fails (its error is written).
    bool readBytes(
        QXmlStreamReader *xmlIn, std::initializer_list<std::pair<const char *, QByteArray *>> attributes);
    // The look-up's code as the error reply: false for anything but 0.
    bool checkCode(QXmlStreamReader *xmlIn, int code, const QString *method);
    // The member commands' rights check and, for personal data, the peer check.
    bool memberAccess(
        QXmlStreamReader *xmlIn, const QByteArray &spaceID, const QString *method, bool personal);
    // userId and spaceId of a member request, with the checks above.
    bool readMemberRequest(QXmlStreamReader *xmlIn, QByteArray &userID, QByteArray &spaceID,
        const QString *method, bool personal);
    CDBAPI *dataBase() const;
    static CAPIInterfaceController &controller();
};
