// The support request dialog with its log files sender in the sender's own thread, against a
// loopback multipart receiver: a fresh form, the field checks as a table, the buttons of each
// step, attachments, the whole request with and without logs, a refused upload, the progress and
// error texts, the link to the archive, and every way of closing (Cancel, Escape, the warning's
// Cancel), each of which stops the sender's thread. Neither the request nor any log line holds a
// password, an address with credentials or what the user typed. The dialog's side alone, with a
// fake of the sender it is handed: what it asks and how it shows each answer.
#include "GuiServerDialogsSupport.h"
#include "TestSupport.h"
#include "UserHome.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "app/CDesktopLauncher.h"
#include "app/CFileShower.h"
#include "app/CSupportRequestSender.h"
#include "core/CFileBrowser.h"
#include "gui/dialogs/CDialogSendLogFiles.h"
#include "gui/dialogs/CModalPrompt.h"
#include "threading/LogMessageTemplate.h"

#include <QMutex>
#include <QStandardPaths>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Needles for the searches at the end of the run. init() hands the secret to writeLogWithSecret()
// before each test; the name and the text are entered by fillValid(). Each value must be odd
// enough not to occur in a log line by chance, or cleanupTestCase() would fail for no reason.
const char *const cSecret = "Pa55-w0rd-7c1d";
const char *const cTypedName = "Zacharias Quell";
const char *const cTypedText = "Sync stalls after rename";

// Every log line of the run, from every thread.
QMutex s_LogMutex;
// Guarded by s_LogMutex. Qt calls the message handler on whichever thread logs, so the sender's
// thread and the GUI thread can both append here.
QStringList s_Log;
QtMessageHandler s_PreviousHandler = nullptr;

// The lock covers the append only. The previous handler is called after the inner scope has ended,
// so one thread's slow output does not keep another waiting for the list.
void recordLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&s_LogMutex);
        s_Log << message;
    }
    if (s_PreviousHandler)
        s_PreviousHandler(type, context, message);
}

// What the dialog asked the desktop to open or reveal.
class CRecordingLauncher : public IDesktopLauncher
{
public:
    // Reports success without opening anything. QUrl::toLocalFile() gives an empty string for an
    // address that is not a local file, so such a request would show up as an empty entry.
    bool openUrl(const QUrl &url) override
    {
        opened << url.toLocalFile();
        return true;
    }
    bool startProgram(const QString &, const QStringList &) override { return false; }
    // Appends one entry per file and keeps the order of the calls, so two separate requests to
    // reveal one file each end up as a list of two.
    bool showItems(const QList<QUrl> &files) override
    {
        for (const QUrl &file : files)
            shown << file.toLocalFile();
        return true;
    }
    QStringList chooseApplication(const QString &) override { return {}; }
    QStringList opened;
    QStringList shown;
};

// Records what the dialog asks; the test answers through the sender's signals.
class CFakeSender : public ISupportRequestSender
{
public:
    // No thread is started here. The running flag alone stands for it, and the test waits for the
    // dialog's senderThreadRunning() to turn true after this call.
    void begin(const QString &archiveName) override
    {
        calls << QStringLiteral("begin");
        archive = archiveName;
        running = true;
    }
    // Only notes the request and emits nothing, so the dialog stays in its waiting state until the
    // test emits an answer. That lets a row stop halfway, for example with packing still going on.
    void pack(const SRequest &request) override
    {
        calls << QStringLiteral("pack");
        last = request;
    }
    void send(const SRequest &request) override
    {
        calls << QStringLiteral("send");
        last = request;
    }
    void end() override
    {
        calls << QStringLiteral("end");
        running = false;
    }
    bool isRunning() const override { return running; }

    // The calls in the order they came. A test compares the whole list, so a call that is
    // repeated, missing or out of order fails it.
    QStringList calls;
    QString archive;
    SRequest last;
    bool running = false;
};

using TAnswer = std::function<void(CFakeSender &)>;

} // namespace

// Lets a std::function travel in a QVariant, which addColumn<TAnswer>() and QFETCH need. The macro
// specialises a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TAnswer)

class TstSendLogFilesDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so no row
    // sees the dialog or the recorded requests of the row before.
    void init();
    void cleanup();
    void cleanupTestCase();
    void freshShowing();
    void fieldChecks_data();
    void fieldChecks();
    void uncheckingTheBoxOffersSend();
    void attachments();
    void requestWithLogs();
    void requestWithoutLogs();
    void refusedUpload();
    void progressAndErrors();
    void linkToTheArchive();
    void closing_data();
    void closing();
    void showsAgainFromACleanForm();
    void serviceAnswers_data();
    void serviceAnswers();

private:
    // The warning answered Cancel closes the dialog at once: then the thread is not waited for.
    void show(bool waitForThread = true);
    void fillValid();
    // Takes a style sheet of any content for the red mark. A field given a style sheet for another
    // reason would count as red too.
    bool isRed(QWidget *field) const { return !field->styleSheet().isEmpty(); }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    CLoopbackHttpServer m_Server;
    // Has to stay declared before m_Files, whose initializer takes its address. Members are
    // destroyed in reverse order, so the dialog goes first, then the opener, then this launcher.
    CRecordingLauncher m_Launcher;
    // The program's file opener on the recording desktop; outlives the dialog.
    CFileShower m_Files {&m_Launcher};
    std::unique_ptr<CDialogSendLogFiles> m_Dialog;
    // Counts the support warnings answered since the last reset. show() waits for exactly 1, so it
    // must be 0 before each showing.
    int m_Warnings = 0;
    QMessageBox::StandardButton m_WarningAnswer = QMessageBox::Ok;
};

void TstSendLogFilesDialog::initTestCase()
{
    // When this check fails, Qt Test runs none of the test functions, so they can rely on the
    // folder and the server being there.
    QVERIFY(startLogUploadBed(m_Dir, m_Server));
    QVLogGate::setLevel(4);
    s_PreviousHandler = qInstallMessageHandler(recordLog);
    // Answers each message prompt with the value m_WarningAnswer has at that moment, so a test can
    // change the answer after this has been installed. Only prompts with the support title are
    // counted; others get the same answer but leave m_Warnings alone.
    CModalPrompt::setMessageAnswerer([this](const CModalPrompt::Request &request) {
        if (request.title == QLatin1String("Quorvex Support"))
            ++m_Warnings;
        return m_WarningAnswer;
    });
}

// Runs after the last cleanup(), so lines logged while the dialogs were closing and being
// destroyed are searched as well.
void TstSendLogFilesDialog::cleanupTestCase()
{
    CModalPrompt::clearAnswerers();
    // Must come before the lock below. recordLog() takes the same mutex, which is not recursive,
    // so a message logged by this thread while it holds the lock would block forever.
    qInstallMessageHandler(s_PreviousHandler);
    // Nothing secret and nothing typed reached any log line.
    QMutexLocker locker(&s_LogMutex);
    // qAsConst keeps the loop from detaching, and so copying, the shared list.
    for (const QString &line : qAsConst(s_Log)) {
        QVERIFY2(!line.contains(QLatin1String(cSecret)), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String(cTypedName)), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String(cTypedText)), qPrintable(line));
    }
}

void TstSendLogFilesDialog::init()
{
    m_Server.clearRequests();
    // Puts the accepting answer back, because refusedUpload() leaves one that replies 500. The
    // warning's answer is reset below for the same reason: closing() may have set it to Cancel.
    m_Server.setHandler([](const CLoopbackRequest &) { return CLoopbackHttpServer::reply(200, "OK"); });
    m_WarningAnswer = QMessageBox::Ok;
    m_Warnings = 0;
    QVERIFY(writeLogWithSecret(cSecret));
    // Uses the real sender; only the desktop behind m_Files is a recording one. serviceAnswers()
    // throws this dialog away and builds its own with the fake.
    m_Dialog.reset(new CDialogSendLogFiles(m_Files, std::make_unique<CSupportRequestSender>()));
    m_Launcher.opened.clear();
    m_Launcher.shown.clear();
}

void TstSendLogFilesDialog::cleanup()
{
    // Also runs after a failed check, which leaves the test function early, so the dialog is
    // destroyed in that case too.
    m_Dialog.reset();
}

// Prepares and shows the dialog, then lets events run until the warning has been answered. A wait
// that fails returns from this helper only; the calling test carries on, already marked as failed.
void TstSendLogFilesDialog::show(bool waitForThread)
{
    m_Dialog->prepareShowing();
    m_Dialog->show();
    // Compares with 1 rather than testing for at least 1, so a second warning in one showing is
    // not accepted. A count left over from an earlier showing would end the wait at once.
    QTRY_COMPARE_WITH_TIMEOUT(m_Warnings, 1, 10000);
    if (waitForThread)
        QTRY_VERIFY_WITH_TIMEOUT(m_Dialog->senderThreadRunning(), 10000);
}

// Fills the form so that it passes the field checks. keyClicks() adds to what a field already
// holds, so the form must be empty beforehand, while setPlainText() replaces the description.
void TstSendLogFilesDialog::fillValid()
{
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    QTest::keyClicks(ui.lnEditContactPerson, QLatin1String(cTypedName));
    QTest::keyClicks(ui.lnEditContactEmail, QStringLiteral("zq@example.org"));
    // The blanks around the number, like those after the description below, are there on purpose:
    // requestWithLogs() looks for both values without them in the request.
    QTest::keyClicks(ui.lnEditPhone, QStringLiteral(" 0123 "));
    ui.txtBrowserDescription->setPlainText(QLatin1String(cTypedText) + QStringLiteral("  "));
}

// Visibility is checked only after show(), since a child widget does not count as visible while
// its window is hidden.
void TstSendLogFilesDialog::freshShowing()
{
    show();
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    QCOMPARE(m_Dialog->state(), int(CDialogSendLogFiles::eEditing));
    QVERIFY(ui.lnEditContactPerson->text().isEmpty());
    QVERIFY(isRed(ui.lnEditContactPerson));
    QVERIFY(isRed(ui.lnEditContactEmail));
    QVERIFY(isRed(ui.txtBrowserDescription));
    QVERIFY(!isRed(ui.lnEditPhone));
    QVERIFY(ui.chkBoxLogFiles->isChecked());
    QVERIFY(ui.pshBtnNext->isVisible());
    QVERIFY(!ui.pshBtnNext->isEnabled());
    QVERIFY(!ui.pshBtnSend->isVisible());
    QVERIFY(!ui.pshBtnClose->isVisible());
    QVERIFY(ui.pshBtnDecline->isEnabled());
    QVERIFY(!ui.frameProgress->isVisible());
    QCOMPARE(ui.tBoxViews->currentIndex(), 0);
    QVERIFY(QRegularExpression(QStringLiteral("^quorvex-logs_\\d{8}_\\d{6}\\.zip$"))
                .match(m_Dialog->zipFileName())
                .hasMatch());
    // At this point the label holds the bare name. It turns into a link only once "Next" has been
    // pressed.
    QCOMPARE(ui.lblFileName->text(), m_Dialog->zipFileName());
    // Wider than its first 420: the log file's name shows whole.
    QCOMPARE(m_Dialog->size(), QSize(560, 540));
    // Measures the text in the label's own font against the width inside its frame and margins.
    // The message gives both numbers, because the outcome depends on the fonts of the machine.
    QVERIFY2(ui.lblFileName->fontMetrics().horizontalAdvance(ui.lblFileName->text())
            <= ui.lblFileName->contentsRect().width(),
        qPrintable(QStringLiteral("%1 px for the name, %2 needed")
                       .arg(ui.lblFileName->contentsRect().width())
                       .arg(ui.lblFileName->fontMetrics().horizontalAdvance(ui.lblFileName->text()))));
}

void TstSendLogFilesDialog::fieldChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("valid");
    // The fields expected to turn red, separated by commas; empty when the input is valid.
    QTest::addColumn<QString>("red");
    QTest::newRow("all valid") << "Anna"
                               << "anna@example.org"
                               << "it hangs" << true << "";
    QTest::newRow("capital address") << "Anna"
                                     << "ANNA@EXAMPLE.ORG"
                                     << "it hangs" << true << "";
    QTest::newRow("address in brackets") << "Anna"
                                         << "anna@[192.168.0.1]"
                                         << "x" << true << "";
    // Three blanks are characters but not a name, so the check has to look at the trimmed text.
    // The blank description further down does the same with a line break among the blanks.
    QTest::newRow("blank name") << "   "
                                << "anna@example.org"
                                << "it hangs" << false << "name";
    QTest::newRow("no domain") << "Anna"
                               << "anna@example"
                               << "it hangs" << false << "email";
    QTest::newRow("no at") << "Anna"
                           << "anna.example.org"
                           << "it hangs" << false << "email";
    QTest::newRow("blank description") << "Anna"
                                       << "anna@example.org"
                                       << " \n " << false << "description";
    QTest::newRow("nothing") << ""
                             << ""
                             << "" << false << "name,email,description";
}

void TstSendLogFilesDialog::fieldChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, description);
    QFETCH(bool, valid);
    QFETCH(QString, red);
    show();
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    QTest::keyClicks(ui.lnEditContactPerson, name);
    ui.lnEditContactEmail->setFocus();
    // The validator lets through only what can still become an address; the rest is typed anyway.
    ui.lnEditContactEmail->setValidator(nullptr);
    QTest::keyClicks(ui.lnEditContactEmail, email);
    ui.txtBrowserDescription->setPlainText(description);
    // The return value and the state of "Next" must agree: the button is enabled exactly when the
    // whole form is valid.
    QCOMPARE(m_Dialog->validateInput(), valid);
    QCOMPARE(ui.pshBtnNext->isEnabled(), valid);
    // Skipping empty parts turns an empty column into an empty list instead of a list with one
    // empty string. "name,email,description" gives three entries.
    const QStringList reds = red.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QCOMPARE(isRed(ui.lnEditContactPerson), reds.contains(QStringLiteral("name")));
    QCOMPARE(isRed(ui.txtBrowserDescription), reds.contains(QStringLiteral("description")));
    if (!name.isEmpty())
        QCOMPARE(isRed(ui.lnEditContactEmail), reds.contains(QStringLiteral("email")));
    // Clearing one valid field again disables the button and reddens only that field.
    if (valid) {
        // Only rows that start out valid get here, so the name is the one thing that can turn
        // "Next" off again.
        ui.lnEditContactPerson->selectAll();
        QTest::keyClick(ui.lnEditContactPerson, Qt::Key_Delete);
        QVERIFY(!ui.pshBtnNext->isEnabled());
        QVERIFY(isRed(ui.lnEditContactPerson));
        QVERIFY(!isRed(ui.lnEditContactEmail));
    }
}

// Attachments belong to the logs: unticking the box drops the chosen files, locks the attachment
// button and swaps "Next" for "Send", since there is nothing left to pack.
void TstSendLogFilesDialog::uncheckingTheBoxOffersSend()
{
    show();
    fillValid();
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    ui.tBoxViews->setCurrentIndex(1);
    const QString file = m_Dir->filePath(QStringLiteral("shot.png"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);
    // Stands in for the file chooser. The path is captured by value, so the answer does not depend
    // on this function's locals.
    CModalPrompt::setOpenFilesAnswerer([file](const CModalPrompt::Request &) { return QStringList {file}; });
    QTest::mouseClick(ui.pshBtnAttachment, Qt::LeftButton);
    QCOMPARE(ui.tblAttachments->rowCount(), 1);
    ui.chkBoxLogFiles->click();
    QCOMPARE(ui.tblAttachments->rowCount(), 0);
    QVERIFY(m_Dialog->attachments().isEmpty());
    QVERIFY(!ui.pshBtnAttachment->isEnabled());
    QVERIFY(!ui.pshBtnNext->isVisible());
    QVERIFY(ui.pshBtnSend->isVisible());
    QVERIFY(ui.pshBtnSend->isEnabled());
    // An empty function takes the answer out again, so that it does not reach into later tests.
    CModalPrompt::setOpenFilesAnswerer({});
}

void TstSendLogFilesDialog::attachments()
{
    show();
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    ui.tBoxViews->setCurrentIndex(1);
    const QString a = m_Dir->filePath(QStringLiteral("a.png"));
    const QString b = m_Dir->filePath(QStringLiteral("b.txt"));
    for (const QString &path : {a, b})
        QFile(path).open(QIODevice::WriteOnly);
    const QString ownLog = QV2GlobalData()->localLogsFolder(true) + QStringLiteral("quorvex.log");
    // Starts with the same characters as the log folder, but "-old" follows where a separator
    // would be. A plain comparison of the beginnings would take it for one of the program's own
    // logs; it has to be accepted. The test never creates this file, so a missing file is no
    // reason for refusal here.
    const QString lookAlike
        = QDir(QV2GlobalData()->localLogsFolder(true)).absolutePath() + QStringLiteral("-old/x.txt");
    QStringList answer {a, a.toUpper(), b, ownLog, lookAlike};
    // Captured by reference, so changing the list later changes what the next click on the button
    // gets.
    CModalPrompt::setOpenFilesAnswerer([&answer](const CModalPrompt::Request &) { return answer; });
    QTest::mouseClick(ui.pshBtnAttachment, Qt::LeftButton);
    // Twice the same (in other letter case) is one row; the program's own logs are none.
    QCOMPARE(m_Dialog->attachments(), (QStringList {a, b, lookAlike}));
    QCOMPARE(ui.tblAttachments->rowCount(), 3);
    // The same five paths once more: the three that count are already listed and the other two are
    // refused again, so the table stays at three rows.
    QTest::mouseClick(ui.pshBtnAttachment, Qt::LeftButton);
    QCOMPARE(ui.tblAttachments->rowCount(), 3);

    // A click on the path does nothing, a double click opens the file, "Delete" removes the row.
    const int rowOfB = ui.tblAttachments->findItems(b, Qt::MatchExactly).value(0)->row();
    // Calls the slot by its name through the meta-object, on the same thread and therefore at
    // once. The name is only a string: after a rename this still compiles, but the call no longer
    // reaches the slot.
    QMetaObject::invokeMethod(m_Dialog.get(), "onCellClicked", Q_ARG(int, rowOfB), Q_ARG(int, 0));
    QCOMPARE(ui.tblAttachments->rowCount(), 3);
    QMetaObject::invokeMethod(m_Dialog.get(), "onCellDoubleClicked", Q_ARG(int, rowOfB), Q_ARG(int, 0));
    QCOMPARE(m_Launcher.opened, QStringList {b});
    // Column 0 holds the path and column 1 the "Delete" text, which is why the same slot does
    // nothing for column 0 above and removes the row for column 1 below.
    QCOMPARE(ui.tblAttachments->item(rowOfB, 1)->text(), QStringLiteral("Delete"));
    QMetaObject::invokeMethod(m_Dialog.get(), "onCellClicked", Q_ARG(int, rowOfB), Q_ARG(int, 1));
    QCOMPARE(ui.tblAttachments->rowCount(), 2);
    QCOMPARE(m_Dialog->attachments(), (QStringList {a, lookAlike}));
    // An empty answer is what a cancelled file chooser gives; the two remaining rows must survive
    // it.
    answer.clear();
    QTest::mouseClick(ui.pshBtnAttachment, Qt::LeftButton);
    QCOMPARE(ui.tblAttachments->rowCount(), 2);
    CModalPrompt::setOpenFilesAnswerer({});
}

// Goes through the editing, processing, processed and finished states with the real sender. States
// reached through the sender's thread are awaited with a time limit; those set by a click are
// checked straight after it.
void TstSendLogFilesDialog::requestWithLogs()
{
    show();
    fillValid();
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    const QString attached = m_Dir->filePath(QStringLiteral("screen.png"));
    {
        // The inner scope closes the file, so its content is written out before the sender comes
        // to read it.
        QFile file(attached);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PNG-ish");
    }
    CModalPrompt::setOpenFilesAnswerer(
        [attached](const CModalPrompt::Request &) { return QStringList {attached}; });
    QTest::mouseClick(ui.pshBtnAttachment, Qt::LeftButton);
    CModalPrompt::setOpenFilesAnswerer({});
    QVERIFY(ui.pshBtnNext->isEnabled());
    QTest::mouseClick(ui.pshBtnNext, Qt::LeftButton);
    // Until the archive is ready only Cancel may be pressed; the file name becomes a link.
    QCOMPARE(m_Dialog->state(), int(CDialogSendLogFiles::eProcessing));
    QVERIFY(!ui.lnEditContactPerson->isEnabled());
    QVERIFY(!ui.pshBtnSend->isEnabled());
    // The link's target is the bare archive name without a folder. linkToTheArchive() emits the
    // label's signal with the same text.
    QVERIFY(ui.lblFileName->text().contains(QStringLiteral("<a href=\"%1\">").arg(m_Dialog->zipFileName())));
    QTRY_COMPARE_WITH_TIMEOUT(m_Dialog->state(), int(CDialogSendLogFiles::eProcessed), 20000);
    QCOMPARE(ui.lblProgress->text(), QStringLiteral("finished."));
    // Once the archive is ready the box can be used again, while the personal fields stay locked.
    QVERIFY(ui.chkBoxLogFiles->isEnabled());
    QVERIFY(!ui.lnEditContactEmail->isEnabled());
    QVERIFY(ui.pshBtnSend->isEnabled());
    QTest::mouseClick(ui.pshBtnSend, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_Dialog->state(), int(CDialogSendLogFiles::eFinished), 20000);
    QCOMPARE(ui.lblProgress->text(), QStringLiteral("sending successful."));
    QVERIFY(ui.pshBtnClose->isEnabled());
    QVERIFY(!ui.pshBtnDecline->isVisible());

    QCOMPARE(m_Server.requests().size(), 1);
    const QByteArray body = m_Server.requests().first().body;
    QCOMPARE(m_Server.requests().first().target, QByteArray("/upload.php"));
    // "Send" hands the name, telephone and description over trimmed.
    QVERIFY(body.contains(QByteArray("\r\n\r\n") + cTypedName + "\r\n"));
    QVERIFY(body.contains("\r\n\r\n0123\r\n"));
    QVERIFY(body.contains(QByteArray("\r\n\r\n") + cTypedText + "\r\n"));
    // The upload carries a fixed file name, unlike the archive on disk, whose name contains digits
    // for date and time.
    QVERIFY(body.contains("filename=\"quorvex-logs.zip\""));
    QVERIFY(body.contains("screen.png"));
    QVERIFY(!body.contains(cSecret));

    QTest::mouseClick(ui.pshBtnClose, Qt::LeftButton);
    QCOMPARE(m_Dialog->result(), int(QDialog::Accepted));
    QVERIFY(!m_Dialog->senderThreadRunning());
}

void TstSendLogFilesDialog::requestWithoutLogs()
{
    // A user name longer than its label: the label elides it, the request carries it whole.
    const QString before = QV2GlobalData()->getLocalUserName();
    // 5 + 120 + 4 = 129 characters, with a recognisable start and end.
    const QString longName
        = QStringLiteral("anna-") + QString(120, QLatin1Char('x')) + QStringLiteral("-end");
    // Set after init() has built the dialog, so the name found in the request must have been read
    // later than the constructor. It is global data that outlives the test, hence the return to
    // the former name further down.
    QV2GlobalData()->setLocalUserName(longName);
    show();
    QVERIFY(m_Dialog->form().lblUsernameInfo->text() != longName);
    fillValid();
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    ui.chkBoxLogFiles->click();
    QTest::mouseClick(ui.pshBtnSend, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_Dialog->state(), int(CDialogSendLogFiles::eFinished), 20000);
    // value(0) gives an empty request when none arrived, so the checks below fail in the normal
    // way; first() must not be called on an empty list.
    const QByteArray body = m_Server.requests().value(0).body;
    // The last part is the "yes" value, directly followed by the closing boundary, which the
    // trailing "--" marks. So no file part comes after it.
    QVERIFY(body.endsWith("\r\n\r\nyes\r\n-----------------------------7da292a20dc--"));
    QVERIFY(!body.contains("fileUpload_1"));
    QV2GlobalData()->setLocalUserName(before);
    QVERIFY(body.contains(longName.toUtf8()));
}

void TstSendLogFilesDialog::refusedUpload()
{
    // The upload itself gets through and is answered with 500, so this covers a refusal by the
    // server and not a broken connection.
    m_Server.setHandler([](const CLoopbackRequest &) { return CLoopbackHttpServer::reply(500, "no"); });
    show();
    fillValid();
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    ui.chkBoxLogFiles->click();
    QTest::mouseClick(ui.pshBtnSend, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_Dialog->state(), int(CDialogSendLogFiles::eFailed), 20000);
    QCOMPARE(ui.lblProgress->text(), QStringLiteral("error while sending ..."));
    // After a failure "Cancel" is the only way on: "Close" stays disabled and "Send" is gone.
    QVERIFY(ui.pshBtnDecline->isEnabled());
    QVERIFY(!ui.pshBtnClose->isEnabled());
    QVERIFY(!ui.pshBtnSend->isVisible());
}

// Calls the dialog's slots directly, without a request under way. The steps build on each other,
// as each text and bar value stays until a later call changes it.
void TstSendLogFilesDialog::progressAndErrors()
{
    show();
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    m_Dialog->onUploadProgress(50, 200);
    QCOMPARE(ui.prgrBarLogfiles->maximum(), 100);
    // 50 of 200 bytes is 25 on a bar that runs to 100.
    QCOMPARE(ui.prgrBarLogfiles->value(), 25);
    m_Dialog->onUploadProgress(1, 200);
    QCOMPARE(ui.prgrBarLogfiles->value(), 1); // 0.5 rounds up
    // With a total of 0 no share can be worked out, so the call must leave the bar at the 1 from
    // before.
    m_Dialog->onUploadProgress(7, 0);
    QCOMPARE(ui.prgrBarLogfiles->value(), 1);
    m_Dialog->onZipProgress(10, 4, 2048, QStringLiteral("quorvex.log"));
    // Packing switches the bar from percent to plain counts: 4 out of a maximum of 10.
    QCOMPARE(ui.prgrBarLogfiles->maximum(), 10);
    QCOMPARE(ui.prgrBarLogfiles->value(), 4);
    QCOMPARE(ui.lblProgressInfo->text(), QStringLiteral("quorvex.log"));
    // Code 0 is still an error: the state becomes failed and the number is shown as text.
    m_Dialog->onZipError(0);
    QCOMPARE(ui.lblProgress->text(), QStringLiteral("error compressing:"));
    QCOMPARE(ui.lblProgressInfo->text(), QStringLiteral("0"));
    QCOMPARE(m_Dialog->state(), int(CDialogSendLogFiles::eFailed));
    QVERIFY(!ui.pshBtnClose->isEnabled());
    m_Dialog->onTimeOut();
    QCOMPARE(ui.lblProgress->text(), QStringLiteral("timeout while sending ..."));
    // Leaves the progress text alone, so the timeout message from the call before is still there.
    m_Dialog->onProxyAuthenticationFailed();
    QCOMPARE(ui.lblProgress->text(), QStringLiteral("timeout while sending ..."));
    // The dialog takes this answer even after the failures above and goes to the finished state,
    // which enables "Close".
    m_Dialog->onAllFinished();
    QCOMPARE(m_Dialog->state(), int(CDialogSendLogFiles::eFinished));
    QVERIFY(ui.pshBtnClose->isEnabled());
}

void TstSendLogFilesDialog::linkToTheArchive()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // mkpath() also succeeds when the folder already exists.
    QVERIFY(QDir().mkpath(desktop));
    show();
    fillValid();
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    QTest::mouseClick(ui.pshBtnNext, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_Dialog->state(), int(CDialogSendLogFiles::eProcessed), 20000);
    // absolutePath() has no separator at the end, so exactly one is added. The path must match the
    // launcher's record character for character.
    const QString archive = QDir(QV2GlobalData()->localLogsForSend(true)).absolutePath() + QLatin1Char('/')
        + m_Dialog->zipFileName();
    const QString copy = desktop + QLatin1Char('/') + m_Dialog->zipFileName();
    QVERIFY(QFile::exists(archive));
    // First click: copied to the desktop and the copy revealed; second: the copy exists, the archive is
    // revealed.
    emit ui.lblFileName->linkActivated(m_Dialog->zipFileName());
    QVERIFY(QFile::exists(copy));
    // The signal is emitted by hand, which spares the test from finding the link's position within
    // the label.
    emit ui.lblFileName->linkActivated(m_Dialog->zipFileName());
    QCOMPARE(m_Launcher.shown, (QStringList {copy, archive}));
    QFile::remove(copy);
}

void TstSendLogFilesDialog::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Cancel") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    QTest::newRow("window closed") << "close" << int(QDialog::Rejected);
    QTest::newRow("Cancel while packing") << "cancel packing" << int(QDialog::Rejected);
    QTest::newRow("warning's Cancel") << "warning" << int(QDialog::Rejected);
}

void TstSendLogFilesDialog::closing()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    // Must be set before show(), because the prompt is answered while show() waits. The thread is
    // not awaited in this case, since the dialog may already be closing.
    if (how == QLatin1String("warning"))
        m_WarningAnswer = QMessageBox::Cancel;
    show(how != QLatin1String("warning"));
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    if (how == QLatin1String("warning")) {
        // The dialog goes away only once the warning has returned its answer, so this is awaited;
        // the other ways close it within the call itself.
        QTRY_VERIFY(!m_Dialog->isVisible());
    } else if (how == QLatin1String("cancel")) {
        QTest::mouseClick(ui.pshBtnDecline, Qt::LeftButton);
    } else if (how == QLatin1String("escape")) {
        QTest::keyClick(m_Dialog.get(), Qt::Key_Escape);
    } else if (how == QLatin1String("close")) {
        m_Dialog->close();
    } else {
        fillValid();
        QTest::mouseClick(ui.pshBtnNext, Qt::LeftButton);
        // Pressed directly after "Next" with no wait in between, so the cancel arrives while the
        // dialog is still in its packing step.
        QTest::mouseClick(ui.pshBtnDecline, Qt::LeftButton);
    }
    QVERIFY(!m_Dialog->isVisible());
    QCOMPARE(m_Dialog->result(), result);
    // Whatever way it closed, the sender's thread has stopped and nothing was sent.
    QVERIFY(!m_Dialog->senderThreadRunning());
    QCOMPARE(m_Server.requests().size(), 0);
}

void TstSendLogFilesDialog::showsAgainFromACleanForm()
{
    show();
    fillValid();
    QTest::mouseClick(m_Dialog->form().pshBtnDecline, Qt::LeftButton);
    QVERIFY(!m_Dialog->senderThreadRunning());
    // Without this the wait in show() would be met by the first showing's count, or would fail
    // once the second warning raised it to 2.
    m_Warnings = 0;
    show();
    Ui_CSendLogfilesDialogClass &ui = m_Dialog->form();
    QVERIFY(ui.lnEditContactPerson->text().isEmpty());
    QVERIFY(ui.txtBrowserDescription->toPlainText().isEmpty());
    QVERIFY(!ui.pshBtnNext->isEnabled());
    // The restarted sender works: a request without logs goes out.
    fillValid();
    ui.chkBoxLogFiles->click();
    QTest::mouseClick(ui.pshBtnSend, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_Dialog->state(), int(CDialogSendLogFiles::eFinished), 20000);
    // Exactly one request: the showing that was cancelled before must not have sent anything.
    QCOMPARE(m_Server.requests().size(), 1);
}

void TstSendLogFilesDialog::serviceAnswers_data()
{
    QTest::addColumn<bool>("logs"); // "Next" packs the logs first, else "Send" posts at once
    QTest::addColumn<TAnswer>("answer");
    QTest::addColumn<QStringList>("calls"); // what the dialog asked of the sender, closing included
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("progress"); // the progress text; null: the form's own
    QTest::addColumn<QString>("info");
    QTest::addColumn<int>("bar");
    const QStringList packed {"begin", "pack", "end"};
    const QStringList sent {"begin", "send", "end"};
    // A default QString is null, while the "" in other rows is empty but not null.
    // serviceAnswers() tells them apart with isNull(): null means the form's own text must still
    // be there.
    const QString unchanged;
    // zipFinished() clears the file name but leaves the bar where the last progress put it, at 4
    // of 10.
    QTest::newRow("packed") << true << TAnswer([](CFakeSender &s) {
        emit s.zipStarted();
        emit s.zipProgress(10, 4, 2048, QStringLiteral("quorvex.log"));
        emit s.zipFinished();
    }) << packed << int(CDialogSendLogFiles::eProcessed)
                            << "finished."
                            << "" << 4;
    QTest::newRow("packing on") << true << TAnswer([](CFakeSender &s) {
        emit s.zipStarted();
        emit s.zipProgress(10, 6, 2048, QStringLiteral("quorvex.log"));
    }) << packed << int(CDialogSendLogFiles::eProcessing)
                                << "start compressing ..."
                                << "quorvex.log" << 6;
    // The error number ends up in the info text, whereas the number of a transfer error further
    // down is not shown.
    QTest::newRow("packing failed") << true << TAnswer([](CFakeSender &s) { emit s.zipError(7); }) << packed
                                    << int(CDialogSendLogFiles::eFailed) << "error compressing:"
                                    << "7" << 0;
    // An abort counts as a failure but brings no text of its own, so the form's first progress
    // text stays. The refused proxy in the last row behaves the same way.
    QTest::newRow("packing aborted") << true << TAnswer([](CFakeSender &s) { emit s.aborted(); }) << packed
                                     << int(CDialogSendLogFiles::eFailed) << unchanged << "" << 0;
    // 150 of 200 gives 75, and the final answer does not push the bar on to 100.
    QTest::newRow("sent") << false << TAnswer([](CFakeSender &s) {
        emit s.sending();
        emit s.uploadProgress(150, 200);
        emit s.allFinished();
    }) << sent << int(CDialogSendLogFiles::eFinished)
                          << "sending successful."
                          << "" << 75;
    // 1 of 200 is 0.5 percent, which rounds up to 1.
    QTest::newRow("sending") << false << TAnswer([](CFakeSender &s) {
        emit s.sending();
        emit s.uploadProgress(1, 200);
    }) << sent << int(CDialogSendLogFiles::eSending)
                             << "sending ..."
                             << "" << 1;
    QTest::newRow("refused") << false << TAnswer([](CFakeSender &s) { emit s.sendFailed(); }) << sent
                             << int(CDialogSendLogFiles::eFailed) << "error while sending ..."
                             << "" << 0;
    QTest::newRow("transfer error") << false << TAnswer([](CFakeSender &s) { emit s.transferError(3); })
                                    << sent << int(CDialogSendLogFiles::eFailed) << "error while sending ..."
                                    << "" << 0;
    QTest::newRow("timed out") << false << TAnswer([](CFakeSender &s) { emit s.timeOut(); }) << sent
                               << int(CDialogSendLogFiles::eFailed) << "timeout while sending ..."
                               << "" << 0;
    QTest::newRow("proxy refused") << false
                                   << TAnswer([](CFakeSender &s) { emit s.proxyAuthenticationFailed(); })
                                   << sent << int(CDialogSendLogFiles::eFailed) << unchanged << "" << 0;
}

// The dialog asks its sender only, hands it what the person entered (trimmed when it posts) and
// shows each of the sender's answers; closing ends the sender.
void TstSendLogFilesDialog::serviceAnswers()
{
    QFETCH(bool, logs);
    QFETCH(TAnswer, answer);
    QFETCH(QStringList, calls);
    QFETCH(int, state);
    QFETCH(QString, progress);
    QFETCH(QString, info);
    QFETCH(int, bar);
    // init() has already built a dialog with the real sender. It goes first, so that only the one
    // with the fake is there.
    m_Dialog.reset();
    auto owned = std::make_unique<CFakeSender>();
    // Taken before the pointer is moved into the dialog. The dialog owns the fake from then on, so
    // the reference holds only as long as the dialog exists.
    CFakeSender &sender = *owned;
    CDialogSendLogFiles dialog(m_Files, std::move(owned));
    dialog.prepareShowing();
    dialog.show();
    QTRY_COMPARE_WITH_TIMEOUT(m_Warnings, 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.senderThreadRunning(), 10000);
    QCOMPARE(sender.archive, dialog.zipFileName());
    Ui_CSendLogfilesDialogClass &ui = dialog.form();
    // Remembered before any answer arrives, to compare with in the rows whose progress column is
    // null.
    const QString formProgress = ui.lblProgress->text();
    QTest::keyClicks(ui.lnEditContactPerson, QStringLiteral(" Anna "));
    QTest::keyClicks(ui.lnEditContactEmail, QStringLiteral("anna@example.org"));
    ui.txtBrowserDescription->setPlainText(QStringLiteral(" it hangs "));
    if (logs) {
        QTest::mouseClick(ui.pshBtnNext, Qt::LeftButton);
        // For packing, the name is passed on exactly as typed, blanks included; trimming happens
        // only on "Send", as the other branch checks.
        QCOMPARE(sender.last.contactName, QStringLiteral(" Anna "));
        QVERIFY(sender.last.attachLogFiles);
    } else {
        ui.chkBoxLogFiles->click();
        QTest::mouseClick(ui.pshBtnSend, Qt::LeftButton);
        QCOMPARE(sender.last.contactName, QStringLiteral("Anna"));
        QCOMPARE(sender.last.description, QStringLiteral("it hangs"));
        QVERIFY(!sender.last.attachLogFiles);
    }
    QCOMPARE(sender.last.contactEmail, QStringLiteral("anna@example.org"));
    // The fake emits on the test's own thread, and the dialog must have handled each signal by the
    // time this returns. That is why the results are compared without waiting.
    answer(sender);
    QCOMPARE(dialog.state(), state);
    QCOMPARE(ui.lblProgress->text(), progress.isNull() ? formProgress : progress);
    QCOMPARE(ui.lblProgressInfo->text(), info);
    QCOMPARE(ui.prgrBarLogfiles->value(), bar);
    // Only a request that went out can be closed with "Close".
    QCOMPARE(ui.pshBtnClose->isVisible() && ui.pshBtnClose->isEnabled(),
        state == int(CDialogSendLogFiles::eFinished));
    // Comes before the comparison of the calls, because closing is what adds the "end" that each
    // expected list finishes with.
    dialog.close();
    QCOMPARE(sender.calls, calls);
    QVERIFY(!dialog.senderThreadRunning());
}

// Provides main() with a QApplication, which widgets need. The class with Q_OBJECT is declared in
// a source file, so its moc output has to be included after it.
QTEST_MAIN(TstSendLogFilesDialog)
#include "tst_sendlogfilesdialog.moc"
