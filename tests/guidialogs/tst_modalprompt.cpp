// The GUI's one modal seam: every call reaches its answerer with what it asks, cancelling
// answers come back as the call's own "cancelled", and a message box without its own answerer is
// run as a ready dialog.
#include "gui/dialogs/CModalPrompt.h"

#include <QDialog>
#include <QLabel>
#include <QtTest>

// Tests the modal seam without showing anything to a user. A test installs answerers as lambdas,
// makes the call through CModalPrompt and then compares two things: the value that came back and
// the request the answerer was given. The answerers are static state of CModalPrompt, so whatever
// one test installs would reach the next one if it were not removed in between.
class TstModalPrompt : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void requestsCarryTheCall();
    void textPrompts_data();
    void textPrompts();
    void itemRows_data();
    void itemRows();
    void messageBoxRunsAsADialog();
    void dialogsAndAddresses();
    void clearingRemovesEveryAnswerer();

private:
    // Copies of the requests in the order of the calls. The parent and dialog pointers in them are
    // compared by address only, since a dialog may be gone once its call has returned.
    QList<CModalPrompt::Request> m_Asked;
};

void TstModalPrompt::cleanup()
{
    // Qt Test runs this after each test function and after each data row. Some answerers hold
    // references to locals of the test that has just ended, so they have to go before another call
    // could reach them. Emptying the list is what lets the data-driven tests expect exactly one
    // request per row.
    CModalPrompt::clearAnswerers();
    m_Asked.clear();
}

void TstModalPrompt::requestsCarryTheCall()
{
    QWidget parent;
    // Four answerers are installed side by side, each with a different answer, so a call that
    // reached the wrong one would show in its result or in the recorded kind.
    CModalPrompt::setMessageAnswerer([this](const CModalPrompt::Request &request) {
        m_Asked << request;
        return QMessageBox::No;
    });
    CModalPrompt::setFolderAnswerer([this](const CModalPrompt::Request &request) {
        m_Asked << request;
        return QStringLiteral("/chosen/folder");
    });
    CModalPrompt::setOpenFileAnswerer([this](const CModalPrompt::Request &request) {
        m_Asked << request;
        return QStringLiteral("/chosen/a.pss");
    });
    CModalPrompt::setOpenFilesAnswerer([this](const CModalPrompt::Request &request) {
        m_Asked << request;
        return QStringList {QStringLiteral("/x/1.sakw"), QStringLiteral("/x/2.sakw")};
    });

    // No text format is passed here; the plain text check further down depends on that.
    QCOMPARE(CModalPrompt::message(QMessageBox::Warning, &parent, QStringLiteral("T"),
                 QStringLiteral("<b>x</b>"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
        QMessageBox::No);
    QCOMPARE(CModalPrompt::existingDirectory(&parent, QStringLiteral("Folder"), QStringLiteral("/start")),
        QStringLiteral("/chosen/folder"));
    QCOMPARE(CModalPrompt::openFileName(&parent, QStringLiteral("File"), QStringLiteral("/s"),
                 QStringLiteral("*.pss"), QFileDialog::DontResolveSymlinks),
        QStringLiteral("/chosen/a.pss"));
    QCOMPARE(
        CModalPrompt::openFileNames(&parent, QStringLiteral("Files"), QString(), QStringLiteral("*.sakw"))
            .size(),
        2);

    // The indexes 0 to 3 below follow the order of the four calls. A failed QCOMPARE leaves the
    // function, so this check also keeps at() within range.
    QCOMPARE(m_Asked.size(), 4);
    const CModalPrompt::Request &box = m_Asked.at(0);
    QCOMPARE(box.kind, CModalPrompt::Request::eMessage);
    QCOMPARE(box.parent, &parent);
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.text, QStringLiteral("<b>x</b>"));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.defaultButton, QMessageBox::No);
    // Texts are plain unless the caller asks otherwise.
    QCOMPARE(box.textFormat, Qt::PlainText);
    const CModalPrompt::Request &folder = m_Asked.at(1);
    QCOMPARE(folder.kind, CModalPrompt::Request::eFolder);
    QCOMPARE(folder.title, QStringLiteral("Folder"));
    QCOMPARE(folder.folder, QStringLiteral("/start"));
    // The call named no options, so both flags must have been added on the way to the answerer.
    QVERIFY(folder.options.testFlag(QFileDialog::ShowDirsOnly));
    QVERIFY(folder.options.testFlag(QFileDialog::DontResolveSymlinks));
    const CModalPrompt::Request &file = m_Asked.at(2);
    QCOMPARE(file.kind, CModalPrompt::Request::eOpenFile);
    QCOMPARE(file.folder, QStringLiteral("/s"));
    QCOMPARE(file.filter, QStringLiteral("*.pss"));
    QVERIFY(file.options.testFlag(QFileDialog::DontResolveSymlinks));
    QCOMPARE(m_Asked.at(3).kind, CModalPrompt::Request::eOpenFiles);
    QCOMPARE(m_Asked.at(3).filter, QStringLiteral("*.sakw"));
}

void TstModalPrompt::textPrompts_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<bool>("masked");
    // A null variant stands for a cancelled prompt. The confirmed empty text is written as
    // QString("") and not QString(), because a null string can make the variant null too, and the
    // row would then test cancelling.
    QTest::addColumn<QVariant>("answer");
    QTest::newRow("name confirmed") << false << false << QVariant(QStringLiteral("Neu"));
    QTest::newRow("password confirmed") << false << true << QVariant(QStringLiteral("geheim"));
    QTest::newRow("empty text confirmed") << false << false << QVariant(QString(""));
    QTest::newRow("one line cancelled") << false << false << QVariant();
    QTest::newRow("comment confirmed") << true << false << QVariant(QStringLiteral("a\nb"));
    QTest::newRow("comment cancelled") << true << false << QVariant();
}

void TstModalPrompt::textPrompts()
{
    QFETCH(bool, multiLine);
    QFETCH(bool, masked);
    QFETCH(QVariant, answer);
    // The return type is spelled out because std::nullopt and a QString cannot be deduced to one
    // common type.
    CModalPrompt::setTextAnswerer(
        [this, answer](const CModalPrompt::Request &request) -> std::optional<QString> {
            m_Asked << request;
            if (answer.isNull())
                return std::nullopt;
            return answer.toString();
        });
    // Starts opposite to the answer, so the call must set it.
    bool ok = answer.isNull();
    // Only the single-line call takes a masked flag, which is why the multi-line rows keep that
    // column false.
    const QString got = multiLine ? CModalPrompt::multiLineText(
                            nullptr, QStringLiteral("T"), QStringLiteral("L"), QStringLiteral("start"), ok)
                                  : CModalPrompt::text(nullptr, QStringLiteral("T"), QStringLiteral("L"),
                                      masked, QStringLiteral("start"), ok);
    QCOMPARE(ok, !answer.isNull());
    // After cancelling, the text must be empty and not the starting text. For a confirmed empty
    // text the result is just as empty, so only ok tells the two apart.
    QCOMPARE(got, answer.isNull() ? QString() : answer.toString());
    QCOMPARE(m_Asked.size(), 1);
    QCOMPARE(m_Asked.first().kind,
        multiLine ? CModalPrompt::Request::eMultiLineText : CModalPrompt::Request::eText);
    QCOMPARE(m_Asked.first().text, QStringLiteral("L"));
    QCOMPARE(m_Asked.first().value, QStringLiteral("start"));
    QCOMPARE(m_Asked.first().masked, masked);
}

void TstModalPrompt::itemRows_data()
{
    // The list has three items, so 0 to 2 are valid rows. An answer of 3 is the first one past the
    // end and must come back as -1, as must -7.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("row");
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("last") << 2 << 2;
    QTest::newRow("cancelled") << -1 << -1;
    QTest::newRow("past the end is cancelled") << 3 << -1;
    QTest::newRow("negative is cancelled") << -7 << -1;
}

void TstModalPrompt::itemRows()
{
    QFETCH(int, answer);
    QFETCH(int, row);
    const QStringList items {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    CModalPrompt::setItemAnswerer([this, answer](const CModalPrompt::Request &request) {
        m_Asked << request;
        return answer;
    });
    QCOMPARE(CModalPrompt::item(nullptr, QStringLiteral("T"), QStringLiteral("L"), items), row);
    QCOMPARE(m_Asked.size(), 1);
    QCOMPARE(m_Asked.first().kind, CModalPrompt::Request::eItem);
    QCOMPARE(m_Asked.first().items, items);
}

void TstModalPrompt::messageBoxRunsAsADialog()
{
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    // No message answerer is set in this test, so message() has to build its box and hand it here.
    // Text and format are read during the call, while the box surely exists.
    CModalPrompt::setDialogAnswerer([&](const CModalPrompt::Request &request) {
        m_Asked << request;
        auto *box = qobject_cast<QMessageBox *>(request.dialog);
        // Rejected differs from Cancel, so a dialog of another type makes the comparison below
        // fail.
        if (!box)
            return int(QDialog::Rejected);
        text = box->text();
        format = box->textFormat();
        return int(QMessageBox::Cancel);
    });
    QCOMPARE(CModalPrompt::message(QMessageBox::Critical, nullptr, QStringLiteral("Titel"),
                 QStringLiteral("<i>t</i>"), QMessageBox::Ok | QMessageBox::Cancel),
        QMessageBox::Cancel);
    QCOMPARE(m_Asked.size(), 1);
    QCOMPARE(m_Asked.first().kind, CModalPrompt::Request::eDialog);
    QCOMPARE(m_Asked.first().title, QStringLiteral("Titel"));
    QCOMPARE(text, QStringLiteral("<i>t</i>"));
    // The variable started as AutoText, so PlainText can only have come from the box.
    QCOMPARE(format, Qt::PlainText);
    // A caller that escaped its values may ask for markup.
    CModalPrompt::message(QMessageBox::Information, nullptr, QStringLiteral("T"), QStringLiteral("<b>b</b>"),
        QMessageBox::Ok, QMessageBox::NoButton, Qt::RichText);
    QCOMPARE(format, Qt::RichText);
}

void TstModalPrompt::dialogsAndAddresses()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Kopieren"));
    CModalPrompt::setDialogAnswerer([this](const CModalPrompt::Request &request) {
        m_Asked << request;
        return int(QDialog::Accepted);
    });
    QList<QUrl> opened;
    // The opener's result becomes the result of openUrl, so the check on that call also proves the
    // kind of the request.
    CModalPrompt::setUrlOpener([&opened](const CModalPrompt::Request &request) {
        opened << request.url;
        return request.kind == CModalPrompt::Request::eUrl;
    });
    QCOMPARE(CModalPrompt::exec(&dialog), int(QDialog::Accepted));
    // A null dialog counts as rejected without asking anyone; the count of one request below
    // confirms it.
    QCOMPARE(CModalPrompt::exec(nullptr), int(QDialog::Rejected));
    QCOMPARE(m_Asked.size(), 1);
    QCOMPARE(m_Asked.first().dialog, &dialog);
    QCOMPARE(m_Asked.first().title, QStringLiteral("Kopieren"));
    QVERIFY(CModalPrompt::openUrl(QUrl(QStringLiteral("https://example.org/"))));
    QCOMPARE(opened, QList<QUrl> {QUrl(QStringLiteral("https://example.org/"))});
}

void TstModalPrompt::clearingRemovesEveryAnswerer()
{
    // Stays at 0 if the opener is really gone. A leftover opener would raise it and return true.
    int asked = 0;
    CModalPrompt::setUrlOpener([&asked](const CModalPrompt::Request &) {
        ++asked;
        return true;
    });
    CModalPrompt::clearAnswerers();
    // Without an opener an invalid address is refused before the desktop sees it.
    QVERIFY(!CModalPrompt::openUrl(QUrl()));
    QCOMPARE(asked, 0);
}

// The variant of the macro with a full application object, which widgets need. The moc include
// after it is required because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_MAIN(TstModalPrompt)
#include "tst_modalprompt.moc"
