#pragma once

#include "EventsAndMessages/CSerializeXmlFactory.h"

#include <QString>
#include <QVariant>
#include <QVector>

class CDBAPI;
class ISerializable;
class QXmlStreamWriter;

// The work behind CSerializeXmlFactory: the collected tree, its rendering and the
// completion of version ids from the database.
class CSerializeXmlFactoryPrivate : public CSerializeXmlFactory::CBackend
{
public:
    using CListEntry = CSerializeXmlFactory::CListEntry;

    CSerializeXmlFactoryPrivate(CSerializeXmlFactory &owner, QXmlStreamWriter &writer, CDBAPI *dataBase);

    void writeValue(const QString &name, const QVariant &value, CSerializeXmlFactory::_Attribute_ kind,
        const QString &firstQualifier, const QString &secondQualifier) override;
    void writeQVClass(const ISerializable *object) override;
    void writeParent(const QString &name) override;
    void writeEndParent() override;
    void writeToXmlStream(const ISerializable *object) override;
    void setPersonalDataAllowed(bool allowed) override { m_PersonalDataAllowed = allowed; }

private:
    void entryToXml(CListEntry &entry);
    CListEntry *openEntry(const QString &key, int kind);
    // The file of a version id from the database; empty when not found.
    QString lookUpFileID(unsigned int spaceID, const QString &versionGlobalID, bool listItem);

    CSerializeXmlFactory &m_Owner;
    CListEntry m_Root;
    QXmlStreamWriter &m_Writer;
    QVector<CListEntry *> m_Stack;
    CDBAPI *m_DataBase;
    bool m_PersonalDataAllowed = false;
};
