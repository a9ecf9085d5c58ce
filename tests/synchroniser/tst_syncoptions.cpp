// The move and rename decisions of the job synchroniser, for files and for folders, over every
// combination of their input flags and of the path-length order, in a space that downloads content
// and in one that keeps metadata only. The expected answers come from the rules as a person states
// them (the case tables below), not from the formulas of the code.
#include "ArchiverSupport.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/LogMessageTemplate.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace ArchiverTest;

namespace {

// ---- Files -------------------------------------------------------------------------------------

struct SFileIn
{
    bool inFS = false; // a version of the file is in the folder
    int order = 0; // path-length order of target against source
    bool sourcePlaceholderTooLong = false;
    bool targetPlaceholderTooLong = false;
    bool sourceTooLong = false;
    bool targetTooLong = false;
    bool sourceDeleted = false;
    bool targetDeleted = false;
    bool metadataOnly = false;
};

struct SFileOut
{
    bool accepted = false;
    QtMsgType refusal = QtWarningMsg; // the level a refusal is logged at
    bool targetTooLong = false; // the caller's flag afterwards
    bool move = false;
    bool placeholder = false;
    bool remove = false;
    bool exchange = false;
    bool reset = false;
    bool safe = false;
};

// The rules for a file, as a reader states them:
// - Refused: a source path too long whose placeholder name fits; a target path too long whose
//   placeholder name fits (both only a fault of the program makes: Critical); a file in the folder
//   with a source path too long; a file in the folder that is in the trash (rows that disagree
//   with the disk: a Warning).
// - A target no longer than a source that fits fits as well.
// - Then the first row that fits:
//   1 in the folder, target in the trash or too long: delete it (safe), reset the folder version
//   2 in the folder, otherwise: move it (safe)
//   3 not in the folder, source placeholder name too long, target one fits: create the
//     placeholder; write the content unless metadata only
//   4 not in the folder, file in the trash, target not: create the placeholder if its name fits;
//     write the content if the target fits and content is downloaded
//   5 not in the folder, file and target in the trash: nothing
//   6 not in the folder, both placeholder names too long: nothing
//   7 not in the folder, target in the trash or its placeholder name too long: delete the
//     placeholder (plain)
//   8 otherwise: move the placeholder (plain)
SFileOut expectFile(const SFileIn &in)
{
    SFileOut out;
    out.targetTooLong = in.targetTooLong;
    if ((in.sourceTooLong && !in.sourcePlaceholderTooLong)
        || (in.targetTooLong && !in.targetPlaceholderTooLong)) {
        out.refusal = QtCriticalMsg;
        return out;
    }
    if ((in.inFS && in.sourceTooLong) || (in.inFS && in.sourceDeleted))
        return out;
    out.accepted = true;
    if (in.order < 1 && !in.sourceTooLong)
        out.targetTooLong = false;
    const bool targetTooLong = out.targetTooLong;

    if (in.inFS) {
        if (in.targetDeleted || targetTooLong) {
            out.remove = out.safe = out.reset = true;
        } else {
            out.move = out.safe = true;
        }
    } else if (in.sourcePlaceholderTooLong && !in.targetPlaceholderTooLong) {
        out.placeholder = true;
        out.exchange = !in.metadataOnly;
    } else if (in.sourceDeleted && !in.targetDeleted) {
        out.placeholder = !in.targetPlaceholderTooLong;
        out.exchange = !targetTooLong && !in.metadataOnly;
    } else if (in.sourceDeleted && in.targetDeleted) {
        // nothing
    } else if (in.sourcePlaceholderTooLong && in.targetPlaceholderTooLong) {
        // nothing
    } else if (in.targetDeleted || in.targetPlaceholderTooLong) {
        out.remove = true;
    } else {
        out.move = true;
    }
    return out;
}

// ---- Folders -----------------------------------------------------------------------------------

struct SDirIn
{
    bool inFS = false;
    int order = 0;
    bool sourceTooLong = false;
    bool targetTooLong = false;
    bool sourceDeleted = false;
    bool targetDeleted = false;
};

struct SDirOut
{
    bool accepted = false;
    QtMsgType refusal = QtWarningMsg; // the level a refusal is logged at
    bool warned = false;
    bool sourceTooLong = false; // the caller's flags afterwards
    bool targetTooLong = false;
    bool move = false;
    bool create = false;
    bool remove = false;
    bool reset = false;
    bool change = false;
};

// The rules for a folder, as a reader states them:
// - A folder on disk has a source path that fits: a flag saying otherwise is cleared with a warning.
// - Refused: a folder on disk that is in the trash (its caller never says so: Critical); a folder
//   not on disk whose source path fits and that is not in the trash (a Warning).
// - A target no longer than a source that fits fits as well.
// - On disk: move it when the target is neither in the trash nor too long, else delete it and
//   reset its folder version. Not on disk, source path too long: create it at the target when the
//   target is not in the trash and either fits or the folder itself is in the trash. Otherwise
//   nothing. Some step on disk is needed when any of the three is.
SDirOut expectDir(const SDirIn &in)
{
    SDirOut out;
    out.sourceTooLong = in.sourceTooLong;
    out.targetTooLong = in.targetTooLong;
    if (in.inFS && in.sourceTooLong) {
        out.warned = true;
        out.sourceTooLong = false;
    }
    if (in.inFS && in.sourceDeleted) {
        out.refusal = QtCriticalMsg;
        return out;
    }
    if (!in.inFS && !in.sourceTooLong && !in.sourceDeleted)
        return out;
    out.accepted = true;
    if (in.order < 1 && !out.sourceTooLong)
        out.targetTooLong = false;

    if (in.inFS) {
        out.move = !in.targetDeleted && !out.targetTooLong;
        out.remove = out.reset = !out.move;
    } else if (out.sourceTooLong) {
        out.create = !in.targetDeleted && (!out.targetTooLong || in.sourceDeleted);
    }
    out.change = out.move || out.create || out.remove;
    return out;
}

QString flag(const char *name, bool value)
{
    return QStringLiteral("%1%2").arg(QLatin1String(name)).arg(value ? 1 : 0);
}

} // namespace

Q_DECLARE_METATYPE(SFileIn)
Q_DECLARE_METATYPE(SDirIn)

class TstSyncOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fileOptions_data();
    void fileOptions();
    void fileOptionsOfAnUnknownSpace();
    void dirOptions_data();
    void dirOptions();

private:
    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CSynchronizer> m_Synchronizer;
    std::unique_ptr<CFSJobSynchronizer> m_Job;
    quint32 m_ContentSpace = 0;
    quint32 m_MetadataSpace = 0;
    int m_LiveObjects = 0;
    int m_LogLevel = 0;
};

void TstSyncOptions::initTestCase()
{
    m_Fixture = std::make_unique<CArchiverFixture>("syncoptions");
    QVERIFY(m_Fixture->isValid());
    SSpace content;
    content.name = QStringLiteral("content");
    content.globalId = "GOPT-CONTENT";
    m_ContentSpace = m_Fixture->addSpace(content);
    SSpace metadata;
    metadata.name = QStringLiteral("metadata");
    metadata.globalId = "GOPT-META";
    m_MetadataSpace = m_Fixture->addSpace(metadata);
    QVERIFY(m_ContentSpace && m_MetadataSpace);
    // Metadata only, with the bit every value written at creation carries.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_space SET DownloadContent = 5 WHERE ID = %1").arg(m_MetadataSpace)));
    m_Fixture->reloadSpaces();
    // 768 + 96 decisions: only warnings and worse are written.
    m_LogLevel = QVLogGate::level();
    QVLogGate::setLevel(3);
}

void TstSyncOptions::init()
{
    m_LiveObjects = IGuardedEmit::liveObjects();
    m_Synchronizer = std::make_unique<CSynchronizer>(false);
    m_Job = std::make_unique<CFSJobSynchronizer>(nullptr, m_Synchronizer.get());
    m_Job->setDataBaseName(m_Fixture->dataBaseName());
}

void TstSyncOptions::cleanup()
{
    m_Job.reset();
    m_Synchronizer.reset();
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
}

void TstSyncOptions::cleanupTestCase()
{
    QVLogGate::setLevel(m_LogLevel);
    m_Fixture.reset();
}

void TstSyncOptions::fileOptions_data()
{
    QTest::addColumn<SFileIn>("in");
    for (int bits = 0; bits < (1 << 8); ++bits) {
        for (int order = -1; order <= 1; ++order) {
            SFileIn in;
            in.inFS = bits & 1;
            in.sourcePlaceholderTooLong = bits & 2;
            in.targetPlaceholderTooLong = bits & 4;
            in.sourceTooLong = bits & 8;
            in.targetTooLong = bits & 16;
            in.sourceDeleted = bits & 32;
            in.targetDeleted = bits & 64;
            in.metadataOnly = bits & 128;
            in.order = order;
            const QString name = QStringList {flag("C", in.inFS), QStringLiteral("o%1").arg(order),
                flag("PS", in.sourcePlaceholderTooLong), flag("PT", in.targetPlaceholderTooLong),
                flag("TL", in.sourceTooLong), flag("TT", in.targetTooLong), flag("DS", in.sourceDeleted),
                flag("DT", in.targetDeleted), flag("meta", in.metadataOnly)}
                                     .join(QLatin1Char(' '));
            QTest::newRow(qPrintable(name)) << in;
        }
    }
}

void TstSyncOptions::fileOptions()
{
    QFETCH(SFileIn, in);
    const SFileOut expected = expectFile(in);

    bool sourceTooLong = in.sourceTooLong;
    bool targetTooLong = in.targetTooLong;
    // Pre-set as a caller would not: a refused decision must leave every one of them as it was.
    bool move = true, placeholder = true, remove = true, exchange = true, reset = true, safe = true;
    if (!expected.accepted)
        QTest::ignoreMessage(expected.refusal, QRegularExpression(QStringLiteral("assertion failed")));
    const bool result = m_Job->context().options().checkFileMoveAndRenameOptions(
        in.metadataOnly ? m_MetadataSpace : m_ContentSpace, in.inFS ? 17u : 0u, in.order,
        in.sourcePlaceholderTooLong, in.targetPlaceholderTooLong, sourceTooLong, targetTooLong,
        in.sourceDeleted, in.targetDeleted, move, placeholder, remove, exchange, reset, safe);

    QCOMPARE(result, expected.accepted);
    QCOMPARE(sourceTooLong, in.sourceTooLong);
    QCOMPARE(targetTooLong, expected.targetTooLong);
    if (!expected.accepted) {
        QVERIFY(move && placeholder && remove && exchange && reset && safe);
        return;
    }
    QCOMPARE(move, expected.move);
    QCOMPARE(placeholder, expected.placeholder);
    QCOMPARE(remove, expected.remove);
    QCOMPARE(exchange, expected.exchange);
    QCOMPARE(reset, expected.reset);
    QCOMPARE(safe, expected.safe);
    if (in.metadataOnly)
        QVERIFY(!exchange);
}

void TstSyncOptions::fileOptionsOfAnUnknownSpace()
{
    bool sourceTooLong = false;
    bool targetTooLong = false;
    bool move = false, placeholder = false, remove = false, exchange = false, reset = false, safe = false;
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("failed to get download content status")));
    QVERIFY(!m_Job->context().options().checkFileMoveAndRenameOptions(987654, 0, 0, false, false,
        sourceTooLong, targetTooLong, false, false, move, placeholder, remove, exchange, reset, safe));
    QVERIFY(!(move || placeholder || remove || exchange || reset || safe));
}

void TstSyncOptions::dirOptions_data()
{
    QTest::addColumn<SDirIn>("in");
    for (int bits = 0; bits < (1 << 5); ++bits) {
        for (int order = -1; order <= 1; ++order) {
            SDirIn in;
            in.inFS = bits & 1;
            in.sourceTooLong = bits & 2;
            in.targetTooLong = bits & 4;
            in.sourceDeleted = bits & 8;
            in.targetDeleted = bits & 16;
            in.order = order;
            const QString name = QStringList {flag("C", in.inFS), QStringLiteral("o%1").arg(order),
                flag("TL", in.sourceTooLong), flag("TT", in.targetTooLong), flag("GS", in.sourceDeleted),
                flag("GT", in.targetDeleted)}
                                     .join(QLatin1Char(' '));
            QTest::newRow(qPrintable(name)) << in;
        }
    }
}

void TstSyncOptions::dirOptions()
{
    QFETCH(SDirIn, in);
    const SDirOut expected = expectDir(in);

    bool sourceTooLong = in.sourceTooLong;
    bool targetTooLong = in.targetTooLong;
    bool move = true, create = true, remove = true, reset = true, change = true;
    if (expected.warned)
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("CurrentVersionInFSID != 0 && isSourcePathTooLong")));
    if (!expected.accepted)
        QTest::ignoreMessage(expected.refusal, QRegularExpression(QStringLiteral("assertion failed")));
    const bool result = m_Job->context().options().checkDirMoveAndRenameOptions(m_ContentSpace,
        in.inFS ? 23u : 0u, in.sourceDeleted, in.targetDeleted, in.order, sourceTooLong, targetTooLong, move,
        create, remove, reset, change);

    QCOMPARE(result, expected.accepted);
    QCOMPARE(sourceTooLong, expected.sourceTooLong);
    QCOMPARE(targetTooLong, expected.targetTooLong);
    if (!expected.accepted) {
        QVERIFY(move && create && remove && reset && change);
        return;
    }
    QCOMPARE(move, expected.move);
    QCOMPARE(create, expected.create);
    QCOMPARE(remove, expected.remove);
    QCOMPARE(reset, expected.reset);
    QCOMPARE(change, expected.change);
}

QTEST_GUILESS_MAIN(TstSyncOptions)
#include "tst_syncoptions.moc"
