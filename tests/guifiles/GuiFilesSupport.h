#pragma once

// The world of the files tree and versions list tests: spaces on the shared private server with
// the local user, his device, folders, files, trash and versions, the space facade loaded from
// them and the file models pointed at the test's database.
#include "DBAPITestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class CSpaceController;

namespace GuiFilesTest {

// A space with the local user (rights) and the device "DEVICE" that created every seeded row.
struct SSpaceDesc
{
    QString name;
    QByteArray globalId;
    unsigned int rights = 1 | 1024;
    QVariantMap columns;
    QList<DBAPITest::SSeed> rows;
};

class CGuiFilesFixture
{
public:
    explicit CGuiFilesFixture(const char *testName);
    ~CGuiFilesFixture();
    CGuiFilesFixture(const CGuiFilesFixture &) = delete;
    CGuiFilesFixture &operator=(const CGuiFilesFixture &) = delete;

    bool isValid() const { return m_Valid; }
    DBAPITest::CFixture &db() { return *m_Db; }
    CSpaceController *spaces() { return m_Spaces.get(); }

    // The space's seeded ids; spaceId 0 on failure. The facade is loaded again afterwards.
    DBAPITest::SSeeded addSpace(const SSpaceDesc &desc);
    // The space root a space of this name gets ("/tmp/qvt-<name>/").
    static QString rootOf(const QString &name);
    void reloadSpaces();

private:
    std::unique_ptr<DBAPITest::CFixture> m_Db;
    std::unique_ptr<CSpaceController> m_Spaces;
    bool m_Valid = false;
};

// The main space of the tests, "Projects":
//   /a/b/, /b/, /docs/ with file2 (2.5 KB), file10 (10 KB), big.bin (1.5 MB), mid.bin (900 KB)
//   and /docs/sub/deep.txt; /top.txt (three versions), the conflicted /c.txt, a file with a
//   name too long for the file system that is not in the folder; trash: gone.txt, old.txt.
SSpaceDesc projectsSpace();
// A second space, "Photos": /pics/, /p.jpg and the trashed gonep.jpg.
SSpaceDesc photosSpace();
// A name of 300 bytes.
QString tooLongName();
// Saves the local user's access key of the WebDAV depot "Work depot" (login "anna", "old
// password") at `path`, as the depot dialogs find and change it.
bool saveWorkDepotKey(const QString &path, const QByteArray &depotID);

} // namespace GuiFilesTest
