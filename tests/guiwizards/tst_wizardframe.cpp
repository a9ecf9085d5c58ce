// The paged wizard frame: moves by next id with a history for Prev, commit and final pages, the
// Prev button's state, named fields (mandatory ones re-check Next), the buttons shown, the
// information band and the banner.
#include "cwiz/CWiz.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimeEdit>
#include <QtTest>

#include <memory>

namespace {

// Drives a CWiz dialog from code and checks the outcome through its getters and the widgets in
// form(). A scripted page gives preset answers to the wizard and counts the calls that reach it,
// so a test can tell a page that refused from one that was not asked. Each test gets a fresh
// wizard from init(), while add() makes pages, registers them and keeps them for cleanup(). The
// navigation tests register their pages first, enter page 0 with gotoPage() and then move on with
// next() or button clicks.
class CTestPage : public CWizPage
{
public:
    CTestPage(CWiz *wizard, int next)
        : m_Wizard(wizard)
        , m_Widget(new QWidget)
        , m_Next(next)
    {
    }
    // A widget that was shown belongs to the dialog's page area and goes with it.
    ~CTestPage() override
    {
        // The QPointer turns null once the dialog has deleted the widget, and a widget that still
        // has a parent is left to that parent. Only one without a parent is deleted here, so it is
        // freed once either way.
        if (m_Widget && !m_Widget->parent())
            delete m_Widget.data();
    }
    QWidget *pageWidget() const override { return m_Widget; }
    CWiz *wizard() const override { return m_Wizard; }
    int nextId() const override { return m_Next; }
    bool isComplete() const override { return m_Complete; }
    void initializePage() override { ++m_Initialised; }
    void cleanupPage() override { ++m_Cleaned; }
    bool validatePage() override
    {
        // Counted before the answer is given, so a refusal counts too and a count of 0 proves that
        // the wizard did not ask.
        ++m_Validated;
        return m_Valid;
    }

    CWiz *m_Wizard;
    QPointer<QWidget> m_Widget;
    int m_Next;
    // Changing this flag tells the wizard nothing; the new value is seen when isComplete() is next
    // called.
    bool m_Complete = true;
    bool m_Valid = true;
    int m_Initialised = 0;
    int m_Cleaned = 0;
    int m_Validated = 0;
};

} // namespace

class TstWizardFrame : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gotoSamePageDoesNothing();
    void prevFollowsTheHistory();
    void negativeNextIdNeitherValidatesNorMoves();
    void refusedValidationStays();
    void commitPageClearsTheHistory();
    void finalPageEndsWithOne();
    void fields_data();
    void fields();
    void mandatoryFieldRechecksNext();
    void fieldNames();
    void onlyChosenButtonsShow();
    void informationBand();
    void bannerGrowsTheDialog();

private:
    std::unique_ptr<CWiz> m_Wiz;
    // Owns the pages made by add(); they have to outlive the wizard, which was given bare pointers
    // to them.
    QList<CTestPage *> m_Pages;
    CTestPage *add(int id, int next)
    {
        auto *page = new CTestPage(m_Wiz.get(), next);
        m_Pages << page;
        m_Wiz->addPage(id, page);
        return page;
    }
};

void TstWizardFrame::init()
{
    // Qt Test runs this before each test function and each data row, so no page, field or history
    // carries over.
    m_Wiz.reset(new CWiz(QStringLiteral("Invite"), CWiz::Next | CWiz::Cancel | CWiz::Prev, nullptr));
}

void TstWizardFrame::cleanup()
{
    // The wizard goes first: it takes the page widgets it has adopted with it, and the page
    // destructors then find their QPointer null. It also never sees a deleted page this way.
    m_Wiz.reset();
    qDeleteAll(m_Pages);
    // One test object serves all the tests, so pointers left in the list would be deleted a second
    // time by the next cleanup.
    m_Pages.clear();
}

void TstWizardFrame::gotoSamePageDoesNothing()
{
    CTestPage *p0 = add(0, 1);
    // An id can be taken only once: a second add under 0 returns false, even for the same page
    // object.
    QVERIFY(!m_Wiz->addPage(0, p0));
    m_Wiz->gotoPage(0);
    QCOMPARE(p0->m_Initialised, 1);
    m_Wiz->gotoPage(0);
    QCOMPARE(p0->m_Initialised, 1);
    QCOMPARE(m_Wiz->form().lblTitle->text(), QStringLiteral("Invite"));
}

void TstWizardFrame::prevFollowsTheHistory()
{
    add(0, 1);
    CTestPage *p1 = add(1, 2);
    add(2, 3);
    m_Wiz->gotoPage(0);
    QVERIFY(!m_Wiz->form().pshBtnPrev->isEnabled());
    m_Wiz->next();
    QCOMPARE(m_Wiz->currentId(), 1);
    QCOMPARE(m_Wiz->previousId(), 0);
    QVERIFY(m_Wiz->form().pshBtnPrev->isEnabled());
    m_Wiz->next();
    QCOMPARE(m_Wiz->currentId(), 2);
    // The history holds the pages left behind, oldest first, without the current one: going 0, 1,
    // 2 leaves {0, 1}. Each Prev click then takes the last entry as its target.
    QCOMPARE(m_Wiz->history(), QList<int>({0, 1}));
    m_Wiz->form().pshBtnPrev->click();
    QCOMPARE(m_Wiz->currentId(), 1);
    m_Wiz->form().pshBtnPrev->click();
    QCOMPARE(m_Wiz->currentId(), 0);
    // Page 1 was left twice, forwards to 2 and backwards to 0. A count of 1 shows that only the
    // step back cleans a page up.
    QCOMPARE(p1->m_Cleaned, 1);
    QVERIFY(!m_Wiz->form().pshBtnPrev->isEnabled());
}

void TstWizardFrame::negativeNextIdNeitherValidatesNorMoves()
{
    CTestPage *p0 = add(0, -1);
    m_Wiz->gotoPage(0);
    m_Wiz->form().pshBtnNext->click();
    QCOMPARE(m_Wiz->currentId(), 0);
    // The negative id is noticed before validation, so a page with nowhere to go is not asked to
    // validate.
    QCOMPARE(p0->m_Validated, 0);
}

void TstWizardFrame::refusedValidationStays()
{
    add(0, 1);
    CTestPage *p1 = add(1, 2);
    add(2, -1);
    m_Wiz->gotoPage(0);
    m_Wiz->next();
    p1->m_Valid = false;
    m_Wiz->next();
    QCOMPARE(m_Wiz->currentId(), 1);
    // A refused move must not record the page: {0, 1} here would make Prev lead back to page 1
    // itself. Prev then works although page 1 is still invalid.
    QCOMPARE(m_Wiz->history(), QList<int>({0}));
    m_Wiz->form().pshBtnPrev->click();
    QCOMPARE(m_Wiz->currentId(), 0);
}

void TstWizardFrame::commitPageClearsTheHistory()
{
    add(0, 1);
    CTestPage *p1 = add(1, 2);
    p1->m_IsCommitPage = true;
    CTestPage *p2 = add(2, -1);
    m_Wiz->gotoPage(0);
    m_Wiz->next();
    m_Wiz->next();
    QCOMPARE(m_Wiz->currentId(), 2);
    QVERIFY(m_Wiz->history().isEmpty());
    QVERIFY(!m_Wiz->form().pshBtnPrev->isEnabled());
    // click() does nothing on a disabled button, so Prev is forced on to reach its handler. With
    // no history the handler has to stay on page 2 and must not clean it up.
    m_Wiz->form().pshBtnPrev->setEnabled(true);
    m_Wiz->form().pshBtnPrev->click();
    QCOMPARE(m_Wiz->currentId(), 2);
    QCOMPARE(p2->m_Cleaned, 0);
}

void TstWizardFrame::finalPageEndsWithOne()
{
    CTestPage *p0 = add(0, -1);
    p0->m_IsFinalPage = true;
    m_Wiz->gotoPage(0);
    QSignalSpy finished(m_Wiz.get(), &QDialog::finished);
    m_Wiz->next();
    QCOMPARE(finished.count(), 1);
    // The final flag wins over the next id of -1: instead of staying put, next() closes the dialog
    // with result 1, which is QDialog::Accepted.
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
}

void TstWizardFrame::fields_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("row");
    QTest::newRow("check box") << "QCheckBox" << 0;
    QTest::newRow("radio button") << "QRadioButton" << 0;
    QTest::newRow("combo box") << "QComboBox" << 2;
    QTest::newRow("time edit") << "QTimeEdit" << 3;
    QTest::newRow("line edit") << "QLineEdit" << 4;
    QTest::newRow("spin box") << "QSpinBox" << 1;
    QTest::newRow("double spin box") << "QDoubleSpinBox" << -1;
    QTest::newRow("text edit") << "QTextEdit" << -1;
}

void TstWizardFrame::fields()
{
    QFETCH(QString, kind);
    QFETCH(int, row);
    // The widget dies at the end of this function, before cleanup() destroys the wizard, so the
    // wizard must cope with a registered field whose widget is gone.
    std::unique_ptr<QWidget> widget;
    if (kind == QLatin1String("QCheckBox"))
        widget.reset(new QCheckBox);
    else if (kind == QLatin1String("QRadioButton"))
        widget.reset(new QRadioButton);
    else if (kind == QLatin1String("QComboBox"))
        widget.reset(new QComboBox);
    else if (kind == QLatin1String("QTimeEdit"))
        widget.reset(new QTimeEdit);
    else if (kind == QLatin1String("QLineEdit"))
        widget.reset(new QLineEdit);
    else if (kind == QLatin1String("QSpinBox"))
        widget.reset(new QSpinBox);
    else if (kind == QLatin1String("QDoubleSpinBox"))
        widget.reset(new QDoubleSpinBox);
    else
        widget.reset(new QTextEdit);
    // A spin box is an abstract spin box, not a slider: the spin box row is the seventh, but the
    // walk finds QAbstractSlider first only for sliders.
    const int found = resolveWizardField(widget.get());
    if (kind == QLatin1String("QSpinBox"))
        QCOMPARE(found, 6);
    else
        QCOMPARE(found, row);
    // Registration succeeds exactly when a row was found: a combo box gives 2 and is accepted, a
    // text edit gives -1 and is turned down.
    QCOMPARE(m_Wiz->registerField(QStringLiteral("f"), widget.get()), found >= 0);
}

void TstWizardFrame::mandatoryFieldRechecksNext()
{
    CTestPage *p0 = add(0, 1);
    QLineEdit email;
    QVERIFY(m_Wiz->registerField(QStringLiteral("evaluate.Email*"), &email));
    m_Wiz->gotoPage(0);
    QVERIFY(m_Wiz->form().pshBtnNext->isEnabled());
    // Next stays enabled at this point; it is the change of the mandatory field below that makes
    // the wizard ask isComplete() again.
    p0->m_Complete = false;
    m_Wiz->setField(QStringLiteral("evaluate.Email"), QStringLiteral("a@b"));
    QVERIFY(!m_Wiz->form().pshBtnNext->isEnabled());
    QCOMPARE(m_Wiz->field(QStringLiteral("evaluate.Email")).toString(), QStringLiteral("a@b"));
    p0->m_Complete = true;
    // Typing has to trigger the same recheck as setField(), this time turning Next back on.
    QTest::keyClick(&email, Qt::Key_X);
    QVERIFY(m_Wiz->form().pshBtnNext->isEnabled());
}

void TstWizardFrame::fieldNames()
{
    QLineEdit a;
    QLineEdit b;
    QCheckBox c;
    QVERIFY(m_Wiz->registerField(QStringLiteral("evaluate.Email*"), &a));
    // The trailing star marks a field as mandatory and is not part of its name, so this name is
    // already taken by the first line edit.
    QVERIFY(!m_Wiz->registerField(QStringLiteral("evaluate.Email"), &b));
    QVERIFY(m_Wiz->registerField(QStringLiteral("evaluate.Box"), &c));
    c.setChecked(true);
    QCOMPARE(m_Wiz->field(QStringLiteral("evaluate.Box")).type(), QVariant::Bool);
    QVERIFY(!m_Wiz->field(QStringLiteral("unknown")).isValid());
    // Nothing is compared afterwards; the call just has to survive a name that was never
    // registered.
    m_Wiz->setField(QStringLiteral("unknown"), 1);
}

void TstWizardFrame::onlyChosenButtonsShow()
{
    CWiz wiz(QString(), CWiz::Next | CWiz::Cancel, nullptr);
    // isHidden() reports the button's own state. The dialog is not shown here, so isVisible()
    // would be false for chosen buttons as well.
    QVERIFY(!wiz.form().pshBtnNext->isHidden());
    QVERIFY(!wiz.form().pshBtnDecline->isHidden());
    for (QPushButton *b :
        {wiz.form().pshBtnPrev, wiz.form().pshBtnSend, wiz.form().pshBtnClose, wiz.form().pshBtnHelp})
        QVERIFY(b->isHidden());
    QVERIFY(wiz.form().chkBoxBottom->isHidden());
    QCOMPARE(wiz.form().lblTitle->text(), QStringLiteral("Quorvex Wizard"));
    QSignalSpy cancel(&wiz, &CWiz::cancelButtonClicked);
    wiz.form().pshBtnDecline->click();
    QCOMPARE(cancel.count(), 1);
    // Enabling and showing are separate: changing the state of a button that was not chosen must
    // not bring it into view.
    wiz.enableButton(CWiz::Send, false);
    QVERIFY(!wiz.form().pshBtnSend->isEnabled());
    QVERIFY(wiz.form().pshBtnSend->isHidden());
}

void TstWizardFrame::informationBand()
{
    m_Wiz->setPageProgress(2, 4);
    QCOMPARE(m_Wiz->form().lblPage->text(), QStringLiteral("Page 2 of 4"));
    QCOMPARE(m_Wiz->m_PageCount, 4);
    m_Wiz->startProgressBar(CWiz::Busy, QStringLiteral("asking"));
    QVERIFY(!m_Wiz->form().lblBusy->isHidden());
    QVERIFY(m_Wiz->form().lblPercent->isHidden());
    QCOMPARE(m_Wiz->form().lblInfo->text(), QStringLiteral("asking"));
    m_Wiz->updateProgressBar(42, QStringLiteral("sending"));
    QCOMPARE(m_Wiz->form().lblPercent->text(), QStringLiteral("42%"));
    QCOMPARE(m_Wiz->form().lblInfo->text(), QStringLiteral("sending"));
    m_Wiz->closeProgressBar();
    QVERIFY(m_Wiz->form().lblBusy->isHidden() && m_Wiz->form().lblInfo->isHidden());
}

void TstWizardFrame::bannerGrowsTheDialog()
{
    QVERIFY(m_Wiz->form().wizardFrameAdvertisement->isHidden());
    const int before = m_Wiz->height();
    m_Wiz->enableAdvertisement(true);
    QVERIFY(!m_Wiz->form().wizardFrameAdvertisement->isHidden());
    // The dialog grows by 60 but is capped at 550: a height of 400 becomes 460, while 520 becomes
    // 550.
    QCOMPARE(m_Wiz->height(), qMin(550, before + 60));
    const int grown = m_Wiz->height();
    m_Wiz->loadAd(QUrl(QStringLiteral("about:blank")));
    // The height is added once. Loading a page into the open banner adds nothing, and switching
    // the banner off does not give the height back.
    QCOMPARE(m_Wiz->height(), grown);
    m_Wiz->enableAdvertisement(false);
    QCOMPARE(m_Wiz->height(), grown);
}

QTEST_MAIN(TstWizardFrame)
#include "tst_wizardframe.moc"
