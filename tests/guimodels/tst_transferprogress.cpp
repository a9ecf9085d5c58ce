// The transfer progress model: one row per transfer key with its state, progress and error,
// the status column's painter, the size texts, and the way to the transferred file.
#include "DBAPITestSupport.h"
#include "IniFile/CIniFileSettings.h"
#include "MembersSupport.h"
#include "QV2DataModules/CTransferProgressModel.h"
#include "SpaceFacadeTestSupport.h"
#include "spaceFacts/CSpaceController.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// The file name is derived from the key, so a test can tell from column 1 which transfer a row
// shows. Direction 0 belongs to the upload list and 2 to the download list.
CHistoryItem transfer(quint32 spaceID, const QString &key, quint32 direction, qint64 size = 10)
{
    return MembersTest::transferRow(
        spaceID, key, QStringLiteral("file-") + key, direction, size, QStringLiteral("space"));
}

// Puts the model's row of KEY into the state a call of the form the tables use names: "starting",
// "progress TOTAL DONE", "off", "error [TEXT]", "end"; an empty call changes nothing.
void apply(CTransferProgressModel &model, const QString &key, const QString &call)
{
    // Splitting an empty call still yields one empty word, so first() is valid and no branch
    // matches. "progress" needs both numbers because at() does not tolerate a missing word, while
    // "error" may stand alone: value(1) then gives an empty text. An error text is cut at its
    // first space.
    const QStringList words = call.split(QLatin1Char(' '));
    if (words.first() == QLatin1String("starting"))
        model.setStarting(key);
    else if (words.first() == QLatin1String("progress"))
        model.insertTransferProgress(key, 0, words.at(1).toInt(), words.at(2).toInt());
    else if (words.first() == QLatin1String("off"))
        model.setProgressOff(key);
    else if (words.first() == QLatin1String("error"))
        model.insertError(key, words.value(1));
    else if (words.first() == QLatin1String("end"))
        model.deleteItem(key);
}

} // namespace

// One database with two spaces serves all tests, while init() gives every run an empty model on
// it. Tests append transfers, change their state by key and read column 2 back as a point: x is
// the total and y the amount done. With a total of 0, y stands for a state: 0 new, 1 starting, 2
// no progress, -1 failed. Database rows that a test inserts outlive it, so later tests need keys
// of their own.
class TstTransferProgress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void rowsByKey();
    void states_data();
    void states();
    void reusedKeyStartsAfresh();
    void keyListedWhileItsRowIs_data();
    void keyListedWhileItsRowIs();
    void sizes_data();
    void sizes();
    void offlineAndIcons();
    void percent_data();
    void percent();
    void painterPaintsOnlyTheStatusColumn();
    void statusAsksForItsTextWidth();
    void showInFileSystem();
    void resetError();
    void syncNowKeepsFigures_data();
    void syncNowKeepsFigures();
    void figuresBeforeTheRow_data();
    void figuresBeforeTheRow();
    void uploadAndDownloadLists();

private:
    // Members are destroyed in reverse order, so even without cleanup() the tester goes before the
    // model, and the space controller before the database fixture.
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Spaces;
    std::unique_ptr<CTransferProgressModel> m_Model;
    std::unique_ptr<QAbstractItemModelTester> m_Tester;
    unsigned int m_Space = 0;
    unsigned int m_OffSpace = 0;
};

void TstTransferProgress::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("transferprogress");
    // A failure in initTestCase() keeps Qt from running any of the tests, so none of them has to
    // check the fixture or the space ids again.
    QVERIFY(m_Fixture->isValid());
    SpaceFacadeTest::SSpace on;
    on.name = QStringLiteral("on");
    on.globalId = "G-on";
    m_Space = SpaceFacadeTest::addSpace(*m_Fixture, on);
    // Starting from a copy of the first space leaves the name, the global id and the switched-off
    // TransferEnabled column as the only differences between the two.
    SpaceFacadeTest::SSpace off = on;
    off.name = QStringLiteral("off");
    off.globalId = "G-off";
    off.columns = {{QStringLiteral("TransferEnabled"), 0}};
    m_OffSpace = SpaceFacadeTest::addSpace(*m_Fixture, off);
    QVERIFY(m_Space && m_OffSpace);
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    m_Spaces = std::make_unique<CSpaceController>();
    // This comes last, when both spaces are in the database and the shared space controller's
    // model has been given the database name.
    m_Spaces->onInitModel();
}

void TstTransferProgress::cleanupTestCase()
{
    // Taking down runs against the order of setting up: the controller is finalized while the
    // database still exists, and the fixture goes last.
    m_Spaces->finalize();
    m_Spaces.reset();
    m_Fixture.reset();
}

void TstTransferProgress::init()
{
    m_Model = std::make_unique<CTransferProgressModel>();
    m_Model->setDataBaseName(m_Fixture->dataBaseName());
    // The tester follows the model's signals through the whole test and reports a broken insert,
    // removal or index as a test failure, even where the test itself compares nothing of the kind.
    m_Tester = std::make_unique<QAbstractItemModelTester>(
        m_Model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TstTransferProgress::cleanup()
{
    // The tester watches the model, so it has to go first.
    m_Tester.reset();
    m_Model.reset();
}

void TstTransferProgress::rowsByKey()
{
    CHistoryItem a = transfer(m_Space, QStringLiteral("K1"), 0);
    const QModelIndex first = m_Model->appendItem(&a);
    QCOMPARE(first.row(), 0);
    // A second row of the same key is refused.
    QVERIFY(!m_Model->appendItem(&a).isValid());
    QCOMPARE(m_Model->rowCount(), 1);
    CHistoryItem b = transfer(m_OffSpace, QStringLiteral("K2"), 2);
    m_Model->appendItem(&b);
    QModelIndex found;
    // The space id passed here is not the one K2 was added with, and the row is found all the
    // same: the key alone decides.
    QVERIFY(m_Model->getIndexByGlobalID(4242, QStringLiteral("K2"), found));
    QCOMPARE(found.row(), 1);
    QVERIFY(!m_Model->getIndexByGlobalID(m_Space, QStringLiteral("nope"), found));
    QCOMPARE(m_Model->index(0, 1).data().toString(), QStringLiteral("file-K1"));
    QCOMPARE(m_Model->index(0, 4).data().toString(), QStringLiteral("space"));
    QCOMPARE(m_Model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Status"));
    QCOMPARE(m_Model->headerData(7, Qt::Horizontal).toString(), QString());
    QCOMPARE(m_Model->headerData(1, Qt::Vertical, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
    m_Model->deleteItem(QStringLiteral("K1"));
    QCOMPARE(m_Model->rowCount(), 1);
    m_Model->deleteItemsBySpaceID(m_OffSpace);
    QCOMPARE(m_Model->rowCount(), 0);
    // The spy is set up after the removals and the model is empty by now. A refresh without rows
    // must stay silent, as there is no valid index range to announce.
    QSignalSpy changed(m_Model.get(), &QAbstractItemModel::dataChanged);
    m_Model->refresh();
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_Model->index(0, 0).isValid());
}

void TstTransferProgress::states_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QPoint>("progress");
    QTest::addColumn<QString>("status");
    QTest::newRow("new") << "" << QPoint(0, 0) << "";
    QTest::newRow("starting") << "starting" << QPoint(0, 1) << "";
    QTest::newRow("running") << "progress 1000 999" << QPoint(1000, 999) << "";
    // The amount 1 is also the mark for starting; the total of 1000 is what makes this a running
    // transfer.
    QTest::newRow("done 1 is starting") << "progress 1000 1" << QPoint(1000, 1) << "";
    QTest::newRow("no progress") << "off" << QPoint(0, 2) << "";
    QTest::newRow("failed") << "error broken" << QPoint(0, -1) << "broken";
    // A failure is recognised by the -1, not by its text, so it shows even when no text came with
    // it.
    QTest::newRow("failed without text") << "error" << QPoint(0, -1) << "";
}

void TstTransferProgress::states()
{
    QFETCH(QString, call);
    QFETCH(QPoint, progress);
    QFETCH(QString, status);
    CHistoryItem a = transfer(m_Space, QStringLiteral("K"), 0);
    m_Model->appendItem(&a);
    QSignalSpy changed(m_Model.get(), &QAbstractItemModel::dataChanged);
    apply(*m_Model, QStringLiteral("K"), call);
    // One call gives exactly one change signal, so views are not repainted several times for one
    // report.
    QCOMPARE(changed.count(), call.isEmpty() ? 0 : 1);
    QCOMPARE(m_Model->index(0, 2).data().toPoint(), progress);
    if (!status.isEmpty())
        QCOMPARE(m_Model->index(0, 2).data(CHistoryItem::cRawFieldRole).toString(), status);
    // A key without a row changes nothing.
    changed.clear();
    m_Model->setStarting(QStringLiteral("other"));
    QCOMPARE(changed.count(), 0);
}

void TstTransferProgress::reusedKeyStartsAfresh()
{
    CHistoryItem a = transfer(m_Space, QStringLiteral("K"), 0);
    m_Model->appendItem(&a);
    m_Model->insertError(QStringLiteral("K"), QStringLiteral("broken"));
    // The row goes with its space here rather than by its key, a way on which an error kept under
    // the key could be left behind.
    m_Model->deleteItemsBySpaceID(m_Space);
    m_Model->appendItem(&a);
    // Neither the old error nor the old progress comes back with the key.
    QCOMPARE(m_Model->index(0, 2).data().toPoint(), QPoint(0, 0));
    QCOMPARE(m_Model->index(0, 2).data(CHistoryItem::cRawFieldRole).toString(), QString());
}

// Whether a key has a row follows every way a row goes: a key is refused while its row stands
// and taken again once it is gone, and removing other rows leaves it listed.
void TstTransferProgress::keyListedWhileItsRowIs_data()
{
    QTest::addColumn<QString>("removal");
    QTest::addColumn<bool>("listed");
    QTest::newRow("nothing removed") << "" << true;
    QTest::newRow("its row ended") << "end K" << false;
    QTest::newRow("another row ended") << "end K2" << true;
    QTest::newRow("its space removed") << "space" << false;
    QTest::newRow("another space removed") << "offspace" << true;
    // No row has the key "none", so this removal must change nothing.
    QTest::newRow("a key without a row ended") << "end none" << true;
}

void TstTransferProgress::keyListedWhileItsRowIs()
{
    QFETCH(QString, removal);
    QFETCH(bool, listed);
    CHistoryItem a = transfer(m_Space, QStringLiteral("K"), 0);
    CHistoryItem b = transfer(m_OffSpace, QStringLiteral("K2"), 2);
    CHistoryItem c = transfer(m_Space, QStringLiteral("K3"), 0);
    // K is put between the two others, so that a removal moves rows. Ending K2 shifts K from row 1
    // to row 0, and a lookup that remembered row numbers would then point at K3.
    for (CHistoryItem *item : {&b, &a, &c})
        QVERIFY(m_Model->appendItem(item).isValid());
    // Both space removals are matched first, as what remains has the form "end KEY"; mid(4) cuts
    // off "end " and leaves the key.
    if (removal == QLatin1String("space"))
        m_Model->deleteItemsBySpaceID(m_Space);
    else if (removal == QLatin1String("offspace"))
        m_Model->deleteItemsBySpaceID(m_OffSpace);
    else if (!removal.isEmpty())
        m_Model->deleteItem(removal.mid(4));
    QCOMPARE(m_Model->itemInModel(&a), listed);
    const int rows = m_Model->rowCount();
    const QModelIndex again = m_Model->appendItem(&a);
    QCOMPARE(again.isValid(), !listed);
    // Worked through: "end K" leaves two rows and K makes three again; "space" takes K and K3,
    // leaves one and ends at two; "end K2" leaves two, and the refused K keeps it at two.
    QCOMPARE(m_Model->rowCount(), listed ? rows : rows + 1);
    QVERIFY(m_Model->itemInModel(&a));
    if (!listed) {
        // A key that is taken again goes to the end, not back to its old place, so its row equals
        // the count before.
        QCOMPARE(again.row(), rows);
        QCOMPARE(m_Model->index(again.row(), 1).data().toString(), QStringLiteral("file-K"));
    }
}

void TstTransferProgress::sizes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // The units step by 1024: 1536 / 1024 is 1.5 KB and 3221225472 / 1073741824 is 3.0 GB. Plain
    // bytes have no decimals.
    QTest::newRow("bytes") << qint64(512) << "512 Bytes";
    QTest::newRow("kilo") << qint64(1536) << "1.5 KB";
    QTest::newRow("mega") << qint64(1048576) << "1.0 MB";
    QTest::newRow("giga") << qint64(3221225472LL) << "3.0 GB";
}

void TstTransferProgress::sizes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The C locale fixes the decimal point, so "1.5" does not become "1,5" on another machine. The
    // setting holds for the whole process, and so for the tests that follow.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(CTransferProgressModel::sizeText(bytes), text);
}

void TstTransferProgress::offlineAndIcons()
{
    // The returned object is not used; the call makes the settings instance exist before the icons
    // are asked for.
    CIniFileSettings::instance();
    CHistoryItem a = transfer(m_OffSpace, QStringLiteral("OFF"), 0);
    CHistoryItem b = transfer(m_Space, QStringLiteral("ON"), 2);
    m_Model->appendItem(&a);
    m_Model->appendItem(&b);
    QCOMPARE(m_Model->index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Space ist offline"));
    QVERIFY(!m_Model->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    m_Model->insertError(QStringLiteral("ON"), QStringLiteral("x"));
    QVERIFY(!m_Model->index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(m_Model->index(1, 3).data(Qt::EditRole).toBool(), false);
    // 33 is Qt::ItemIsSelectable (1) plus Qt::ItemIsEnabled (32): the cell can be selected, but
    // neither edited nor checked by the user.
    QCOMPARE(int(m_Model->flags(m_Model->index(1, 3))), 33);
}

void TstTransferProgress::percent_data()
{
    QTest::addColumn<QPoint>("progress");
    QTest::addColumn<QString>("text");
    // 999 of 1000 is 99.9 percent and is cut, not rounded, so 100% does not appear before the
    // transfer is complete. A total of 0 gives 0% instead of a division by zero, and a value above
    // the total is not capped.
    QTest::newRow("99") << QPoint(1000, 999) << "99%";
    QTest::newRow("no total") << QPoint(0, 5) << "0%";
    QTest::newRow("above the total") << QPoint(100, 150) << "150%";
}

void TstTransferProgress::percent()
{
    QFETCH(QPoint, progress);
    QFETCH(QString, text);
    QCOMPARE(CTransferBarDelegate::percentText(progress), text);
}

void TstTransferProgress::painterPaintsOnlyTheStatusColumn()
{
    CHistoryItem a = transfer(m_Space, QStringLiteral("K"), 0);
    m_Model->appendItem(&a);
    // Half done gives column 2 a bar to paint.
    m_Model->insertTransferProgress(QStringLiteral("K"), 0, 100, 50);
    CTransferBarDelegate delegate;
    QCOMPARE(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(80, 20));
    for (int column : {1, 2}) {
        QImage image(120, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        // The copy shares its pixels with the image until the painter writes; Qt then separates
        // them and this one stays white for the comparison.
        QImage blank = image;
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        delegate.paint(&painter, option, m_Model->index(0, column));
        // Painting has to be finished before the image is compared.
        painter.end();
        QCOMPARE(image == blank, column != 2);
    }
}

// A state or error shown as text asks for its whole width, so that a column fitted to its content
// shows it uncut; a bar keeps the default width.
void TstTransferProgress::statusAsksForItsTextWidth()
{
    CHistoryItem a = transfer(m_Space, QStringLiteral("T"), 0);
    m_Model->appendItem(&a);
    CTransferBarDelegate delegate;
    QStyleOptionViewItem option;
    // The same font goes to the delegate and to the metrics below, so both measure the text alike,
    // whichever font the system really supplies.
    option.font = QFont(QStringLiteral("DejaVu Sans"), 10);
    const QFontMetrics metrics(option.font);
    const QModelIndex status = m_Model->index(0, 2);
    const QString error = QStringLiteral("Unknown Network Error. (Retry 3 of 10)");
    m_Model->insertError(QStringLiteral("T"), error);
    QCOMPARE(CTransferBarDelegate::stateText(status), error);
    // Strictly wider than the text, as an exact fit would leave no margin around it.
    QVERIFY(delegate.sizeHint(option, status).width() > metrics.horizontalAdvance(error));
    QCOMPARE(delegate.sizeHint(option, status).height(), 20);
    m_Model->insertTransferProgress(QStringLiteral("T"), 0, 100, 50);
    // A null text, not merely an empty one, says that a bar is shown. The earlier error must not
    // survive the new figures, or the width would still follow it.
    QVERIFY(CTransferBarDelegate::stateText(status).isNull());
    QCOMPARE(delegate.sizeHint(option, status), QSize(80, 20));
    // The other columns keep the default.
    QCOMPARE(delegate.sizeHint(option, m_Model->index(0, 1)), QSize(80, 20));
}

void TstTransferProgress::showInFileSystem()
{
    QSignalSpy show(m_Model.get(), &CTransferProgressModel::doShowInFileSystem);
    CHistoryItem a = transfer(m_Space, QStringLiteral("GONE"), 2);
    m_Model->appendItem(&a);
    // The version is not in the database: no request, never one for file id 0.
    m_Model->onShowInFileSystem(m_Model->index(0, 0));
    QCOMPARE(show.count(), 0);
    // The transfer's key is the global id of a version. Seeding that version with its file is what
    // lets the model get from the key to the file id.
    const DBAPITest::SSeeded seeded
        = m_Fixture->seed({DBAPITest::file(QStringLiteral("/"), QStringLiteral("doc.txt"), "FILE-DOC"),
                              DBAPITest::version("FILE-DOC", "VERSION-DOC", 1)},
            m_Space);
    const quint32 fileID = seeded.fileId("FILE-DOC");
    // With an id of 0 the comparison below could pass without any file having been found.
    QVERIFY(fileID);
    const QString versionID = QStringLiteral("VERSION-DOC");
    CHistoryItem b = transfer(m_Space, versionID, 2);
    m_Model->appendItem(&b);
    // GONE still holds row 0, so the second transfer is in row 1.
    m_Model->onShowInFileSystem(m_Model->index(1, 0));
    QCOMPARE(show.count(), 1);
    QCOMPARE(show.at(0).at(0).toUInt(), fileID);
    QCOMPARE(show.at(0).at(1).toUInt(), m_Space);
    QCOMPARE(show.at(0).at(2).toBool(), false);
}

void TstTransferProgress::resetError()
{
    CHistoryItem a = transfer(m_Space, QStringLiteral("UP1"), 0);
    CHistoryItem b = transfer(m_Space, QStringLiteral("UP2"), 0);
    m_Model->appendItem(&a);
    m_Model->appendItem(&b);
    m_Model->insertError(QStringLiteral("UP1"), QStringLiteral("broken"));
    m_Model->insertError(QStringLiteral("UP2"), QStringLiteral("broken"));
    // Just UP1 gets an entry in the outgoing table, with the transfer's key in the File column.
    // That entry is the one difference between the two failed rows when resetError() runs.
    QVERIFY(m_Fixture->exec(
        QStringLiteral("INSERT INTO tbl_transferout (SpaceID, Type, Status, Position, Flags, "
                       "EventCount, ParentGlobalID, File) VALUES (%1, 1, 42, 0, 0, 0, '', 'UP1')")
            .arg(m_Space)));
    m_Model->resetError();
    // Only the pending upload starts again.
    QCOMPARE(m_Model->index(0, 2).data().toPoint(), QPoint(0, 1));
    QCOMPARE(m_Model->index(1, 2).data().toPoint(), QPoint(0, -1));
}

// A sync-now starts the failed uploads again; one under way keeps what it has shown, since a
// stalled line reports nothing new and the row would not tell of the progress made.
void TstTransferProgress::syncNowKeepsFigures_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QPoint>("after");
    QTest::newRow("failed") << "error broken" << QPoint(0, 1);
    QTest::newRow("failed without text") << "error" << QPoint(0, 1);
    QTest::newRow("under way") << "progress 41943040 1048576" << QPoint(41943040, 1048576);
    QTest::newRow("no progress for the host") << "off" << QPoint(0, 2);
    // This ends at the same point as a failed row that was reset. The count of change signals
    // tells the two apart: none here, one there.
    QTest::newRow("starting") << "starting" << QPoint(0, 1);
    QTest::newRow("new") << "" << QPoint(0, 0);
}

void TstTransferProgress::syncNowKeepsFigures()
{
    QFETCH(QString, call);
    QFETCH(QPoint, after);
    // The key is built from the row's tag, for example "SN-failed-without-text". Entries in the
    // outgoing table stay for the following rows, so a shared key would pile them up.
    const QString key = QStringLiteral("SN-")
        + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    CHistoryItem other = transfer(m_Space, QStringLiteral("SN-other"), 0);
    CHistoryItem a = transfer(m_Space, key, 0);
    m_Model->appendItem(&other);
    m_Model->appendItem(&a);
    m_Model->insertTransferProgress(QStringLiteral("SN-other"), 0, 100, 7);
    apply(*m_Model, key, call);
    // Every row's upload is pending in the database, so the state before the reset is what decides
    // the result.
    QVERIFY(m_Fixture->exec(
        QStringLiteral("INSERT INTO tbl_transferout (SpaceID, Type, Status, Position, Flags, "
                       "EventCount, ParentGlobalID, File) VALUES (%1, 1, 42, 0, 0, 0, '', '%2')")
            .arg(m_Space)
            .arg(key)));
    // Created after the preparations, the spy counts the signals of resetError() alone.
    QSignalSpy changed(m_Model.get(), &QAbstractItemModel::dataChanged);
    m_Model->resetError();
    QCOMPARE(m_Model->index(1, 2).data().toPoint(), after);
    const bool failed = call.startsWith(QLatin1String("error"));
    if (failed)
        QCOMPARE(m_Model->index(1, 2).data(CHistoryItem::cRawFieldRole).toString(), QString());
    // The row under way beside it is untouched, and the reset is announced once, if at all.
    QCOMPARE(m_Model->index(0, 2).data().toPoint(), QPoint(100, 7));
    QCOMPARE(changed.count(), failed ? 1 : 0);
}

// Figures can reach the model before the transfer's row does: the row, and a list opened later,
// show the latest of them; a newer state or the transfer's end leaves nothing behind.
void TstTransferProgress::figuresBeforeTheRow_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QPoint>("shown");
    QTest::newRow("one report") << QStringList {"progress 41943040 245760"} << QPoint(41943040, 245760);
    QTest::newRow("the latest of several")
        << QStringList {"progress 41943040 245760", "progress 41943040 1048576"} << QPoint(41943040, 1048576);
    // A newer state throws the kept figures away but is not kept itself: the row starts at (0, 0),
    // not at the (0, 1) of a starting transfer. The failure below behaves the same way.
    QTest::newRow("a newer state") << QStringList {"progress 100 40", "starting"} << QPoint(0, 0);
    QTest::newRow("a newer failure") << QStringList {"progress 100 40", "error broken"} << QPoint(0, 0);
    QTest::newRow("the end") << QStringList {"progress 100 40", "end"} << QPoint(0, 0);
    // The end clears what came before it and does not block the key, so figures that arrive later
    // count for a new transfer.
    QTest::newRow("figures after the end") << QStringList {"end", "progress 100 40"} << QPoint(100, 40);
    QTest::newRow("nothing") << QStringList {} << QPoint(0, 0);
}

void TstTransferProgress::figuresBeforeTheRow()
{
    QFETCH(QStringList, before);
    QFETCH(QPoint, shown);
    QSignalSpy changed(m_Model.get(), &QAbstractItemModel::dataChanged);
    for (const QString &call : qAsConst(before))
        apply(*m_Model, QStringLiteral("EARLY"), call);
    // Nothing to show yet, so nothing is announced.
    QCOMPARE(changed.count(), 0);
    CTransferProgressFilterProxy uploads(0);
    // The list is connected while the model is still empty, so the row can reach it only through
    // the model's signals.
    uploads.setSourceModel(m_Model.get());
    CHistoryItem a = transfer(m_Space, QStringLiteral("EARLY"), 0);
    m_Model->appendItem(&a);
    QCOMPARE(m_Model->index(0, 2).data().toPoint(), shown);
    // The upload list opened now shows the same.
    QTableView view;
    view.setModel(&uploads);
    view.show();
    QCOMPARE(view.model()->rowCount(), 1);
    QCOMPARE(view.model()->index(0, 1).data().toString(), QStringLiteral("file-EARLY"));
    QCOMPARE(view.model()->index(0, 2).data().toPoint(), shown);
    // The kept figures went to the row: after the row's end the key starts afresh.
    m_Model->deleteItem(QStringLiteral("EARLY"));
    m_Model->appendItem(&a);
    QCOMPARE(m_Model->index(0, 2).data().toPoint(), QPoint(0, 0));
    // Later reports reach the row as always.
    m_Model->insertTransferProgress(QStringLiteral("EARLY"), 0, 100, 60);
    // Read through the upload list, this shows that the change is passed on and not just stored in
    // the model.
    QCOMPARE(view.model()->index(0, 2).data().toPoint(), QPoint(100, 60));
}

void TstTransferProgress::uploadAndDownloadLists()
{
    CTransferProgressFilterProxy uploads(0), downloads(2);
    uploads.setSourceModel(m_Model.get());
    downloads.setSourceModel(m_Model.get());
    // The lists are models too and get testers of their own, attached while empty so that each
    // insert and removal is checked as it passes through.
    QAbstractItemModelTester upTester(&uploads, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester downTester(&downloads, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char *key : {"U1", "D1", "U2"}) {
        // The item ends with its turn of the loop while its row is read afterwards, so the test
        // relies on the model not needing the caller's object.
        CHistoryItem item = transfer(m_Space, QLatin1String(key), key[0] == 'U' ? 0 : 2);
        m_Model->appendItem(&item);
    }
    QCOMPARE(uploads.rowCount(), 2);
    QCOMPARE(downloads.rowCount(), 1);
    // D1 is row 1 of the model but row 0 of the download list, as the uploads are filtered out.
    QCOMPARE(downloads.index(0, 1).data().toString(), QStringLiteral("file-D1"));
    m_Model->insertTransferProgress(QStringLiteral("D1"), 0, 10, 5);
    QCOMPARE(downloads.index(0, 2).data().toPoint(), QPoint(10, 5));
    // Removing U1 leaves U2 in the upload list and moves D1 up in the model beneath the download
    // list.
    m_Model->deleteItem(QStringLiteral("U1"));
    QCOMPARE(uploads.rowCount(), 1);
}

// Icons, fonts and the table view need a full application object, which this macro creates.
QTEST_MAIN(TstTransferProgress)
#include "tst_transferprogress.moc"
