// What the windows say of a blob given up and of one that came after all, and of what a start set
// aside, as a person reads it in English and in German: the main window's notice box (not modal,
// taking no focus) with the icon of the notice's kind and words that say what will happen, the
// history's good news without the error's icon, what a start told in boxes of their own that stay
// until closed and in the history, and the version comment box with its title and frame and the
// theme's picture. Pictures under build/screenshots/ (de/ for German).
#include "ControllerBedSupport.h"
#include "GuiFilesSupport.h"

#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "app/CMainController.h"
#include "dbapi/CHistoryItem.h"
#include "dbapi/CHistoryText.h"
#include "gui/dialogs/CDialogAddVersionComment.h"
#include "gui/forms/CAnimatedTray.h"
#include "gui/forms/CMainFormBase.h"

#include <QDBusConnection>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <QPixmapCache>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace GuiFilesTest;

namespace {

bool german()
{
    return QLatin1String(QV_TEST_LANGUAGE) == QLatin1String("de");
}

QString picture(const QString &name)
{
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    return QStringLiteral(QV_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
}

bool samePicture(const QIcon &a, const QIcon &b)
{
    return !a.isNull() && !b.isNull() && a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

} // namespace

class TstNoticeWords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noticeBox_data();
    void noticeBox();
    void startNoticesStayUntilClosed();
    void startNoticesKeptOverARestart_data();
    void startNoticesKeptOverARestart();
    void goodNewsInTheHistory();
    void versionCommentBox();

private:
    QMessageBox *shownNotice() const
    {
        return m_Bed->form->findChild<QMessageBox *>(QStringLiteral("msgBoxNotice"));
    }
    // The start's notices shown now, the first shown first.
    QList<QMessageBox *> startNotices() const
    {
        QList<QMessageBox *> shown;
        for (QMessageBox *box :
            m_Bed->form->findChildren<QMessageBox *>(QStringLiteral("msgBoxStartNotice"))) {
            if (box->isVisible())
                shown << box;
        }
        return shown;
    }
    // The window with the boxes where they stand over it, as a person sees them.
    QPixmap overTheWindow(const QList<QMessageBox *> &boxes) const
    {
        QPixmap picture = m_Bed->form->grab();
        QPainter painter(&picture);
        for (QMessageBox *box : boxes)
            painter.drawPixmap(box->geometry().topLeft() - m_Bed->form->geometry().topLeft(), box->grab());
        return picture;
    }
    QString placement(const QWidget *box) const
    {
        const QRect window = m_Bed->form->frameGeometry();
        const QRect notice = box->frameGeometry();
        return QStringLiteral("window %1,%2 %3x%4, notice %5,%6 %7x%8")
            .arg(window.x())
            .arg(window.y())
            .arg(window.width())
            .arg(window.height())
            .arg(notice.x())
            .arg(notice.y())
            .arg(notice.width())
            .arg(notice.height());
    }

    std::unique_ptr<CGuiFilesFixture> m_Fixture;
    std::unique_ptr<CControllerBed> m_Bed;
};

void TstNoticeWords::initTestCase()
{
    m_Fixture = std::make_unique<CGuiFilesFixture>("noticewords");
    QVERIFY(m_Fixture->isValid());
    QVERIFY(m_Fixture->addSpace(projectsSpace()).spaceId);
    m_Bed = std::make_unique<CControllerBed>(*m_Fixture);
    QLocale::setDefault(QLocale(QStringLiteral(QV_TEST_LANGUAGE)));
    // No notification service and no status area: what a notice says shows in the window.
    auto *tray = m_Bed->controller->findChild<CAnimatedTray *>();
    QVERIFY(tray);
    tray->setNotificationBus(QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nw-none")));
    tray->hide();
    m_Bed->controller->showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_Bed->form));
}

void TstNoticeWords::cleanupTestCase()
{
    m_Bed.reset();
    m_Fixture.reset();
}

void TstNoticeWords::noticeBox_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("deutsch");
    // Given up is not for good: the box says when it is looked at again, and nothing of a file
    // "set aside" that stands nowhere.
    QTest::newRow("given up")
        << false << 2 << "CCore"
        << "Die Datei %1 kam mehrmals beschaedigt vom Depot und liegt noch nicht in ihrem Ordner. Quorvex "
           "sieht bei jedem Start und dazwischen in immer laengeren Abstaenden wieder nach: sie kommt, "
           "sobald das Depot sie unbeschaedigt liefert, oder mit ihrer naechsten Version."
        << "/birds/heron.bin" << int(QMessageBox::Warning)
        << "The file /birds/heron.bin arrived damaged from the depot several times and is not in its folder "
           "yet. Quorvex looks at it again at every start and in between at longer and longer intervals: it "
           "comes as soon as the depot gives it undamaged, or with its next version."
        << "Die Datei /birds/heron.bin kam mehrmals beschädigt vom Depot und liegt noch nicht in ihrem "
           "Ordner. Quorvex sieht bei jedem Start und dazwischen in immer längeren Abständen wieder nach: "
           "sie kommt, sobald das Depot sie unbeschädigt liefert, oder mit ihrer nächsten Version.";
    // Good news looks like good news.
    QTest::newRow("arrived after all")
        << false << 1 << "CCore"
        << "Die Datei %1 kam nun doch unbeschaedigt vom Depot und liegt in ihrem Ordner."
        << "/birds/plover.bin" << int(QMessageBox::Information)
        << "The file /birds/plover.bin came from the depot undamaged after all and is in its folder."
        << "Die Datei /birds/plover.bin kam nun doch unbeschädigt vom Depot und liegt in ihrem Ordner.";
    // What a start set aside waits in the window; the start went on without anybody's click.
    QTest::newRow("option file set aside")
        << true << 2 << "CStartUp"
        << "Die Optionsdatei der Quorvex Datenbank war nicht die des Programms und wurde beiseitegelegt: %1"
        << "/home/me/.qv2/mysql/qvstart.ini.set-aside" << int(QMessageBox::Warning)
        << "The Quorvex database's option file was not the program's own and was set aside: "
           "/home/me/.qv2/mysql/qvstart.ini.set-aside"
        << "Die Optionsdatei der Quorvex-Datenbank war nicht die des Programms und wurde beiseitegelegt: "
           "/home/me/.qv2/mysql/qvstart.ini.set-aside";
    // A link at its name is removed, not kept aside: the words say so.
    QTest::newRow("option file link removed")
        << true << 2 << "CStartUp"
        << "Die Optionsdatei der Quorvex Datenbank war nicht die des Programms und wurde entfernt; Quorvex "
           "hat "
           "sie neu geschrieben: %1"
        << "/home/me/.qv2/mysql/qvstart.ini" << int(QMessageBox::Warning)
        << "The Quorvex database's option file was not the program's own and was removed; Quorvex wrote it "
           "anew: /home/me/.qv2/mysql/qvstart.ini"
        << "Die Optionsdatei der Quorvex-Datenbank war nicht die des Programms und wurde entfernt; Quorvex "
           "hat "
           "sie neu geschrieben: /home/me/.qv2/mysql/qvstart.ini";
}

void TstNoticeWords::noticeBox()
{
    QFETCH(bool, atStart);
    QFETCH(int, type);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(int, icon);
    QFETCH(QString, english);
    QFETCH(QString, deutsch);
    // The words the program makes, read through the catalogue of the moment.
    const QString text
        = QCoreApplication::translate(context.toLatin1().constData(), source.toLatin1().constData())
              .arg(name);
    if (atStart)
        m_Bed->controller->onShowStartNotice(text);
    else
        m_Bed->controller->onShowMessage(quint32(type), text, 0, 10000);
    // What a start tells stands in a box of its own.
    QMessageBox *box = atStart ? startNotices().value(0) : shownNotice();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QVERIFY(box->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!box->isActiveWindow());
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(box->text(), german() ? deutsch : english);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    // Over the window it belongs to: a start's notice all of it.
    QVERIFY(m_Bed->form->frameGeometry().contains(box->frameGeometry().center()));
    if (atStart)
        QVERIFY2(m_Bed->form->frameGeometry().contains(box->frameGeometry()), qPrintable(placement(box)));
    QVERIFY(box->grab().save(picture(QStringLiteral("notice_")
        + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')))));
    if (atStart)
        QVERIFY(overTheWindow({box}).save(picture(QStringLiteral("notice_")
            + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))
            + QStringLiteral("-over-the-window"))));
    box->close();
    QTRY_VERIFY(startNotices().isEmpty());
    box = nullptr;
}

// Two notices of a start, and a notice of the running program after them: each of the start's stays
// in a box of its own, over the window, until the person closes it, and both are in the history.
void TstNoticeWords::startNoticesStayUntilClosed()
{
    const QStringList texts = {QCoreApplication::translate("CStartUp",
                                   "Die Optionsdatei der Quorvex Datenbank war nicht die des Programms "
                                   "und wurde beiseitegelegt: %1")
                                   .arg(QStringLiteral("/home/me/.qv2/mysql/qvstart.ini.set-aside-1")),
        QCoreApplication::translate("CStartUp",
            "Die Optionsdatei der Quorvex Datenbank war nicht die des Programms und wurde entfernt; "
            "Quorvex hat sie neu geschrieben: %1")
            .arg(QStringLiteral("/home/me/.qv2/mysql/qvstart.ini"))};
    for (const QString &text : texts)
        m_Bed->controller->onShowStartNotice(text);
    m_Bed->controller->onShowMessage(1, QStringLiteral("a notice of the running program"), 0, 10000);
    QCoreApplication::processEvents();

    const auto shownTexts = [this]() {
        QStringList shown;
        for (const QMessageBox *box : startNotices())
            shown << box->text();
        shown.sort();
        return shown;
    };
    QStringList expected = texts;
    expected.sort();
    QCOMPARE(shownTexts(), expected);
    for (QMessageBox *box : startNotices()) {
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(!box->isModal());
        QCOMPARE(int(box->icon()), int(QMessageBox::Warning));
        QVERIFY2(m_Bed->form->frameGeometry().contains(box->frameGeometry()), qPrintable(placement(box)));
    }
    // No two in the very same place: the one below shows.
    QVERIFY(startNotices().at(0)->frameGeometry() != startNotices().at(1)->frameGeometry());
    QVERIFY(overTheWindow(startNotices()).save(picture(QStringLiteral("notice_two-start-notices"))));
    // The window placed elsewhere after they showed (the window manager settling it after the
    // start): they go with it; one the person moved stays where it was put.
    const QPoint from = m_Bed->form->pos();
    m_Bed->form->move(from + QPoint(40, 30));
    QTRY_VERIFY2(m_Bed->form->frameGeometry().contains(startNotices().at(0)->frameGeometry())
            && m_Bed->form->frameGeometry().contains(startNotices().at(1)->frameGeometry()),
        qPrintable(placement(startNotices().at(0)) + QLatin1Char(' ') + placement(startNotices().at(1))));
    const QPoint putThere = startNotices().at(1)->pos() + QPoint(5, 5);
    startNotices().at(1)->move(putThere);
    m_Bed->form->move(from);
    QTRY_VERIFY(m_Bed->form->frameGeometry().contains(startNotices().at(0)->frameGeometry()));
    QCOMPARE(startNotices().at(1)->pos(), putThere);

    // In the history, read there once the boxes are closed.
    m_Bed->form->onSetComboBoxSite(2);
    QCoreApplication::processEvents();
    QTableView *view = m_Bed->form->findChild<QTableView *>(QStringLiteral("tblViewHistory"));
    QVERIFY(view && view->model());
    QStringList inHistory;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        inHistory << view->model()->index(row, 1).data(Qt::DisplayRole).toString();
    for (const QString &text : texts)
        QVERIFY2(inHistory.contains(text), qPrintable(inHistory.join(QLatin1Char('\n'))));
    QVERIFY(m_Bed->form->grab().save(picture(QStringLiteral("notice_history-start-notices"))));
    m_Bed->form->onSetComboBoxSite(0);

    // Closed one by one: the other stays until it is closed too.
    QMessageBox *first = startNotices().at(0);
    const QString kept = startNotices().at(1)->text();
    QTest::mouseClick(first->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_COMPARE(shownTexts(), QStringList {kept});
    QTest::mouseClick(startNotices().at(0)->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(startNotices().isEmpty());
}

// A start's notices are in the stored history: the history read anew (as after a restart) lists
// them, in the language of the moment, the newest 50.
void TstNoticeWords::startNoticesKeptOverARestart_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("set aside") << 0;
    QTest::newRow("removed and written anew") << 1;
}

void TstNoticeWords::startNoticesKeptOverARestart()
{
    QFETCH(int, which);
    const CHistoryText::SMessage &message
        = which == 0 ? CHistoryText::cStartSetAside : CHistoryText::cStartRewritten;
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const auto name = [&tag](int n) { return QStringLiteral("/home/me/.qv2/%1-%2.ini").arg(tag).arg(n); };
    const int written = 52;
    for (int n = 0; n < written; ++n)
        m_Bed->controller->onShowStartNotice(CHistoryText::source(message).arg(name(n)));
    // The box shows the words in the language of the moment.
    QTRY_COMPARE(startNotices().size(), written);
    for (const QMessageBox *box : startNotices())
        QVERIFY2(box->text().startsWith(CHistoryText::shown(message).arg(QString()).left(20)),
            qPrintable(box->text()));
    for (QMessageBox *box : startNotices())
        box->close();
    QTRY_VERIFY(startNotices().isEmpty());

    // Read anew from the database, as a new start does.
    CHistoryModel *model = m_Bed->history->getModel();
    model->finalize();
    QVERIFY(model->initModel());
    QStringList listed;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString shown = model->index(row, 1).data(Qt::DisplayRole).toString();
        if (shown.contains(tag + QLatin1Char('-')))
            listed << shown;
    }
    QCOMPARE(listed.size(), 50);
    QCOMPARE(listed.first(), CHistoryText::shown(message).arg(name(written - 1)));
    QVERIFY(listed.contains(CHistoryText::shown(message).arg(name(written - 50))));
    QVERIFY(!listed.contains(CHistoryText::shown(message).arg(name(written - 51))));
}

// A blob given up before that came after all is good news in the history too: its own words in
// the person's language and a picture that is not the error's.
void TstNoticeWords::goodNewsInTheHistory()
{
    const auto item = [](unsigned int id, quint32 type, const QString &text, int minutesAgo) {
        CHistoryItem i;
        i.m_HistoryID = id;
        i.m_HistoryType = type;
        i.m_Text = text;
        i.m_SpaceName = QStringLiteral("Projects");
        i.m_CreatorName = QStringLiteral("-");
        i.m_CreationTime
            = QDateTime::fromMSecsSinceEpoch(1767000000000LL - qint64(minutesAgo) * 60000, Qt::UTC);
        i.m_Flags = CHistoryItem::eFlagDisplayable;
        i.m_SpaceID = 1;
        return i;
    };
    m_Bed->history->prependEvent(item(1, 56, QStringLiteral("File Error: plover.bin corrupted."), 30));
    m_Bed->history->prependEvent(item(2, CHistoryItem::cArrivedAfterAllType,
        QStringLiteral("plover.bin came from the depot undamaged after all."), 5));
    m_Bed->form->onSetComboBoxSite(2);
    QCoreApplication::processEvents();
    QTableView *view = m_Bed->form->findChild<QTableView *>(QStringLiteral("tblViewHistory"));
    QVERIFY(view);
    QAbstractItemModel *model = view->model();
    QVERIFY(model);
    int good = -1;
    int bad = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString shown = model->index(row, 1).data(Qt::DisplayRole).toString();
        if (shown.contains(QLatin1String("plover.bin"))
            && (shown.contains(QLatin1String("undamaged after all"))
                || shown.contains(QLatin1String("nun doch"))))
            good = row;
        else if (shown.contains(QLatin1String("plover.bin")))
            bad = row;
    }
    QVERIFY(good >= 0 && bad >= 0);
    QCOMPARE(model->index(good, 1).data(Qt::DisplayRole).toString(),
        german() ? QStringLiteral("plover.bin kam nun doch unbeschädigt vom Depot.")
                 : QStringLiteral("plover.bin came from the depot undamaged after all."));
    const QIcon goodIcon = model->index(good, 0).data(Qt::DecorationRole).value<QIcon>();
    const QIcon badIcon = model->index(bad, 0).data(Qt::DecorationRole).value<QIcon>();
    QVERIFY(!goodIcon.isNull());
    QVERIFY(!samePicture(goodIcon, badIcon));
    QVERIFY(
        samePicture(goodIcon, CQuorvexIcons::instance()->getIcon(Icons::CIconProvider::eGroupImages, 142)));
    view->selectRow(good);
    QCoreApplication::processEvents();
    QVERIFY(m_Bed->form->grab().save(picture(QStringLiteral("notice_history-good-news"))));
    m_Bed->form->onSetComboBoxSite(0);
}

// The version comment box is a window of its own: a title and a frame the window manager draws,
// and the theme's picture where the form names its head picture.
void TstNoticeWords::versionCommentBox()
{
    // A program that runs for a while has had its pictures dropped from the toolkit's cache and
    // loaded again since its first window: the box is themed all the same.
    {
        CDialogAddVersionComment first(m_Bed->form);
        first.show();
        QCoreApplication::processEvents();
        first.hide();
    }
    QPixmapCache::clear();
    CDialogAddVersionComment comment(m_Bed->form);
    QList<QString> members {QStringLiteral("anna"), QStringLiteral("bert")};
    bool checked = false;
    QTimer::singleShot(0, &comment, [&] {
        const Qt::WindowFlags flags = comment.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::FramelessWindowHint));
        QCOMPARE(comment.windowTitle(),
            german() ? QStringLiteral("Quorvex – Versionskommentar")
                     : QStringLiteral("Quorvex – version comment"));
        // The shipped picture is a letter tile standing in for the theme's.
        const QPixmap head = comment.form().lblMessageVersion->pixmap(Qt::ReturnByValue);
        const QPixmap tile(QStringLiteral(":/images/icons/images/text_write.png"));
        QVERIFY(!head.isNull());
        QVERIFY(head.toImage() != tile.toImage());
        QVERIFY(comment.grab().save(picture(QStringLiteral("notice_version-comment"))));
        checked = true;
        comment.reject();
    });
    comment.doShowDlg(
        QStringLiteral("Projects"), QStringLiteral("plover.bin"), members, QString(), false, -1);
    QVERIFY(checked);
}

QTEST_MAIN(TstNoticeWords)
#include "tst_noticewords.moc"
