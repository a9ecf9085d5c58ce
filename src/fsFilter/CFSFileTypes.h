/*
 * Declares a registry that gives an application one group and a list of file types, held by value
 * in two hash tables, so a copy can change without affecting its source. Queries report success as
 * a bool and fill an output argument. Changes go through virtual methods, and the combined
 * group-and-application forms call the single ones, so an override of a single step also takes
 * part in them.
 */
#pragma once

#include "IFSFileTypes.h"

#include <QHash>

// The plain in-memory registry; used by one thread at a time. Names compare exactly.
class CFSFileTypes : public IFSFileTypes
{
public:
    CFSFileTypes();
    CFSFileTypes(const CFSFileTypes &other) = default;
    CFSFileTypes &operator=(const CFSFileTypes &other) = default;
    ~CFSFileTypes() override;

    bool getApplicationGroups(QList<QString> &groups) const override;
    bool getApplicationsByGroup(const QString &group, QList<QString> &applications) const override;
    bool getGroupByApplication(const QString &application, QString &group) const override;
    bool getApplications(QList<QString> &applications) const override;
    bool getFileTypes(const QString &application, QStringList &fileTypes) const override;
    bool fileTypesExists(const QString &application) const override;
    bool applicationGroupExists(const QString &group) const override;

    void setFileTypes(const QString &application, const QStringList &fileTypes) override;
    bool addFileTypes(const QString &application, const QStringList &fileTypes) override;
    bool removeFileTypes(const QString &application) override;
    // Moves the application to this group and replaces its list, whereas the add form below
    // refuses an application held by a different group.
    void setFileTypes(
        const QString &group, const QString &application, const QStringList &fileTypes) override;
    bool addFileTypes(
        const QString &group, const QString &application, const QStringList &fileTypes) override;
    bool removeFileTypesByGroup(const QString &group) override;
    // Replaces an earlier group, since the hash keeps one value per application.
    void setAppGroup(const QString &application, const QString &group) override;
    bool removeAppGroup(const QString &group) override;

    // Same groups and the same lists.
    bool operator==(const CFSFileTypes &other) const;
    bool operator!=(const CFSFileTypes &other) const { return !(*this == other); }

private:
    // Application -> its one group.
    QHash<QString, QString> m_ApplicationGroups;
    // Application -> its file types (possibly an empty list).
    QHash<QString, QStringList> m_FileTypes;
};
