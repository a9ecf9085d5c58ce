// The history controller and its read facade: the proxies on the program's one history model,
// the active proxy and its search text, the message getters, the flag writes, and the transfer
// rows' selection through the download proxy; every proxy under the item-model tester.
#include "DBAPITestSupport.h"
#include "QV2DataModules/CExternalHistoryController.h"
#include "QV2DataModules/CHistoryFilterProxy.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CTransferProgressModel.h"
#include "dbapi/CHistoryItem.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <memory>

using C = CHistoryModelController;

// Each test runs on a new controller over emptied tables. init attaches an item-model tester to
// every proxy the facade hands out and to both source models, so a wrong row or layout signal in
// any step fails the running test, even if that test checks something else.
class TstHistoryController : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase and kept for the whole run; init only empties its tables. It must
    // outlive each controller, whose model reads this database.
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<C> m_Controller;
    // Shared pointers because QList needs copyable elements, which a QObject or a unique_ptr is
    // not.
    QList<std::shared_ptr<QAbstractItemModelTester>> m_Testers;

    // Puts one item on top of the history model. Each call shifts the earlier rows down by one, so
    // indexes taken before it no longer name the same entry. The space is fixed at 3, which
    // spaceRowsLeaveBothLists relies on.
    void add(unsigned int id, int flags, unsigned int type = 41, const QString &text = QStringLiteral("t"))
    {
        CHistoryItem item;
        item.m_HistoryID = id;
        item.m_Flags = flags;
        item.m_HistoryType = type;
        item.m_Text = text;
        item.m_SpaceID = 3;
        // A higher id is one millisecond newer, so no two ids share a time.
        item.m_CreationTime = QDateTime::fromMSecsSinceEpoch(1700000000000LL + id, Qt::UTC);
        m_Controller->prependEvent(item);
    }
    // The transfer key of a row of a transfer proxy.
    QString keyOf(const QModelIndex &proxyRow) const
    {
        // An invalid index has no model, so the cast gives null and the result is an empty key
        // instead of a crash.
        const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(proxyRow.model());
        const QModelIndex source = proxy ? proxy->mapToSource(proxyRow) : QModelIndex();
        // Source rows are positions in the list of getAllItems, so the mapped row can be used as a
        // list position directly.
        return source.isValid() ? m_Controller->getTransferModel()->getAllItems().at(source.row())->m_GlobalID
                                : QString();
    }
    QStringList patterns() const
    {
        QStringList out;
        // The position in the result is the enumeration value of the proxy: PROXY_USER shows up at
        // 2 and PROXY_ERROR at 6 in the expected lists below.
        for (int t = 0; t <= 6; ++t)
            out << C::proxyOf(C::_THistoryProxyType_(t))->getPattern();
        return out;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<DBAPITest::CFixture>("historycontroller");
        QVERIFY(m_Fixture->isValid());
        // The program's model reads where the space model does: this test's database.
        CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    }
    void init()
    {
        // The tables are emptied before the controller exists, so nothing of the previous test can
        // be read by the new one.
        QVERIFY(m_Fixture->clear());
        m_Controller = std::make_unique<C>();
        CExternalHistoryController *facade = CExternalHistoryController::instance();
        // The two casts give all elements one type, which a braced list in a range-based for needs
        // to be deduced.
        for (QAbstractItemModel *m : {facade->getMsgTxtProxy(), facade->getUserProxy(),
                 facade->getSpaceProxy(), facade->getAllProxy(), facade->getDownloadSearchProxy(),
                 facade->getUploadSearchProxy(), facade->getErrorProxy(), facade->getDownLoadProxy(),
                 facade->getUpLoadProxy(), static_cast<QAbstractItemModel *>(m_Controller->getModel()),
                 static_cast<QAbstractItemModel *>(m_Controller->getTransferModel())})
            m_Testers << std::make_shared<QAbstractItemModelTester>(
                m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        // The testers point at the models and listen to them, so they go before the controller is
        // destroyed.
        m_Testers.clear();
        m_Controller.reset();
    }
    void cleanupTestCase() { m_Fixture.reset(); }

    void facadeHandsOutTheSameProxies()
    {
        CExternalHistoryController *facade = CExternalHistoryController::instance();
        QCOMPARE(facade->getAllProxy(), m_Controller->getAllProxy());
        // The source is compared with the model of the controller made in init, which shows that
        // the facade's proxies hang on that controller's data and not on a second model.
        QCOMPARE(static_cast<QSortFilterProxyModel *>(facade->getAllProxy())->sourceModel(),
            static_cast<QAbstractItemModel *>(m_Controller->getModel()));
        QCOMPARE(static_cast<QSortFilterProxyModel *>(facade->getDownLoadProxy())->sourceModel(),
            static_cast<QAbstractItemModel *>(m_Controller->getTransferModel()));
    }

    // There is one search text, held by the active proxy. Switching takes it from the old proxy
    // and gives it to the new one, so at most one of the seven patterns is set.
    void searchTextMovesWithTheActiveProxy()
    {
        m_Controller->setActualProxy(C::PROXY_ALL);
        m_Controller->setProxyPattern(QStringLiteral("abc"));
        m_Controller->setActualProxy(C::PROXY_USER);
        // "abc" was typed while PROXY_ALL was active; after the switch it stands at position 2,
        // and the all proxy is empty again.
        QCOMPARE(patterns(), (QStringList {"", "", "abc", "", "", "", ""}));
        m_Controller->setActualProxy(C::PROXY_ERROR);
        // The switch to the error proxy brought "abc" along; the new text replaces it, so "disk"
        // is the single pattern left.
        m_Controller->setProxyPattern(QStringLiteral("disk"));
        QCOMPARE(patterns(), (QStringList {"", "", "", "", "", "", "disk"}));
        QCOMPARE(m_Controller->getProxyPattern(), QStringLiteral("disk"));
        // Takes the text back to the all proxy and empties it there, so no proxy is left with a
        // filter.
        m_Controller->setActualProxy(C::PROXY_ALL);
        m_Controller->setProxyPattern(QString());
    }

    void onlyTheActiveProxyNarrows()
    {
        add(1, 10, 54, QStringLiteral("disk full"));
        add(2, 10, 54, QStringLiteral("quota"));
        add(3, 10, 41, QStringLiteral("disk news"));
        m_Controller->setActualProxy(C::PROXY_ERROR);
        m_Controller->setProxyPattern(QStringLiteral("DISK"));
        // Two rows are errors (type 54), and of these "disk full" matches "DISK" regardless of
        // case.
        QCOMPARE(m_Controller->getErrorProxy()->rowCount(), 1);
        // The all proxy has no pattern while the error proxy is active, so it still shows all
        // three rows, "quota" included.
        QCOMPARE(m_Controller->getAllProxy()->rowCount(), 3);
        QCOMPARE(m_Controller->getMsgTxtProxy()->rowCount(), 1);
        m_Controller->setActualProxy(C::PROXY_ALL);
        m_Controller->setProxyPattern(QString());
    }

    void messageGetters()
    {
        // The flags are bits: 2 marks a read row, 1 a processed one and 4 a deleted one. So 8 is
        // unread and unprocessed, 10 is read, and 11 is read and processed.
        add(1, 8);
        add(2, 10);
        add(3, 11);
        QCOMPARE(m_Controller->getAllMessages().size(), 3);
        const QList<CHistoryItem *> unread = m_Controller->getAllUnreadMessages();
        QCOMPARE(unread.size(), 1);
        QCOMPARE(unread.first()->m_Flags, 8);
        // The rows with 8 and 10 lack bit 1; the row with 11 has it.
        QCOMPARE(m_Controller->getAllUnprocessedMessages().size(), 2);
        QCOMPARE(m_Controller->getAllUndeletedMessages().size(), 3);
        QCOMPARE(m_Controller->getNewItemCount(), quint64(1));
    }

    void flagWritesChangeOnlyTheirField()
    {
        add(1, 10);
        CHistoryModel *model = m_Controller->getModel();
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QModelIndex index = model->index(0, 4);
        m_Controller->setDeleted(index);
        // 10 plus the deleted bit 4 gives 14; the read bit stays.
        QCOMPARE(model->data(model->index(0, 4), CHistoryModel::HISTORY_RAW_ROLE).toInt(), 14);
        // The row already has the read bit, so the flags must stay at 14 and the deleted bit must
        // survive.
        m_Controller->setRead(index);
        QCOMPARE(model->data(model->index(0, 4), CHistoryModel::HISTORY_RAW_ROLE).toInt(), 14);
        // An index of another column writes the flags too, never the column's own field.
        QModelIndex text = model->index(0, 1);
        // The new item becomes row 0, so the index is fetched again afterwards to point at it.
        add(2, 8);
        text = model->index(0, 1);
        m_Controller->setRead(text);
        // 8 became 10 although the index was of column 1; the raw value of column 4 is the flags.
        QCOMPARE(model->data(model->index(0, 4), CHistoryModel::HISTORY_RAW_ROLE).toInt(), 10);
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("t"));
        QCOMPARE(model->data(model->index(0, 1), CHistoryModel::HISTORY_RAW_ROLE).toString(), QString());
        QVERIFY(changed.count() >= 3);
    }

    void downloadRowSelectedWhenAdded()
    {
        QSignalSpy shown(m_Controller.get(), &C::doShowInDownload);
        QModelIndex index;
        // Asked before the row exists: the index comes back invalid and the key is kept as the
        // pending selection until a matching transfer is reported.
        m_Controller->selectTransferItemDownload(3, QStringLiteral("GV1"), index);
        QVERIFY(!index.isValid());
        QCOMPARE(m_Controller->pendingDownloadSelection(), QStringLiteral("GV1"));
        // State 0 is an upload and carries another key, so it does not answer the pending
        // selection; the count of one after the next call includes this one.
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GV0"), QStringLiteral("up.txt"), 0, 5, QStringLiteral("S"));
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GV1"), QStringLiteral("down.txt"), 2, 7, QStringLiteral("S"));
        QCOMPARE(shown.count(), 1);
        // The signal carries an index of the download proxy, ready for a view. It is used before
        // the next prepend, since a plain QModelIndex does not follow later changes.
        const QModelIndex row = shown.first().first().toModelIndex();
        QCOMPARE(row.model(), m_Controller->getDownLoadProxy());
        QCOMPARE(row.sibling(row.row(), 1).data().toString(), QStringLiteral("down.txt"));
        QCOMPARE(keyOf(row), QStringLiteral("GV1"));
        // A second report of that version adds no row and still answers, with no row.
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GV1"), QStringLiteral("down.txt"), 2, 7, QStringLiteral("S"));
        QCOMPARE(shown.count(), 2);
        QVERIFY(!shown.last().first().toModelIndex().isValid());
        QCOMPARE(m_Controller->getTransferModel()->rowCount(), 2);
        QCOMPARE(m_Controller->getDownLoadProxy()->rowCount(), 1);
        QCOMPARE(m_Controller->getUpLoadProxy()->rowCount(), 1);
        // Present now: the proxy row at once, and nothing pending.
        QModelIndex again;
        m_Controller->selectTransferItemDownload(3, QStringLiteral("GV1"), again);
        QCOMPARE(again.model(), m_Controller->getDownLoadProxy());
        QVERIFY(m_Controller->pendingDownloadSelection().isEmpty());
        // A state of 3 is neither upload nor download.
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GV3"), QStringLiteral("x"), 3, 1, QStringLiteral("S"));
        // The third row is in the transfer model but passes neither filter, so the sum stays at
        // one download plus one upload.
        QCOMPARE(
            m_Controller->getDownLoadProxy()->rowCount() + m_Controller->getUpLoadProxy()->rowCount(), 2);
    }

    void transferRowsAsTheControllerBuildsThem()
    {
        // State 2 makes this a download. The size of 3 * 1048576 = 3145728 must arrive in the item
        // unscaled.
        m_Controller->prependTransferEvent(7, QStringLiteral("GK1"), QStringLiteral("photo.jpg"), 2,
            3 * 1048576, QStringLiteral("Projects"));
        CTransferProgressModel *model = m_Controller->getTransferModel();
        QCOMPARE(model->rowCount(), 1);
        const CHistoryItem *item = model->getAllItems().first();
        QCOMPARE(item->m_GlobalID, QStringLiteral("GK1"));
        QCOMPARE(item->m_Size, qint64(3 * 1048576));
        // Space and state are read back through the raw field role, which gives the stored numbers
        // and not a display text.
        QCOMPARE(item->data(CHistoryItem::eRawSpaceID, CHistoryItem::cRawFieldRole).toUInt(), 7u);
        QCOMPARE(item->data(CHistoryItem::eRawTransferState, CHistoryItem::cRawFieldRole).toUInt(), 2u);
        QCOMPARE(item->m_SpaceName, QStringLiteral("Projects"));
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("photo.jpg"));
        QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("Projects"));
        QCOMPARE(m_Controller->getDownLoadProxy()->rowCount(), 1);
        QCOMPARE(m_Controller->getUpLoadProxy()->rowCount(), 0);
    }

    void transferCallsReachTheModel()
    {
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GA"), QStringLiteral("a"), 0, 1, QStringLiteral("S"));
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GB"), QStringLiteral("b"), 2, 1, QStringLiteral("S"));
        CTransferProgressModel *model = m_Controller->getTransferModel();
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        // Column 2 gives the state of a transfer as a point. Rows keep the order in which they
        // were reported: GA is row 0 and GB row 1.
        const auto status = [model](int row) { return model->index(row, 2).data(); };
        m_Controller->setStarting(QStringLiteral("GA"));
        QCOMPARE(status(0).toPoint(), QPoint(0, 1));
        m_Controller->insertTransferProgress(QStringLiteral("GA"), 0, 200, 50);
        // While a transfer runs, x and y are the last two arguments of the progress call. Before
        // and after it x is 0, and y tells the phase: 1 when starting, 2 when progress is off.
        QCOMPARE(status(0).toPoint(), QPoint(200, 50));
        m_Controller->insertError(QStringLiteral("GB"), QStringLiteral("Server nicht erreichbar"));
        QCOMPARE(model->index(1, 2).data(Qt::EditRole).toString(), QStringLiteral("Server nicht erreichbar"));
        m_Controller->setProgressOff(QStringLiteral("GA"));
        QCOMPARE(status(0).toPoint(), QPoint(0, 2));
        // Start, progress, error and progress off each announce exactly one change.
        QCOMPARE(changed.count(), 4);
        m_Controller->refresh();
        QCOMPARE(changed.count(), 5);
        // An unknown key changes nothing and announces nothing.
        m_Controller->setStarting(QStringLiteral("none"));
        m_Controller->insertError(QStringLiteral("none"), QStringLiteral("x"));
        QCOMPARE(changed.count(), 5);
        m_Controller->resetError();
        // Both ways to remove a row by its key are used, one per row, and the proxies must be
        // empty afterwards too.
        m_Controller->deleteItemByGlobalID(QStringLiteral("GA"));
        QCOMPARE(model->rowCount(), 1);
        m_Controller->onRemoveTransferEntry(QStringLiteral("GB"));
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(
            m_Controller->getDownLoadProxy()->rowCount() + m_Controller->getUpLoadProxy()->rowCount(), 0);
    }

    void transferShowInFileSystemIsForwarded()
    {
        QSignalSpy forwarded(m_Controller.get(), &C::doShowInFileSystem);
        // The model's request reaches the controller's own signal.
        QMetaObject::invokeMethod(m_Controller->getTransferModel(), "doShowInFileSystem",
            Qt::DirectConnection, Q_ARG(quint32, 5), Q_ARG(quint32, 3), Q_ARG(bool, false));
        // The direct connection runs the signal inside invokeMethod, so it can be counted at once
        // without an event loop.
        QCOMPARE(forwarded.count(), 1);
        QCOMPARE(forwarded.first().at(0).value<quint32>(), 5u);
        // A row whose version has no file asks for nothing.
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GNOFILE"), QStringLiteral("a"), 2, 1, QStringLiteral("S"));
        m_Controller->getTransferModel()->onShowInFileSystem(m_Controller->getTransferModel()->index(0, 0));
        // Still the one request from above: this row added none.
        QCOMPARE(forwarded.count(), 1);
    }

    void spaceRowsLeaveBothLists()
    {
        add(1, 8);
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GV1"), QStringLiteral("a"), 2, 1, QStringLiteral("S"));
        m_Controller->prependTransferEvent(
            4, QStringLiteral("GV2"), QStringLiteral("b"), 2, 1, QStringLiteral("T"));
        // The history row and GV1 belong to space 3 and go; GV2 belongs to space 4 and stays. The
        // unread row leaves with its space, so the new count falls from 1 to 0.
        m_Controller->deleteItemsBySpaceID(3);
        QCOMPARE(m_Controller->getModel()->rowCount(), 0);
        QCOMPARE(m_Controller->getTransferModel()->rowCount(), 1);
        QCOMPARE(m_Controller->getNewItemCount(), quint64(0));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included here; without it the test does not link.
QTEST_MAIN(TstHistoryController)
#include "tst_historycontroller.moc"
