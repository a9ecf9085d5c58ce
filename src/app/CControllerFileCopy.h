#pragma once

#include "adminPanel/CCopyCodes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class CConflictDialog;
class CCopyDialog;
class CCopyImpl;
class CCopyThread;
class CEntryNameLookup;
class QWidget;

// One copy of outside files into a space: its thread, its worker, its progress dialog and, from
// the first clash on, its conflict dialog.
class CCopyUnit : public QObject
{
    Q_OBJECT

public:
    explicit CCopyUnit(QWidget *parent);
    ~CCopyUnit() override;

    void copyFiles(quint32 id, QList<QString> paths, quint32 spaceID, QString sourcePath, QString targetPath,
        QString spaceRoot);

    quint32 id() const { return m_ID; }
    CCopyDialog *copyDialog() const { return m_CopyDialog; }
    CConflictDialog *conflictDialog() const { return m_ConflictDialog; }
    CCopyImpl *copyImpl() const { return m_CopyImpl; }
    // The database the conflict dialog's name search reads (empty: the configured one).
    void setDataBaseName(const QString &name) { m_DataBaseName = name; }

public slots:
    void onTermination();
    void onCopyFinished();
    void onConflicts(QHash<QString, qint32> *ioFileList, QString targetPath, quint32 spaceID);

signals:
    void doCopyFinished(quint32 ID);

private:
    CCopyThread *m_Thread;
    CCopyImpl *m_CopyImpl;
    CCopyDialog *m_CopyDialog;
    CConflictDialog *m_ConflictDialog;
    quint32 m_ID;
    QWidget *m_Parent;
    QString m_DataBaseName;
    bool m_Finished;
    // While the clash questions run (a modal loop), the end is held back until they are done, so
    // that the unit is never deleted under its own slot.
    bool m_InConflicts;
    bool m_EndPending;
    // The conflict dialog's look into the space's file table; made with it, freed after it.
    std::unique_ptr<CEntryNameLookup> m_ConflictNames;
};

// Starts one copy unit per request to copy outside files into a space and deletes it when its copy
// has ended.
class CControllerFileCopy : public QObject
{
    Q_OBJECT

public:
    explicit CControllerFileCopy(QWidget *parent);
    ~CControllerFileCopy() override;

    // The running units by id (for the tests).
    const QHash<quint32, CCopyUnit *> &units() const { return m_CopyUnits; }
    quint32 lastID() const { return m_LastID; }
    void setDataBaseName(const QString &name) { m_DataBaseName = name; }

public slots:
    void onCopyFiles(QList<QString> toAddPaths, quint32 spaceID, QString sourcePath, QString targetPath,
        QString spaceRoot);

signals:
    // A unit is gone from the table (for the tests and the main controller).
    void copyUnitFinished(quint32 senderID);

protected slots:
    void onCopyFinished(quint32 senderID);

private:
    QHash<quint32, CCopyUnit *> m_CopyUnits;
    quint32 m_LastID;
    QWidget *m_Parent;
    QString m_DataBaseName;
};
