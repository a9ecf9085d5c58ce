// The version comment, space mail and publish dialogs: the text limit and its question, the
// member list, the modes, and what each way of ending gives back. Modal calls and addresses that
// would leave the program are answered through the dialogs' seam.
#include "ModalAnswers.h"
#include "gui/dialogs/CDialogAddVersionComment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <functional>

// Drives each dialog from inside its own modal run: a test queues a lambda with whenShown, calls
// doShowDlg, and the lambda then clicks, reads the widgets and ends the dialog. What the lambda
// saw is kept in locals of the test and compared after doShowDlg has returned. Message boxes and
// opened addresses land in the shared m_Answers, which init empties before each data row. A user
// list goes in by reference and comes back changed, so the tests read it again after the call.
class TstCommentDialogs : public QObject
{
    Q_OBJECT

private:
    // Must be called before doShowDlg: the zero timer fires once the dialog's event loop runs, so
    // act works on the open dialog. The lambda has to end the dialog itself, otherwise doShowDlg
    // does not return. The locals it captures by reference stay alive because the test is still
    // waiting in that call.
    void whenShown(QDialog &dialog, std::function<void()> act)
    {
        // With the dialog as context object, the call is dropped if the dialog is destroyed before
        // the timer fires.
        QTimer::singleShot(0, &dialog, std::move(act));
    }

    // Gives one "text:state" entry per row, with 1 for checked and 0 for anything else, for
    // example "ann:1". This lets a test compare names, order and check marks in one go.
    static QStringList checked(const QListWidget *list)
    {
        QStringList out;
        for (int row = 0; row < list->count(); ++row)
            out << QStringLiteral("%1:%2")
                       .arg(list->item(row)->text())
                       .arg(list->item(row)->checkState() == Qt::Checked);
        return out;
    }
    // Copies what a user's click on the check box does. setCheckState does not emit itemClicked,
    // so the signal is sent by hand, and only after the state has changed, so that the dialog's
    // handler sees the new state.
    static void click(QListWidget *list, int row)
    {
        QListWidgetItem *item = list->item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        emit list->itemClicked(item);
    }

private slots:
    // Runs before every data row, so a Cancel answer or a recorded box from one row does not reach
    // the next.
    void init() { m_Answers.clear(); }

    void limit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("sendEnabled");
        // Exactly 240 characters is still allowed: no question is asked and the answer column
        // plays no part.
        QTest::newRow("240") << 240 << int(QMessageBox::Ok) << 240 << true;
        QTest::newRow("241, shortened") << 241 << int(QMessageBox::Ok) << 240 << true;
        // With the question refused, all 241 characters stay, and Send is disabled for as long as
        // the text is too long.
        QTest::newRow("241, kept") << 241 << int(QMessageBox::Cancel) << 241 << false;
    }
    void limit()
    {
        QFETCH(int, length);
        QFETCH(int, answer);
        QFETCH(int, kept);
        QFETCH(bool, sendEnabled);
        // Has to be set before the dialog runs, because the question comes up while the lambda is
        // still inside setPlainText.
        m_Answers.answer = QMessageBox::StandardButton(answer);
        CDialogAddVersionComment dialog(nullptr);
        QList<QString> users;
        int keptLength = 0;
        bool enabled = false;
        whenShown(dialog, [&] {
            dialog.form().txtEditVersionMessage->setPlainText(QString(length, QLatin1Char('c')));
            // Read straight after setPlainText without a return to the event loop, so the check
            // and the shortening must happen during the text change itself.
            keptLength = dialog.getMessageText().size();
            enabled = dialog.form().pshBtnSend->isEnabled();
            dialog.reject();
        });
        QCOMPARE(
            dialog.doShowDlg(QStringLiteral("Team"), QStringLiteral("plan.odt"), users, QString(), false, -1),
            0);
        // The call passed -1 as its last argument, and the limit is 240 all the same.
        QCOMPARE(dialog.maxLength(), 240);
        QCOMPARE(keptLength, kept);
        QCOMPARE(enabled, sendEnabled);
        // For 241 characters there must be exactly one box. Shortening changes the text again, and
        // that second change must not ask a second time.
        QCOMPARE(m_Answers.boxes.size(), length > 240 ? 1 : 0);
        if (!m_Answers.boxes.isEmpty()) {
            QCOMPARE(m_Answers.boxes.at(0),
                QStringLiteral("Achtung|Der von Ihnen eingegebene Text ist laenger als 240 Zeichen. "
                               "Soll der Text auf 240 Zeichen gekuerzt werden?"));
        }
    }

    // Send gives the comment and, with the send-mail box, the members still checked; an empty
    // text sends nothing; Cancel gives no members.
    void versionComment_data()
    {
        QTest::addColumn<bool>("sendMail");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("chosen");
        // The send-mail box stays off here, so the two names passed in are gone afterwards
        // although the comment was sent.
        QTest::newRow("comment only") << false << false << QStringList();
        QTest::newRow("comment by mail") << true << false << QStringList {QStringLiteral("<b>bob</b>")};
        // Mail is switched on and a member chosen before Cancel, so the row shows that an existing
        // choice is dropped too.
        QTest::newRow("cancelled") << true << true << QStringList();
    }
    void versionComment()
    {
        QFETCH(bool, sendMail);
        QFETCH(bool, cancel);
        QFETCH(QStringList, chosen);
        CDialogAddVersionComment dialog(nullptr);
        // Connected before doShowDlg, as the signal is sent before that call returns.
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QList<QString> users {QStringLiteral("ann"), QStringLiteral("<b>bob</b>")};
        QStringList rows;
        // Starts with the value the check below rejects, so the test fails if the lambda never
        // ran. stillOpen starts false for the same reason.
        bool listShown = true;
        bool stillOpen = false;
        whenShown(dialog, [&] {
            listShown = dialog.form().lstWidgetUsers->isVisible();
            // The text is still empty, so this click on Send has to leave the dialog open.
            QTest::mouseClick(dialog.form().pshBtnSend, Qt::LeftButton);
            stillOpen = dialog.isVisible();
            QTest::keyClicks(dialog.form().txtEditVersionMessage, QStringLiteral("Looks good"));
            if (sendMail) {
                dialog.form().chkBoxSendMail->setChecked(true);
                // Row 0 is "Alle" and row 1 is ann. Switching ann off also takes the mark from
                // "Alle", which leaves only the second member checked.
                click(dialog.form().lstWidgetUsers, 1);
                rows = checked(dialog.form().lstWidgetUsers);
            }
            QTest::mouseClick(
                cancel ? dialog.form().pshBtnDecline : dialog.form().pshBtnSend, Qt::LeftButton);
        });
        const int result = dialog.doShowDlg(
            QStringLiteral("Team"), QStringLiteral("plan.odt"), users, QString(), false, -1);
        QCOMPARE(result, cancel ? 0 : 1);
        QCOMPARE(accepted.size(), cancel ? 0 : 1);
        QVERIFY(!listShown);
        QVERIFY(stillOpen);
        // The text can still be read after the dialog has closed, also after Cancel.
        QCOMPARE(dialog.getMessageText(), QStringLiteral("Looks good"));
        // users went in with two names and is overwritten by the dialog: one name is left with
        // mail, none without mail or after Cancel.
        QCOMPARE(QStringList(users), chosen);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvex Version Comment"));
        QCOMPARE(dialog.form().lblMessageVersionText->text(), QStringLiteral("Version Comment"));
        QCOMPARE(dialog.form().lblFileInfo->text(), QStringLiteral("plan.odt"));
        QCOMPARE(dialog.form().chkBoxSendMail->text(), QStringLiteral("Email an Mitglieder versenden"));
        if (sendMail)
            QCOMPARE(rows,
                QStringList(
                    {QStringLiteral("Alle:0"), QStringLiteral("ann:0"), QStringLiteral("<b>bob</b>:1")}));
    }

    // Shows an existing comment, where Send is of use only for mailing it: the button and the
    // member list both follow the send-mail box.
    void detailsMode()
    {
        CDialogAddVersionComment dialog(nullptr);
        QList<QString> users {QStringLiteral("ann")};
        QList<bool> sendStates;
        QList<bool> listStates;
        bool readOnly = false;
        QString shown;
        whenShown(dialog, [&] {
            readOnly = dialog.form().txtEditVersionMessage->isReadOnly();
            shown = dialog.getMessageText();
            // Goes through off, on, off, on, so both directions of the switch are seen. It must
            // end with on, because a click on a disabled Send does nothing and the dialog would
            // stay open.
            for (bool on : {false, true, false, true}) {
                dialog.form().chkBoxSendMail->setChecked(on);
                sendStates << dialog.form().pshBtnSend->isEnabled();
                listStates << dialog.form().lstWidgetUsers->isVisible();
            }
            QTest::mouseClick(dialog.form().pshBtnSend, Qt::LeftButton);
        });
        QCOMPARE(dialog.doShowDlg(QStringLiteral("Team"), QStringLiteral("plan.odt"), users,
                     QStringLiteral("<img src=x> first line\nsecond"), true, -1),
            1);
        QVERIFY(readOnly);
        // Another member's text stays text.
        QCOMPARE(shown, QStringLiteral("<img src=x> first line\nsecond"));
        QCOMPARE(sendStates, QList<bool>({false, true, false, true}));
        QCOMPARE(listStates, QList<bool>({false, true, false, true}));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvex Version Comment Details"));
        QCOMPARE(QStringList(users), QStringList {QStringLiteral("ann")});
    }

    // Works on the list without showing the dialog: setUsers fills it, and the click handler runs
    // directly when the signal is emitted.
    void members()
    {
        CDialogAddVersionComment dialog(nullptr);
        dialog.setUsers({QStringLiteral("ann"), QStringLiteral("ALLE"), QStringLiteral("bob")});
        QListWidget *list = dialog.form().lstWidgetUsers;
        // All rows start checked, so this one click on "Alle" clears every row with it.
        click(list, 0);
        QCOMPARE(checked(list),
            QStringList({QStringLiteral("Alle:0"), QStringLiteral("ann:0"), QStringLiteral("ALLE:0"),
                QStringLiteral("bob:0")}));
        // A member called like the first row acts like it.
        click(list, 2);
        // "ALLE" differs from the first row's text only in case, and checking it checks every row,
        // the first one included.
        QCOMPARE(checked(list),
            QStringList({QStringLiteral("Alle:1"), QStringLiteral("ann:1"), QStringLiteral("ALLE:1"),
                QStringLiteral("bob:1")}));
        click(list, 3);
        // As soon as one member is switched off, the first row loses its mark.
        QCOMPARE(checked(list).at(0), QStringLiteral("Alle:0"));
        click(list, 3);
        // Bob is checked again, so every member is, but the first row is not set back by that.
        QCOMPARE(checked(list).at(0), QStringLiteral("Alle:0"));
        // Member rows carry an icon and the row for all does not.
        QVERIFY(list->item(1)->icon().isNull() == false);
        QVERIFY(list->item(0)->icon().isNull());
    }

    void spaceMail_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("sent") << false;
        QTest::newRow("cancelled") << true;
    }
    // This dialog takes no file name. It shows the member list from the start, with everyone
    // checked, and hides the send-mail box.
    void spaceMail()
    {
        QFETCH(bool, cancel);
        CDialogAddSpaceComment dialog(nullptr);
        QList<QString> users {QStringLiteral("ann"), QStringLiteral("bob")};
        bool listShown = false;
        bool boxShown = true;
        QStringList rows;
        whenShown(dialog, [&] {
            listShown = dialog.form().lstWidgetUsers->isVisible();
            boxShown = dialog.form().chkBoxSendMail->isVisible();
            rows = checked(dialog.form().lstWidgetUsers);
            QTest::mouseClick(
                cancel ? dialog.form().pshBtnDecline : dialog.form().pshBtnSend, Qt::LeftButton);
        });
        QCOMPARE(dialog.doShowDlg(QStringLiteral("Holiday <photos>"), users, QString(), false, -1),
            cancel ? 0 : 1);
        QVERIFY(listShown);
        QVERIFY(!boxShown);
        QCOMPARE(
            rows, QStringList({QStringLiteral("Alle:1"), QStringLiteral("ann:1"), QStringLiteral("bob:1")}));
        // Nothing was typed: the dialog builds the message from the space name and keeps its angle
        // brackets as they are.
        QCOMPARE(dialog.getMessageText(), QStringLiteral("Notification for space: Holiday <photos>"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvex Send Mail"));
        // The dialog is closed by now, so isVisible would be false for every child. isVisibleTo
        // tells whether the label would show if the dialog did.
        QVERIFY(!dialog.form().lblFile->isVisibleTo(&dialog));
        QCOMPARE(QStringList(users),
            cancel ? QStringList() : QStringList({QStringLiteral("ann"), QStringLiteral("bob")}));
    }

    void publish_data()
    {
        QTest::addColumn<bool>("details");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("how"); // "send", "mail", "open", "cancel"
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("opened");
        const QString url = QStringLiteral("https://share.example/p/AB12?x=1");
        QTest::newRow("publish") << false << url << "send" << 1 << 0;
        // Mail gives the same result 1 as a plain publish. The difference is the one address
        // handed to the desktop.
        QTest::newRow("publish by mail") << false << url << "mail" << 1 << 1;
        QTest::newRow("publish cancelled") << false << url << "cancel" << 0 << 0;
        QTest::newRow("details, open") << true << url << "open" << 1 << 1;
        QTest::newRow("details, open without address") << true << ""
                                                       << "open" << 1 << 0;
        // Open still ends the dialog with 1, but a file address is not passed on, so the count
        // stays 0.
        QTest::newRow("details, open a local file") << true << "file:///etc/passwd"
                                                    << "open" << 1 << 0;
        QTest::newRow("details, by mail") << true << url << "mail" << 1 << 1;
        // The prefix has 12 characters, and 12 + 988 = 1000 is just the limit passed to doShowDlg,
        // so no box may appear.
        QTest::newRow("1000 characters")
            << false << "https://e.x/" + QString(988, QLatin1Char('a')) << "send" << 1 << 0;
    }
    void publish()
    {
        QFETCH(bool, details);
        QFETCH(QString, url);
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(int, opened);
        CDialogPublishVersionMail dialog(nullptr);
        bool sendAtStart = false;
        bool openShown = false;
        bool copyShown = false;
        whenShown(dialog, [&] {
            sendAtStart = dialog.form().pshBtnSend->isEnabled();
            openShown = dialog.form().pshBtnOpen->isVisible();
            copyShown = dialog.form().pshBtnCopyUrl->isVisible();
            // Only ticks the box. The chain below then ends in its last branch and clicks Send,
            // which in details mode is enabled by this tick.
            if (how == QLatin1String("mail"))
                dialog.form().chkBoxSendMail->setChecked(true);
            if (how == QLatin1String("open"))
                QTest::mouseClick(dialog.form().pshBtnOpen, Qt::LeftButton);
            else if (how == QLatin1String("cancel"))
                QTest::mouseClick(dialog.form().pshBtnDecline, Qt::LeftButton);
            else
                QTest::mouseClick(dialog.form().pshBtnSend, Qt::LeftButton);
        });
        QCOMPARE(dialog.doShowDlg(QStringLiteral("Team"), QStringLiteral("Q&A #3.pdf"), url, details, 1000),
            result);
        // When publishing, Send can be used at once; in details mode it is off until the send-mail
        // box is ticked.
        QCOMPARE(sendAtStart, !details);
        QCOMPARE(openShown, details);
        QVERIFY(copyShown);
        QVERIFY(!dialog.form().lstWidgetUsers->isVisible());
        QVERIFY(m_Answers.boxes.isEmpty());
        QCOMPARE(dialog.getMessageText(), url);
        QCOMPARE(dialog.windowTitle(),
            details ? QStringLiteral("Quorvex Publish Version Details")
                    : QStringLiteral("Quorvex Publish Version"));
        QCOMPARE(
            dialog.form().pshBtnSend->text(), details ? QStringLiteral("Send") : QStringLiteral("Publish"));
        QCOMPARE(m_Answers.opened.size(), opened);
        if (how == QLatin1String("open") && opened)
            QCOMPARE(m_Answers.opened.at(0), QUrl(url));
        if (how == QLatin1String("mail")) {
            // at(0) is within range: the count compared above is 1 for the mail rows, and a failed
            // QCOMPARE leaves the function.
            const QUrl mail = m_Answers.opened.at(0);
            QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
            const QUrlQuery query(mail);
            QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                QStringLiteral("Quorvex Publish Url"));
            // The file name holds "&" and "#". Unencoded, the first would end the body item and
            // the second would start the fragment, so the full text comes back only if the dialog
            // encoded both.
            QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                QStringLiteral("File Q&A #3.pdf published at ") + url);
        }
    }

    // Copying is no way of ending: the dialog stays open after the click and needs the reject to
    // return 0.
    void copyLink()
    {
        CDialogPublishVersionMail dialog(nullptr);
        bool open = false;
        whenShown(dialog, [&] {
            QTest::mouseClick(dialog.form().pshBtnCopyUrl, Qt::LeftButton);
            open = dialog.isVisible();
            dialog.reject();
        });
        QCOMPARE(dialog.doShowDlg(QStringLiteral("Team"), QStringLiteral("a.pdf"),
                     QStringLiteral("https://s.example/x"), false, 1000),
            0);
        QVERIFY(open);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://s.example/x"));
    }

private:
    // Its constructor installs the answerers and its destructor removes them, so they are in place
    // for every dialog the tests open. They are set through static calls and capture this object,
    // so a second instance would take over the answers.
    CModalAnswers m_Answers;
};

// Creates the QApplication before the test object, as widgets need one. The moc file is included
// below because the Q_OBJECT class stands in a source file.
QTEST_MAIN(TstCommentDialogs)
#include "tst_commentdialogs.moc"
