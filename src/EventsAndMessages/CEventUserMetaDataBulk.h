#pragma once

#include "CEventsUser.h"
#include <QStringList>

// A member publishes several meta-data entries: position i of the three lists is
// entry i. Lists of unequal length, as a received event can bring them, are kept as they are.
class CEventUserMetaDataBulk : public CEventsUser
{
    Q_OBJECT

public:
    explicit CEventUserMetaDataBulk(QObject *parent = nullptr);
    CEventUserMetaDataBulk(const CEventUserMetaDataBulk &other);
    ~CEventUserMetaDataBulk() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventUserMetaDataBulk *copyEvent() override;
    // Appends one entry to the three lists at once.
    void addMetaData(const QString &type, const QString &name, const QString &value);

public:
    QString globalSpaceID;
    QStringList types;
    QStringList names;
    QStringList values;
};
