/*
 * Describes one invited member, whose identity is user name plus e-mail in any letter case; status
 * and local user id don't count, which decides what CInvitationData::addMember() takes as a
 * duplicate.
 */
#include "CMemberInviteDataWrapper.h"

CMemberInviteDataWrapper::CMemberInviteDataWrapper()
    : m_Status(0)
    , m_LocalUserID(0)
{
}

CMemberInviteDataWrapper::CMemberInviteDataWrapper(const CMemberInviteDataWrapper &other) = default;
CMemberInviteDataWrapper &CMemberInviteDataWrapper::operator=(const CMemberInviteDataWrapper &other)
    = default;
CMemberInviteDataWrapper::~CMemberInviteDataWrapper() = default;

bool CMemberInviteDataWrapper::operator==(const CMemberInviteDataWrapper &other) const
{
    return m_UserName.compare(other.m_UserName, Qt::CaseInsensitive) == 0
        && m_EMail.compare(other.m_EMail, Qt::CaseInsensitive) == 0;
}
