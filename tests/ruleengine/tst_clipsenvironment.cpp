// The rule environment wrapper and the fact walk on a real environment: results of the load
// family, recovery after a refused command, and the records the walk hands over.

#include "TestSupport.h"
#include "clipsInterface/CClipsEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

namespace {
// The environment takes plain functions as callbacks, with no object to hand along, so the results
// are gathered in file-wide variables. They outlive each test and have to be cleared before a
// walk.
QList<_FACT_FS_STATE_> s_Records;
QStringList s_Paths;
int s_StsCount = 0;

void collect(_FACT_FS_STATE_ *record)
{
    s_Records << *record;
    // The texts are copied into QStrings during the callback; the record kept above copies only
    // its members. A null pointer is written as "<null>" so that the tests can tell it from an
    // empty text.
    s_Paths << QStringLiteral("%1|%2|%3|%4")
                   .arg(record->newPath ? QString::fromUtf8(record->newPath) : QStringLiteral("<null>"),
                       record->newName ? QString::fromUtf8(record->newName) : QStringLiteral("<null>"),
                       record->path ? QString::fromUtf8(record->path) : QStringLiteral("<null>"),
                       record->name ? QString::fromUtf8(record->name) : QStringLiteral("<null>"));
}

void collectSts(_FACT_STSMOVE_STATE_ *)
{
    ++s_StsCount;
}

// The dir template lacks the slots nn and n that file has, which is what dirFactHasNoNames()
// relies on.
const char *const cTemplates = "(deftemplate file (slot a)(slot b)(slot c)(slot d)(slot e)(slot f)(slot sp)"
                               "(slot nh)(slot nl)(slot h)(slot l)(slot np)(slot nn)(slot p)(slot n))\n"
                               "(deftemplate dir (slot a)(slot b)(slot c)(slot d)(slot e)(slot f)(slot sp)"
                               "(slot nh)(slot nl)(slot h)(slot l)(slot np)(slot p))\n";

// The name is inserted as CLIPS source, so it has to bring its own quotes: "\"n\"" gives a string,
// while a bare 12 gives an integer, as wrongSlotTypeIsRefused() needs.
QString fileFact(const QString &flags, const QString &name = QStringLiteral("\"n\""))
{
    return QStringLiteral("(file %1 (sp 7)(nh 0)(nl 2)(h 0)(l 3)(np \"/b/\")(nn \"m\")(p \"/a/\")(n %2))")
        .arg(flags, name);
}
} // namespace

class TestClipsEnvironment : public QObject
{
    Q_OBJECT

private:
    TestSupport::TempDir m_Dir;

    QString write(const QString &name, const QByteArray &text)
    {
        QFile file(m_Dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(text);
        // The file is closed when this function returns, so the text is on disk before the
        // environment loads it. If it can't be opened, the empty name makes the load fail.
        return file.fileName();
    }

    // Needed before any fact is loaded, because a fact with named slots can be read only once its
    // template is known. It also registers the callbacks and empties the shared results.
    void loadTemplates(CClipsEnvironment &env)
    {
        QVERIFY(env.load(write(QStringLiteral("templates.clp"), cTemplates)));
        env.reset();
        env.setFSFactExtractCallbacks(collect, collectSts);
        s_Records.clear();
        s_Paths.clear();
        s_StsCount = 0;
    }

private slots:
    void countAndDefaults()
    {
        const int before = CClipsEnvironment::s_Count.loadAcquire();
        {
            CClipsEnvironment env;
            QCOMPARE(CClipsEnvironment::s_Count.loadAcquire(), before + 1);
            QVERIFY(env.isDynamicConstraintCheckingEnabled());
            QVERIFY(!env.isFactDuplicationEnabled());
            QCOMPARE(env.getConflictResolutionStrategy(), CClipsEnvironment::eDepth);
            QVERIFY(!env.isWatched(CClipsEnvironment::eWatchRules));
            QVERIFY(env.watch(CClipsEnvironment::eWatchCompilations | CClipsEnvironment::eWatchRules));
            QVERIFY(env.isWatched(CClipsEnvironment::eWatchRules));
            // The argument is the complete set of watched items, not an addition to it, so zero
            // switches off the two set above.
            QVERIFY(env.watch(0));
            QVERIFY(!env.isWatched(CClipsEnvironment::eWatchRules));
        }
        QCOMPARE(CClipsEnvironment::s_Count.loadAcquire(), before);
    }

    void loadResults()
    {
        CClipsEnvironment env;
        QVERIFY(!env.load(m_Dir.filePath(QStringLiteral("missing.clp"))));
        // The name is recorded even though the load failed.
        QCOMPARE(env.getLastLoadedFileName(), m_Dir.filePath(QStringLiteral("missing.clp")));
        QVERIFY(!env.load(write(QStringLiteral("broken.clp"), "(deftemplate x (slot\n")));
        // A failed load clears up after itself; the caller doesn't have to reset the error flags.
        QVERIFY(!env.hasErrorFlags());
        QVERIFY(!env.makeInstance(QString()));
        QVERIFY(!env.makeInstance(QByteArray()));
        // Rules cannot end the program.
        QVERIFY(!env.load(write(QStringLiteral("exit.clp"), "(defrule bye => (exit))\n")));
    }

    // One refused command leaves the library halted; the wrapper clears that, so the next
    // command and the next run still work. Both ways of making an instance refuse the same.
    void refusedCommandIsRecovered_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::newRow("made") << false;
        QTest::newRow("restored") << true;
    }

    void refusedCommandIsRecovered()
    {
        QFETCH(bool, restored);
        CClipsEnvironment env;
        QVERIFY(env.load(
            QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/engine/constructs.clp")));
        QVERIFY(env.load(
            QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/engine/rules.clp")));
        env.reset();
        env.setFSFactExtractCallbacks(collect, collectSts);
        s_Records.clear();
        // Sends the same commands down either path, so each row checks one of the two functions
        // with identical expectations.
        auto make = [&](const QByteArray &command) {
            return restored ? env.restoreInstance(command) : env.makeInstance(command);
        };
        QVERIFY(!make(QByteArray()));
        QVERIFY(!make(QByteArrayLiteral("(of NoSuchClass (x 1))")));
        QVERIFY(!env.hasErrorFlags());
        // The class exists, but a string doesn't fit the slot; the next command fails for an
        // unknown slot instead. Each refusal must leave clear flags, or it would spoil the command
        // after it.
        QVERIFY(!make(QByteArrayLiteral("(of Create (_spaceID \"not a number\"))")));
        QVERIFY(!env.hasErrorFlags());
        QVERIFY(!make(QByteArrayLiteral("(of Create (_nosuchslot 1))")));
        QVERIFY(!env.hasErrorFlags());
        QVERIFY(make(QByteArrayLiteral("(of Create (_spaceID 7)(_dir FALSE)(_index 1)(_fsIDh "
                                       "0)(_fsIDl 9)(_path \"/a/\")(_name \"x\"))")));
        // A limit of -1 lets CLIPS run until no rule is left to fire. At least one must fire, or
        // the created instance would yield no fact for the walk.
        QVERIFY(env.run(-1) >= 1);
        QCOMPARE(env.extractFSFacts(), 1);
        QCOMPARE(s_Records.size(), 1);
        QCOMPARE(s_Records.at(0).state, quint32(_STATE_CREATED));
        QCOMPARE(s_Records.at(0).spaceID, 7u);
        QCOMPARE(s_Records.at(0).newfsIDl, qint64(9));
    }

    void factStates_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<quint32>("state");
        // Each flag slot adds one bit: a is 1, d is 8 and f is 32. Here a and f are set, so 1 + 32
        // = 33.
        QTest::newRow("created and moved") << "(a TRUE)(b FALSE)(c FALSE)(d FALSE)(e FALSE)(f TRUE)" << 33u;
        // CLIPS symbols are case-sensitive, so "true" isn't TRUE and only f counts, which leaves
        // 32.
        QTest::newRow("lower-case true") << "(a true)(b FALSE)(c FALSE)(d FALSE)(e FALSE)(f TRUE)" << 32u;
        // The string "TRUE" counts like the symbol and nil counts as not set, so a and d give 1 +
        // 8 = 9.
        QTest::newRow("string TRUE") << "(a \"TRUE\")(b nil)(c FALSE)(d TRUE)(e FALSE)(f FALSE)" << 9u;
    }

    void factStates()
    {
        QFETCH(QString, flags);
        QFETCH(quint32, state);
        CClipsEnvironment env;
        loadTemplates(env);
        QVERIFY(env.loadFactsFromString(fileFact(flags), -1));
        QCOMPARE(env.extractFSFacts(), 1);
        QCOMPARE(s_Records.size(), 1);
        QCOMPARE(s_Records.at(0).state, state);
        QCOMPARE(s_Records.at(0).isDir, 0u);
        QCOMPARE(s_Paths.at(0), QStringLiteral("/b/|m|/a/|n"));
    }

    void dirFactHasNoNames()
    {
        CClipsEnvironment env;
        loadTemplates(env);
        QVERIFY(env.loadFactsFromString(
            QStringLiteral("(dir (a TRUE)(b FALSE)(c FALSE)(d FALSE)(e FALSE)(f FALSE)"
                           "(sp 1)(nh 0)(nl 4)(h 0)(l 4)(np \"/x/d/\")(p \"/x/d/\"))"),
            -1));
        QCOMPARE(env.extractFSFacts(), 1);
        QCOMPARE(s_Records.size(), 1);
        QCOMPARE(s_Records.at(0).isDir, 1u);
        // Slots that the template doesn't have reach the callback as null pointers, not as empty
        // texts.
        QCOMPARE(s_Paths.at(0), QStringLiteral("/x/d/|<null>|/x/d/|<null>"));
    }

    // An ordered fact ends the walk: what came before it is delivered, nothing after.
    void orderedFactEndsTheWalk()
    {
        CClipsEnvironment env;
        loadTemplates(env);
        const QString flags = QStringLiteral("(a TRUE)(b FALSE)(c FALSE)(d FALSE)(e FALSE)(f FALSE)");
        QVERIFY(env.loadFactsFromString(fileFact(flags, QStringLiteral("\"one\""))
                + fileFact(flags, QStringLiteral("\"two\"")) + QStringLiteral("(loose fact)")
                + fileFact(flags, QStringLiteral("\"three\"")),
            -1));
        // The result is 0 although two records were delivered, so it can't be read as the number
        // of records.
        QCOMPARE(env.extractFSFacts(), 0);
        QCOMPARE(s_Records.size(), 2);
        // The stopped walk may leave error flags behind, and the old facts are still loaded; both
        // have to go before the second part, where the ordered fact comes first and nothing is
        // delivered.
        env.clearErrorFlags();
        env.reset();
        s_Records.clear();
        QVERIFY(env.loadFactsFromString(QStringLiteral("(loose fact)") + fileFact(flags), -1));
        QCOMPARE(env.extractFSFacts(), 0);
        QCOMPARE(s_Records.size(), 0);
    }

    // A value of the wrong kind in a text slot is refused, never read as text.
    void wrongSlotTypeIsRefused()
    {
        CClipsEnvironment env;
        loadTemplates(env);
        const QString flags = QStringLiteral("(a TRUE)(b FALSE)(c FALSE)(d FALSE)(e FALSE)(f FALSE)");
        QVERIFY(env.loadFactsFromString(fileFact(flags, QStringLiteral("12")), -1));
        QCOMPARE(env.extractFSFacts(), 0);
        QCOMPARE(s_Records.size(), 0);
    }
};

// The application object this macro creates is enough, and it is needed:
// refusedCommandIsRecovered() finds the rule files relative to applicationDirPath().
QTEST_GUILESS_MAIN(TestClipsEnvironment)
#include "tst_clipsenvironment.moc"
