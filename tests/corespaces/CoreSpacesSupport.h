#pragma once

// What the tests of the core's space slots share: a private database with spaces in it, a core
// without GUI over it, and the space rows and meta rows as the tests compare them.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class CCore;
class CSpaceController;

namespace CoreSpacesTest {

class CSpacesFixture
{
public:
    // `testName` names the database; the settings of the run go under the temporary folder.
    explicit CSpacesFixture(const char *testName);
    ~CSpacesFixture();

    bool isValid() const { return m_Valid; }
    DBAPITest::CFixture &db() { return *m_Db; }
    CCore *core() { return m_Core.get(); }
    CSpaceController *spaceController();
    const TestSupport::TempDir &dir() const { return m_Dir; }

    // A space row with its local user, root folder under the temporary folder; its local id.
    unsigned int addSpace(const QString &name, const QByteArray &globalId, unsigned int syncStatus = 0,
        bool transferEnabled = true);
    // The root folder addSpace gives the space of that name (ending in "/").
    QString rootOf(const QString &name) const;
    // A space as the deletion tests find it: its row, its hidden folder, a user file "sub/a.txt"
    // and its archive folder; not yet in the model. Its local id, 0 on failure.
    unsigned int addSpaceWithFiles(const QString &name, const QByteArray &globalId);
    // Sets both indicators, in the database and the model.
    bool setSpace(unsigned int spaceID, unsigned int state, unsigned int error);
    void reloadModel();
    // The space's tbl_spacemeta rows as "Type|Name|Value", sorted.
    QStringList metaRows(unsigned int spaceID) const;
    bool addMetaRow(unsigned int spaceID, const QString &type, const QString &name, const QString &value);
    // One tbl_space column of the space as text.
    QString column(unsigned int spaceID, const QString &name) const;
    // This device as the user "anna" of registration server "reg" knows it, online.
    void signInAnna(const QString &globalDeviceID);
    // Every box the core shows goes into `boxes` as "title|text|type" and is answered with OK
    // in the emitting call, as the main controller's modal box would be.
    void recordBoxes(QStringList &boxes);

private:
    TestSupport::TempDir m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Db;
    std::unique_ptr<CCore> m_Core;
    bool m_Valid = false;
};

// A depot credential as the space rows store it: encrypted for the local user.
QByteArray encryptedForLocalUser(const QString &plain);
// An access file of the space (owner "bert::reg", version 1001, all rights) at path; false when
// it could not be written.
bool writeAccessFile(const QString &path, const QString &name, const QString &url, const QString &globalID);

} // namespace CoreSpacesTest
