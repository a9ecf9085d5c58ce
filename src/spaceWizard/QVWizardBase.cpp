/*
 * Moves a wizard between its pages through m_CurrentPage: nextPage and previousPage pick a
 * neighbour by id and hand it to showPage, and closePages hides the pages and lets the current one
 * go. A page supplies its next id itself, but its previous id is written into it when it is
 * entered forwards, and -1 stands for no neighbour. A page has to pass through setPage before it
 * is shown, since its buttons and the doShowPage notice are connected there.
 */
#include "QVWizardBase.h"

#include "CWizardPageBase.h"
#include "gui/dialogs/CDialogPlacement.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>
#include <QPushButton>

QVWizardBase::QVWizardBase(QWidget *parent)
    : QObject(parent)
    , m_ParentWidget(parent)
{
}

// The wizard owns the pages registered with it; one deleted elsewhere would leave a dangling
// pointer in the map.
QVWizardBase::~QVWizardBase()
{
    qDeleteAll(m_Pages);
    m_Pages.clear();
}

bool QVWizardBase::isStartPage() const
{
    if (!m_CurrentPage)
        qvThrowAssert("m_CurrentPage", __FILE__, __LINE__);
    return m_CurrentPage->getPrevID() == -1;
}

bool QVWizardBase::hasNextPage() const
{
    if (!m_CurrentPage)
        qvThrowAssert("m_CurrentPage", __FILE__, __LINE__);
    return m_CurrentPage->nextID() >= 0;
}

bool QVWizardBase::hasPrevPage() const
{
    if (!m_CurrentPage)
        qvThrowAssert("m_CurrentPage", __FILE__, __LINE__);
    return m_CurrentPage->getPrevID() >= 0;
}

bool QVWizardBase::isFinalPage() const
{
    if (!m_CurrentPage)
        qvThrowAssert("m_CurrentPage", __FILE__, __LINE__);
    // Only -1 marks the final page, whereas hasNextPage accepts ids from 0 up: a nextID of -2
    // would be neither.
    return m_CurrentPage->nextID() == -1;
}

void QVWizardBase::setPage(int id, CWizardPageBase *page)
{
    QV_LOG_DEBUG << "register page" << id;
    page->setID(id);
    bool connRes = connect(page->nextButton(), &QPushButton::clicked, this, &QVWizardBase::nextPage);
    connRes
        = connRes && connect(page->prevButton(), &QPushButton::clicked, this, &QVWizardBase::previousPage);
    connRes
        = connRes && connect(page->cancelButton(), &QPushButton::clicked, this, &QVWizardBase::cancelWizard);
    connRes = connRes
        && connect(page, &CWizardPageBase::validationChanged, this, &QVWizardBase::onValidationChanged);
    connRes = connRes && connect(this, &QVWizardBase::doShowPage, page, &CWizardPageBase::onShowPage);
    // Direct connections run in the order they were made, so closeWiz first closes the pages and
    // emits endWizard, and only then goes out as doCancelCreateSpace.
    connRes = connRes && connect(page, &CWizardPageBase::closeWiz, this, &QVWizardBase::closePages);
    connRes = connRes && connect(page, &CWizardPageBase::closeWiz, this, &QVWizardBase::doCancelCreateSpace);
    connRes = connRes
        && connect(
            page, &CWizardPageBase::doAdvertisementClicked, this, &QVWizardBase::doAdvertisementClicked);
    connRes = connRes && connect(this, &QVWizardBase::doShowBanner, page, &CWizardPageBase::onShowBanner);
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
    // Only the summary pages have this slot.
    if (page->metaObject()->indexOfSlot("onCreatedSpace(bool,QString)") >= 0)
        connect(this, SIGNAL(doCreatedSpaceResult(bool, QString)), page, SLOT(onCreatedSpace(bool, QString)));
    // A different page under the same id replaces the old one, whose deletion also drops its
    // connections.
    CWizardPageBase *old = m_Pages.value(id);
    if (old && old != page)
        delete old;
    m_Pages.insert(id, page);
}

void QVWizardBase::showWizard(QPoint wizardPos, int startPage, bool showModal)
{
    QV_LOG_DEBUG << "show wizard at page" << startPage;
    if (m_Active)
        return;
    m_Active = true;
    // Pages are built on the first showing and kept, because closing only hides them.
    if (!m_PagesCreated) {
        initWizard();
        m_PagesCreated = true;
    }
    m_ShowModal = showModal;
    CWizardPageBase *page = m_Pages.value(startPage);
    if (!page)
        qvThrowAssert("page", __FILE__, __LINE__);
    // With -1 the page counts as the start page, whichever id was asked for, so showPage disables
    // and hides its back button.
    page->setPrevID(-1);
    // Centred where it was asked for, wholly on the screen there, its frame and final size
    // reckoned in when it shows.
    CDialogPlacement::openAt(page, wizardPos);
    showPage(page, false);
    page->activateWindow();
}

void QVWizardBase::showPage(CWizardPageBase *toShow, bool forward)
{
    if (!toShow)
        qvThrowAssert("toShow", __FILE__, __LINE__);
    CWizardPageBase *previous = nullptr;
    if (m_CurrentPage) {
        // In the place of the page on show, wholly on the screen.
        CDialogPlacement::openOver(toShow, m_CurrentPage);
        previous = m_Pages.value(m_CurrentPage->getID());
        // Going from page 0 to page 6 stores 0 in page 6. The way back passes false, so page 0
        // keeps its own -1.
        if (forward)
            toShow->setPrevID(m_CurrentPage->getID());
    }
    // Set before the calls below, because hasPrevPage, isFinalPage and isStartPage all read it.
    m_CurrentPage = toShow;
    // Enabled before doShowPage goes out, so that a page reporting invalid input in answer to it
    // can still switch the button off.
    toShow->nextButton()->setEnabled(true);
    toShow->prevButton()->setEnabled(hasPrevPage());
    if (m_ShowModal)
        toShow->setWindowModality(Qt::ApplicationModal);
    toShow->show();
    toShow->activateWindow();
    emit doShowPage(toShow->getID());
    if (isFinalPage())
        toShow->nextButton()->setText(tr("Fertig"));
    if (isStartPage())
        toShow->prevButton()->hide();
    // The old page goes only after the new one is up, so the wizard does not vanish in between.
    if (previous && previous != toShow)
        previous->hide();
}

void QVWizardBase::nextPage()
{
    if (!m_CurrentPage)
        qvThrowAssert("m_CurrentPage", __FILE__, __LINE__);
    // The page may refuse to be left. Its nextID is read only after it agrees, so it can still
    // settle the next page in this call.
    if (!m_CurrentPage->goNextPage())
        return;
    if (hasNextPage())
        showPage(m_Pages.value(m_CurrentPage->nextID()), true);
    else
        closePages(m_CurrentPage->getID());
}

void QVWizardBase::previousPage()
{
    if (!m_CurrentPage)
        qvThrowAssert("m_CurrentPage", __FILE__, __LINE__);
    if (hasPrevPage())
        showPage(m_Pages.value(m_CurrentPage->getPrevID()), false);
}

void QVWizardBase::cancelWizard()
{
    QV_LOG_DEBUG << "cancel wizard";
    closePages(m_CurrentPage ? m_CurrentPage->getID() : -1);
}

void QVWizardBase::onValidationChanged(bool val, int senderID)
{
    // A page that is not on show has nothing to enable.
    if (!m_CurrentPage || senderID != m_CurrentPage->getID())
        return;
    m_CurrentPage->nextButton()->setEnabled(val);
}

void QVWizardBase::closePages(int senderID)
{
    QV_LOG_DEBUG << "close pages, sender" << senderID;
    // Iterates over a copy, so a change to m_Pages while a page hides cannot disturb the loop.
    const QMap<int, CWizardPageBase *> pages = m_Pages;
    for (CWizardPageBase *page : pages)
        page->hide();
    if (m_CurrentPage)
        m_CurrentPage->setPrevID(-1);
    // Runs while m_CurrentPage is still set, so an override can read it. endWizard comes last,
    // when a listener may already call showWizard again.
    finalizeWizard();
    m_CurrentPage = nullptr;
    emit endWizard();
}

void QVWizardBase::finalizeWizard()
{
    // An override has to clear this too, or showWizard returns at once from then on.
    m_Active = false;
}
