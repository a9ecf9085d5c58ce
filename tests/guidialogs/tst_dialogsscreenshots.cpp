// Pictures of the dialogs for spaces with realistic content, for a person to look at.
#include "DBAPITestSupport.h"
#include "ModalAnswers.h"
#include "TestSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "app/CEntryNameLookup.h"
#include "app/CSpaceAccessFiles.h"
#include "app/CSpacePathRepair.h"
#include "dbapi/CSpaceEntry.h"
#include "dbapi/CVersionEntry.h"
#include "gui/dialogs/CDialogAddVersionComment.h"
#include "gui/dialogs/CDialogChooseKickSpace.h"
#include "gui/dialogs/CDialogCreateNewFolder.h"
#include "gui/dialogs/CDialogDeleteSpace.h"
#include "gui/dialogs/CDialogInfo.h"
#include "gui/dialogs/CDialogInvitation.h"
#include "gui/dialogs/CDialogRename.h"
#include "gui/dialogs/CDialogSolveConflict.h"
#include "gui/dialogs/CDialogSpacePathCheck.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/SideWindowInvitation.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CPSSManager.h"
#include "spaceFacts/CSpaceController.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <QtTest>

#include <functional>

class TstDialogsScreenshots : public QObject
{
    Q_OBJECT

private:
    void save(QWidget &widget, const char *name)
    {
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
        const QString path = QStringLiteral(QV_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
        QVERIFY(widget.grab().save(path));
    }

    // Saves the picture of a modal dialog from inside its own run, then closes it.
    void whileShown(QDialog &dialog, const char *name, std::function<int()> run)
    {
        QTimer::singleShot(0, &dialog, [&, name] {
            save(dialog, name);
            dialog.reject();
        });
        run();
    }

    // Every label and check box text shown on the page stands on plain ground: with the texts
    // taken away (their room kept), the brightness behind each varies by little, so no picture
    // of the background shows through them.
    void checkPlainBehindTexts(QWidget *page)
    {
        QList<QWidget *> texts;
        for (QLabel *label : page->findChildren<QLabel *>())
            if (label->isVisibleTo(page) && !label->text().isEmpty()
                && label->pixmap(Qt::ReturnByValue).isNull())
                texts << label;
        for (QCheckBox *box : page->findChildren<QCheckBox *>())
            if (box->isVisibleTo(page))
                texts << box;
        QVERIFY(texts.size() >= 5);
        for (QWidget *text : qAsConst(texts)) {
            QSizePolicy policy = text->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            text->setSizePolicy(policy);
            text->hide();
        }
        const QImage ground = page->grab().toImage();
        for (QWidget *text : qAsConst(texts))
            text->show();
        const qreal ratio = ground.devicePixelRatio();
        for (QWidget *text : qAsConst(texts)) {
            const QRect area(text->mapTo(page, QPoint(0, 0)) * ratio, text->size() * ratio);
            int darkest = 255;
            int brightest = 0;
            for (int y = qMax(0, area.top()); y <= qMin(ground.height() - 1, area.bottom()); ++y)
                for (int x = qMax(0, area.left()); x <= qMin(ground.width() - 1, area.right()); ++x) {
                    const int grey = qGray(ground.pixel(x, y));
                    darkest = qMin(darkest, grey);
                    brightest = qMax(brightest, grey);
                }
            QVERIFY2(brightest - darkest < 40,
                qPrintable(QStringLiteral("%1 on ground from %2 to %3")
                               .arg(text->objectName())
                               .arg(darkest)
                               .arg(brightest)));
        }
    }

private slots:
    void initTestCase()
    {
        m_Dir = std::make_unique<TestSupport::TempDir>();
        QVERIFY(m_Dir->isValid());
        m_Base = QDir(m_Dir->path()).canonicalPath() + QLatin1Char('/');
        m_Fixture = std::make_unique<DBAPITest::CFixture>("dialogsscreenshots");
        QVERIFY(m_Fixture->isValid());
        QV2GlobalData()->setLocalUserName(QStringLiteral("anna"));
        QVERIFY(QDir().mkpath(m_Base + QStringLiteral("Spaces")));
        CIniFileSettings::instance()->setDefaultSpacesPath(m_Base + QStringLiteral("Spaces/"));
        CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
        m_Controller = std::make_unique<CSpaceController>();
        m_SpaceID = m_Fixture->addSpace(
            QStringLiteral("Project Alpha"), "GALPHA", m_Base + QStringLiteral("Project Alpha/"));
        QVERIFY(m_SpaceID);
        const DBAPITest::SSeeded seeded = m_Fixture->seed(
            {DBAPITest::dir("/", "Reports", "D1"), DBAPITest::dir("/Reports/", "New Folder", "D2"),
                DBAPITest::file("/Reports/", "budget 2027.ods", "F1")},
            m_SpaceID);
        m_Reports = seeded.fileId("D1");
        QVERIFY(m_Reports);
        m_Controller->onInitModel();
    }
    void cleanupTestCase()
    {
        m_Controller->finalize();
        m_Controller.reset();
        m_Fixture.reset();
    }

    void invitationPage()
    {
        const QString xml = QStringLiteral(
            "<document distributor=\"quorvex\" version=\"1\"><Comment>Hi Anna, here are the plans for the "
            "new "
            "office. Please have a look before "
            "Friday.</Comment><DirCount>12</DirCount><FileCount>318</FileCount>"
            "<ArchSize>734003200</ArchSize><SpaceURL>davs://dav.example.org/spaces/office</SpaceURL>"
            "<SpaceKey>k</SpaceKey><SpaceRights>1025</SpaceRights></document>");
        unsigned int id = 0;
        QVERIFY(m_Fixture->api().insertInvitation(3, QStringLiteral("reg.example"), xml, 1,
            QStringLiteral("Office move 2027"), QStringLiteral("Bert Brenner"), QStringLiteral("GOFFICE"),
            QDateTime(QDate(2026, 12, 21), QTime(9, 30), Qt::UTC), id));
        QWidget window;
        auto *layout = new QGridLayout(&window);
        auto *container = new QWidget(&window);
        layout->addWidget(container, 0, 0);
        auto *inner = new QGridLayout(container);
        CSideWindowInvitationsList list;
        CSideWindowInvitationProfile profile;
        CSpaceAccessFiles accessFiles;
        CDialogInvitation dialog(&m_Fixture->api(), accessFiles, &list, &profile, &window);
        dialog.setupUi(container, inner);
        window.resize(640, 560);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(dialog.init());
        save(window, "invitation-page");
        checkPlainBehindTexts(container);

        // The same page for the recovery of a space from its access file.
        const QString pss = m_Base + QStringLiteral("anna_Holiday photos_01.12.2026.pss");
        {
            std::unique_ptr<CPSSFile> file(CPSSFile::newRecord(pss));
            file->m_SpaceName = QStringLiteral("Holiday photos");
            file->m_GlobalOwnerName = QStringLiteral("Clara Conrad::reg.example");
            file->m_SpacePath = m_Base + QStringLiteral("Recovered");
            QVERIFY(file->saveToFile());
        }
        QVERIFY(dialog.recoverSpaceByPSS(pss));
        save(window, "invitation-page-recover");
        checkPlainBehindTexts(container);

        // A rejoin from a carried file that names a folder this device cannot use (relative): the
        // page offers this device's folder; a folder other users may write, chosen by hand, is
        // refused on the page with the reason.
        const QString carried = m_Base + QStringLiteral("anna_Holiday photos_02.12.2026.pss");
        {
            std::unique_ptr<CPSSFile> file(CPSSFile::newRecord(carried));
            file->m_SpaceName = QStringLiteral("Holiday photos");
            file->m_GlobalOwnerName = QStringLiteral("Clara Conrad::reg.example");
            file->m_SpacePath = QStringLiteral("../../Quorvex Spaces/");
            QVERIFY(file->saveToFile());
        }
        QVERIFY(dialog.reenterSpaceByPSS(carried));
        save(window, "invitation-page-rejoin");
        checkPlainBehindTexts(container);
        const QString shared = m_Base + QStringLiteral("shared");
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(QFile::setPermissions(shared, QFile::permissions(shared) | QFileDevice::WriteOther));
        CModalAnswers answers;
        answers.folders << shared;
        QTest::mouseClick(dialog.form().pshBtnSpacePath, Qt::LeftButton);
        QVERIFY(!dialog.form().pshBtnRejoinAccept->isEnabled());
        QTRY_VERIFY(dialog.form().frameErrors->height() > 0
            && dialog.messageFrame().timeLine().state() == QTimeLine::NotRunning);
        save(window, "invitation-page-rejoin-refused");
    }

    void kickSpaceChoice()
    {
        CDialogChooseKickSpace dialog(nullptr);
        dialog.setChoices(QStringLiteral("dora"),
            {QStringLiteral("Club"), QStringLiteral("Office move 2027")}, QStringLiteral("Office move 2027"));
        save(dialog, "dialog-kick-space-choice");
        QCOMPARE(dialog.form().cmbBoxKickSpaces->currentText(), QStringLiteral("Office move 2027"));
        // The question shows whole.
        QLabel *question = dialog.form().lblChooseSpace;
        QVERIFY(question->heightForWidth(question->width()) <= question->height());
    }

    void spacePathCheck()
    {
        auto *space = new CSpaceEntry();
        space->setSpaceID(m_SpaceID);
        space->setSpaceName(QStringLiteral("Project Alpha"));
        space->setSpaceRoot(QStringLiteral("/media/usb-disk/Quorvex/Project Alpha/"));
        QList<CSpaceEntry *> spaces {space};
        CSpacePathRepair repair(m_Fixture->dataBaseName());
        CDialogSpacePathCheck dialog(spaces, repair, nullptr);
        CModalPrompt::setMessageAnswerer([](const CModalPrompt::Request &) { return QMessageBox::Ok; });
        QTimer::singleShot(0, &dialog, [&] {
            save(dialog, "dialog-space-path-check");
            // Leaves the space ignored, as closing does.
            dialog.close();
        });
        dialog.showDlg();
        CModalPrompt::setMessageAnswerer({});
    }

    void nameDialogs()
    {
        CEntryNameLookup createNames(m_Fixture->dataBaseName());
        CDialogCreateNewFolder create(createNames, nullptr);
        whileShown(create, "dialog-create-new-folder",
            [&] { return create.doShowDlg(m_SpaceID, m_Reports, QString(), true); });
        CEntryNameLookup renameNames(m_Fixture->dataBaseName());
        CDialogRename rename(renameNames, nullptr);
        whileShown(rename, "dialog-rename-file", [&] {
            return rename.doShowDlg(
                m_SpaceID, m_Reports, QStringLiteral("budget 2027.ods"), CDialogRename::eFile);
        });
        whileShown(rename, "dialog-rename-folder", [&] {
            return rename.doShowDlg(
                m_SpaceID, m_Reports, QStringLiteral("New Folder"), CDialogRename::eDirectory);
        });
    }

    void conflict()
    {
        QList<CVersionEntry *> versions;
        for (int number : {4, 5}) {
            auto *version = new CVersionEntry();
            version->setVersionNumber(number);
            version->setUserName(number == 4 ? QStringLiteral("anna") : QStringLiteral("bert"));
            version->setParentVersionNos({3});
            version->setCreated(QDateTime(QDate(2026, 12, 20 + number), QTime(14, 5, 9)).toMSecsSinceEpoch());
            version->setFlags(number == 4 ? 8 : 0);
            versions << version;
        }
        versions.last()->setClonedVersionNumber(2);
        CDialogSolveConflict dialog(versions, nullptr);
        QTimer::singleShot(0, &dialog, [&] {
            dialog.form().trWidgetConflictedVersions->setCurrentItem(
                dialog.form().trWidgetConflictedVersions->topLevelItem(0));
            save(dialog, "dialog-solve-conflict");
            dialog.reject();
        });
        dialog.doShowDlg(QStringLiteral("budget 2027.ods"), true);
        qDeleteAll(versions);
    }

    // The common case: one member, two devices, two versions made in one minute.
    void conflictOfTwoDevices()
    {
        QList<CVersionEntry *> versions;
        for (int number : {4, 5}) {
            auto *version = new CVersionEntry();
            version->setVersionNumber(number);
            version->setUserName(QStringLiteral("newcomer"));
            version->setCreatorID(number == 4 ? QStringLiteral("GD-A") : QStringLiteral("GD-B"));
            version->setParentVersionNos({3});
            version->setCreated(
                QDateTime(QDate(2026, 12, 28), QTime(14, 7, number == 4 ? 9 : 41)).toMSecsSinceEpoch());
            version->setFlags(8);
            versions << version;
        }
        CDialogSolveConflict dialog(versions, nullptr);
        dialog.setDeviceNames({{QStringLiteral("GD-A"), QStringLiteral("device-a")},
            {QStringLiteral("GD-B"), QStringLiteral("device-b")}});
        QTimer::singleShot(0, &dialog, [&] {
            dialog.form().trWidgetConflictedVersions->setCurrentItem(
                dialog.form().trWidgetConflictedVersions->topLevelItem(1));
            save(dialog, "dialog-solve-conflict-two-devices");
            dialog.reject();
        });
        dialog.doShowDlg(QStringLiteral("notes.txt"), true);
        qDeleteAll(versions);
    }

    void commentDialogs()
    {
        QList<QString> members {QStringLiteral("anna"), QStringLiteral("bert"), QStringLiteral("clara")};
        CDialogAddVersionComment comment(nullptr);
        QTimer::singleShot(0, &comment, [&] {
            comment.form().txtEditVersionMessage->setPlainText(
                QStringLiteral("New figures for the second quarter; the travel costs are still open."));
            comment.form().chkBoxSendMail->setChecked(true);
            save(comment, "dialog-version-comment");
            comment.reject();
        });
        comment.doShowDlg(QStringLiteral("Project Alpha"), QStringLiteral("budget 2027.ods"), members,
            QString(), false, -1);

        CDialogAddSpaceComment mail(nullptr);
        members = {QStringLiteral("anna"), QStringLiteral("bert"), QStringLiteral("clara")};
        whileShown(mail, "dialog-space-mail",
            [&] { return mail.doShowDlg(QStringLiteral("Project Alpha"), members, QString(), false, -1); });

        CDialogPublishVersionMail publish(nullptr);
        whileShown(publish, "dialog-publish-version", [&] {
            return publish.doShowDlg(QStringLiteral("Project Alpha"), QStringLiteral("budget 2027.ods"),
                QStringLiteral("https://share.example.org/p/7F3A9C21"), false, 1000);
        });
        whileShown(publish, "dialog-publish-version-details", [&] {
            return publish.doShowDlg(QStringLiteral("Project Alpha"), QStringLiteral("budget 2027.ods"),
                QStringLiteral("https://share.example.org/p/7F3A9C21"), true, 1000);
        });
    }

    void dialogs()
    {
        CDialogDeleteSpace remove(nullptr);
        remove.form().chkBoxDeleteSpaceFromServer->setChecked(true);
        remove.setDlgText(QStringLiteral("Project <Alpha>"));
        save(remove, "dialog-delete-space");

        CDialogLeaveSpace leave(nullptr);
        leave.setDlgText(QStringLiteral("Holiday photos"));
        save(leave, "dialog-leave-space");

        CDialogSpaceDeletedOnServer deleted(1, nullptr);
        deleted.setDlgText(QStringLiteral("Shared budget 2027"));
        save(deleted, "dialog-space-deleted-on-server");

        CDialogStopSync stop(nullptr);
        stop.setDlgText(QString(),
            QStringLiteral("Im Space <b> Archive </b> wurde ein zu langer Pfad synchronisiert. Die "
                           "Synchronisation wurde "
                           "angehalten.\n\n <b> /reports/2026/a very long folder name/ </b>"));
        save(stop, "dialog-stop-sync");

        CDialogPathToLong tooLong(nullptr);
        tooLong.setDlgText(
            QStringLiteral("report of the year.docx"), QStringLiteral("The name is longer than 255 bytes."));
        save(tooLong, "dialog-path-too-long");

        CDialogInfo info(nullptr);
        save(info, "dialog-info");
    }

private:
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    QString m_Base;
    unsigned int m_SpaceID = 0;
    unsigned int m_Reports = 0;
};

QTEST_MAIN(TstDialogsScreenshots)
#include "tst_dialogsscreenshots.moc"
