#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A registry of file types per application, the applications sorted into application groups.
// The first seven operations are queries, the last eight changes.
class IFSFileTypes
{
public:
    virtual ~IFSFileTypes();

    virtual bool getApplicationGroups(QList<QString> &groups) const = 0;
    virtual bool getApplicationsByGroup(const QString &group, QList<QString> &applications) const = 0;
    virtual bool getGroupByApplication(const QString &application, QString &group) const = 0;
    virtual bool getApplications(QList<QString> &applications) const = 0;
    virtual bool getFileTypes(const QString &application, QStringList &fileTypes) const = 0;
    virtual bool fileTypesExists(const QString &application) const = 0;
    virtual bool applicationGroupExists(const QString &group) const = 0;

    virtual void setFileTypes(const QString &application, const QStringList &fileTypes) = 0;
    virtual bool addFileTypes(const QString &application, const QStringList &fileTypes) = 0;
    virtual bool removeFileTypes(const QString &application) = 0;
    virtual void setFileTypes(const QString &group, const QString &application, const QStringList &fileTypes)
        = 0;
    virtual bool addFileTypes(const QString &group, const QString &application, const QStringList &fileTypes)
        = 0;
    virtual bool removeFileTypesByGroup(const QString &group) = 0;
    virtual void setAppGroup(const QString &application, const QString &group) = 0;
    virtual bool removeAppGroup(const QString &group) = 0;
};
