#pragma once

#include "CEventsSpace.h"

// The space's version number was raised.
class CEventSpaceUpdateVersion : public CEventsSpace
{
    Q_OBJECT

public:
    explicit CEventSpaceUpdateVersion(QObject *parent = nullptr);
    CEventSpaceUpdateVersion(const CEventSpaceUpdateVersion &other);
    ~CEventSpaceUpdateVersion() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventSpaceUpdateVersion *copyEvent() override;

    int getNewSpaceVersion() const { return m_NewSpaceVersion; }
    void setNewSpaceVersion(int value) { m_NewSpaceVersion = value; }

protected:
    int m_NewSpaceVersion;
};
