#pragma once

#include "threading/CBasicThread.h"

// The one-shot worker thread of a message builder: one building run for one
// space (its worker, a CMessageBuilder, is moved in for the run).
class CMessageBuilderThread : public CBasicThread
{
    Q_OBJECT

public:
    explicit CMessageBuilderThread(QObject *parent = nullptr);
    ~CMessageBuilderThread() override;

    unsigned int getSpaceID() const { return m_SpaceID; }
    void setSpaceID(unsigned int spaceID) { m_SpaceID = spaceID; }

protected:
    int runMethod() override;

private:
    unsigned int m_SpaceID = 0;
};
