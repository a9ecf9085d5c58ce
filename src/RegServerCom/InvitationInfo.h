#pragma once

#include "EventsAndMessages/IGuardedEmit.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

// One received invitation, handed from the invitation dialog through the
// main controller to the core by pointer under the guarded-emit count.
class InvitationInfo : public IGuardedEmit
{
public:
    InvitationInfo();
    InvitationInfo(const InvitationInfo &other);
    ~InvitationInfo() override;

    IGuardedEmit *copyEvent() override;

    quint32 invitationID;
    QString spaceName;
    QString globalSpaceID;
    QString inviterName;
    QString inviterRegServer;
    quint32 invitationType;
    QString invitationText;
    quint32 serverMessageID;
    QString spaceFolder;
    bool metadataOnly;
    QMap<QString, QVariant> profileValues;
    bool currentVersionsOnly;

private:
    InvitationInfo &operator=(const InvitationInfo &) = delete;
};

Q_DECLARE_METATYPE(InvitationInfo *)
