// The history controller and its read facade: the proxies on the program's one history model,
// the active proxy and its search text, the message getters, the flag writes, and the transfer
// rows' selection through the download proxy; every proxy under the item-model tester.
#include "DBAPITestSupport.h"
#include "QV2DataModules/CExternalHistoryController.h"
#include "QV2DataModules/CExternalSpaceController.h"
#include "QV2DataModules/CHistoryFilterProxy.h"
#include "QV2DataModules/CHistoryItem.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CSpaceModel.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

using C = CHistoryModelController;

class TstHistoryController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<C> m_Controller;
    QList<std::shared_ptr<QAbstractItemModelTester>> m_Testers;

    void add(unsigned int id, int flags, unsigned int type = 41, const QString &text = QStringLiteral("t"))
    {
        CHistoryItem item;
        item.m_HistoryID = id;
        item.m_Flags = flags;
        item.m_HistoryType = type;
        item.m_Text = text;
        item.m_SpaceID = 3;
        item.m_CreationTime = QDateTime::fromMSecsSinceEpoch(1700000000000LL + id, Qt::UTC);
        m_Controller->prependEvent(item);
    }
    QStringList patterns() const
    {
        QStringList out;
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
        QVERIFY(m_Fixture->clear());
        m_Controller = std::make_unique<C>();
        CExternalHistoryController *facade = CExternalHistoryController::instance();
        for (QAbstractItemModel *m : {facade->getMsgTxtProxy(), facade->getUserProxy(),
                 facade->getSpaceProxy(), facade->getAllProxy(), facade->getDownloadSearchProxy(),
                 facade->getUploadSearchProxy(), facade->getErrorProxy(), facade->getDownLoadProxy(),
                 facade->getUpLoadProxy(), static_cast<QAbstractItemModel *>(m_Controller->getModel())})
            m_Testers << std::make_shared<QAbstractItemModelTester>(
                m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        m_Testers.clear();
        m_Controller.reset();
    }
    void cleanupTestCase() { m_Fixture.reset(); }

    void facadeHandsOutTheSameProxies()
    {
        CExternalHistoryController *facade = CExternalHistoryController::instance();
        QCOMPARE(facade->getAllProxy(), m_Controller->getAllProxy());
        QCOMPARE(static_cast<QSortFilterProxyModel *>(facade->getAllProxy())->sourceModel(),
            static_cast<QAbstractItemModel *>(m_Controller->getModel()));
        QCOMPARE(static_cast<QSortFilterProxyModel *>(facade->getDownLoadProxy())->sourceModel(),
            static_cast<QAbstractItemModel *>(m_Controller->getTransferModel()));
    }

    void searchTextMovesWithTheActiveProxy()
    {
        m_Controller->setActualProxy(C::PROXY_ALL);
        m_Controller->setProxyPattern(QStringLiteral("abc"));
        m_Controller->setActualProxy(C::PROXY_USER);
        QCOMPARE(patterns(), (QStringList {"", "", "abc", "", "", "", ""}));
        m_Controller->setActualProxy(C::PROXY_ERROR);
        m_Controller->setProxyPattern(QStringLiteral("disk"));
        QCOMPARE(patterns(), (QStringList {"", "", "", "", "", "", "disk"}));
        QCOMPARE(m_Controller->getProxyPattern(), QStringLiteral("disk"));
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
        QCOMPARE(m_Controller->getErrorProxy()->rowCount(), 1);
        QCOMPARE(m_Controller->getAllProxy()->rowCount(), 3);
        QCOMPARE(m_Controller->getMsgTxtProxy()->rowCount(), 1);
        m_Controller->setActualProxy(C::PROXY_ALL);
        m_Controller->setProxyPattern(QString());
    }

    void messageGetters()
    {
        add(1, 8);
        add(2, 10);
        add(3, 11);
        QCOMPARE(m_Controller->getAllMessages().size(), 3);
        const QList<CHistoryItem *> unread = m_Controller->getAllUnreadMessages();
        QCOMPARE(unread.size(), 1);
        QCOMPARE(unread.first()->m_Flags, 8);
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
        QCOMPARE(model->data(model->index(0, 4), CHistoryModel::HISTORY_RAW_ROLE).toInt(), 14);
        m_Controller->setRead(index);
        QCOMPARE(model->data(model->index(0, 4), CHistoryModel::HISTORY_RAW_ROLE).toInt(), 14);
        // An index of another column writes the flags too, never the column's own field.
        QModelIndex text = model->index(0, 1);
        add(2, 8);
        text = model->index(0, 1);
        m_Controller->setRead(text);
        QCOMPARE(model->data(model->index(0, 4), CHistoryModel::HISTORY_RAW_ROLE).toInt(), 10);
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("t"));
        QCOMPARE(model->data(model->index(0, 1), CHistoryModel::HISTORY_RAW_ROLE).toString(), QString());
        QVERIFY(changed.count() >= 3);
    }

    void downloadRowSelectedWhenAdded()
    {
        QSignalSpy shown(m_Controller.get(), &C::doShowInDownload);
        QModelIndex index;
        m_Controller->selectTransferItemDownload(3, QStringLiteral("GV1"), index);
        QVERIFY(!index.isValid());
        QCOMPARE(m_Controller->pendingDownloadSelection(), QStringLiteral("GV1"));
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GV0"), QStringLiteral("up.txt"), 0, 5, QStringLiteral("S"));
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GV1"), QStringLiteral("down.txt"), 2, 7, QStringLiteral("S"));
        QCOMPARE(shown.count(), 1);
        const QModelIndex row = shown.first().first().toModelIndex();
        QCOMPARE(row.model(), m_Controller->getDownLoadProxy());
        QCOMPARE(row.data().toString(), QStringLiteral("GV1"));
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
        QCOMPARE(
            m_Controller->getDownLoadProxy()->rowCount() + m_Controller->getUpLoadProxy()->rowCount(), 2);
    }

    void spaceRowsLeaveBothLists()
    {
        add(1, 8);
        m_Controller->prependTransferEvent(
            3, QStringLiteral("GV1"), QStringLiteral("a"), 2, 1, QStringLiteral("S"));
        m_Controller->prependTransferEvent(
            4, QStringLiteral("GV2"), QStringLiteral("b"), 2, 1, QStringLiteral("T"));
        m_Controller->deleteItemsBySpaceID(3);
        QCOMPARE(m_Controller->getModel()->rowCount(), 0);
        QCOMPARE(m_Controller->getTransferModel()->rowCount(), 1);
        QCOMPARE(m_Controller->getNewItemCount(), quint64(0));
    }
};

QTEST_MAIN(TstHistoryController)
#include "tst_historycontroller.moc"
