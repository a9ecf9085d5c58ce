#include "CWiz.h"

#include "CBannerWebPage.h"
#include "threading/QVAssert.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWebView>

namespace {

struct SWizardFieldProperty
{
    const char *className;
    const char *property;
    const char *changeSignal;
};

const SWizardFieldProperty s_WizardFieldProperties[] = {
    {"QAbstractButton", "checked", SIGNAL(toggled(bool))},
    {"QAbstractSlider", "value", SIGNAL(valueChanged(int))},
    {"QComboBox", "currentIndex", SIGNAL(currentIndexChanged(int))},
    {"QDateTimeEdit", "dateTime", SIGNAL(dateTimeChanged(QDateTime))},
    {"QLineEdit", "text", SIGNAL(textChanged(QString))},
    {"QListWidget", "currentRow", SIGNAL(currentRowChanged(int))},
    {"QSpinBox", "value", SIGNAL(valueChanged(int))},
};

} // namespace

int resolveWizardField(QObject *object)
{
    if (!object)
        return -1;
    const int rows = int(sizeof s_WizardFieldProperties / sizeof s_WizardFieldProperties[0]);
    for (int row = 0; row < rows; ++row) {
        for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
            if (qstrcmp(meta->className(), s_WizardFieldProperties[row].className) == 0)
                return row;
        }
    }
    return -1;
}

CWiz::CWiz(const QString &title, QFlags<CWiz::NavButton> buttons, QWidget *parent)
    : QDialog(parent)
    , m_Buttons(buttons)
{
    ui.setupUi(this);
    if (!title.isNull())
        ui.lblTitle->setText(title);
    m_HeaderIcon = ui.wizardFrameTop->findChild<QLabel *>(QStringLiteral("lblTopIcon"));
    if (!m_HeaderIcon)
        qvThrowAssert("m_HeaderIcon", __FILE__, __LINE__);
    m_HeaderTitle = ui.wizardFrameTop->findChild<QLabel *>(QStringLiteral("lblTitle"));
    if (!m_HeaderTitle)
        qvThrowAssert("m_HeaderTitle", __FILE__, __LINE__);
    m_HeaderSubTitle = ui.wizardFrameTop->findChild<QLabel *>(QStringLiteral("lblSubTitle"));
    if (!m_HeaderSubTitle)
        qvThrowAssert("m_HeaderSubTitle", __FILE__, __LINE__);
    new QVBoxLayout(ui.scrollAreaWidgetContents);
    m_WebView = ui.wizardFrameAdvertisement->findChild<QWebView *>(QStringLiteral("webViewAdvertisement"));
    if (!m_WebView)
        qvThrowAssert("m_WebView", __FILE__, __LINE__);
    // The banner loads only what the wizard asks for; its links are handed to the wizard's owner.
    CBannerWebPage::install(m_WebView);
    enableAdvertisement(false);
    setMinimumHeight(1);
    resize(width(), 1);
    ui.lblBusy->hide();
    ui.lblPercent->hide();
    ui.lblInfo->hide();
    const QList<QPair<NavButton, void (CWiz::*)()>> wiring {{Cancel, &CWiz::cancelButtonClicked},
        {Close, &CWiz::closeButtonClicked}, {Prev, &CWiz::prevButtonClicked},
        {Next, &CWiz::nextButtonClicked}, {Send, &CWiz::sendButtonClicked}, {Help, &CWiz::helpButtonClicked}};
    for (const auto &pair : wiring) {
        QPushButton *button = navButtonById(pair.first);
        if (m_Buttons.testFlag(pair.first))
            connect(button, &QPushButton::clicked, this, pair.second);
        else
            button->hide();
    }
    connect(this, &CWiz::nextButtonClicked, this, &CWiz::nextButtonSlot);
    connect(this, &CWiz::prevButtonClicked, this, &CWiz::prevButtonSlot);
    ui.chkBoxBottom->hide();
}

CWiz::~CWiz() = default;

QPushButton *CWiz::navButtonById(CWiz::NavButton button) const
{
    switch (button) {
    case Next:
        return ui.pshBtnNext;
    case Cancel:
        return ui.pshBtnDecline;
    case Close:
        return ui.pshBtnClose;
    case Send:
        return ui.pshBtnSend;
    case Prev:
        return ui.pshBtnPrev;
    case Help:
        return ui.pshBtnHelp;
    }
    return nullptr;
}

void CWiz::enableButton(CWiz::NavButton button, bool enable)
{
    if (QPushButton *b = navButtonById(button))
        b->setEnabled(enable);
}

bool CWiz::registerField(const QString &name, QWidget *widget)
{
    const int row = resolveWizardField(widget);
    if (row < 0)
        return false;
    QString key = name;
    const bool mandatory = key.endsWith(QLatin1Char('*'));
    if (mandatory)
        key.chop(1);
    if (m_Fields.contains(key))
        return false;
    if (mandatory && !connect(widget, s_WizardFieldProperties[row].changeSignal, this, SLOT(checkComplete())))
        return false;
    m_Fields.insert(key, widget);
    return true;
}

QVariant CWiz::field(const QString &name) const
{
    QWidget *widget = m_Fields.value(name);
    if (!widget)
        return QVariant();
    return widget->property(s_WizardFieldProperties[resolveWizardField(widget)].property);
}

void CWiz::setField(const QString &name, const QVariant &value)
{
    QWidget *widget = m_Fields.value(name);
    if (widget)
        widget->setProperty(s_WizardFieldProperties[resolveWizardField(widget)].property, value);
}

bool CWiz::addPage(int id, CWizPage *page)
{
    if (!page || m_Pages.contains(id))
        return false;
    page->pageWidget()->hide();
    m_Pages.insert(id, page);
    return true;
}

void CWiz::gotoPage(int id)
{
    if (id == m_CurrentId)
        return;
    CWizPage *target = m_Pages.value(id);
    // An id no page was added under changes nothing.
    if (!target)
        return;
    QLayout *layout = ui.scrollAreaWidgetContents->layout();
    if (CWizPage *leaving = m_Pages.value(m_CurrentId)) {
        leaving->pageWidget()->hide();
        if (m_CurrentId == 0 && m_Buttons.testFlag(Prev))
            ui.pshBtnPrev->setEnabled(true);
        layout->removeWidget(leaving->pageWidget());
    }
    m_PreviousId = m_CurrentId;
    m_CurrentId = id;
    layout->addWidget(target->pageWidget());
    if (m_History.isEmpty() && m_Buttons.testFlag(Prev))
        ui.pshBtnPrev->setEnabled(false);
    target->pageWidget()->show();
    target->initializePage();
    checkComplete();
}

void CWiz::exitWizard(int result)
{
    done(result);
}

void CWiz::next()
{
    emit nextButtonClicked();
}

void CWiz::nextButtonSlot()
{
    CWizPage *page = m_Pages.value(m_CurrentId);
    if (!page)
        return;
    if (page->m_IsFinalPage)
        exitWizard(1);
    const int id = page->nextId();
    if (id < 0)
        return;
    if (!page->validatePage())
        return;
    if (page->m_IsCommitPage)
        m_History.clear();
    else
        m_History.append(m_CurrentId);
    gotoPage(id);
}

void CWiz::prevButtonSlot()
{
    if (m_History.isEmpty())
        return;
    if (CWizPage *page = m_Pages.value(m_CurrentId))
        page->cleanupPage();
    gotoPage(m_History.takeLast());
}

void CWiz::checkComplete()
{
    CWizPage *page = m_Pages.value(m_CurrentId);
    ui.pshBtnNext->setEnabled(page && page->isComplete());
}

void CWiz::setPageProgress(int page, int count)
{
    m_PageNumber = page;
    m_PageCount = count;
    ui.lblPage->setText(tr("Page %1 of %2").arg(page).arg(count));
}

void CWiz::startProgressBar(CWiz::ProgressBar kind, const QString &text)
{
    if (kind == Busy)
        ui.lblBusy->show();
    else if (kind == Percent)
        ui.lblPercent->show();
    ui.lblInfo->show();
    ui.lblInfo->setText(text);
}

void CWiz::updateProgressBar(int percent)
{
    ui.lblPercent->setText(QStringLiteral("%1%").arg(percent));
}

void CWiz::updateProgressBar(int percent, const QString &text)
{
    ui.lblInfo->setText(text);
    updateProgressBar(percent);
}

void CWiz::closeProgressBar()
{
    ui.lblBusy->hide();
    ui.lblPercent->hide();
    ui.lblInfo->hide();
}

void CWiz::enableAdvertisement(bool on)
{
    ui.wizardFrameAdvertisement->setVisible(on);
    m_WebView->setVisible(on);
    if (on)
        resize(width(), height() + ui.wizardFrameAdvertisement->maximumHeight());
}

void CWiz::loadAd(const QUrl &url)
{
    if (ui.wizardFrameAdvertisement->isHidden())
        enableAdvertisement(true);
    CBannerWebPage::load(m_WebView, url);
}
