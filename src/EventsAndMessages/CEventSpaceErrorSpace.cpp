#include "CEventSpaceErrorSpace.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventSpaceErrorSpace::CEventSpaceErrorSpace(QObject *parent)
    : CEventsSpace(parent)
    , m_ErrorMessage(emptyEventText())
    , m_Type(emptyEventText())
    , m_Name(emptyEventText())
    , m_Value(emptyEventText())
    , m_Resolved(false)
{
}

CEventSpaceErrorSpace::CEventSpaceErrorSpace(const CEventSpaceErrorSpace &other)
    : CEventsSpace(other)
    , m_ErrorMessage(other.m_ErrorMessage)
    , m_Type(other.m_Type)
    , m_Name(other.m_Name)
    , m_Value(other.m_Value)
    , m_Resolved(other.m_Resolved)
{
}

CEventSpaceErrorSpace::~CEventSpaceErrorSpace() { }

QDataStream &CEventSpaceErrorSpace::serializeObject(QDataStream &stream)
{
    CEventsSpace::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_ErrorMessage);
    ASerializeFactory::writeString(stream, m_Type);
    ASerializeFactory::writeString(stream, m_Name);
    ASerializeFactory::writeString(stream, m_Value);
    ASerializeFactory::writeBool(stream, m_Resolved);
    return stream;
}

QDataStream &CEventSpaceErrorSpace::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsSpace::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_ErrorMessage = ASerializeFactory::readString(stream);
    // Values that came with class version 1001: the full version recorded by
    // compareVersions decides, not the byte argument.
    if (streamVersionUnlocked() > 1000) {
        m_Type = ASerializeFactory::readString(stream);
        m_Name = ASerializeFactory::readString(stream);
        m_Value = ASerializeFactory::readString(stream);
        m_Resolved = ASerializeFactory::readBool(stream);
    }
    return stream;
}

const QString CEventSpaceErrorSpace::HOST_ERROR_1_TEXT_0 = QString::fromUtf8(
    QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Host-Betreiber zwecks Wartung deaktiviert!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_1_TEXT_1 = QString::fromUtf8(
    QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Host-Betreiber nach der Wartung wieder aktiviert!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_2_TEXT_0
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Space-Besitzer deaktiviert!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_2_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Space-Besitzer wieder aktiviert!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_4_TEXT_0
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde geloscht!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_4_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde wieder hergestellt!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_8_TEXT_0
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Das Speicherlimit Ihres Depots wurde erreicht!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_8_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Das Speicherlimit Ihres Depots ist ok!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_16_TEXT_0
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Das Speicherlimit Ihres Depots wurde erreicht!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_16_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Das Speicherlimit Ihres Depots ist ok!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_32_TEXT_0 = QString::fromUtf8(
    QT_TRANSLATE_NOOP("QObject", "Das Transferlimit Ihres Depots fuer diesen Monat wurde erreicht!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_32_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Das Transferlimit Ihres Depots ist ok!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_64_TEXT_0
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde deaktiviert!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_64_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde wieder aktiviert!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_128_TEXT_0 = QString::fromUtf8(
    QT_TRANSLATE_NOOP("QObject", "Der Space wurde auf Read-Only gesetzt. Keine Uploads mehr moeglich!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_128_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Uploads zum Space sind wieder moeglich!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_256_TEXT_0
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Host-Admin deaktiviert!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_256_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde vom Host-Admin wieder aktiviert!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_512_TEXT_0 = QString::fromUtf8(QT_TRANSLATE_NOOP(
    "QObject", "Der Space wurde zwecks Restore eines Backups verruebergehend deaktiviert!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_512_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde wieder aktiviert!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_1024_TEXT_0
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde geloescht!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_1024_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Der Space wurde wieder hergestellt!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_LOGIN_TEXT_0
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Logindaten sind falsch!"));
const QString CEventSpaceErrorSpace::HOST_ERROR_LOGIN_TEXT_1
    = QString::fromUtf8(QT_TRANSLATE_NOOP("QObject", "Logindaten werden wieder akzeptiert!"));

QV_EVENT_IDENTITY(CEventSpaceErrorSpace, C_EVENTTYPE_SPACE_ERROR, 1001)
QV_EVENT_COPY(CEventSpaceErrorSpace, CEventSpaceErrorSpace)
