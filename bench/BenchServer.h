#pragma once

// What the database benchmarks share: a private server of their own, started
// through the program's server control in a new folder under /tmp (a short
// socket path), and a plain Qt connection to it set up as every program
// connection is, for the baselines beside the program's own layers.
#include "IniFile/CGlobalData.h"
#include "IniFile/CSpaceCookie.h"
#include "IniFile/CSpaceCookieFile.h"
#include "TestDatabase.h"
#include "app/CDataBase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace BenchSupport {

// The middle of several rounds: one slow round (a server checkpoint) does not
// move it.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Registers the baseline and the measured run alternately, `rounds` times each, as one
// iteration in seconds of real time, so that drift of the (shared) machine hits both alike.
inline void registerAlternating(int rounds, const char *baselineName, void (*baseline)(benchmark::State &),
    const char *measuredName, void (*measured)(benchmark::State &))
{
    for (int i = 0; i < rounds; ++i) {
        benchmark::RegisterBenchmark(baselineName, baseline)
            ->Unit(benchmark::kSecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark(measuredName, measured)
            ->Unit(benchmark::kSecond)
            ->UseRealTime()
            ->Iterations(1);
    }
}

class BenchServer
{
public:
    // Starts the server; when it cannot, says why the benchmark is skipped and
    // cleans up, so the caller only returns.
    bool startOrSkip(const char *bench)
    {
        if (start())
            return true;
        std::printf("%s skipped: %s\n", bench, qPrintable(reason()));
        stop();
        return false;
    }

    bool start()
    {
        QByteArray pattern("/tmp/qvbench-XXXXXX");
        if (!::mkdtemp(pattern.data())) {
            m_Reason = QStringLiteral("cannot create a folder under /tmp");
            return false;
        }
        m_Home = QFile::decodeName(pattern);
        TestDatabase::useHome(m_Home);
        TestDatabase::OutputToFile output(m_Home + QStringLiteral("/server-output.log"));
        CDataBase *db = CDataBase::instance();
        db->checkIniFile();
        if (!db->checkDataBaseInit()) {
            m_Reason = QStringLiteral("creating the data folder failed");
            return false;
        }
        if (!db->startUp()) {
            m_Reason = QStringLiteral("the server did not start");
            return false;
        }
        m_Running = true;
        return true;
    }
    void stop()
    {
        if (m_Running) {
            TestDatabase::OutputToFile output(m_Home + QStringLiteral("/server-output.log"));
            CDataBase::instance()->shutDown(true);
        }
        if (!m_Home.isEmpty())
            QDir(m_Home).removeRecursively();
    }
    const QString &reason() const { return m_Reason; }
    // The folder the server and the user folder live in.
    const QString &home() const { return m_Home; }

private:
    QString m_Home;
    QString m_Reason;
    bool m_Running = false;
};

// Opens a plain connection named `name` to the configured database with the
// session settings of the program's connections; closed (invalid) on failure.
inline QSqlDatabase openPlainConnection(const QString &name)
{
    CGlobalData *data = QV2GlobalData();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(data->DBHostName());
    db.setDatabaseName(data->DBDataBaseName());
    db.setUserName(data->DBUserName());
    db.setPassword(data->DBPassword());
    db.setConnectOptions(QStringLiteral("CLIENT_FOUND_ROWS=1;UNIX_SOCKET=%1")
                             .arg(data->getMysqlDataPathUser(true) + data->getMysqlSocketName()));
    QSqlQuery setup(db);
    if (!db.open() || !setup.exec(QStringLiteral("SET NAMES utf8mb4"))
        || !setup.exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED")))
        db.close();
    return db;
}

// The cookie of space `globalSpaceID` in the hidden folder of the space folder `root` (ending in
// "/"): the scanner and the synchroniser touch no folder that is not the space's own.
inline bool writeSpaceCookie(const QString &root, const QString &globalSpaceID, const QString &globalDeviceID)
{
    if (!QDir().mkpath(root + QStringLiteral(".quorvex")))
        return false;
    CSpaceCookieFile file(root + QStringLiteral(".quorvex/.quorvex.spacecookie"));
    CSpaceCookie::_SpaceCookieIdentification_ identification;
    identification.m_GlobalDeviceID = globalDeviceID;
    identification.m_GlobalSpaceID = globalSpaceID;
    const CSpaceCookie cookie(0, 2, 0, QDateTime::currentDateTimeUtc(), CSpaceCookie::currentPlatform(),
        identification, CSpaceCookie::_SpaceCookieVolumeDescription_());
    return file.addCookie(cookie) && file.saveFile();
}

} // namespace BenchSupport
