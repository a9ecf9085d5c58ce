// The pictures of the user documents (docs/images/), made from a seeded account with the real main
// window, models and controller: a space open, a file with its versions selected. Saved under
// build/screenshots/docs/; the documents hold copies.
#include "ControllerBedSupport.h"
#include "GuiFilesSupport.h"

#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "app/CMainController.h"
#include "core/CGUIFileEventBuffer.h"
#include "core/CGenerateEvent.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/CMainFormBase.h"
#include "spaceFacts/CSpaceController.h"

#include <QDir>
#include <QTreeView>
#include <QtTest>

using namespace GuiFilesTest;
using namespace DBAPITest;

namespace {

SSpaceDesc familySpace()
{
    SSpaceDesc desc;
    desc.name = QStringLiteral("Family");
    desc.globalId = "GFAMILY";
    desc.rows = {
        dir(QStringLiteral("/"), QStringLiteral("Holiday 2026"), "GHOLIDAY"),
        dir(QStringLiteral("/"), QStringLiteral("Letters"), "GLETTERS"),
        file(QStringLiteral("/Holiday 2026/"), QStringLiteral("beach.jpg"), "GBEACH"),
        file(QStringLiteral("/Holiday 2026/"), QStringLiteral("route.pdf"), "GROUTE"),
        file(QStringLiteral("/"), QStringLiteral("Recipes.odt"), "GRECIPES"),
        file(QStringLiteral("/"), QStringLiteral("Budget.ods"), "GBUDGET"),
        version("GBEACH", "VBEACH", 1, 8, 2457600),
        version("GROUTE", "VROUTE", 1, 8, 184320),
        version("GRECIPES", "VRECIPES1", 1, 8, 20480),
        version("GRECIPES", "VRECIPES2", 2, 8, 24576),
        version("GRECIPES", "VRECIPES3", 3, 8, 31744),
        version("GBUDGET", "VBUDGET", 1, 8, 9216),
        current("GBEACH", "VBEACH"),
        current("GROUTE", "VROUTE"),
        current("GRECIPES", "VRECIPES3"),
        current("GBUDGET", "VBUDGET"),
    };
    return desc;
}

// The row of `name` below `parent`, fetching the lazy tree's children first.
QModelIndex childNamed(QAbstractItemModel *model, const QModelIndex &parent, const QString &name)
{
    if (model->canFetchMore(parent))
        model->fetchMore(parent);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString().startsWith(name))
            return index;
    }
    return QModelIndex();
}

} // namespace

class TstDocsScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowWithASpaceOpen();
};

void TstDocsScreenshots::mainWindowWithASpaceOpen()
{
    CGuiFilesFixture fixture("docsshots");
    QVERIFY(fixture.isValid());
    const SSeeded family = fixture.addSpace(familySpace());
    QVERIFY(family.spaceId);

    CControllerBed bed(fixture);
    // The bed reads in the C locale; the pictures show dates and numbers in the catalogue's language.
    QLocale::setDefault(QLocale(QStringLiteral(QV_TEST_LANGUAGE)));
    CMainController *controller = bed.controller;
    CMainFormBase *form = bed.form;
    CVersionModelController *versions = bed.versions;
    controller->showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // The size a person gives the window on a desktop (the stored layout of a first start is small).
    form->setMinimumSize(960, 640);
    form->resize(960, 640);
    QTRY_COMPARE(form->size(), QSize(960, 640));
    controller->onDataBySpaceID(0);

    // Steps of a person; what they leave on screen is the picture.
    [&] {
        CTreeViewFiles *view = form->getTreeViewFiles();
        QVERIFY(view && view->model());
        QAbstractItemModel *model = view->model();
        QTRY_VERIFY(model->rowCount() > 0);
        const QModelIndex space = model->index(0, 0);
        view->expand(space);
        QModelIndex holiday;
        QTRY_VERIFY((holiday = childNamed(model, space, QStringLiteral("Holiday 2026"))).isValid());
        view->expand(holiday);
        QModelIndex recipes;
        QTRY_VERIFY((recipes = childNamed(model, space, QStringLiteral("Recipes.odt"))).isValid());
        view->setCurrentIndex(recipes);
        // The versions of the selected file, as the window's selection asks for them.
        QVERIFY(versions->getVersionsForFile(family.fileId("GRECIPES"), family.spaceId));
        versions->onNewFileProxyIDS({family.fileId("GRECIPES")});
        QTreeView *versionList = form->getVersionTreeView();
        QVERIFY(versionList && versionList->model());
        QTRY_VERIFY(versionList->model()->rowCount() > 0);
        versionList->expandAll();

        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR "/docs")));
        QVERIFY(form->grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/docs/main-window.png")));
    }();
}

QTEST_MAIN(TstDocsScreenshots)
#include "tst_docsscreenshots.moc"
