// Pictures of the dialogs for spaces with realistic content, for a person to look at.
#include "gui/dialogs/CDialogDeleteSpace.h"
#include "gui/dialogs/CDialogInfo.h"

#include <QDir>
#include <QtTest>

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

private slots:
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
            QStringLiteral("Im Space <b> Archive </b> wurde ein zu langer Pfad synchronisiert. Die Synchronisation wurde "
                           "angehalten.\n\n <b> /reports/2026/a very long folder name/ </b>"));
        save(stop, "dialog-stop-sync");

        CDialogPathToLong tooLong(nullptr);
        tooLong.setDlgText(QStringLiteral("report of the year.docx"), QStringLiteral("The name is longer than 255 bytes."));
        save(tooLong, "dialog-path-too-long");

        CDialogInfo info(nullptr);
        save(info, "dialog-info");
    }
};

QTEST_MAIN(TstDialogsScreenshots)
#include "tst_dialogsscreenshots.moc"
