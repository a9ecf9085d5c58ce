#include "CInvitationData.h"

#include "InvitationInfo.h"
#include "threading/QVAssert.h"

#include <new>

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
    if (pos >= 0 && pos < m_Members.count())
        return m_Members[pos];
    qvPrintAssert("(pos >= 0) && (pos < m_Members.count())", __FILE__, __LINE__);
    // No member lives there: the caller gets an empty one of its own thread, made
    // afresh on every such call, so nothing outside the list is read or written.
    thread_local CMemberInviteDataWrapper outOfRange;
    outOfRange.~CMemberInviteDataWrapper();
    new (&outOfRange) CMemberInviteDataWrapper();
    return outOfRange;
}

void CInvitationData::addMember(const CMemberInviteDataWrapper &member)
{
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
    static const int ids[] = {
        qRegisterMetaType<CInvitationData>("CInvitationData"),
        qRegisterMetaType<CMemberInviteDataWrapper>("CMemberInviteDataWrapper"),
        qRegisterMetaType<EInvitationType>("EInvitationType"),
        qRegisterMetaType<InvitationInfo *>("InvitationInfo*"),
    };
    Q_UNUSED(ids)
}
