// The GUI kit: the size texts, eliding, aligning and style helpers, the status bar's shares of its
// room, the two validators, the dialog base and the sliding message strip.
#include "QV2DataModules/CGuiHelper.h"
#include "gui/dialogs/CDialogBase.h"
#include "gui/dialogs/CMessageFrame.h"
#include "gui/forms/CElidedLabel.h"
#include "gui/forms/CElidedStatusLabel.h"
#include "gui/forms/CIntValidator.h"
#include "gui/forms/CStatusBarShares.h"
#include "gui/forms/CURLValidator.h"

#include <QFrame>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QtTest>

// Drives the helpers and widgets through Qt Test slots. Where a slot has a partner ending in
// _data, that partner runs first and fills a table, and the slot then runs once per row, reading
// the columns by name with QFETCH. The slots share no members: each builds its own widgets, so
// they can run alone or in another order. What they do share is the default locale, set once
// before the first slot. Expected widths are measured from the font in use or supplied as plain
// numbers, which keeps the results independent of the machine's fonts.
class TstGuiKit : public QObject
{
    Q_OBJECT

private slots:
    // The size rows expect a comma between thousands and a dot before the decimals, so the locale
    // is fixed here instead of being taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The rows sit on both sides of each step of 1024. The unit is chosen from the exact byte
    // count before rounding: 1048575 / 1024 is 1023.999, which stays in KB and rounds to 1,024.0
    // instead of becoming 1.0 MB.
    void bytesToText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-1) << "-1 Bytes";
        QTest::newRow("zero") << qint64(0) << "0 Bytes";
        QTest::newRow("1023") << qint64(1023) << "1,023 Bytes";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("1048575") << qint64(1048575) << "1,024.0 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1073741823") << qint64(1073741823) << "1,024.0 MB";
        QTest::newRow("1073741824") << qint64(1073741824) << "1.0 GB";
        // 5 << 40 is 5 * 1024 GB, hence 5,120.0. The cast comes before the shift because a 32-bit
        // int cannot be shifted by 40.
        QTest::newRow("5 TB stays in GB") << (qint64(5) << 40) << "5,120.0 GB";
    }
    void bytesToText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // One decimal is asked for in every row, yet the rows below 1024 expect whole bytes
        // without one.
        QCOMPARE(CGuiHelper::bytesToTextRepresentation(bytes, 0, 'f', 1, QLatin1Char(' ')), text);
    }

    void elidedLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whole");
        QTest::newRow("short address shown whole") << "ann@example.org" << true;
        // The address has 93 characters, far beyond the 32 average characters the label's hint may
        // ask for, so it cannot show whole at the hinted size.
        QTest::newRow("long address elided")
            << "a.very.long.name.of.a.member.with.many.parts@a-rather-long-subdomain.example-organisation.org"
            << false;
    }
    // A long value elides with its whole text as tool tip, and its neighbour in the row keeps the
    // room its text needs; a short one shows whole.
    void elidedLabel()
    {
        QFETCH(QString, text);
        QFETCH(bool, whole);
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        auto *neighbour = new QLabel(QStringLiteral("Rights: Read / Write"), &row);
        auto *label = new CElidedLabel(&row);
        layout->addWidget(neighbour);
        layout->addWidget(label);
        label->setFullText(text);
        // The text is set before the hint is read, so the row gets just the width its two labels
        // ask for. The long value then has to elide within its own share.
        row.resize(row.sizeHint());
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(label->toolTip(), text);
        QCOMPARE(label->fullText(), text);
        QVERIFY(neighbour->width() >= neighbour->sizeHint().width());
        // The hint never asks for more than a bounded width, whatever the value.
        QVERIFY(label->sizeHint().width() <= label->fontMetrics().averageCharWidth() * 32);
        if (whole) {
            QCOMPARE(label->text(), text);
        } else {
            QVERIFY(label->text() != text);
            QVERIFY(label->text().contains(QChar(0x2026)));
            // Containing an ellipsis is not enough: the shortened text must also fit the label's
            // inner width, or it would still be cut off when painted.
            QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
            // Given room, the whole value shows again.
            row.resize(label->fontMetrics().horizontalAdvance(text) + neighbour->width() + 100, row.height());
            // The new width reaches the label through the layout, so the check polls with the
            // event loop running instead of comparing once.
            QTRY_COMPARE(label->text(), text);
        }
    }

    void statusLabelElides_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("rich");
        QTest::addColumn<int>("room"); // in characters, the "…" included
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain, fits") << "Sync on" << false << 7 << "Sync on";
        QTest::newRow("plain, cut") << "Connection lost" << false << 8 << "Connect…";
        // The ellipsis alone is the least that is returned, even where the room cannot hold it.
        QTest::newRow("plain, no room") << "Connection lost" << false << 0 << "…";
        // Without its tags this reads "Login refused: Tom & Ann, Photos", 32 characters: 15 up to
        // the first name, 9 for the name, 2 for the comma and blank, 6 for the last word. With
        // room for 22, the 21 characters before the ellipsis would end in the blank after "&", and
        // the expected text drops that blank.
        const QString refused = QStringLiteral(
            "Login refused: <a href=\"space:7\">Tom &amp; Ann</a>, <a href=\"space:8\">Photos</a>");
        QTest::newRow("rich, fits") << refused << true << 32 << refused;
        // The part of a link that stays is still that link; names stay escaped.
        QTest::newRow("rich, inside the first link")
            << refused << true << 22 << "Login refused: <a href=\"space:7\">Tom &amp;</a>…";
        QTest::newRow("rich, before the links") << refused << true << 10 << "Login ref…";
        QTest::newRow("rich, inside the second link")
            << refused << true << 29
            << "Login refused: <a href=\"space:7\">Tom &amp; Ann</a>, <a href=\"space:8\">Ph</a>…";
    }
    // The status bar's label keeps the longest start that fits, ends it with "…", and keeps the
    // links of that start.
    void statusLabelElides()
    {
        QFETCH(QString, text);
        QFETCH(bool, rich);
        QFETCH(int, room);
        QFETCH(QString, shown);
        // Counts characters instead of pixels, so the expected texts hold with whatever font is
        // installed. Rich text is reduced to what a reader sees: tags cost nothing and "&amp;"
        // counts as one character.
        const auto fits = [rich, room](const QString &candidate) {
            const QString plain = rich ? QTextDocumentFragment::fromHtml(candidate).toPlainText() : candidate;
            return plain.size() <= room;
        };
        QCOMPARE(CElidedStatusLabel::elided(text, rich ? Qt::RichText : Qt::PlainText, fits), shown);
    }

    // Each row adds up to its room as long as something can still shrink or grow. For 500: 82 for
    // icons and gaps, 82 for the state and 2 * (72 + 6) for the bars leave 180 for the account.
    void statusBarShares_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("accountShare");
        QTest::addColumn<int>("count");
        // Icons 64 wide together, gaps of 6, the state 82, the account 17 as "…", 44 as its first
        // characters and 400 whole, each count bar 72 and no narrower than 24: 82 for the icons
        // and gaps, 720 for everything, 181 for the least.
        QTest::newRow("room for all") << true << 720 << 82 << 400 << 72;
        QTest::newRow("wider still: nobody takes more") << true << 900 << 82 << 400 << 72;
        QTest::newRow("the account's tail gives way first") << true << 500 << 82 << 180 << 72;
        // With the account held at 44, 300 - 82 - 82 - 44 leaves 92 for two bars, 46 each, of
        // which 6 is the gap.
        QTest::newRow("then the count bars narrow") << true << 300 << 82 << 44 << 40;
        // Bars at their least width of 24 would need 82 + 82 + 44 + 60 = 268, two more than there
        // is. They vanish together, and the account takes over their room: 266 - 164 = 102.
        QTest::newRow("too narrow to show anything, they go") << true << 266 << 82 << 102 << 0;
        QTest::newRow("then the account's first characters") << true << 194 << 82 << 30 << 0;
        QTest::newRow("the least: the bare ellipsis beside the whole state") << true << 181 << 82 << 17 << 0;
        // The account is already down to its 17, so the state gets 149 - 82 - 17 = 50.
        QTest::newRow("the state gives way only where it cannot fit") << true << 149 << 50 << 17 << 0;
        QTest::newRow("no account: the state and the bars") << false << 314 << 82 << 0 << 72;
        // Without an account its gap goes too: 230 - 76 - 82 leaves 72, so each bar gets 36 less
        // its gap of 6.
        QTest::newRow("no account, narrow: the bars give way") << false << 230 << 82 << 0 << 30;
        QTest::newRow("no room") << true << 0 << 0 << 0 << 0;
    }
    // The status bar's right part gives its room in the order of importance: the sync state
    // whole before the count bars and the account's tail, never more than the room.
    void statusBarShares()
    {
        QFETCH(bool, account);
        QFETCH(int, room);
        QFETCH(int, state);
        QFETCH(int, accountShare);
        QFETCH(int, count);
        CStatusBarShares::SWants wants;
        wants.room = room;
        wants.spacing = 6;
        wants.icons = 64;
        wants.state = 82;
        wants.account = account;
        wants.accountBare = 17;
        wants.accountFew = 44;
        wants.accountWhole = 400;
        wants.countWant = 72;
        wants.countLeast = 24;
        const CStatusBarShares::SShares shares = CStatusBarShares::share(wants);
        QCOMPARE(shares.state, state);
        QCOMPARE(shares.account, accountShare);
        QCOMPARE(shares.count, count);
        // Adds the shares up independently of the class. A gap counts only together with its part,
        // so a missing account or missing bars cost nothing.
        const int used = 64 + 2 * 6 + (account ? 6 + shares.account : 0) + shares.state
            + (shares.count > 0 ? 2 * (shares.count + 6) : 0);
        QCOMPARE(CStatusBarShares::used(wants, shares), used);
        // Icons and gaps do not shrink. In the row without room they still take 82, which is why
        // the limit is the larger of the room and that fixed part.
        QVERIFY2(used <= qMax(room, 64 + 12 + (account ? 6 : 0)), qPrintable(QString::number(used)));
        // The wanted and the least width depend on the account but not on the room, so they are
        // the same in all rows of a kind. The least leaves the bars out: 82 + 17 + 82 = 181, or 76
        // + 82 = 158.
        QCOMPARE(CStatusBarShares::wanted(wants), account ? 720 : 314);
        QCOMPARE(CStatusBarShares::least(wants), account ? 181 : 158);
    }

    void clipping()
    {
        QLabel label;
        const QFontMetrics metrics(label.font());
        const QString text = QStringLiteral("a rather long file name.txt");
        const int width = metrics.horizontalAdvance(text);
        // One pixel wider than the text: unchanged.
        QCOMPARE(CGuiHelper::clipTextToColumnWidth(text, metrics, width + 1, Qt::ElideMiddle), text);
        // Half the measured width is too narrow for the text in any font, so the ellipsis has to
        // appear.
        const QString clipped = CGuiHelper::clipTextToWidgetWidth(text, metrics, width / 2, Qt::ElideMiddle);
        QVERIFY(clipped != text);
        QVERIFY(clipped.contains(QChar(0x2026)));
        // The tooltip is set even when the text fits.
        label.resize(width * 3, 20);
        QCOMPARE(CGuiHelper::clipTextToWidgetWidth(text, &label, true, Qt::ElideMiddle), text);
        QCOMPARE(label.toolTip(), text);
        // Without a label there is no width to clip to, and the text comes back whole.
        QCOMPARE(CGuiHelper::clipTextToWidgetWidth(text, nullptr, true, Qt::ElideMiddle), text);
    }

    void spacerSpaces()
    {
        QLabel label;
        QCOMPARE(CGuiHelper::getSpacerSpaces(&label, 0), QString());
        const QString spaces = CGuiHelper::getSpacerSpaces(&label, 40);
        QVERIFY(!spaces.isEmpty());
        // The count of spaces depends on the font, so the test asks for a minimum width, not for a
        // number of characters.
        QVERIFY(QFontMetrics(label.font()).boundingRect(spaces).width() >= 40);
        // The filler consists of no-break spaces alone, which neither wrap nor collapse in rich
        // text.
        QCOMPARE(spaces, QString(spaces.size(), QChar(0x00A0)));
    }

    void align_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QPoint>("at");
        // Reference at (100, 50), 200 x 100; widget 20 x 10 at (7, 3).
        QTest::newRow("left") << int(Qt::AlignLeft) << QPoint(100, 3);
        // The widget's far edge meets the reference's far edge: 100 + 200 - 20 = 280. Centring
        // halves the difference: 100 + (200 - 20) / 2 = 190. The other coordinate keeps its old
        // value.
        QTest::newRow("right") << int(Qt::AlignRight) << QPoint(280, 3);
        QTest::newRow("hcenter") << int(Qt::AlignHCenter) << QPoint(190, 3);
        QTest::newRow("top") << int(Qt::AlignTop) << QPoint(7, 50);
        QTest::newRow("bottom") << int(Qt::AlignBottom) << QPoint(7, 140);
        QTest::newRow("vcenter") << int(Qt::AlignVCenter) << QPoint(7, 95);
        QTest::newRow("center") << int(Qt::AlignCenter) << QPoint(190, 95);
        // Apart from Qt::AlignCenter, a combination of flags is not taken apart into its sides, so
        // the widget stays where it was.
        QTest::newRow("left and top: no move") << int(Qt::AlignLeft | Qt::AlignTop) << QPoint(7, 3);
    }
    void align()
    {
        QFETCH(int, alignment);
        QFETCH(QPoint, at);
        // Both widgets are children of one parent, so their positions are in the same coordinates
        // and can be compared directly.
        QWidget parent;
        QWidget reference(&parent);
        QWidget widget(&parent);
        reference.setGeometry(100, 50, 200, 100);
        widget.setGeometry(7, 3, 20, 10);
        CGuiHelper::widgetAlignToWidget(&widget, &reference, Qt::Alignment(alignment));
        QCOMPARE(widget.pos(), at);
        // Passes if the call with a null widget simply returns.
        CGuiHelper::widgetAlignToWidget(nullptr, &reference, Qt::AlignLeft);
    }

    void styleAndColour()
    {
        QWidget w;
        // The object name becomes the selector in front of the rule, which confines the style to
        // this widget. It must be set before the style.
        w.setObjectName(QStringLiteral("box"));
        CGuiHelper::setStyleSheetToWidget(&w, QStringLiteral("{ color: red; }"));
        QCOMPARE(w.styleSheet(), QStringLiteral("#box{ color: red; }"));
        // An empty style clears the sheet completely, leaving no bare "#box" behind.
        CGuiHelper::setStyleSheetToWidget(&w, QString());
        QCOMPARE(w.styleSheet(), QString());
        CGuiHelper::changeWidgetColor(&w, Qt::green, QPalette::Window);
        QVERIFY(w.autoFillBackground());
        QCOMPARE(w.palette().color(QPalette::Active, QPalette::Window), QColor(Qt::green));
        // The colour is set for the inactive group as well, so it stays when the window loses the
        // focus.
        QCOMPARE(w.palette().color(QPalette::Inactive, QPalette::Window), QColor(Qt::green));
        CGuiHelper::changeWidgetColor(nullptr, Qt::green, QPalette::Window);
    }

    void intValidator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("after");
        // Below the minimum but not refused: a further digit can still turn it into a number in
        // range.
        QTest::newRow("0") << "0" << int(QValidator::Intermediate) << "0";
        // The validator edits the input in place and drops the leading zero, which is why the
        // table has a column for the text afterwards.
        QTest::newRow("080") << "080" << int(QValidator::Acceptable) << "80";
        QTest::newRow("65536") << "65536" << int(QValidator::Acceptable) << "65536";
        QTest::newRow("65537") << "65537" << int(QValidator::Intermediate) << "65537";
        QTest::newRow("8a") << "8a" << int(QValidator::Invalid) << "8a";
        QTest::newRow("empty") << "" << int(QValidator::Intermediate) << "";
        // A number that does not fit an int is refused outright, unlike 65537, which is merely
        // above the range.
        QTest::newRow("beyond 32 bits") << "99999999999" << int(QValidator::Invalid) << "99999999999";
    }
    void intValidator()
    {
        QFETCH(QString, input);
        QFETCH(int, state);
        QFETCH(QString, after);
        CIntValidator v(1, 65536);
        int pos = 0;
        QCOMPARE(int(v.validate(input, pos)), state);
        QCOMPARE(input, after);
    }

    void urlValidator_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");
        QTest::newRow("host") << "proxy.example.org" << int(QValidator::Acceptable);
        // Blanks around the host are accepted but not removed, so whoever reads the field still
        // gets them.
        QTest::newRow("spaces around") << " proxy.example.org " << int(QValidator::Acceptable);
        QTest::newRow("empty") << "" << int(QValidator::Intermediate);
        // Anything beyond a bare host is Intermediate, not Invalid: a line edit lets it be typed
        // or pasted but does not count it as acceptable input.
        QTest::newRow("scheme") << "http://proxy.example.org" << int(QValidator::Intermediate);
        QTest::newRow("port") << "proxy.example.org:8080" << int(QValidator::Intermediate);
        QTest::newRow("path") << "proxy.example.org/x" << int(QValidator::Intermediate);
        QTest::newRow("user") << "me@proxy.example.org" << int(QValidator::Intermediate);
    }
    void urlValidator()
    {
        QFETCH(QString, input);
        QFETCH(int, state);
        CURLValidator v;
        int pos = 0;
        // validate takes the text by reference, so a copy is needed to show that it was left
        // alone.
        const QString before = input;
        QCOMPARE(int(v.validate(input, pos)), state);
        QCOMPARE(input, before);
    }

    void dialogBaseRunsModally()
    {
        CDialogBase dialog(nullptr, Qt::Dialog);
        // The timer can fire only inside the event loop that exec starts, so the dialog is
        // accepted after it has opened. Without it exec would wait for a user.
        QTimer::singleShot(0, &dialog, &QDialog::accept);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }

    void messageFrameSlides()
    {
        // The layouts make the frame a child of the host and the label a child of the frame.
        // Locals are destroyed in reverse order, so each child is gone before its parent could
        // delete it.
        QWidget host;
        QVBoxLayout outer(&host);
        QFrame frame;
        QVBoxLayout inner(&frame);
        QLabel label;
        inner.addWidget(&label);
        outer.addWidget(&frame);
        CMessageFrame strip(&frame, &label, nullptr);
        QCOMPARE(frame.height(), 0);
        QVERIFY(frame.isHidden());
        // The count runs on through the whole test: one signal for the opening, one for the
        // closing, one for the forced closing.
        QSignalSpy done(&strip, &CMessageFrame::animationFinished);

        strip.open(QStringLiteral("Saved."), qMakePair(QStringLiteral("green"), QVariant(true)));
        QCOMPARE(label.text(), QStringLiteral("Saved."));
        // The host is never shown, so isVisible would be false throughout. isHidden tells whether
        // the frame itself was hidden.
        QVERIFY(!frame.isHidden());
        QCOMPARE(frame.property("green"), QVariant(true));
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(frame.height(), frame.sizeHint().height());
        // The same text again: nothing.
        strip.open(QStringLiteral("Saved."));
        QCOMPARE(strip.timeLine().state(), QTimeLine::NotRunning);

        strip.close();
        QTRY_COMPARE(done.count(), 2);
        QVERIFY(frame.isHidden());
        QCOMPARE(label.text(), QString());
        // Closed already: nothing, no signal.
        strip.close();
        QCOMPARE(strip.timeLine().state(), QTimeLine::NotRunning);

        strip.open(QStringLiteral("Again"));
        strip.forceClose();
        // forceClose signals before it returns, so this compares at once where the sliding cases
        // have to poll.
        QCOMPARE(done.count(), 3);
        QCOMPARE(frame.height(), 0);
        // Unlike close, the forced way takes the height and the text but does not hide the frame.
        QVERIFY(!frame.isHidden());
        QCOMPARE(label.text(), QString());
    }

    void messageFrameWithoutWidgets()
    {
        CMessageFrame strip(nullptr, nullptr, nullptr);
        QSignalSpy done(&strip, &CMessageFrame::animationFinished);
        // With nothing bound, opening and closing pass without effect and without a signal.
        strip.open(QStringLiteral("x"));
        strip.forceClose();
        QCOMPARE(done.count(), 0);
        // Bound later, after a form is set up.
        QFrame frame;
        QLabel label(&frame);
        strip.setFrameAndLabel(&frame, &label);
        QVERIFY(frame.isHidden());
    }
};

QTEST_MAIN(TstGuiKit)
#include "tst_guikit.moc"
