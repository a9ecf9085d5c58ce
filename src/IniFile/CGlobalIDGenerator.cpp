/*
 * Makes identifiers in two ways: createGlobalID() joins the texts of the clock, a random number
 * and a counter, while accountMemberID() hashes an account's names, so that equal accounts give
 * equal text. The counter is shared by the whole process and guarded by m_Mutex, which
 * createGlobalID() holds from reading the clock to joining the parts. Both results are 31
 * characters long.
 */
#include "CGlobalIDGenerator.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

namespace {

QMutex m_Mutex;
quint32 m_Counter = 0;

// The pseudo-random range of the platform's old generator: 0 to 2^31 - 1.
quint32 nextRandom()
{
    return QRandomGenerator::global()->generate() & 0x7FFFFFFFu;
}

} // namespace

QString CGlobalIDGenerator::timePart(quint32 time)
{
    // Overlapping pairs: the value moves by one hex digit per pair.
    QString text;
    // 0x12345678 gives 78, 67, 56, 45, 34, 23, 12, 01: the lowest digits come first.
    for (int i = 0; i < 8; ++i) {
        text += QString::number((time >> 4) & 0xF, 16);
        text += QString::number(time & 0xF, 16);
        time >>= 4;
    }
    return text;
}

QString CGlobalIDGenerator::randomPart(quint32 random)
{
    QString text;
    for (int i = 0; i < 7; ++i) {
        // The value shrinks by 16 but is printed modulo 10, so these are not its decimal digits:
        // 1234567 gives 7021810.
        text += QString::number(random % 10, 10);
        random >>= 4;
    }
    return text;
}

QString CGlobalIDGenerator::counterPart(quint32 counter)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        text += QString::number((counter >> 4) & 0xF, 16);
        text += QString::number(counter & 0xF, 16);
        counter >>= 4;
    }
    return text;
}

QString CGlobalIDGenerator::createGlobalID()
{
    QMutexLocker locker(&m_Mutex);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const quint32 ms = static_cast<quint32>(now.time().msec());
    const quint32 seconds = static_cast<quint32>(now.toSecsSinceEpoch());
    const quint32 time = seconds * 1000u + ms; // wraps modulo 2^32 by design

    const quint32 random = static_cast<quint32>(nextRandom() / 2147483647.0 * 10000000.0);

    // Zero means not seeded yet; a counter that has wrapped round to zero is seeded anew.
    if (m_Counter == 0)
        m_Counter = static_cast<quint32>(static_cast<int>(nextRandom() / 2147483647.0 * 2147483647.0));
    ++m_Counter;

    return (timePart(time) + randomPart(random) + counterPart(m_Counter)).toUpper();
}

QString CGlobalIDGenerator::accountMemberID(
    const QString &globalSpaceID, const QString &userName, const QString &regServerName)
{
    if (globalSpaceID.isEmpty() || userName.isEmpty())
        return QString();
    // Each part ends with a zero byte, so no two accounts share the hashed text.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part :
        {QStringLiteral("member"), globalSpaceID, userName.toLower(), regServerName.toLower()}) {
        hash.addData(part.toUtf8());
        hash.addData(QByteArray(1, '\0'));
    }
    return QString::fromLatin1(hash.result().toHex().left(31)).toUpper();
}
