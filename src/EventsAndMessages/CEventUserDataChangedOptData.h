#pragma once

#include "CEventsUser.h"

// A member changed the optional data of the profile. Set only by reading the binary form.
class CEventUserDataChangedOptData : public CEventsUser
{
    Q_OBJECT

public:
    explicit CEventUserDataChangedOptData(QObject *parent = nullptr);
    CEventUserDataChangedOptData(const CEventUserDataChangedOptData &other);
    ~CEventUserDataChangedOptData() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventUserDataChangedOptData *copyEvent() override;

public:
    QString newFirstName;
    QString newLastName;
    QString newEMail;
};
