#include "CMemberInviteDataWrapper.h"

#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

CMemberInviteDataWrapper::CMemberInviteDataWrapper()
    : m_Status(0)
    , m_LocalUserID(0)
{
}

CMemberInviteDataWrapper::CMemberInviteDataWrapper(const CMemberInviteDataWrapper &other) = default;
// Members are copied by copy construction only (as the list and the meta-type
// system do); an assignment is a programming error and changes nothing.
CMemberInviteDataWrapper &CMemberInviteDataWrapper::operator=(const CMemberInviteDataWrapper &other)
{
    Q_UNUSED(other)
    qvPrintAssert("false", __FILE__, __LINE__);
    return *this;
}
CMemberInviteDataWrapper::~CMemberInviteDataWrapper() = default;

bool CMemberInviteDataWrapper::operator==(const CMemberInviteDataWrapper &other) const
{
    return m_UserName.compare(other.m_UserName, Qt::CaseInsensitive) == 0
        && m_EMail.compare(other.m_EMail, Qt::CaseInsensitive) == 0;
}

QString CMemberInviteDataWrapper::rightsText(QFlags<CRightMap::ERightFlag> rights)
{
    // Qt's notation of a flag set: every set bit from the lowest up, in hex.
    QStringList bits;
    const quint32 value = quint32(int(rights));
    for (int bit = 0; bit < 32; ++bit) {
        if (value & (quint32(1) << bit))
            bits << QStringLiteral("0x") + QString::number(quint32(1) << bit, 16);
    }
    return QStringLiteral("QFlags(") + bits.join(QLatin1Char('|')) + QLatin1Char(')');
}

void CMemberInviteDataWrapper::setRights(QFlags<CRightMap::ERightFlag> rights)
{
    QV_LOG_DEBUG << qPrintable(rightsText(rights));
    m_Rights = rights;
}
