/*
 * Builds the pages of the space wizard on top of QVWizardBase and ties them to the wizard's own
 * signals. Each page made in initWizard passes through the setPage override, which lets the base
 * wire the navigation and then links only the signals and slots that the page's class turns out to
 * have at run time. Page signals leave through the wizard, while summary data and the request to
 * clear the forms travel the other way, from wizard signals to page slots.
 */
#include "QVSpaceWizard.h"

#include "CSpaceCreateNew.h"
#include "CSpaceExistingChoose.h"
#include "CSpaceSummary.h"
#include "CSpaceWizType.h"
#include "threading/LogMessageTemplate.h"

QVSpaceWizard::QVSpaceWizard(QWidget *parent)
    : QVWizardBase(parent)
{
    QV_LOG_DEBUG << "space wizard";
}

namespace {

// A relay that only some pages support: quietly absent on the others.
void relay(const QObject *sender, const char *signal, const QObject *receiver, const char *method)
{
    // SIGNAL puts the digit 2 before the signature. Skipping it and normalising turns
    // "2checkSpacePath(QString, bool)" into "checkSpacePath(QString,bool)", the form indexOfSignal
    // compares with.
    const QByteArray name = QMetaObject::normalizedSignature(signal + 1);
    const int index
        = QByteArray(signal).startsWith('2') ? sender->metaObject()->indexOfSignal(name.constData()) : -1;
    if (index < 0)
        return;
    QObject::connect(sender, signal, receiver, method);
}

} // namespace

void QVSpaceWizard::setPage(int id, CWizardPageBase *page)
{
    QV_LOG_DEBUG << "register space wizard page" << id;
    QVWizardBase::setPage(id, page);
    relay(page, SIGNAL(onCancelClicked()), this, SIGNAL(memberInviteToSpace()));
    relay(page, SIGNAL(checkSpacePath(QString, bool)), this, SIGNAL(checkSpacePath(QString, bool)));
    relay(page, SIGNAL(onNextClicked()), this, SIGNAL(createNewSpace()));
    relay(page, SIGNAL(onCancelClickedExisting()), this, SIGNAL(memberInviteToSpaceExisting()));
    relay(page, SIGNAL(onNextClickedExisting()), this, SIGNAL(createNewSpaceExisting()));
    relay(page, SIGNAL(giveDataToController(QString, QString, CServerAccessKeyFile *, bool, quint32, bool)),
        this, SIGNAL(onGiveDataToController(QString, QString, CServerAccessKeyFile *, bool, quint32, bool)));
    const QMetaObject *meta = page->metaObject();
    // indexOfSlot does not normalise its argument, so these signatures must stay free of spaces
    // after the commas; otherwise the lookup gives -1 and the page is left unconnected without a
    // message.
    if (meta->indexOfSlot("onSetSpaceDataSummaryInSum(QString,QString,QString,QString)") >= 0)
        connect(this, SIGNAL(onSetSpaceDataSummary(QString, QString, QString, QString)), page,
            SLOT(onSetSpaceDataSummaryInSum(QString, QString, QString, QString)));
    if (meta->indexOfSlot("onClearNewSpace()") >= 0)
        connect(this, SIGNAL(onClearAllForms()), page, SLOT(onClearNewSpace()));
    if (meta->indexOfSlot("onClearSummary()") >= 0)
        connect(this, SIGNAL(onClearAllForms()), page, SLOT(onClearSummary()));
    if (meta->indexOfSlot("onClearExitingSpace()") >= 0)
        connect(this, SIGNAL(onClearAllForms()), page, SLOT(onClearExitingSpace()));
}

void QVSpaceWizard::initWizard()
{
    setPage(eStartPage, new CSpaceWizType(m_ParentWidget));
    setPage(eNewSpacePage, new CSpaceCreateNew(m_ParentWidget));
    setPage(eExistingSummaryPage, new CSpaceSummaryExisting(m_ParentWidget));
    setPage(eNewSummaryPage, new CSpaceSummaryNew(m_ParentWidget));
    setPage(eExistingFolderPage, new CSpaceExistingChoose(m_ParentWidget));
}
