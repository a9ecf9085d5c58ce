#pragma once

#include "CEventsUser.h"

// A member leaves the space.
class CEventUserLeaves : public CEventsUser
{
    Q_OBJECT

public:
    explicit CEventUserLeaves(QObject *parent = nullptr);
    CEventUserLeaves(const CEventUserLeaves &other);
    ~CEventUserLeaves() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventUserLeaves *copyEvent() override;

    bool getDeleteLocaly() const { return m_DeleteLocaly; }
    void setDeleteLocaly(bool value) { m_DeleteLocaly = value; }

protected:
    bool m_DeleteLocaly;
};
