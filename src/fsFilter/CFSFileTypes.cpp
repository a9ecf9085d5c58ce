/*
 * Keeps two hash tables side by side, one from application to group and one from application to
 * file types. Questions about an application are direct hash lookups, while questions about a
 * group walk the whole group table, since there is no reverse index. The tables are independent:
 * an application may be in one and not the other, and removing it from one leaves the other as it
 * was. The forms that take both a group and an application write the group first.
 */
#include "CFSFileTypes.h"

#include <QSet>

CFSFileTypes::CFSFileTypes() { }

CFSFileTypes::~CFSFileTypes() { }

bool CFSFileTypes::getApplicationGroups(QList<QString> &groups) const
{
    groups.clear();
    if (m_ApplicationGroups.isEmpty())
        return false;
    // Applications may share a group, so the set lets a name through once: a in X, b in X and c in
    // Y give X and Y, in the hash's arbitrary order.
    QSet<QString> seen;
    for (const QString &group : m_ApplicationGroups) {
        if (!seen.contains(group)) {
            seen.insert(group);
            groups.append(group);
        }
    }
    return true;
}

bool CFSFileTypes::getApplicationsByGroup(const QString &group, QList<QString> &applications) const
{
    applications.clear();
    for (auto it = m_ApplicationGroups.constBegin(); it != m_ApplicationGroups.constEnd(); ++it) {
        if (it.value() == group)
            applications.append(it.key());
    }
    return !applications.isEmpty();
}

bool CFSFileTypes::getGroupByApplication(const QString &application, QString &group) const
{
    // On a miss, group keeps what the caller had in it; the list getters clear their output first.
    const auto it = m_ApplicationGroups.constFind(application);
    if (it == m_ApplicationGroups.constEnd())
        return false;
    group = it.value();
    return true;
}

bool CFSFileTypes::getApplications(QList<QString> &applications) const
{
    applications.clear();
    if (m_FileTypes.isEmpty())
        return false;
    // Keys of the file-types table only, so an application that was merely given a group is not
    // listed.
    applications = m_FileTypes.keys();
    return true;
}

bool CFSFileTypes::getFileTypes(const QString &application, QStringList &fileTypes) const
{
    fileTypes.clear();
    const auto it = m_FileTypes.constFind(application);
    if (it == m_FileTypes.constEnd())
        return false;
    fileTypes = it.value();
    return true;
}

bool CFSFileTypes::fileTypesExists(const QString &application) const
{
    return m_FileTypes.contains(application);
}

bool CFSFileTypes::applicationGroupExists(const QString &group) const
{
    for (const QString &held : m_ApplicationGroups) {
        if (held == group)
            return true;
    }
    return false;
}

void CFSFileTypes::setFileTypes(const QString &application, const QStringList &fileTypes)
{
    m_FileTypes.insert(application, fileTypes);
}

bool CFSFileTypes::addFileTypes(const QString &application, const QStringList &fileTypes)
{
    // operator[] starts an empty list for a new application. Duplicates stay: [txt] plus [txt,
    // doc] gives [txt, txt, doc].
    m_FileTypes[application].append(fileTypes);
    return true;
}

bool CFSFileTypes::removeFileTypes(const QString &application)
{
    return m_FileTypes.remove(application) > 0;
}

void CFSFileTypes::setFileTypes(
    const QString &group, const QString &application, const QStringList &fileTypes)
{
    // Through the interface, so that a subclass's single operations take part.
    setAppGroup(application, group);
    setFileTypes(application, fileTypes);
}

bool CFSFileTypes::addFileTypes(
    const QString &group, const QString &application, const QStringList &fileTypes)
{
    QString held;
    if (getGroupByApplication(application, held)) {
        // An application has one group, so adding under a different one is refused and changes
        // nothing.
        if (held != group)
            return false;
        return addFileTypes(application, fileTypes);
    }
    setAppGroup(application, group);
    return addFileTypes(application, fileTypes);
}

// The group's members keep their group, so it still exists afterwards. To drop both, call this
// before removeAppGroup, after which no application would be found for the group.
bool CFSFileTypes::removeFileTypesByGroup(const QString &group)
{
    QList<QString> applications;
    if (!getApplicationsByGroup(group, applications))
        return false;
    bool removed = false;
    for (const QString &application : applications) {
        if (removeFileTypes(application))
            removed = true;
    }
    return removed;
}

void CFSFileTypes::setAppGroup(const QString &application, const QString &group)
{
    m_ApplicationGroups.insert(application, group);
}

bool CFSFileTypes::removeAppGroup(const QString &group)
{
    bool removed = false;
    for (auto it = m_ApplicationGroups.begin(); it != m_ApplicationGroups.end();) {
        if (it.value() == group) {
            // erase returns the next position; stepping on from it as well would skip an entry.
            it = m_ApplicationGroups.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

bool CFSFileTypes::operator==(const CFSFileTypes &other) const
{
    // The order inside a file-type list counts, the order of the hash entries does not.
    return m_ApplicationGroups == other.m_ApplicationGroups && m_FileTypes == other.m_FileTypes;
}
