// The picture button's states and signals, the URL opener's schemes and the locked-files tip:
// its rows, its signals and when it closes by itself.
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/COpenUrl.h"
#include "gui/forms/CQVButtonLabel.h"
#include "gui/forms/CToolTipWidget.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Holds the addresses that reached the replaced opener, across all rows of the run;
// openUrlSchemes() empties it before each call so that its count belongs to one row.
QList<QUrl> s_Opened;

// Stands in for opening an address: it only notes it and reports success, so a false result in
// openUrlSchemes() cannot come from here.
bool recordOpen(const QUrl &url)
{
    s_Opened.append(url);
    return true;
}

// A one-colour picture of fixed size. Two of them are equal as images exactly when their colours
// are, so comparing a whole image tells which of the button's pictures is on show.
QPixmap filled(const QColor &colour)
{
    QPixmap p(8, 8);
    p.fill(colour);
    return p;
}

// Sent straight to the label: no enter or move events come with it.
void press(QWidget *widget, QEvent::Type type, Qt::MouseButton button)
{
    // The fifth argument is the set of buttons still held after the event: on a release the button
    // is already up, so it must be empty, while on a press it holds the button itself.
    QMouseEvent event(type, QPointF(2, 2), widget->mapToGlobal(QPoint(2, 2)), button,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QImage shown(const QLabel &label)
{
    return label.pixmap(Qt::ReturnByValue).toImage();
}

} // namespace

// QtTest runs the private slots in the order they are declared, with initTestCase() once before
// them. A slot with a _data partner runs once for each row that partner adds, so state kept
// outside the function carries over from row to row.
class TstSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openUrlSchemes_data();
    void openUrlSchemes();
    void buttonStates_data();
    void buttonStates();
    void buttonToolTipBecomesSignal();
    void buttonDrops_data();
    void buttonDrops();
    void tipRowsAndSignals();
    void tipClosing_data();
    void tipClosing();
    void tipShowWhileShownKeepsRows();
};

void TstSmallWidgets::initTestCase()
{
    // Must be in place before the first address is opened: the opener set here serves the whole
    // run, and the accepted rows of openUrlSchemes() count on their addresses landing in s_Opened.
    CModalPrompt::setUrlOpener([](const CModalPrompt::Request &request) { return recordOpen(request.url); });
}

void TstSmallWidgets::openUrlSchemes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://example.org/page" << false << true;
    QTest::newRow("http") << "http://example.org/" << false << true;
    // QUrl turns the scheme into lower case while parsing, so this address arrives as https.
    QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << false << true;
    QTest::newRow("file") << "file:///etc/passwd" << false << false;
    // A bare path parses into a QUrl without any scheme, which must be refused just as a wrong
    // scheme is.
    QTest::newRow("local program") << "/usr/bin/xterm" << false << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
    QTest::newRow("smb") << "smb://host/share" << false << false;
    // The scheme is right, but the three slashes leave the host empty: the scheme alone is not
    // enough to be let through.
    QTest::newRow("http without host") << "http:///x" << false << false;
    QTest::newRow("mailto refused for links") << "mailto:a@example.org" << false << false;
    QTest::newRow("mailto where mail is sent") << "mailto:a@example.org" << true << true;
    // The mail entry point lets mailto through, yet it must not become a way round the refusal of
    // local files.
    QTest::newRow("file refused for mail too") << "file:///tmp" << true << false;
    QTest::newRow("empty") << "" << false << false;
}

void TstSmallWidgets::openUrlSchemes()
{
    QFETCH(QString, url);
    QFETCH(bool, mail);
    QFETCH(bool, opened);
    s_Opened.clear();
    const QUrl address(url);
    const bool result = mail ? COpenUrl::openMailUrl(address) : COpenUrl::openUrl(address);
    QCOMPARE(result, opened);
    // The return value alone would not show it: a refused address must never have reached the
    // opener, and an accepted one must have reached it exactly once.
    QCOMPARE(s_Opened.size(), opened ? 1 : 0);
}

void TstSmallWidgets::buttonStates_data()
{
    QTest::addColumn<bool>("clickable");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("event"); // 0 press, 1 release, 2 enter, 3 leave, 4 space press, 5 right press
    QTest::addColumn<QString>("picture"); // the colour shown afterwards
    QTest::addColumn<int>("downs");
    QTest::addColumn<int>("ups");
    QTest::newRow("press") << true << true << true << 0 << "red" << 1 << 0;
    QTest::newRow("release") << true << true << true << 1 << "white" << 0 << 1;
    QTest::newRow("press, not clickable") << false << true << true << 0 << "white" << 0 << 0;
    // This is the value of Qt::gray, the disabled picture's colour. The name "gray" would not do
    // here, as QColor reads it as the darker #808080.
    QTest::newRow("press, disabled") << true << true << false << 0 << "#a0a0a4" << 0 << 0;
    QTest::newRow("right button") << true << true << true << 5 << "white" << 0 << 0;
    QTest::newRow("enter with hover") << true << true << true << 2 << "blue" << 0 << 0;
    QTest::newRow("enter without hover") << true << false << true << 2 << "white" << 0 << 0;
    QTest::newRow("leave with hover") << true << true << true << 3 << "white" << 0 << 0;
    QTest::newRow("space") << true << true << true << 4 << "red" << 1 << 0;
}

void TstSmallWidgets::buttonStates()
{
    QFETCH(bool, clickable);
    QFETCH(bool, hover);
    QFETCH(bool, enabled);
    QFETCH(int, event);
    QFETCH(QString, picture);
    QFETCH(int, downs);
    QFETCH(int, ups);
    QWidget host;
    CQVButtonLabel button(&host);
    // Each state gets a colour of its own, so the colour found at the end names the state: blue
    // under the pointer, red pressed, gray disabled, white standard.
    button.setPixmapOver(filled(Qt::blue));
    button.setPixmapMouseDown(filled(Qt::red));
    button.setPixmapDisabled(filled(Qt::gray));
    button.setPixmapStandard(filled(Qt::white));
    button.setDoClickable(clickable);
    button.setdoHover(hover);
    button.setFocusPolicy(Qt::StrongFocus);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Showing may bring the pointer over the label: start from the standard picture.
    button.setPixmapStandard(filled(Qt::white));
    // Comes after the standard picture was set again, so that switching off is the last change
    // before the event and the gray picture is the one expected to stay.
    button.setEnabled(enabled);
    // The spies start only now, so whatever showing and setting up the button emitted is not
    // counted.
    QSignalSpy down(&button, &CQVButtonLabel::btnDown);
    QSignalSpy up(&button, &CQVButtonLabel::btnUp);
    switch (event) {
    case 0:
        press(&button, QEvent::MouseButtonPress, Qt::LeftButton);
        break;
    case 1:
        press(&button, QEvent::MouseButtonRelease, Qt::LeftButton);
        break;
    case 2: {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(&button, &enter);
        break;
    }
    case 3: {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        break;
    }
    case 4:
        button.setFocus();
        // Sends the press without a release, so one btnDown and no btnUp is expected and the
        // pressed picture stays on show.
        QTest::keyPress(&button, Qt::Key_Space);
        break;
    case 5:
        press(&button, QEvent::MouseButtonPress, Qt::RightButton);
        break;
    }
    // On failure the colour of one pixel is printed; since the pictures are plain, that is enough
    // to tell which one was shown instead.
    QVERIFY2(shown(button) == filled(QColor(picture)).toImage(),
        qPrintable(shown(button).pixelColor(1, 1).name()));
    QCOMPARE(down.count(), downs);
    QCOMPARE(up.count(), ups);
    // The blue picture was set in every row, but with hover switched off the button must no longer
    // give one back.
    QCOMPARE(button.pixmapOver().isNull(), !hover);
}

void TstSmallWidgets::buttonToolTipBecomesSignal()
{
    CQVButtonLabel button(nullptr);
    QSignalSpy tip(&button, &CQVButtonLabel::doShowBtnToolTip);
    QHelpEvent plain(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&button, &plain);
    QCOMPARE(tip.count(), 0);
    // The same kind of event, sent before and after this switch, shows that the signal depends on
    // it alone.
    button.setCustomizedToolTip(true);
    QHelpEvent custom(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&button, &custom);
    QCOMPARE(tip.count(), 1);
    // The signal hands over the button itself, so a receiver serving several buttons can tell
    // which one asked.
    QCOMPARE(tip.first().first().value<QWidget *>(), static_cast<QWidget *>(&button));
}

void TstSmallWidgets::buttonDrops_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("dropped");
    QTest::newRow("case ignored") << QStringList {"/tmp/a.PDF"} << true << QStringList {"/tmp/a.PDF"};
    // One acceptable file is enough for the drag to be accepted. The drop then leaves out b.txt
    // and reports the others from last to first: c.pdf, then a.pdf.
    QTest::newRow("mix, reverse order") << QStringList {"/tmp/a.pdf", "/tmp/b.txt", "/tmp/c.pdf"} << true
                                        << QStringList {"/tmp/c.pdf", "/tmp/a.pdf"};
    QTest::newRow("none acceptable") << QStringList {"/tmp/b.txt"} << false << QStringList();
}

void TstSmallWidgets::buttonDrops()
{
    QFETCH(QStringList, files);
    QFETCH(bool, accepted);
    QFETCH(QStringList, dropped);
    CQVButtonLabel button(nullptr);
    button.setAcceptDrops(true);
    button.setExceptedEndings({QStringLiteral(".pdf")});
    button.setPixmapAcceptDrops(filled(Qt::green));
    button.setPixmapStandard(filled(Qt::white));
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &f : files)
        urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // The green picture is on show only while acceptable files are held over the button; a refused
    // drag leaves the standard one.
    QCOMPARE(shown(button), filled(accepted ? Qt::green : Qt::white).toImage());
    QSignalSpy drops(&button, &CQVButtonLabel::droppedFile);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent in the refused row too, although a refused drag would normally not end in a drop: the
    // drop has to sort out the files by itself, without relying on the enter event.
    QApplication::sendEvent(&button, &drop);
    QStringList got;
    // One signal comes per file, and the list keeps the order of the signals, so the comparison
    // below checks the order as well as the names.
    for (const QList<QVariant> &args : drops)
        got << args.first().toString();
    QCOMPARE(got, dropped);
    QCOMPARE(shown(button), filled(Qt::white).toImage());
}

void TstSmallWidgets::tipRowsAndSignals()
{
    QWidget parent;
    CToolTipWidget tip(&parent);
    QList<CLockEntry> entries {
        CLockEntry(QStringLiteral("a.doc"), QStringLiteral("/docs/"), QStringLiteral("Projects"), 7, 11),
        CLockEntry(QStringLiteral("b.doc"),
            QStringLiteral("/") + QString(200, QLatin1Char('x')) + QStringLiteral("/"),
            QStringLiteral("Projects"), 7, 12)};
    tip.showTip(entries);
    QVERIFY(tip.isVisible());
    QCOMPARE(tip.table()->rowCount(), 2);
    // The text is the entry's third, second and first strings joined: "Projects", "/docs/" and
    // "a.doc".
    QCOMPARE(tip.table()->item(0, 0)->text(), QStringLiteral("Projects/docs/a.doc"));
    const QString longText = tip.table()->item(1, 0)->text();
    // The folder of 200 letters is too wide for the column, so the text must be shortened with an
    // ellipsis (U+2026) to at most 295 pixels, measured in the table's own font.
    QVERIFY(longText.contains(QChar(0x2026)));
    QVERIFY(tip.table()->fontMetrics().horizontalAdvance(longText) <= 295);
    QSignalSpy archive(&tip, &CToolTipWidget::doForceArchiveJob);
    QSignalSpy reveal(&tip, &CToolTipWidget::doShowInFileSystem);
    // No row is selected yet, so there is no entry to archive and no signal may come.
    tip.onArchiveNowTriggered();
    QCOMPARE(archive.count(), 0);
    tip.table()->selectRow(1);
    tip.onArchiveNowTriggered();
    QCOMPARE(archive.count(), 1);
    // Selecting row 1 must send the second entry: its first number 7 in front, its name at
    // position 2 and its own number 12 at position 3.
    QCOMPARE(archive.first().at(0).toUInt(), 7u);
    QCOMPARE(archive.first().at(2).toString(), QStringLiteral("b.doc"));
    QCOMPARE(archive.first().at(3).toUInt(), 12u);
    tip.onDoubleClick(0, 0);
    QCOMPARE(reveal.count(), 1);
    // The numbers come the other way round than in doForceArchiveJob: here the entry's last
    // number, 11, is first and 7 follows. Mixing up the two orders would still compile, as both
    // are plain numbers.
    QCOMPARE(reveal.first().at(0).toUInt(), 11u);
    QCOMPARE(reveal.first().at(1).toUInt(), 7u);
    QCOMPARE(reveal.first().at(2).toBool(), false);
    // A cell without an entry is refused.
    tip.onForceArchiveJobClick(5, 0);
    QCOMPARE(archive.count(), 1);
}

// In these rows the tip is gone exactly when the last step is a leave; a time-out alone never
// hides it, whether or not the pointer has entered.
void TstSmallWidgets::tipClosing_data()
{
    QTest::addColumn<QString>("steps"); // e enter, l leave, t time-out
    QTest::addColumn<bool>("visible");
    QTest::newRow("time-out, then time-out arms only") << "t" << true;
    QTest::newRow("time-out then leave") << "tl" << false;
    QTest::newRow("enter and leave") << "el" << false;
    QTest::newRow("enter, time-out") << "et" << true;
    QTest::newRow("enter, time-out, leave") << "etl" << false;
    QTest::newRow("leave without enter") << "l" << false;
}

void TstSmallWidgets::tipClosing()
{
    QFETCH(QString, steps);
    QFETCH(bool, visible);
    QWidget parent;
    CToolTipWidget tip(&parent);
    QList<CLockEntry> entries {
        CLockEntry(QStringLiteral("a"), QStringLiteral("/"), QStringLiteral("S"), 1, 1)};
    tip.showTip(entries);
    QVERIFY(tip.isVisible());
    // Showing the tip must start the timer by itself, with three seconds to run.
    QVERIFY(tip.timeOut()->isActive());
    QCOMPARE(tip.timeOut()->interval(), 3000);
    // The test plays the time-out itself.
    tip.timeOut()->stop();
    for (const QChar step : steps) {
        if (step == QLatin1Char('e')) {
            QEvent e(QEvent::Enter);
            QApplication::sendEvent(&tip, &e);
        } else if (step == QLatin1Char('l')) {
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(&tip, &e);
        } else {
            // Called directly in place of the timer's signal, so the rows need no waiting. Any
            // letter other than e and l ends up here.
            tip.onTimeOut();
        }
    }
    QCOMPARE(tip.isVisible(), visible);
}

void TstSmallWidgets::tipShowWhileShownKeepsRows()
{
    QWidget parent;
    CToolTipWidget tip(&parent);
    QList<CLockEntry> first {CLockEntry(QStringLiteral("a"), QStringLiteral("/"), QStringLiteral("S"), 1, 1)};
    QList<CLockEntry> second;
    tip.showTip(first);
    // While the tip is visible a new list is ignored: the one row of the first call stays,
    // although the second list is empty.
    tip.showTip(second);
    QCOMPARE(tip.table()->rowCount(), 1);
    tip.hideTip();
    // Once hidden, the next call does take the new list, and even an empty one brings the tip up,
    // with no rows.
    tip.showTip(second);
    QVERIFY(tip.isVisible());
    QCOMPARE(tip.table()->rowCount(), 0);
}

// Creates a QApplication before the tests run, which the widgets, pixmaps and sent events here
// need.
QTEST_MAIN(TstSmallWidgets)
#include "tst_smallwidgets.moc"
