// Pictures of the dialogs for servers and maintenance, each page that a user meets, for a
// person to look at.
#include "TestSupport.h"
#include "UserHome.h"

#include "IniFile/CIniFileSettings.h"
#include "gui/dialogs/CDialogEditProxySettings.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>

#include <memory>

class TstServerDialogsScreenshots : public QObject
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

    std::unique_ptr<TestSupport::TempDir> m_Dir;

private slots:
    void initTestCase()
    {
        m_Dir.reset(new TestSupport::TempDir);
        TestSupport::redirectHome(*m_Dir);
        qunsetenv("http_proxy");
        CIniFileSettings::instance()->setPingURL(QStringLiteral("http://127.0.0.1:9/ping.xml"));
    }

    void proxyDialog()
    {
        CIniFileSettings::instance()->writeProxySettings(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128, QStringLiteral("anna")),
            CIniFileSettings::eManualProxy);
        CDialogEditProxySettings dialog;
        save(dialog, "dialog-proxy-manual");

        Ui_DialogEditProxySettings &ui = dialog.form();
        ui.lnEditHttpProxy->setText(QStringLiteral("http://proxy.example:3128"));
        QTest::keyClick(ui.lnEditHttpProxy, Qt::Key_End);
        QTest::keyClicks(ui.lnEditHttpProxy, QStringLiteral("/"));
        save(dialog, "dialog-proxy-invalid-host");

        ui.stackedWidget->setCurrentIndex(CDialogEditProxySettings::PageProgress);
        ui.stackedWidget->show();
        ui.progressBar->setValue(40);
        save(dialog, "dialog-proxy-checking");

        ui.stackedWidget->setCurrentIndex(CDialogEditProxySettings::PageError);
        ui.frameErrorsProxy->show();
        ui.frameErrorsProxy->setFixedHeight(ui.frameErrorsProxy->sizeHint().height());
        ui.lblErrorsText->setText(QStringLiteral("Error: ProxyAuthenticationRequiredError"));
        save(dialog, "dialog-proxy-error");

        ui.rdBtnNoProxy->click();
        save(dialog, "dialog-proxy-none");
    }
};

QTEST_MAIN(TstServerDialogsScreenshots)
#include "tst_serverdialogsscreenshots.moc"
