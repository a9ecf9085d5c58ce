#pragma once

#include "TestSupport.h"

#include <QCoreApplication>
#include <QtCrypto>
#include <QtTest>

// One QCA initialiser for the whole test run, ended before the application
// object goes (its plug-ins are unloaded while the application still exists).
#define QV_CRYPTO_TEST_MAIN(TestClass)                                                                       \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        QCoreApplication app(argc, argv);                                                                    \
        QCA::Initializer qcaInitializer;                                                                     \
        TestClass test;                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

namespace CryptoTest {

// Expects one critical (or other) log line whose text contains `text`.
inline void expectLog(QtMsgType type, const QString &text)
{
    QTest::ignoreMessage(type, QRegularExpression(QRegularExpression::escape(text)));
}

inline void expectCritical(const QString &text)
{
    expectLog(QtCriticalMsg, text);
}

inline void expectWarning(const QString &text)
{
    expectLog(QtWarningMsg, text);
}

// Collects every log line while it lives, instead of printing them; for calls
// whose number of lines varies (damaged input fails at different steps).
using LogCapture = TestSupport::LogCapture;

} // namespace CryptoTest
