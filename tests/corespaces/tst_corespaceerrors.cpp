// A space's two problem indicators: the host-error state and the local error code change only
// through the core's one operation, which writes the history entry of the change and takes the
// space out of the log polling for a local error other than a wrong login, and back in when the
// error is resolved.
#include "CoreSpacesSupport.h"
#include "EventsAndMessages/CEventSpaceErrorSpace.h"
#include "core/CCore.h"
#include "dbapi/CHistoryItem.h"
#include "spaceFacts/CSpaceController.h"

#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

// Drives the core's error handling for one space and checks each effect where it lands: the model,
// the database columns, the history rows and the emitted signals. One fixture with two spaces
// serves the whole run, and init() puts the first space back to state 0 and error 0 before every
// row, so rows do not build on each other. Most tests call a slot of the core by name, then
// compare what the signal spies and the tables hold. The last test goes on to read a stored entry
// back through a history item under two languages.
class TstCoreSpaceErrors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Qt Test pairs a slot with the one of the same name plus _data: the latter fills the table,
    // the former runs once per row, with init() before each run.
    void addSpaceError_data();
    void addSpaceError();
    void statusReports_data();
    void statusReports();
    void fatalParserError();
    void fatalParserErrorOfUnknownSpace();
    void invalidRootPath();
    void exchangeErrorIsRelayed();
    void damagedMessageIsToldOnce();
    void damagedMessageArrivedIsTold();
    void resetFileSystemErrors();
    void entriesShowInTheLanguageOfTheMoment_data();
    void entriesShowInTheLanguageOfTheMoment();

private:
    // Outside the private slots section, so Qt Test does not take these helpers for tests.
    unsigned int currentState() const;
    unsigned int currentError() const;

    // Shared by all test functions; anything a test changes beyond what init() resets stays for
    // the next one.
    std::unique_ptr<CoreSpacesTest::CSpacesFixture> m_F;
    unsigned int m_Space = 0;
    // The bystander: it takes part in no error call, so rows appearing under it would mean that a
    // change went to the wrong space.
    unsigned int m_Other = 0;
};

void TstCoreSpaceErrors::initTestCase()
{
    m_F = std::make_unique<CoreSpacesTest::CSpacesFixture>("corespaceerrors");
    QVERIFY(m_F->isValid());
    m_Space = m_F->addSpace(QStringLiteral("errors"), "GSPACE-ERRORS");
    m_Other = m_F->addSpace(QStringLiteral("other"), "GSPACE-OTHER");
    // Ids start at 0 in the members, so a space that could not be added is noticed here and not as
    // a puzzling failure in a later test.
    QVERIFY(m_Space && m_Other);
    // Both spaces exist before the reload and the history call, so the two calls work on the
    // complete set.
    m_F->reloadModel();
    m_F->core()->addActiveSpacesToHistory();
}

void TstCoreSpaceErrors::cleanupTestCase()
{
    // Tears the fixture down while the test run is still going on, not later in the destructor of
    // the test object.
    m_F.reset();
}

void TstCoreSpaceErrors::init()
{
    // Emptied for all spaces, not just m_Space: several tests expect the other space, or the whole
    // table, to have no rows.
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_spacemeta")));
    QVERIFY(m_F->db().exec(QStringLiteral("DELETE FROM tbl_history")));
    // Only the first space is put back; the tests leave the state and error of the other one
    // alone.
    QVERIFY(m_F->setSpace(m_Space, 0, 0));
}

unsigned int TstCoreSpaceErrors::currentState() const
{
    // Preset so that the result is defined even if the lookup writes nothing; such a case would
    // read as a clear space. addSpaceError() therefore compares the database columns too.
    unsigned int value = 0;
    CExternalSpaceController::instance()->getSpaceStateForSpace(m_Space, value);
    return value;
}

unsigned int TstCoreSpaceErrors::currentError() const
{
    unsigned int value = 0;
    CExternalSpaceController::instance()->getSpaceErrorForSpace(m_Space, value);
    return value;
}

void TstCoreSpaceErrors::addSpaceError_data()
{
    // The rows below stream their values in exactly this order and with these types, hence the u
    // suffixes: Qt Test aborts on a value whose type differs from its column.
    QTest::addColumn<uint>("startState");
    QTest::addColumn<uint>("startError");
    QTest::addColumn<QStringList>("metaBefore");
    // For state and error, -1 means "not part of this call"; 0 is a real value and is written, as
    // the last row shows.
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    // Three texts in the order of the call: the first two become the first two fields of the
    // history row, the third is the wording for the reader and does not appear in that row.
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("resolved");
    QTest::addColumn<bool>("result");
    QTest::addColumn<uint>("endState");
    QTest::addColumn<uint>("endError");
    // Expected number of signals, 0 or 1, that put the space back into polling; the next column
    // counts those that take it out.
    QTest::addColumn<int>("backToPolling");
    QTest::addColumn<int>("outOfPolling");
    QTest::addColumn<QStringList>("metaAfter");

    const QStringList none;
    const QStringList host {"QV2_HOST", "SPACE_STATE_DELETED", "deleted"};
    const QStringList fsLost {"QV2_ERROR_FS", "SPACE_ERROR_ROOTPATHLOST", "Filesys"};
    const QStringList login {"QV2_ERROR_LOGIN", "SPACE_ERROR_LOGIN", "Logindaten falsch"};

    // Starts from 3 and 5 rather than 0, so that a call which wrongly cleared or overwrote
    // something would show.
    QTest::newRow("nothing asked") << 3u << 5u << none << -1 << -1 << host << false << false << 3u << 5u << 0
                                   << 0 << none;
    // The result tells whether something was changed, not whether an entry was written: here it is
    // true with an empty table.
    QTest::newRow("state set, no texts: no entry") << 0u << 0u << none << 8 << -1 << QStringList {"", "", ""}
                                                   << false << true << 8u << 0u << 0 << 0 << none;
    // Texts are given, yet no row appears: an unchanged state ends the state part before the entry
    // is made.
    QTest::newRow("same state again: unchanged")
        << 8u << 0u << none << 8 << -1 << host << false << false << 8u << 0u << 0 << 0 << none;
    // The row is built from the first two texts and a closing 0.
    QTest::newRow("state set with texts: entry")
        << 0u << 0u << none << 4 << -1 << host << false << true << 4u << 0u << 0 << 0
        << QStringList {"QV2_HOST|SPACE_STATE_DELETED|0"};
    // The resolving entry removes the row that recorded the problem.
    QTest::newRow("state resolved with texts")
        << 5u << 0u << QStringList {"QV2_HOST|SPACE_STATE_DELETED|0"} << 4 << -1 << host << true << true << 0u
        << 0u << 0 << 0 << none;
    // The row that was there before stays: with state 0 there is nothing to resolve, so the call
    // returns false and does not get as far as the entry.
    QTest::newRow("state already clear: resolving changes nothing")
        << 0u << 0u << QStringList {"QV2_HOST|SPACE_STATE_DELETED|0"} << 4 << -1 << host << true << false
        << 0u << 0u << 0 << 0 << QStringList {"QV2_HOST|SPACE_STATE_DELETED|0"};
    // Code 1 is the exception among the local errors: stored and recorded like the others, but
    // without a polling signal.
    QTest::newRow("wrong login stays polled")
        << 0u << 0u << none << -1 << 1 << login << false << true << 0u << 1u << 0 << 0
        << QStringList {"QV2_ERROR_LOGIN|SPACE_ERROR_LOGIN|0"};
    // Same path as the login row with code 6 instead of 1, and the one difference in the outcome
    // is the signal that ends polling.
    QTest::newRow("root path lost leaves polling")
        << 0u << 0u << none << -1 << 6 << fsLost << false << true << 0u << 6u << 0 << 1
        << QStringList {"QV2_ERROR_FS|SPACE_ERROR_ROOTPATHLOST|0"};
    // Unlike the state, the error is not compared with the stored one: 6 on top of 6 returns true,
    // writes the row and sends the signal once more.
    QTest::newRow("root path lost again leaves polling again")
        << 0u << 6u << none << -1 << 6 << fsLost << false << true << 0u << 6u << 0 << 1
        << QStringList {"QV2_ERROR_FS|SPACE_ERROR_ROOTPATHLOST|0"};
    // The error part writes its entry even with empty texts.
    QTest::newRow("error without texts still has an entry")
        << 0u << 0u << none << -1 << 3 << QStringList {"", "", ""} << false << true << 0u << 3u << 0 << 1
        << QStringList {"||0"};
    // No signal to resume, since an error of 1 never took the space out of polling.
    QTest::newRow("resolving a wrong login")
        << 0u << 1u << none << -1 << 1 << login << true << true << 0u << 0u << 0 << 0 << none;
    // Returns true though the error was 0 already, where the state part returns false in the same
    // situation. The stored 0 also means that there is no polling to resume.
    QTest::newRow("resolving no error")
        << 0u << 0u << none << -1 << 6 << fsLost << true << true << 0u << 0u << 0 << 0 << none;
    // The counterpart of the removal: a stored error above 1 brings the space back exactly once.
    QTest::newRow("resolving a parser error")
        << 0u << 5u << none << -1 << 5 << fsLost << true << true << 0u << 0u << 1 << 0 << none;
    // Clears both traces of the problem, the code in the space and its history row.
    QTest::newRow("resolving a lost root path")
        << 0u << 6u << QStringList {"QV2_ERROR_FS|SPACE_ERROR_ROOTPATHLOST|0"} << -1 << 6 << fsLost << true
        << true << 0u << 0u << 1 << 0 << none;
    // The given error code does not matter when resolving: the space gets 0.
    QTest::newRow("resolving an invalid root path with another code")
        << 0u << 7u << none << -1 << 2 << fsLost << true << true << 0u << 0u << 1 << 0 << none;
    // State 0 replaces the 8 while error 6 is set by the same call. One row and one signal come of
    // it, both belonging to the error.
    QTest::newRow("state and error at once")
        << 8u << 0u << none << 0 << 6 << fsLost << false << true << 0u << 6u << 0 << 1
        << QStringList {"QV2_ERROR_FS|SPACE_ERROR_ROOTPATHLOST|0"};
}

void TstCoreSpaceErrors::addSpaceError()
{
    QFETCH(uint, startState);
    QFETCH(uint, startError);
    QFETCH(QStringList, metaBefore);
    QFETCH(int, state);
    QFETCH(int, error);
    QFETCH(QStringList, texts);
    QFETCH(bool, resolved);
    QFETCH(bool, result);
    QFETCH(uint, endState);
    QFETCH(uint, endError);
    QFETCH(int, backToPolling);
    QFETCH(int, outOfPolling);
    QFETCH(QStringList, metaAfter);

    // Set up before the spies exist, so that nothing sent during the preparation is counted.
    QVERIFY(m_F->setSpace(m_Space, startState, startError));
    for (const QString &row : metaBefore) {
        // A row is written as area, name and value joined by bars, the form in which metaRows()
        // returns them, so the same literal serves as input and as expectation.
        const QStringList parts = row.split(QLatin1Char('|'));
        QVERIFY(m_F->addMetaRow(m_Space, parts[0], parts[1], parts[2]));
    }
    QSignalSpy newPolling(m_F->core(), SIGNAL(doNewSpaceForPolling(quint32)));
    QSignalSpy removePolling(m_F->core(), SIGNAL(doRemoveSpaceForPolling(quint32)));

    QCOMPARE(
        m_F->core()->addSpaceError(m_Space, state, error, texts[0], texts[1], texts[2], resolved), result);

    QCOMPARE(currentState(), endState);
    QCOMPARE(currentError(), endError);
    // Written to the database as well as to the model.
    QCOMPARE(m_F->column(m_Space, QStringLiteral("SpaceStatus")), QString::number(endState));
    // Read with a query of its own, so a change made in the model alone would fail here.
    QCOMPARE(m_F->column(m_Space, QStringLiteral("SpaceError")), QString::number(endError));
    QCOMPARE(newPolling.count(), backToPolling);
    QCOMPARE(removePolling.count(), outOfPolling);
    // Both lists of signals are joined, as each carries just the space id; with no signal expected
    // the loop has nothing to check.
    for (const QList<QVariant> &args : newPolling + removePolling)
        QCOMPARE(args.at(0).toUInt(), m_Space);
    QCOMPARE(m_F->metaRows(m_Space), metaAfter);
    // init() emptied the table, so a row here could only come from an entry filed under the wrong
    // space.
    QCOMPARE(m_F->metaRows(m_Other), QStringList());
}

void TstCoreSpaceErrors::statusReports_data()
{
    QTest::addColumn<uint>("startState");
    QTest::addColumn<QList<uint>>("reports");
    QTest::addColumn<uint>("endState");

    QTest::newRow("0 on a clear space") << 0u << QList<uint> {0} << 0u;
    // The second report of the same value is harmless: the state stays 8 and is not toggled or
    // added up.
    QTest::newRow("8 reported twice") << 0u << QList<uint> {8, 8} << 8u;
    // 24 is 8 + 16, so a single report of 0 clears several bits together.
    QTest::newRow("cleared by a good read") << 24u << QList<uint> {0} << 0u;
    // The new status takes the place of the old one: 32 is expected, not 8 | 32 = 40.
    QTest::newRow("replaced by a new status") << 8u << QList<uint> {32} << 32u;
}

void TstCoreSpaceErrors::statusReports()
{
    QFETCH(uint, startState);
    QFETCH(QList<uint>, reports);
    QFETCH(uint, endState);

    QVERIFY(m_F->setSpace(m_Space, startState, 0));
    QSignalSpy newPolling(m_F->core(), SIGNAL(doNewSpaceForPolling(quint32)));
    QSignalSpy removePolling(m_F->core(), SIGNAL(doRemoveSpaceForPolling(quint32)));
    // The reports run one after the other through the slot. A direct connection finishes each
    // before the next starts, and invokeMethod returns false if no slot fits the name and argument
    // types.
    for (uint status : reports)
        QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSpaceStatusChanged", Qt::DirectConnection,
            Q_ARG(quint32, m_Space), Q_ARG(quint32, status)));
    QCOMPARE(currentState(), endState);
    QCOMPARE(currentError(), 0u);
    // Host status and polling are separate: whatever value is reported, the space is neither taken
    // out nor put back.
    QCOMPARE(newPolling.count() + removePolling.count(), 0);
    // A report carries no texts: no history entry.
    QCOMPARE(m_F->metaRows(m_Space), QStringList());
}

void TstCoreSpaceErrors::fatalParserError()
{
    QSignalSpy message(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));
    QSignalSpy changed(m_F->core(), SIGNAL(doSpacesChanged(quint32)));
    QSignalSpy removePolling(m_F->core(), SIGNAL(doRemoveSpaceForPolling(quint32)));
    // The direct connection runs the slot inside this call, so the spies can be read straight
    // afterwards without an event loop.
    QVERIFY(QMetaObject::invokeMethod(
        m_F->core(), "onFatalParserError", Qt::DirectConnection, Q_ARG(quint32, m_Space)));

    QCOMPARE(currentError(), 5u);
    QCOMPARE(removePolling.count(), 1);
    QCOMPARE(message.count(), 1);
    // The first argument differs with the kind of notice: 4 for this error, 2 for a damaged
    // message given up, 1 for one that arrived after all.
    QCOMPARE(message.at(0).at(0).toUInt(), 4u);
    // No translator is installed at this point, so the source text itself is shown, with the title
    // given to the space in initTestCase().
    QCOMPARE(message.at(0).at(1).toString(),
        QStringLiteral("Der Space errors kann nicht synchronisiert werden! Bitte fuehren Sie ein Update von "
                       "Quorvex durch."));
    QCOMPARE(message.at(0).at(2).toUInt(), m_Space);
    QCOMPARE(message.at(0).at(3).toUInt(), 10000u);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toUInt(), m_Space);
    // The entry sits under QV2_INTERNAL, not QV2_ERROR_FS, so it belongs to another area than a
    // lost root path.
    QCOMPARE(m_F->metaRows(m_Space), QStringList {"QV2_INTERNAL|SPACE_ERROR_PARSER|0"});
}

void TstCoreSpaceErrors::fatalParserErrorOfUnknownSpace()
{
    QSignalSpy message(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));
    QSignalSpy changed(m_F->core(), SIGNAL(doSpacesChanged(quint32)));
    QSignalSpy removePolling(m_F->core(), SIGNAL(doRemoveSpaceForPolling(quint32)));
    // 99999 must not be the id of a space in the test database, which holds just a few.
    QVERIFY(QMetaObject::invokeMethod(
        m_F->core(), "onFatalParserError", Qt::DirectConnection, Q_ARG(quint32, 99999u)));
    QCOMPARE(message.count() + changed.count() + removePolling.count(), 0);
    // Counts the whole table: an entry made for the unknown id would not be found by
    // metaRows(m_Space).
    QCOMPARE(m_F->db().count(QStringLiteral("SELECT COUNT(*) FROM tbl_spacemeta")), 0);
}

void TstCoreSpaceErrors::invalidRootPath()
{
    QSignalSpy relayed(m_F->core(), SIGNAL(doInvalidSpaceRootPath(quint32, QString)));
    QSignalSpy removePolling(m_F->core(), SIGNAL(doRemoveSpaceForPolling(quint32)));
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onInvalidSpaceRootPath", Qt::DirectConnection,
        Q_ARG(quint32, m_Space), Q_ARG(QString, QStringLiteral("/gone/errors/"))));
    // The same code 6 that takes a space out of polling when set through addSpaceError(); on this
    // way it is only stored.
    QCOMPARE(currentError(), 6u);
    QCOMPARE(m_F->column(m_Space, QStringLiteral("SpaceError")), QStringLiteral("6"));
    QCOMPARE(relayed.count(), 1);
    QCOMPARE(relayed.at(0).at(0).toUInt(), m_Space);
    // The path goes on exactly as received, including its closing slash.
    QCOMPARE(relayed.at(0).at(1).toString(), QStringLiteral("/gone/errors/"));
    // Only the code: no history entry and no change of the polling here.
    QCOMPARE(removePolling.count(), 0);
    QCOMPARE(m_F->metaRows(m_Space), QStringList());
}

void TstCoreSpaceErrors::exchangeErrorIsRelayed()
{
    QSignalSpy relayed(m_F->core(), SIGNAL(doShowSynchronizerExchangeError(quint32, quint32, QString)));
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onSynchronizerExchangeError", Qt::DirectConnection,
        Q_ARG(quint32, m_Space), Q_ARG(quint32, 17u), Q_ARG(QString, QStringLiteral("a.txt"))));
    QCOMPARE(relayed.count(), 1);
    // Comparing the whole argument list checks order, number and values in one go.
    QCOMPARE(relayed.at(0), (QList<QVariant> {m_Space, 17u, QStringLiteral("a.txt")}));
}

void TstCoreSpaceErrors::damagedMessageIsToldOnce()
{
    // A message the poller gave up as damaged: one notice now and one history entry, naming
    // what could be read of it; the space's state is not touched.
    QSignalSpy message(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));
    QSignalSpy removePolling(m_F->core(), SIGNAL(doRemoveSpaceForPolling(quint32)));
    // Chosen close to the turn of the year and in UTC: shown in local time an hour ahead, it would
    // read 2027-01-01T00:59:58, so a lost conversion is visible in the text.
    const QDateTime time(QDate(2026, 12, 31), QTime(23, 59, 58), Qt::UTC);
    // The arguments after the space are the log entry, the sender, the device, the time and the
    // files; all but the space may be empty, as the language test shows.
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onDamagedMessage", Qt::DirectConnection,
        Q_ARG(quint32, m_Space), Q_ARG(QString, QStringLiteral("12")), Q_ARG(QString, QStringLiteral("anna")),
        Q_ARG(QString, QStringLiteral("laptop")), Q_ARG(QDateTime, time),
        Q_ARG(QStringList, QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt")}))));
    const QString text
        = QStringLiteral("A damaged message of space errors (log entry 12) was given up after several reads. "
                         "Sender: anna (device laptop), time: 2026-12-31T23:59:58Z, files: a.txt, b.txt");
    QCOMPARE(message.count(), 1);
    QCOMPARE(message.at(0).at(0).toUInt(), 2u);
    // Given up is not for good: the box says so.
    QCOMPARE(message.at(0).at(1).toString(),
        text
            + QStringLiteral(" Quorvex reads it again at every start and meanwhile at longer and longer "
                             "intervals, and takes it in as soon as it reads undamaged."));
    // The notice carries the space id, so the box can be tied to its space.
    QCOMPARE(message.at(0).at(2).toUInt(), m_Space);
    QCOMPARE(removePolling.count(), 0);
    // A damaged message says nothing about the space as a whole, so it keeps its error of 0 and
    // remains in polling.
    QCOMPARE(currentError(), 0u);
    // The wording lies in tbl_historymeta under the name MsgTxt and is tied to its entry by
    // HistoryID. Each entry gives one string, so a second entry would make the list longer.
    const QStringList texts
        = m_F->db().rows(QStringLiteral("SELECT hm.Value FROM tbl_history h, tbl_historymeta hm WHERE "
                                        "hm.HistoryID = h.ID AND hm.Name = 'MsgTxt' AND h.SpaceID = %1")
                             .arg(m_Space));
    // The history gets the prefix but not the sentence about reading again, which belongs to the
    // box alone.
    QCOMPARE(texts, QStringList {QStringLiteral("Synchronization Error: ") + text});
}

void TstCoreSpaceErrors::damagedMessageArrivedIsTold()
{
    // A message given up as damaged read sound at a later look: one notice and one history entry
    // say so, naming its files; the space's state is not touched.
    QSignalSpy message(m_F->core(), SIGNAL(doShowMessage(quint32, QString, quint32, quint32)));
    const QDateTime time(QDate(2026, 12, 31), QTime(23, 59, 58), Qt::UTC);
    QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onDamagedMessageArrived", Qt::DirectConnection,
        Q_ARG(quint32, m_Space), Q_ARG(QString, QStringLiteral("12")), Q_ARG(QString, QStringLiteral("anna")),
        Q_ARG(QString, QStringLiteral("laptop")), Q_ARG(QDateTime, time),
        Q_ARG(QStringList, QStringList({QStringLiteral("a.txt")}))));
    const QString text = QStringLiteral(
        "A message of space errors (log entry 12) that was given up as damaged arrived after all. "
        "Sender: anna (device laptop), time: 2026-12-31T23:59:58Z, files: a.txt");
    QCOMPARE(message.count(), 1);
    QCOMPARE(message.at(0).at(0).toUInt(), 1u);
    // Box and history share the same words here: nothing is added to the one and no prefix to the
    // other.
    QCOMPARE(message.at(0).at(1).toString(), text);
    QCOMPARE(message.at(0).at(2).toUInt(), m_Space);
    QCOMPARE(currentError(), 0u);
    // Good news, not an error: its own words and its own type.
    const QStringList texts = m_F->db().rows(
        QStringLiteral("SELECT CONCAT(h.Type, ' ', hm.Value) FROM tbl_history h, tbl_historymeta hm WHERE "
                       "hm.HistoryID = h.ID AND hm.Name = 'MsgTxt' AND h.SpaceID = %1")
            .arg(m_Space));
    // The query puts the type in front of the text, so one comparison covers both and also shows
    // that there is a single entry.
    QCOMPARE(
        texts, QStringList {QString::number(CHistoryItem::cArrivedAfterAllType) + QLatin1Char(' ') + text});
}

void TstCoreSpaceErrors::resetFileSystemErrors()
{
    // Two spaces and two different names under the same area: the reset goes by the area and
    // covers all spaces, so both rows must go.
    QVERIFY(m_F->addMetaRow(m_Space, QStringLiteral("QV2_ERROR_FS"),
        QStringLiteral("SPACE_ERROR_ROOTPATHLOST"), QStringLiteral("0")));
    QVERIFY(m_F->addMetaRow(
        m_Other, QStringLiteral("QV2_ERROR_FS"), QStringLiteral("SPACE_ERROR_PARSER"), QStringLiteral("0")));
    // Stays, although its area also speaks of the file system: it records a fact about the space,
    // not an error.
    QVERIFY(m_F->addMetaRow(m_Other, QStringLiteral("QV2_INTERNAL_FILESYSTEM"), QStringLiteral("SPACE_FS"),
        QStringLiteral("ext4")));
    QVERIFY(m_F->core()->resetFileSystemSpaceErrors());
    QCOMPARE(m_F->metaRows(m_Space), QStringList());
    QCOMPARE(m_F->metaRows(m_Other), QStringList {"QV2_INTERNAL_FILESYSTEM|SPACE_FS|ext4"});
}

void TstCoreSpaceErrors::entriesShowInTheLanguageOfTheMoment_data()
{
    // Picks the way the entry is made: 0 the parser error, 1 to 99 an activation with that error
    // code, 100 and 101 a damaged message, 102 one that arrived, and a negative value a direct
    // addSpaceError().
    QTest::addColumn<int>("road");
    // The text as kept in the database. Its prefix is English while some of the sentences are
    // German, so both languages need a catalogue to be shown properly.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("german");
    QTest::newRow("parser too old")
        << 0
        << "Space Error: Der Space errors kann nicht synchronisiert werden! Bitte fuehren Sie ein Update von "
           "Quorvex "
           "durch."
        << "Space error: The Space errors cannot be synchronized. Please update Quorvex."
        << "Space-Fehler: Der Space errors kann nicht synchronisiert werden. Bitte aktualisieren Sie "
           "Quorvex.";
    QTest::newRow("wrong login") << 1 << "Space Error: Logindaten falsch"
                                 << "Space error: Wrong login details"
                                 << "Space-Fehler: Anmeldedaten falsch";
    // Code 6 gets another prefix than code 1: "File Error" instead of "Space Error".
    QTest::newRow("root path lost") << 6 << "File Error: Filesys"
                                    << "File error: File system"
                                    << "Dateifehler: Dateisystem";
    // With every field empty a different sentence is used, not the usual one with blanks in it.
    QTest::newRow("a damaged message, nothing of it readable")
        << 100
        << "Synchronization Error: A damaged message of space errors (log entry 7) was given up after "
           "several reads: "
           "nothing "
           "of it could be read."
        << "Synchronization error: A damaged message of space errors (log entry 7) was given up after "
           "several reads: "
           "nothing "
           "of it could be read."
        << "Synchronisationsfehler: Eine beschädigte Nachricht des Space errors (Log-Eintrag 7) wurde nach "
           "mehreren "
           "Leseversuchen aufgegeben: nichts davon war lesbar.";
    // An invalid time is shown as "-", while the fields that could be read keep their values.
    QTest::newRow("a damaged message from a member")
        << 101
        << "Synchronization Error: A damaged message of space errors (log entry 7) was given up after "
           "several reads. "
           "Sender: "
           "anna (device laptop), time: -, files: a.txt"
        << "Synchronization error: A damaged message of space errors (log entry 7) was given up after "
           "several reads. "
           "Sender: "
           "anna (device laptop), time: -, files: a.txt"
        << "Synchronisationsfehler: Eine beschädigte Nachricht des Space errors (Log-Eintrag 7) wurde nach "
           "mehreren "
           "Leseversuchen aufgegeben. Absender: anna (Gerät laptop), Zeit: -, Dateien: a.txt";
    // Has no prefix, so the stored and the English text are the same.
    QTest::newRow("a damaged message that arrived after all")
        << 102
        << "A message of space errors (log entry 7) that was given up as damaged "
           "arrived after all. Sender: anna (device laptop), time: -, files: a.txt"
        << "A message of space errors (log entry 7) that was given up as damaged "
           "arrived after all. Sender: anna (device laptop), time: -, files: a.txt"
        << "Eine als beschädigt aufgegebene Nachricht des Space errors (Log-Eintrag 7) "
           "ist doch noch angekommen. Absender: anna (Gerät laptop), Zeit: -, Dateien: a.txt";
    QTest::newRow("deleted on the server") << -1 << "Space Error: Der Space wurde geloescht!"
                                           << "Space error: The Space was deleted."
                                           << "Space-Fehler: Der Space wurde gelöscht.";
}

// An entry made while the program spoke German is stored in the source language and read in the
// language of the moment: English after a switch, German again after the next.
void TstCoreSpaceErrors::entriesShowInTheLanguageOfTheMoment()
{
    QFETCH(int, road);
    QFETCH(QString, stored);
    QFETCH(QString, english);
    QFETCH(QString, german);
    // Installs only what could be loaded and returns false if either step fails. Qt keeps a
    // pointer to the translator, so the caller's object has to live as long as it is installed.
    const auto catalogue = [](QTranslator &translator, const char *language) {
        return translator.load(QStringLiteral("QuorvexVel_") + QLatin1String(language),
                   QStringLiteral(QV_TRANSLATIONS_DIR))
            && QCoreApplication::installTranslator(&translator);
    };
    {
        // German is active for this block only, while the entry is made.
        QTranslator made;
        QVERIFY(catalogue(made, "de"));
        // 102 has to be tested before the branch for 100 and above, which would otherwise take it
        // as well.
        if (road == 0)
            QVERIFY(QMetaObject::invokeMethod(
                m_F->core(), "onFatalParserError", Qt::DirectConnection, Q_ARG(quint32, m_Space)));
        else if (road == 102)
            QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onDamagedMessageArrived", Qt::DirectConnection,
                Q_ARG(quint32, m_Space), Q_ARG(QString, QStringLiteral("7")),
                Q_ARG(QString, QStringLiteral("anna")), Q_ARG(QString, QStringLiteral("laptop")),
                Q_ARG(QDateTime, QDateTime()), Q_ARG(QStringList, QStringList {QStringLiteral("a.txt")})));
        else if (road >= 100)
            QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onDamagedMessage", Qt::DirectConnection,
                Q_ARG(quint32, m_Space), Q_ARG(QString, QStringLiteral("7")),
                Q_ARG(QString, road == 100 ? QString() : QStringLiteral("anna")),
                Q_ARG(QString, road == 100 ? QString() : QStringLiteral("laptop")),
                Q_ARG(QDateTime, QDateTime()),
                Q_ARG(QStringList, road == 100 ? QStringList() : QStringList {QStringLiteral("a.txt")})));
        else if (road > 0)
            QVERIFY(QMetaObject::invokeMethod(m_F->core(), "onActivateBrokenSpace", Qt::DirectConnection,
                Q_ARG(quint32, m_Space), Q_ARG(qint32, road)));
        else
            QVERIFY(m_F->core()->addSpaceError(m_Space, 1028, -1, QStringLiteral("QV2_ERROR_HOST"),
                QStringLiteral("HOST_ERROR_1024"), CEventSpaceErrorSpace::HOST_ERROR_1024_TEXT_0, false));
        // Taken out before anything is shown: Qt asks older translators for texts that the newest
        // lacks, so German could otherwise fill gaps in the English run.
        QCoreApplication::removeTranslator(&made);
    }
    const QStringList texts
        = m_F->db().rows(QStringLiteral("SELECT hm.Value FROM tbl_history h, tbl_historymeta hm WHERE "
                                        "hm.HistoryID = h.ID AND hm.Name = 'MsgTxt' AND h.SpaceID = %1")
                             .arg(m_Space));
    // Proves that the active German catalogue did not reach the database: "Logindaten falsch" is
    // stored, not the catalogue's "Anmeldedaten falsch".
    QCOMPARE(texts, QStringList {stored});

    // Filled once and then read in both languages, so the translation has to take place on
    // reading; an item that translated when set would show the same text twice.
    CHistoryItem item;
    item.setData(texts.first(), Qt::DisplayRole, 0);
    for (const char *language : {"en", "de"}) {
        QTranslator shown;
        QVERIFY(catalogue(shown, language));
        QCOMPARE(item.data(1, Qt::DisplayRole).toString(),
            QLatin1String(language) == QLatin1String("en") ? english : german);
        // Leaves no translator behind for the next round of the loop or the next row.
        QCoreApplication::removeTranslator(&shown);
    }
}

// Supplies main(). The moc file is included below because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_MAIN(TstCoreSpaceErrors)
#include "tst_corespaceerrors.moc"
