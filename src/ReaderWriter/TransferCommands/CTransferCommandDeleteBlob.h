/*
 * Deletes one depot object through a CDelete that is handed in after construction. Until then the
 * command counts as empty, and starting, aborting or resetting it fails the assertion.
 */
#pragma once

#include "ATransferCommand.h"

#include <QMetaType>
#include <QSharedPointer>

class CDelete;

// The deletion of one depot object (a version's blob or a published version).
class CTransferCommandDeleteBlob : public ATransferCommand
{
public:
    CTransferCommandDeleteBlob();
    CTransferCommandDeleteBlob(const CTransferCommandDeleteBlob &other);
    ~CTransferCommandDeleteBlob() override;

    // The command takes ownership: its destructor passes the operation to deleteLater().
    void setDelete(CDelete *operation) { m_Delete = operation; }
    CDelete *getDelete() const { return m_Delete; }

    int getCommandType() const override { return 2; }
    bool isEmptyMessage() const override { return m_Delete == nullptr; }
    void abort() override;
    void reset() override;
    bool hostDontSupportRangeRequest() const override;
    void startTransfer() override;

private:
    // Not carried over by the copy constructor, so a copy starts empty.
    CDelete *m_Delete = nullptr;
};

Q_DECLARE_METATYPE(QSharedPointer<CTransferCommandDeleteBlob>)
