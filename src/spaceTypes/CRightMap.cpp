/*
 * Keeps the role names and right flags in three maps: key to role name, role name to flag word,
 * and single flag to its text. The constructor fills them with the standard roles and the flag
 * texts; setUserRightsAndFlags() then takes in roles from settings lines and
 * getAllRightsAndFlags() writes them back. The role name links the first two maps, so a role needs
 * setRight() and setRightFlags() with the same spelling.
 */
#include "CRightMap.h"

#include <QCoreApplication>

// These words are lookup keys and go into the settings lines, so they stay untranslated;
// cStandardRoleTexts must hold the same words, or shownRoleName() finds no match.
const QString CRightMap::C_LESEN = QStringLiteral("Read");
const QString CRightMap::C_SCHREIBEN = QStringLiteral("Read / Write");
const QString CRightMap::C_SUPERUSER = QStringLiteral("SuperUser");
const QString CRightMap::C_ADMIN = QStringLiteral("Administrator");

namespace {
// The standard roles' shown names, in the catalogue under their stored names.
const char *const cStandardRoleTexts[]
    = {QT_TRANSLATE_NOOP("CRightMap", "Read"), QT_TRANSLATE_NOOP("CRightMap", "Read / Write"),
        QT_TRANSLATE_NOOP("CRightMap", "SuperUser"), QT_TRANSLATE_NOOP("CRightMap", "Administrator")};
const unsigned int cFirstUserRoleKey = 14;
const unsigned int cLastStandardKey = 4;
} // namespace

CRightMap::CRightMap()
{
    initRights();
    // Lets the flag word travel through queued connections.
    qRegisterMetaType<CRightMap::ERightFlags>("CRightMap::ERightFlags");
}

CRightMap::~CRightMap() = default;

void CRightMap::initRights()
{
    m_RightNames.insert(1, C_LESEN);
    m_RightNames.insert(2, C_SCHREIBEN);
    m_RightNames.insert(3, C_SUPERUSER);
    m_RightNames.insert(4, C_ADMIN);

    const struct
    {
        int flag;
        const char *text;
    } texts[] = {{RIGHT_SEE_MEMBERS, QT_TRANSLATE_NOOP("CRightMap", "andere Mitglieder sichtbar machen")},
        {RIGHT_INVITE_MEMBERS, QT_TRANSLATE_NOOP("CRightMap", "Mitglieder einladen")},
        {RIGHT_DELETE_MEMBERS, QT_TRANSLATE_NOOP("CRightMap", "Mitglieder loeschen")},
        {RIGHT_CHANGE_RIGHTS, QT_TRANSLATE_NOOP("CRightMap", "Rechte aendern")},
        {RIGHT_RENAME_SPACE, QT_TRANSLATE_NOOP("CRightMap", "Space umbenennen")},
        {RIGHT_DELETE_SPACE_FINALLY, QT_TRANSLATE_NOOP("CRightMap", "Space entgueltig loeschen")},
        {RIGHT_PUBLISH_VERSION, QT_TRANSLATE_NOOP("CRightMap", "Version publizieren")},
        {RIGHT_DELETE_FILE_FINALLY, QT_TRANSLATE_NOOP("CRightMap", "Datei entgueltig loeschen")},
        {RIGHT_MODIFY_FILE, QT_TRANSLATE_NOOP("CRightMap", "Datei veraendern")},
        {RIGHT_RESTORE_FILE, QT_TRANSLATE_NOOP("CRightMap", "Datei wiederherstellen")}};
    // Translated once, here: the translator has to be installed before the instance is made, and a
    // later language change does not reach these texts.
    for (const auto &t : texts)
        m_FlagTexts.insert(ERightFlags(t.flag), QCoreApplication::translate("CRightMap", t.text));

    // The role names are not translated: the settings file, the role editor and isStandardRight
    // all look the flags up by the names of m_RightNames, so both maps use the same words.
    m_RightFlags.insert(C_LESEN, ERightFlags(1));
    // 1345 is 1024 + 256 + 64 + 1: modify files, the unlabelled right, publish versions and see
    // members.
    m_RightFlags.insert(C_SCHREIBEN, ERightFlags(1345));
    // 1875 is 1345 plus 512, 16 and 2: restore files, rename the space and invite members.
    m_RightFlags.insert(C_SUPERUSER, ERightFlags(1875));
    // 2047 is 1024 + 1023, all eleven flags.
    m_RightFlags.insert(C_ADMIN, ERightFlags(2047));
}

QString CRightMap::shownRoleName(const QString &storedName)
{
    for (const char *text : cStandardRoleTexts)
        if (storedName == QLatin1String(text))
            return QCoreApplication::translate("CRightMap", text);
    return storedName;
}

bool CRightMap::isStandardRight(QString name)
{
    return name == C_LESEN || name == C_SCHREIBEN || name == C_SUPERUSER || name == C_ADMIN;
}

CRightMap::ERightFlags CRightMap::getAdminKey() const
{
    return ERightFlags(2047);
}

int CRightMap::getRightCount() const
{
    return m_RightNames.size();
}

unsigned int CRightMap::getKey(QString name) const
{
    for (auto it = m_RightNames.constBegin(); it != m_RightNames.constEnd(); ++it)
        if (it.value() == name)
            return it.key();
    return 0;
}

QString CRightMap::getRight(int key) const
{
    if (key < 0)
        return QString();
    return m_RightNames.value(unsigned(key));
}

CRightMap::ERightFlags CRightMap::getFlags(QString name) const
{
    return m_RightFlags.value(name, ERightFlags());
}

// Only an exact match of the whole word counts. Roles with equal flags are found in name order: a
// user role "Auditor" with flags 1 would be returned before "Read".
QString CRightMap::getRightNameByFlags(ERightFlags flags) const
{
    for (auto it = m_RightFlags.constBegin(); it != m_RightFlags.constEnd(); ++it)
        if (int(it.value()) == int(flags))
            return it.key();
    return QLatin1String("");
}

// For one flag at a time: a combination, or 256, has no entry and gives an empty string.
QString CRightMap::getFlagData(ERightFlags flag) const
{
    return m_FlagTexts.value(flag);
}

void CRightMap::setRight(unsigned int key, QString name)
{
    m_RightNames.insert(key, name);
}

void CRightMap::setRightFlags(QString name, ERightFlags flags)
{
    m_RightFlags.insert(name, flags);
}

bool CRightMap::deleteRight(QString name)
{
    const unsigned int key = getKey(name);
    // Covers both the standard roles, 1 to 4, and the 0 that getKey() gives for an unknown name.
    if (key <= cLastStandardKey)
        return false;
    return m_RightNames.remove(key) > 0;
}

unsigned int CRightMap::getLastKey() const
{
    return m_RightNames.isEmpty() ? 0 : m_RightNames.lastKey();
}

// In key order, but an index is not a key: a user role with key 14 that follows the standard four
// has index 4.
QStringList CRightMap::getRights() const
{
    return m_RightNames.values();
}

QStringList CRightMap::flagTexts(std::initializer_list<int> flags) const
{
    QStringList list;
    for (int flag : flags)
        list << m_FlagTexts.value(ERightFlags(flag));
    return list;
}

QStringList CRightMap::getMemberFlagData() const
{
    return flagTexts({1, 2, 4, 8});
}

QStringList CRightMap::getSpaceFlagData() const
{
    return flagTexts({16, 32});
}

QStringList CRightMap::getFileFlagData() const
{
    return flagTexts({64, 128, 1024, 512});
}

QStringList CRightMap::getAllRightsAndFlags() const
{
    QStringList list;
    for (auto it = m_RightNames.constBegin(); it != m_RightNames.constEnd(); ++it)
        list << it.value() + QLatin1Char(',') + QStringLiteral("%1,").arg(int(getFlags(it.value())));
    return list;
}

// Keys come from the position in the list, not from the text, so the first four entries have to be
// the standard roles in key order. A fifth entry "Guest,1,64," gets key 14 and flags 65. Roles
// already in the maps are not cleared first.
void CRightMap::setUserRightsAndFlags(QStringList entries)
{
    unsigned int key = 1;
    for (const QString &entry : qAsConst(entries)) {
        QStringList parts = entry.split(QLatin1Char(','), Qt::SkipEmptyParts, Qt::CaseSensitive);
        // An entry without any part (empty, or commas only) names no role: skipped, and it takes
        // no key either.
        if (parts.isEmpty())
            continue;
        const QString name = parts.takeFirst();
        if (!parts.isEmpty())
            setRight(key, name);
        int flags = 0;
        // A part that is no number counts as 0.
        for (const QString &part : qAsConst(parts))
            flags |= part.toInt();
        setRightFlags(name, ERightFlags(flags));
        key = key == cLastStandardKey ? cFirstUserRoleKey : key + 1;
    }
}
