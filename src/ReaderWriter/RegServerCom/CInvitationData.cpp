/*
 * Holds one invitation and its member list, and makes the type usable as an argument of queued
 * signals once registerInvitationMetaTypes() has run.
 */
#include "CInvitationData.h"

#include "InvitationInfo.h"
#include "threading/QVAssert.h"

CInvitationData::CInvitationData(_EInvitationType_ type)
    : m_LocalSpaceID(0)
    , m_SendSuccess(false)
    , m_InvitationType(type)
    , m_IsOwnInvitation(false)
    , m_IsInviteOwnDevices(false)
    , m_IsInviteStoreForwardFutureDevices(false)
{
}

CInvitationData::CInvitationData(const CInvitationData &other) = default;
CInvitationData &CInvitationData::operator=(const CInvitationData &other) = default;
CInvitationData::~CInvitationData() = default;

CMemberInviteDataWrapper &CInvitationData::getMemberAt(int pos)
{
    // With two members, positions 0 and 1 pass. The returned reference points into the list, so it
    // may dangle after a later addMember().
    if (pos < 0 || pos >= m_Members.size())
        qvThrowAssert("(pos >= 0) && (pos < m_Members.size())", __FILE__, __LINE__);
    return m_Members[pos];
}

void CInvitationData::addMember(const CMemberInviteDataWrapper &member)
{
    // Members compare by user name and e-mail without regard to case, so the first entry stays and
    // a later duplicate's status is lost.
    if (!m_Members.contains(member))
        m_Members.append(member);
}

void CInvitationData::copyData(const CInvitationData *other)
{
    if (other && other != this)
        *this = *other;
}

void registerInvitationMetaTypes()
{
    // The static initialiser registers the types on the first call only.
    static const int ids[] = {
        qRegisterMetaType<CInvitationData>("CInvitationData"),
        qRegisterMetaType<CMemberInviteDataWrapper>("CMemberInviteDataWrapper"),
        qRegisterMetaType<EInvitationType>("EInvitationType"),
        qRegisterMetaType<InvitationInfo *>("InvitationInfo*"),
    };
    Q_UNUSED(ids)
}
