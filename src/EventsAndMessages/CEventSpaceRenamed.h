#pragma once

#include "CEventsSpace.h"

// The space got a new name.
class CEventSpaceRenamed : public CEventsSpace
{
    Q_OBJECT

public:
    explicit CEventSpaceRenamed(QObject *parent = nullptr);
    CEventSpaceRenamed(const CEventSpaceRenamed &other);
    ~CEventSpaceRenamed() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventSpaceRenamed *copyEvent() override;

    QString getNewSpaceName() const { return m_NewSpaceName; }
    void setNewSpaceName(const QString &value) { m_NewSpaceName = value; }

protected:
    QString m_NewSpaceName;
};
