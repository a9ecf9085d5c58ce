// The files view's state (sync off, the connection lost) as it shows it: its name and its words in
// the room below the rows, never over a row, at the width of a narrow main window; with no room
// below the rows, nothing of it over them.
#include "GuiFilesSupport.h"

#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CRowTreeFileItem.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CTreeViewFiles.h"

#include <QImage>
#include <QtTest>

#include <memory>

using namespace GuiFilesTest;
using DBAPITest::SSeeded;

class TstFilesViewState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void stateBelowTheRows_data();
    void stateBelowTheRows();

private:
    // The viewport as drawn now.
    QImage drawn();
    // The bottom of the last row shown.
    int rowsBottom();

    std::unique_ptr<CGuiFilesFixture> m_F;
    SSeeded m_P;
    std::unique_ptr<CFileModelController> m_C;
};

void TstFilesViewState::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    m_F = std::make_unique<CGuiFilesFixture>("guiviewstate");
    QVERIFY(m_F->isValid());
    m_P = m_F->addSpace(projectsSpace());
    QVERIFY(m_P.spaceId);
    m_C = std::make_unique<CFileModelController>();
    CExternalFileController::s_FileModel->setDataBaseName(m_F->db().dataBaseName());
    m_C->onInitModel();
    CTreeViewFiles *view = m_C->getTreeViewFiles();
    view->setActionCheck([](const QString &, quint32, const QList<quint32> &) { return 0; });
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

void TstFilesViewState::cleanupTestCase()
{
    if (m_C)
        m_C->finalize();
    m_C.reset();
    m_F.reset();
}

QImage TstFilesViewState::drawn()
{
    QWidget *viewport = m_C->getTreeViewFiles()->viewport();
    return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int TstFilesViewState::rowsBottom()
{
    CTreeViewFiles *view = m_C->getTreeViewFiles();
    int bottom = 0;
    for (QModelIndex row = view->model()->index(0, 0); row.isValid(); row = view->indexBelow(row))
        bottom = qMax(bottom, view->visualRect(row).bottom() + 1);
    return bottom;
}

void TstFilesViewState::stateBelowTheRows_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<bool>("room");
    const QString lost = QStringLiteral(":/backgrounds/backgrounds/error.png");
    const QString off = QStringLiteral(":/backgrounds/backgrounds/sync_off.png");
    // A narrow main window (640 pixels) leaves the view about 600; German words are long.
    QTest::newRow("connection lost, room below the rows")
        << lost << QStringLiteral("Verbindung verloren") << 520 << false << true;
    QTest::newRow("sync off, room below the rows")
        << off << QStringLiteral("Sync aus") << 520 << false << true;
    // The rows down past the middle, where the picture lay centred across them.
    QTest::newRow("connection lost, rows past the middle")
        << lost << QStringLiteral("Verbindung verloren") << 520 << true << true;
    QTest::newRow("sync off, rows past the middle")
        << off << QStringLiteral("Sync aus") << 520 << true << true;
    QTest::newRow("connection lost, the rows fill the view")
        << lost << QStringLiteral("Verbindung verloren") << 200 << true << false;
    QTest::newRow("sync off, the rows fill the view")
        << off << QStringLiteral("Sync aus") << 200 << true << false;
}

void TstFilesViewState::stateBelowTheRows()
{
    QFETCH(QString, picture);
    QFETCH(QString, caption);
    QFETCH(int, height);
    QFETCH(bool, expanded);
    QFETCH(bool, room);
    CTreeViewFiles *view = m_C->getTreeViewFiles();
    view->resize(600, height);
    const QModelIndex space
        = m_C->getMappedFromProxy(CExternalFileController::s_FileModel->getSpaceIndexByID(m_P.spaceId));
    view->collapseAll();
    if (expanded)
        view->expandAll();
    else
        view->expand(space);
    view->scrollToTop();
    // As the program starts: the state of a working connection.
    view->onChangeBackground(QString());
    // Laid out now, its scroll bar as the rows ask.
    view->doItemsLayout();
    QCoreApplication::processEvents();
    const QImage before = drawn();
    const int bottom = rowsBottom();
    QVERIFY(bottom > 0);
    QVERIFY2((bottom + 40 >= view->viewport()->height()) == !room,
        qPrintable(QStringLiteral("rows to %1 of %2").arg(bottom).arg(view->viewport()->height())));

    view->onChangeBackground(picture);
    view->onChangeStateCaption(caption);
    view->onChangeBackgroundText(
        QStringLiteral("Der Registrierungsserver ist nicht erreichbar.\n"
                       "Das Depot des Space Projects (dav.example.org) antwortet nicht."));
    auto back = qScopeGuard([view] {
        view->onChangeBackground(QString());
        view->onChangeStateCaption(QString());
        view->onChangeBackgroundText(QString());
    });
    QCOMPARE(view->stateCaption(), caption);
    const QImage after = drawn();
    // Not a pixel of the rows differs: the state lies wholly below them.
    const int rowsHeight = qMin(bottom, before.height());
    QCOMPARE(after.copy(0, 0, after.width(), rowsHeight), before.copy(0, 0, before.width(), rowsHeight));
    const QRect area = view->stateArea();
    if (room) {
        QVERIFY(area.isValid());
        QVERIFY2(area.top() >= bottom,
            qPrintable(QStringLiteral("the state from %1, the rows to %2").arg(area.top()).arg(bottom)));
        QVERIFY(view->viewport()->rect().contains(area));
        // Something is drawn there.
        QVERIFY(after != before);
    } else {
        QVERIFY(!area.isValid());
        QCOMPARE(after, before);
    }
}

QTEST_MAIN(TstFilesViewState)

#include "tst_filesviewstate.moc"
