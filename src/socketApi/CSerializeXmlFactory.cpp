#include "EventsAndMessages/CSerializeXmlFactory.h"
#include "CSerializeXmlFactoryPrivate.h"

#include "QV2Interfaces/ISerializable.h"
#include "dbapi/CDBAPI.h"
#include "socketApi/CCombinedId.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/QVExceptionGuard.h"

#include <QDateTime>
#include <QStringList>
#include <QXmlStreamWriter>

namespace {

bool isNeverWritten(int kind)
{
    switch (kind) {
    case CSerializeXmlFactory::eAttrInternal:
    case CSerializeXmlFactory::eAttrLocalSpaceID:
    case CSerializeXmlFactory::eAttrLocalFileID:
    case CSerializeXmlFactory::eAttrLocalVersionID:
    case CSerializeXmlFactory::eAttrParentLocalSpaceID:
    case CSerializeXmlFactory::eAttrParentLocalFileID:
    case CSerializeXmlFactory::eAttrParentLocalVersionID:
    case CSerializeXmlFactory::eAttrOtherLocalSpaceID:
    case CSerializeXmlFactory::eAttrOtherLocalFileID:
    case CSerializeXmlFactory::eAttrOtherLocalVersionID:
        return true;
    default:
        return false;
    }
}

bool isVersionKind(int kind)
{
    return kind == CSerializeXmlFactory::eAttrGlobalVersionID
        || kind == CSerializeXmlFactory::eAttrParentGlobalVersionID
        || kind == CSerializeXmlFactory::eAttrOtherGlobalVersionID;
}

bool isFileKind(int kind)
{
    return kind == CSerializeXmlFactory::eAttrGlobalFileID
        || kind == CSerializeXmlFactory::eAttrParentGlobalFileID
        || kind == CSerializeXmlFactory::eAttrOtherGlobalFileID;
}

bool isList(const QVariant &value)
{
    return value.type() == QVariant::StringList || value.type() == QVariant::List;
}

// The values that name a member's person: they leave only towards the user himself.
bool isPersonal(const QString &key)
{
    static const QStringList keys {QStringLiteral("eMail"), QStringLiteral("registrationEMail"),
        QStringLiteral("firstName"), QStringLiteral("lastName"), QStringLiteral("newEMail"),
        QStringLiteral("newFirstName"), QStringLiteral("newLastName")};
    return keys.contains(key);
}

// The attribute text of a scalar, byte array or date-time; false for any other type.
bool attributeText(const QVariant &value, QString &text)
{
    switch (value.type()) {
    case QVariant::Bool:
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    case QVariant::Int:
    case QVariant::LongLong:
        text = QString::number(value.toLongLong());
        return true;
    case QVariant::UInt:
        text = QString::number(value.toUInt());
        return true;
    case QVariant::String:
        text = value.toString();
        return true;
    case QVariant::ByteArray:
        text = QString::fromLatin1(value.toByteArray().toHex());
        return true;
    case QVariant::DateTime: {
        const QDateTime time = value.toDateTime();
        text = time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")) : QString();
        return true;
    }
    default:
        return false;
    }
}

bool isScalar(const QVariant &value)
{
    switch (value.type()) {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::String:
        return true;
    default:
        return false;
    }
}

} // namespace

CSerializeXmlFactory::CSerializeXmlFactory(QXmlStreamWriter &writer, CDBAPI *dataBase)
    : m_Backend(new CSerializeXmlFactoryPrivate(*this, writer, dataBase))
{
}

CSerializeXmlFactoryPrivate::CSerializeXmlFactoryPrivate(
    CSerializeXmlFactory &owner, QXmlStreamWriter &writer, CDBAPI *dataBase)
    : m_Owner(owner)
    , m_Writer(writer)
    , m_DataBase(dataBase)
{
}

CSerializeXmlFactoryPrivate::CListEntry *CSerializeXmlFactoryPrivate::openEntry(const QString &key, int kind)
{
    if (m_Stack.isEmpty()) {
        m_Stack.append(&m_Root);
        return &m_Root;
    }
    std::unique_ptr<CListEntry> &slot = m_Stack.last()->m_Children[key];
    slot = std::make_unique<CListEntry>(kind);
    m_Stack.append(slot.get());
    return slot.get();
}

void CSerializeXmlFactoryPrivate::writeQVClass(const ISerializable *object)
{
    if (!object)
        return;
    openEntry(CSerializeXmlFactory::elementName(object->getClassTypeID()), CSerializeXmlFactory::eAttrClass);
    object->serializeObjectXml(m_Owner);
    // An object that closed more than it opened must not unbalance the caller.
    if (!m_Stack.isEmpty())
        m_Stack.removeLast();
}

void CSerializeXmlFactoryPrivate::writeParent(const QString &name)
{
    openEntry(name, CSerializeXmlFactory::eAttrNone);
}

void CSerializeXmlFactoryPrivate::writeEndParent()
{
    if (!m_Stack.isEmpty())
        m_Stack.removeLast();
}

QString CSerializeXmlFactoryPrivate::lookUpFileID(
    unsigned int spaceID, const QString &versionGlobalID, bool listItem)
{
    QByteArray fileID;
    bool found = false;
    if (!m_DataBase)
        return QString();
    qvExceptionGuard(__FUNCTION__, "getGlobalFileIDByGlobalVersionID", "Unkown exception.", [&] {
        found = m_DataBase->getGlobalFileIDByGlobalVersionID(spaceID, versionGlobalID.toLatin1(), fileID);
        if (!found) {
            if (listItem)
                QV_LOG_WARNING << "Failed getGlobalFileIDByGlobalVersionID!" << versionGlobalID;
            else
                QV_LOG_WARNING << "Failed getGlobalFileIDByGlobalVersionID!";
        }
    });
    return found ? QString::fromLatin1(fileID) : QString();
}

void CSerializeXmlFactoryPrivate::writeValue(const QString &name, const QVariant &value,
    CSerializeXmlFactory::_Attribute_ kind, const QString &firstQualifier, const QString &secondQualifier)
{
    if (m_Stack.isEmpty())
        return;
    if (!m_PersonalDataAllowed && isPersonal(name))
        return;
    const QString &spaceGlobalID = firstQualifier;
    unsigned int spaceID = 0;
    if (!spaceGlobalID.isEmpty())
        CExternalSpaceController::instance()->getSpaceIDByGlobalID(spaceGlobalID, spaceID);

    auto entry = std::make_unique<CListEntry>(kind);
    if (isVersionKind(kind)) {
        QString fileGlobalID = secondQualifier;
        if (value.type() == QVariant::StringList) {
            QStringList combined;
            for (const QString &item : value.toStringList()) {
                if (item.isEmpty() || spaceGlobalID.isEmpty()) {
                    QV_LOG_WARNING << "globalID not complete key=" << name << "value=" << item;
                    continue;
                }
                if (fileGlobalID.isEmpty() && spaceID != 0)
                    fileGlobalID = lookUpFileID(spaceID, item, true);
                if (!fileGlobalID.isEmpty())
                    combined << CCombinedId::version(spaceGlobalID, fileGlobalID, item);
            }
            entry->m_Value = combined;
        } else {
            const QString text = value.toString();
            if (text.isEmpty() || spaceGlobalID.isEmpty()) {
                QV_LOG_WARNING << "globalID not complete key=" << name;
            } else {
                if (fileGlobalID.isEmpty() && spaceID != 0)
                    fileGlobalID = lookUpFileID(spaceID, text, false);
                if (!fileGlobalID.isEmpty())
                    entry->m_Value = CCombinedId::version(spaceGlobalID, fileGlobalID, text);
            }
        }
    } else if (isFileKind(kind)) {
        if (value.type() == QVariant::StringList) {
            QStringList combined;
            for (const QString &item : value.toStringList()) {
                if (item.isEmpty() || spaceGlobalID.isEmpty()) {
                    QV_LOG_WARNING << "globalID not complete key=" << name << "value=" << item;
                    continue;
                }
                combined << CCombinedId::file(spaceGlobalID, item);
            }
            entry->m_Value = combined;
        } else {
            const QString text = value.toString();
            if (text.isEmpty() || spaceGlobalID.isEmpty())
                QV_LOG_WARNING << "globalID not complete key=" << name << "value=" << text;
            else
                entry->m_Value = CCombinedId::file(spaceGlobalID, text);
        }
    } else {
        entry->m_Value = value;
    }
    m_Stack.last()->m_Children[name] = std::move(entry);
}

void CSerializeXmlFactoryPrivate::writeToXmlStream(const ISerializable *object)
{
    if (!object)
        return;
    // Through the owner, as an object's nested objects are collected.
    m_Owner.writeQVClass(object);
    m_Writer.writeStartElement(CSerializeXmlFactory::elementName(object->getClassTypeID()));
    entryToXml(m_Root);
    m_Writer.writeEndElement();
    m_Root.m_Children.clear();
}

void CSerializeXmlFactoryPrivate::entryToXml(CListEntry &entry)
{
    auto &children = entry.m_Children;
    // Attributes first: every child element would end the start tag.
    for (auto it = children.begin(); it != children.end();) {
        const QVariant &value = it->second->m_Value;
        QString text;
        const bool always = value.type() == QVariant::ByteArray || value.type() == QVariant::DateTime;
        if ((always || isScalar(value)) && attributeText(value, text)) {
            if (always || !isNeverWritten(it->second->m_Kind))
                m_Writer.writeAttribute(it->first, text);
            it = children.erase(it);
        } else {
            ++it;
        }
    }
    // Class layers: their values belong to this element.
    for (auto it = children.begin(); it != children.end();) {
        if (!it->second->m_Value.isValid() && it->second->m_Kind != CSerializeXmlFactory::eAttrClass) {
            entryToXml(*it->second);
            it = children.erase(it);
        } else {
            ++it;
        }
    }
    // Nested objects.
    for (auto it = children.begin(); it != children.end();) {
        if (!it->second->m_Value.isValid() && it->second->m_Kind == CSerializeXmlFactory::eAttrClass) {
            m_Writer.writeStartElement(it->first);
            entryToXml(*it->second);
            m_Writer.writeEndElement();
            it = children.erase(it);
        } else {
            ++it;
        }
    }
    // Lists.
    for (auto it = children.begin(); it != children.end();) {
        const QVariant &value = it->second->m_Value;
        if (isList(value)) {
            if (!isNeverWritten(it->second->m_Kind)) {
                m_Writer.writeStartElement(it->first);
                for (const QVariant &item : value.toList()) {
                    m_Writer.writeStartElement(QStringLiteral("entry"));
                    m_Writer.writeAttribute(QStringLiteral("data"), item.toString());
                    m_Writer.writeEndElement();
                }
                m_Writer.writeEndElement();
            }
            it = children.erase(it);
        } else {
            ++it;
        }
    }
    if (!children.empty()) {
        QV_LOG_CRITICAL << "values of a type that is not written:" << children.size();
        children.clear();
    }
}
