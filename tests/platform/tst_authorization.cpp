#include "TestSupport.h"
#include "system/linux/CAuthorization.h"

#include <QCoreApplication>
#include <QtTest>

#include <unistd.h>

// Scripts run through the real shell: directly when no privilege is needed or
// when the tests run as root (as CI does).
class tst_Authorization : public QObject
{
    Q_OBJECT

private slots:
    void scripts_data()
    {
        QTest::addColumn<bool>("privilegeNeeded");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("output");
        QTest::newRow("echo") << false << QStringLiteral("echo hello") << QStringLiteral("hello\n");
        QTest::newRow("silent") << false << QStringLiteral("true") << QString();
        QTest::newRow("empty") << false << QString() << QString();
        // The script's own failure is the caller's to judge from the output.
        QTest::newRow("failing") << false << QStringLiteral("echo half; exit 3") << QStringLiteral("half\n");
        QTest::newRow("multi-line") << false << QStringLiteral("for i in 1 2 3; do\n  printf %s $i\ndone")
                                    << QStringLiteral("123");
        QTest::newRow("stderr is not output")
            << false << QStringLiteral("echo out; echo err >&2") << QStringLiteral("out\n");
        QTest::newRow("no final line end") << false << QStringLiteral("printf x") << QStringLiteral("x");
    }
    void scripts()
    {
        QFETCH(bool, privilegeNeeded);
        QFETCH(QString, script);
        QFETCH(QString, output);
        CAuthorization authorization(privilegeNeeded);
        QVERIFY(authorization.authorizeAsAdmin(QString()));
        QString out = QStringLiteral("stale");
        QVERIFY(authorization.shellExecuteWithPrivileges(script, out));
        QCOMPARE(out, output);
    }

    void runsAsRootDirectly()
    {
        if (::geteuid() != 0)
            QSKIP("needs root");
        CAuthorization authorization; // privilege needed, but we are root already
        authorization.setElevationProgram(QStringLiteral("/no/such/pkexec"));
        QVERIFY(authorization.runsDirectly());
        QVERIFY(authorization.authorizeAsAdmin(QStringLiteral("com.example.test")));
        QString out;
        QVERIFY(authorization.shellExecuteWithPrivileges(QStringLiteral("id -u"), out));
        QCOMPARE(out, QStringLiteral("0\n"));
    }

    void withoutElevation()
    {
        if (::geteuid() == 0)
            QSKIP("root never needs pkexec");
        CAuthorization authorization;
        authorization.setElevationProgram(QString());
        QVERIFY(!authorization.runsDirectly());
        QVERIFY(!authorization.authorizeAsAdmin(QString()));
        QString out = QStringLiteral("stale");
        QVERIFY(!authorization.shellExecuteWithPrivileges(QStringLiteral("echo x"), out));
        QVERIFY(out.isEmpty());
    }

    void withoutReference()
    {
        CAuthorization authorization(false);
        authorization.finalize();
        QVERIFY(!authorization.acquireRight("com.quorvex.quorvex.admin"));
        QVERIFY(!authorization.authorizeAsAdmin(QString()));
        QString out = QStringLiteral("stale");
        QVERIFY(!authorization.shellExecuteWithPrivileges(QStringLiteral("echo x"), out));
        QVERIFY(out.isEmpty());
        authorization.initialize();
        QVERIFY(authorization.shellExecuteWithPrivileges(QStringLiteral("echo x"), out));
        QCOMPARE(out, QStringLiteral("x\n"));
    }

    void reverseDomainName()
    {
        QCoreApplication::setApplicationName(QStringLiteral("C"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("b..a."));
        QCOMPARE(CAuthorization::getReverseDomainNameString(), QStringLiteral("a.b.c"));
        // Computed once per process.
        QCoreApplication::setApplicationName(QStringLiteral("Other"));
        QCOMPARE(CAuthorization::getReverseDomainNameString(), QStringLiteral("a.b.c"));
        QCOMPARE(CAuthorization::getRightNameSpace(QStringLiteral("admin")), QStringLiteral("a.b.c.admin"));
    }
};

QTEST_GUILESS_MAIN(tst_Authorization)
#include "tst_authorization.moc"
