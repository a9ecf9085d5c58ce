// The delete, leave and deleted-on-server dialogs and the info and warning dialogs: what each
// shows, what it answers for every way of closing it.
#include "IniFile/CGlobalData.h"
#include "gui/dialogs/CDialogDeleteSpace.h"
#include "gui/dialogs/CDialogInfo.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs `act` inside the dialog's own event loop once it runs.
void whenShown(std::function<void()> act)
{
    QTimer::singleShot(0, std::move(act));
}

const QString cHostile = QStringLiteral("<img src=x>&Team");
const QString cEscaped = QStringLiteral("&lt;img src=x&gt;&amp;Team");

} // namespace

class TstSpaceDialogs : public QObject
{
    Q_OBJECT

private slots:
    void deleteDialog_data()
    {
        QTest::addColumn<bool>("localOnly");
        QTest::addColumn<QString>("how"); // "action", "cancel", "escape"
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("question");
        const QString both
            = QStringLiteral("Soll der Space: <B>%1</B> lokal und vom Server geloescht werden?");
        const QString local = QStringLiteral("Soll der Space: <B>%1</B> lokal geloescht werden?");
        QTest::newRow("on the server too, deleted") << false << "action" << false << 1 << both;
        QTest::newRow("locally, folder too") << true << "action" << true << 1 << local;
        QTest::newRow("cancelled") << false << "cancel" << true << 0 << both;
        QTest::newRow("escape") << true << "escape" << false << 0 << local;
    }
    void deleteDialog()
    {
        QFETCH(bool, localOnly);
        QFETCH(QString, how);
        QFETCH(bool, tick);
        QFETCH(int, result);
        QFETCH(QString, question);
        CDialogDeleteSpace dialog(nullptr);
        QString shownQuestion;
        whenShown([&] {
            shownQuestion = dialog.form().lblTextDeleteSpace->text();
            if (tick)
                dialog.form().chkBoxDeleteSpaceObservation->setChecked(true);
            if (how == QLatin1String("action"))
                QTest::mouseClick(dialog.form().pshButtonDeleteSpace, Qt::LeftButton);
            else if (how == QLatin1String("cancel"))
                QTest::mouseClick(dialog.form().pshButtonCancel, Qt::LeftButton);
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(dialog.doShowDlg(cHostile, true, localOnly), result);
        QCOMPARE(shownQuestion, question.arg(cEscaped));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Space loeschen: %1").arg(cHostile));
        bool delInFS = false;
        bool delInArch = false;
        bool delFrServer = false;
        dialog.getDeleteSettings(delInFS, delInArch, delFrServer);
        QCOMPARE(delInFS, tick);
        QVERIFY(delInArch);
        QVERIFY(delFrServer);
        QVERIFY(dialog.form().chkBoxDeleteSpaceObservation->isVisibleTo(&dialog));
        QVERIFY(!dialog.form().chkBoxDeleteSpaceFromServer->isVisibleTo(&dialog));

        // The next showing starts from the reset state.
        whenShown([&] {
            shownQuestion = dialog.form().lblTextDeleteSpace->text();
            QVERIFY(!dialog.form().chkBoxDeleteSpaceObservation->isChecked());
            dialog.reject();
        });
        QCOMPARE(dialog.doShowDlg(QStringLiteral("Other"), true, false), 0);
        QCOMPARE(shownQuestion,
            QStringLiteral("Soll der Space: <B>Other</B> lokal und vom Server geloescht werden?"));
    }

    // The question is chosen when shown; the tick made later is still what is reported.
    void leaveDialog()
    {
        CDialogLeaveSpace dialog(nullptr);
        QCOMPARE(dialog.form().pshButtonDeleteSpace->text(), QStringLiteral("Verlassen"));
        whenShown([&] {
            QCOMPARE(dialog.form().lblTextDeleteSpace->text(),
                QStringLiteral("Space: <B>%1</B> verlassen?").arg(cEscaped));
            dialog.form().chkBoxDeleteSpaceObservation->setChecked(true);
            QCOMPARE(dialog.form().lblTextDeleteSpace->text(),
                QStringLiteral("Space: <B>%1</B> verlassen?").arg(cEscaped));
            QTest::mouseClick(dialog.form().pshButtonDeleteSpace, Qt::LeftButton);
        });
        QCOMPARE(dialog.doShowDlg(cHostile, true, false), 1);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Space verlassen: %1").arg(cHostile));
        bool delInFS = false;
        bool delInArch = false;
        bool delFrServer = false;
        dialog.getDeleteSettings(delInFS, delInArch, delFrServer);
        QVERIFY(delInFS);
    }

    void deletedOnServer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("deleteFromDb");
        QTest::newRow("delete, folder too") << "delete" << true << true;
        QTest::newRow("keep") << "keep" << false << false;
        // Escape and the close button answer "keep": the controller forgets the notice.
        QTest::newRow("escape") << "escape" << true << false;
        QTest::newRow("closed") << "close" << false << false;
    }
    void deletedOnServer()
    {
        QFETCH(QString, how);
        QFETCH(bool, tick);
        QFETCH(bool, deleteFromDb);
        CDialogSpaceDeletedOnServer dialog(7, nullptr);
        QSignalSpy answers(&dialog, &CDialogSpaceDeletedOnServer::doDeleteResult);
        QCOMPARE(dialog.doShowDlg(cHostile, 3u, 5u, false), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Space: %1 geloescht").arg(cHostile));
        QVERIFY(dialog.form().lblTextDeleteSpace->text().contains(cEscaped));
        QCOMPARE(dialog.form().pshButtonCancel->text(), QStringLiteral("Lokal behalten"));
        dialog.form().chkBoxDeleteSpaceObservation->setChecked(tick);
        if (how == QLatin1String("delete"))
            QTest::mouseClick(dialog.form().pshButtonDeleteSpace, Qt::LeftButton);
        else if (how == QLatin1String("keep"))
            QTest::mouseClick(dialog.form().pshButtonCancel, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(answers.size(), 1);
        const QList<QVariant> answer = answers.takeFirst();
        QCOMPARE(answer.at(0).toUInt(), 3u);
        QCOMPARE(answer.at(1).toUInt(), 5u);
        QCOMPARE(answer.at(2).toUInt(), 7u);
        QCOMPARE(answer.at(3).toBool(), deleteFromDb);
        QCOMPARE(answer.at(4).toBool(), tick);
        dialog.close();
        QCOMPARE(answers.size(), 0);
    }

    // Beside its parent: right when there is room, else left, else centred on it.
    void deletedOnServerPlace_data()
    {
        const int sw = QGuiApplication::primaryScreen()->geometry().width();
        QTest::addColumn<int>("parentX");
        QTest::addColumn<int>("parentWidth");
        QTest::addColumn<QString>("side");
        QTest::newRow("right") << 0 << 200 << "right";
        QTest::newRow("left") << sw - 200 << 200 << "left";
        QTest::newRow("centred") << 0 << sw << "centre";
    }
    void deletedOnServerPlace()
    {
        QFETCH(int, parentX);
        QFETCH(int, parentWidth);
        QFETCH(QString, side);
        QWidget parent;
        parent.setGeometry(parentX, 50, parentWidth, 300);
        auto *dialog = new CDialogSpaceDeletedOnServer(1, &parent);
        dialog->resize(420, 190);
        dialog->doShowDlg(QStringLiteral("S"), 1, 1, false);
        const QPoint at = dialog->pos();
        if (side == QLatin1String("right"))
            QCOMPARE(at, QPoint(parentX + parentWidth, 50));
        else if (side == QLatin1String("left"))
            QCOMPARE(at, QPoint(parentX - 420, 50));
        else
            QCOMPARE(at, QPoint(parentX + parentWidth / 2 - 420 / 2, 50 + 300 / 2 - 190 / 2));
    }

    void stopSync_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("Anhalten") << "stop" << 1;
        QTest::newRow("Ignorieren") << "ignore" << 0;
        QTest::newRow("escape counts as ignore") << "escape" << 0;
    }
    void stopSync()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        CDialogStopSync dialog(nullptr);
        dialog.setDlgText(
            QString(), QStringLiteral("Im Space <b> S </b> wurde ein zu langer Pfad synchronisiert."));
        QVERIFY(!dialog.dontShowAgainChecked());
        whenShown([&] {
            QVERIFY(!dialog.form().lblNoShowContent->isVisible());
            QCOMPARE(dialog.size(), QSize(400, 200));
            dialog.form().chkBoxDontShowAgain->setChecked(true);
            if (how == QLatin1String("stop"))
                QTest::mouseClick(dialog.form().pshBtnCancel, Qt::LeftButton);
            else if (how == QLatin1String("ignore"))
                QTest::mouseClick(dialog.form().pshBtnOK, Qt::LeftButton);
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(dialog.exec(), result);
        QVERIFY(dialog.dontShowAgainChecked());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Warnung"));
        QCOMPARE(dialog.form().pshBtnCancel->text(), QStringLiteral("Anhalten"));
        QCOMPARE(dialog.form().txtEditNoShowContent->toPlainText(),
            QStringLiteral("Im Space S wurde ein zu langer Pfad synchronisiert."));
    }

    void pathTooLong()
    {
        CDialogPathToLong dialog(nullptr);
        dialog.setDlgText(QStringLiteral("a line"), QStringLiteral("text"));
        whenShown([&] {
            QVERIFY(!dialog.form().pshBtnCancel->isVisible());
            QVERIFY(dialog.form().lblNoShowContent->isVisible());
            QTest::mouseClick(dialog.form().pshBtnOK, Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(dialog.form().lblTextNoShow->text(), QStringLiteral("Achtung! Dateiname zu lang!"));
    }

    void info()
    {
        CDialogInfo dialog(nullptr);
        QCOMPARE(dialog.form().lblVersionText->text(),
            QStringLiteral("Version %1").arg(QV2GlobalData()->getProgramVersion()));
        QCOMPARE(dialog.form().lblDistributor->text(),
            QStringLiteral("Distributor %1").arg(QV2GlobalData()->getDistributor()));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Info"));
    }
};

QTEST_MAIN(TstSpaceDialogs)
#include "tst_spacedialogs.moc"
