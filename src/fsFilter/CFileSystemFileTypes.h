#pragma once

#include "CFSFileTypes.h"
#include "threading/CSingleton.h"

#include <QReadWriteLock>

// The registry for any thread: loaded from the file-types file of the resources folder, every
// operation forwarded under a read-write lock (queries share it, changes hold it alone). Without
// a loaded registry the queries answer false and the changes do nothing.
class CFileSystemFileTypes : public IFSFileTypes, public CSingleton<CFileSystemFileTypes>
{
public:
    // The file-types file of the global data's resources folder.
    CFileSystemFileTypes();
    // Another file (tests, tools).
    explicit CFileSystemFileTypes(const QString &fileName);
    ~CFileSystemFileTypes() override;

    bool initialize();
    void finalize();
    bool isLoaded() const;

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
    void setFileTypes(
        const QString &group, const QString &application, const QStringList &fileTypes) override;
    bool addFileTypes(
        const QString &group, const QString &application, const QStringList &fileTypes) override;
    bool removeFileTypesByGroup(const QString &group) override;
    void setAppGroup(const QString &application, const QString &group) override;
    bool removeAppGroup(const QString &group) override;

private:
    QString m_FileName;
    mutable QReadWriteLock m_Lock;
    CFSFileTypes *m_FileTypes;
};
