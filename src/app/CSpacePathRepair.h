#pragma once

#include "gui/dialogs/ISpacePathRepair.h"

#include <QObject>
#include <QString>

#include <memory>

class CDBSpaceModelAPI;
class CSpaceDeleter;
class CSpaceDeleterThread;

// The start-up's answers to the missing-space dialog: its own connection to the space tables and
// the space deleter with its one-shot thread, made when first needed.
class CSpacePathRepair : public QObject, public ISpacePathRepair
{
    Q_OBJECT

public:
    // The database the answers and the deleter open (empty: the program's).
    explicit CSpacePathRepair(const QString &dataBaseName = QString());
    ~CSpacePathRepair() override;

    bool holdsSpace(const QString &path, const QString &globalSpaceID) const override;
    bool relink(quint32 spaceID, const QString &root, const QString &localName) override;
    void ignore(quint32 spaceID) override;
    bool deleteLocally(quint32 spaceID, const QString &name, const QString &globalSpaceID,
        const QString &root, std::function<void()> finished) override;
    bool isDeleting() const override;
    void waitForDeletion() override;

private:
    CDBSpaceModelAPI *dataBase();
    void onDeletionFinished();

    QString m_DataBaseName;
    std::unique_ptr<CDBSpaceModelAPI> m_DataBase;
    std::unique_ptr<CSpaceDeleterThread> m_DeleterThread;
    std::unique_ptr<CSpaceDeleter> m_SpaceDeleter;
    std::function<void()> m_Finished;
};
