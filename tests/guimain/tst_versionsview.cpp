// The versions list of the main window as a person uses it: the files chosen one after another
// in the files tree are read and shown, and the list lays every row out expanded, while its
// columns fit what they show and the model tester watches the version model and its file
// filter. A relayout started from inside the list's own layout leaves the view writing past its
// rows (a heap fault under the sanitizer).
#include "MainWindowSupport.h"

#include "QV2DataModules/CVersionModelController.h"
#include "gui/forms/CColumnFit.h"
#include "gui/forms/CMainFormBase.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTreeView>
#include <QtTest>

#include <memory>

using namespace MainWindowTest;

class TstVersionsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void choicesLaidOutExpanded_data();
    void choicesLaidOutExpanded();

private:
    // One step of the person's: the files tree chose files (an unknown one for "none"), a
    // version arrived in the root folder ("@arrived"), or a version was chosen ("@choose").
    void step(const QStringList &keys);
    quint32 idOf(const QString &key) const;
    // Every row of the list, the file rows with their versions and entries, depth first.
    QStringList listRows(const QModelIndex &parent = QModelIndex()) const;
    // Every row the view lays out, top to bottom.
    QStringList viewRows() const;
    QTreeView *tree() const { return m_W->window()->getVersionTreeView(); }

    std::unique_ptr<CMainWorld> m_W;
    std::unique_ptr<QAbstractItemModelTester> m_ModelTester;
    std::unique_ptr<QAbstractItemModelTester> m_ProxyTester;
};

void TstVersionsView::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    m_W = std::make_unique<CMainWorld>("guiversionsview");
    QVERIFY(m_W->isValid());
    const DBAPITest::SSeeded &p = m_W->projects();
    QVERIFY(m_W->fixture().db().exec(
        QStringLiteral("INSERT INTO tbl_versionmeta (SpaceID, VersionID, FileID, Type, Name, Value, "
                       "Created, CreatorID, GlobalID) VALUES (%1, %2, %3, 'QVMeta', 'Comment', "
                       "'what changed', 1600000001000, 'DEVICE', 'VM-VIEW-1')")
            .arg(p.spaceId)
            .arg(p.versionId("VT3"))
            .arg(p.fileId("GTOP"))));
    CMainFormBase *w = m_W->window();
    CVersionModelController *versions = m_W->versions();
    // As the controller wires the window: a chosen file is read before the list shows it.
    QVERIFY(connect(w, &CMainFormBase::fileSelectedInTreeView, versions,
        [versions](quint32 fileID, quint32 spaceID) { versions->getVersionsForFile(fileID, spaceID); }));
    QVERIFY(
        connect(w, &CMainFormBase::doNewFileProxyIDS, versions, &CVersionModelController::onNewFileProxyIDS));
    QVERIFY(
        connect(versions, &CVersionModelController::doVersionsChanged, w, &CMainFormBase::onVersionsChanged));
    m_ModelTester = std::make_unique<QAbstractItemModelTester>(
        versions->versionModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_ProxyTester = std::make_unique<QAbstractItemModelTester>(
        versions->getModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    w->resize(700, 640);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

void TstVersionsView::init()
{
    // A first start: no stored column widths, so the list's columns fit what they show.
    m_W->window()->readSettings();
    QVERIFY(CColumnFit::of(tree()));
}

void TstVersionsView::cleanup()
{
    m_W->window()->onSetVersionModelFileIDs({});
    m_W->versions()->onResetVersionModel();
}

void TstVersionsView::cleanupTestCase()
{
    m_ProxyTester.reset();
    m_ModelTester.reset();
    m_W.reset();
}

quint32 TstVersionsView::idOf(const QString &key) const
{
    return key == QLatin1String("none") ? 999999u : m_W->projects().fileId(key.toLatin1());
}

void TstVersionsView::step(const QStringList &keys)
{
    CVersionModelController *versions = m_W->versions();
    if (keys.value(0) == QLatin1String("@arrived")) {
        versions->onUpdateVersionsByPath(m_W->projects().spaceId, QStringLiteral("/"));
        return;
    }
    if (keys.value(0) == QLatin1String("@choose")) {
        const QModelIndex version = tree()->model()->index(1, 0, tree()->model()->index(0, 0));
        QVERIFY(version.isValid());
        tree()->selectionModel()->select(
            version, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        tree()->selectionModel()->setCurrentIndex(version, QItemSelectionModel::NoUpdate);
        return;
    }
    QList<QPair<quint32, quint32>> files;
    for (const QString &key : keys)
        files.append({idOf(key), m_W->projects().spaceId});
    // What the files tree's choice does to the list, and then what a versions change does.
    m_W->window()->onSetVersionModelFileIDs(files);
    m_W->window()->onVersionsChanged();
}

QStringList TstVersionsView::listRows(const QModelIndex &parent) const
{
    QStringList rows;
    const QAbstractItemModel *model = m_W->versions()->getModel();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        rows << index.data().toString();
        rows << listRows(index);
    }
    return rows;
}

QStringList TstVersionsView::viewRows() const
{
    QStringList rows;
    for (QModelIndex index = tree()->model()->index(0, 0); index.isValid(); index = tree()->indexBelow(index))
        rows << index.data().toString();
    return rows;
}

void TstVersionsView::choicesLaidOutExpanded_data()
{
    QTest::addColumn<QList<QStringList>>("steps");
    QTest::addColumn<QStringList>("shown");
    const QStringList top = {QStringLiteral(" top.txt"), QStringLiteral("Version 3"),
        QStringLiteral("Comment (me)"), QStringLiteral("Version 2"), QStringLiteral("Version 1")};
    const QStringList conflicted = {QStringLiteral(" c.txt"), QStringLiteral("Version 3"),
        QStringLiteral("Version 2"), QStringLiteral("Version 1")};
    const QStringList gtop = {QStringLiteral("GTOP")};
    const QStringList gc = {QStringLiteral("GC")};
    const QStringList both = {QStringLiteral("GC"), QStringLiteral("GTOP")};
    const QStringList none = {QStringLiteral("none")};
    const QStringList folder = {QStringLiteral("GDOCS")};
    const QStringList arrived = {QStringLiteral("@arrived")};
    const QStringList choose = {QStringLiteral("@choose")};
    QTest::newRow("a file with versions") << QList<QStringList>({gtop}) << top;
    QTest::newRow("another file chosen") << QList<QStringList>({gtop, gc}) << conflicted;
    QTest::newRow("back to the first file") << QList<QStringList>({gtop, gc, gtop}) << top;
    QTest::newRow("a file with no versions") << QList<QStringList>({gtop, none}) << QStringList();
    QTest::newRow("a folder after a file") << QList<QStringList>({gc, folder}) << QStringList();
    QTest::newRow("versions after none") << QList<QStringList>({none, gc}) << conflicted;
    QTest::newRow("the same file again") << QList<QStringList>({gtop, gtop, gtop}) << top;
    QTest::newRow("two files, then one") << QList<QStringList>({both, gtop}) << top;
    QTest::newRow("one file, then two") << QList<QStringList>({gtop, both}) << top + conflicted;
    QTest::newRow("a version chosen, then another file")
        << QList<QStringList>({both, choose, gc, choose, gtop}) << top;
    QTest::newRow("a version arrived while shown")
        << QList<QStringList>({both, choose, arrived, gtop}) << top;
}

// Each step shows the chosen files' versions, and the view lays out every row of them,
// expanded, whatever was shown and expanded before.
void TstVersionsView::choicesLaidOutExpanded()
{
    QFETCH(QList<QStringList>, steps);
    QFETCH(QStringList, shown);
    for (const QStringList &keys : qAsConst(steps)) {
        step(keys);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(viewRows(), listRows());
        tree()->viewport()->repaint();
    }
    QCOMPARE(listRows(), shown);
    QCOMPARE(viewRows(), shown);
}

QTEST_MAIN(TstVersionsView)
#include "tst_versionsview.moc"
