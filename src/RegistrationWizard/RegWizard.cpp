#include "RegWizard.h"

#include "CRegController.h"
#include "RegWizardActivationPage.h"
#include "RegWizardConclusionPage.h"
#include "RegWizardInstallationCheckPage.h"
#include "RegWizardIntroPage.h"
#include "RegWizardRegisterExistPage.h"
#include "RegWizardRegisterNewPage.h"
#include "RegWizardVerifyRegisterNewPage.h"

#include "IniFile/CGlobalIDGenerator.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QPushButton>
#include <QTimer>
#include <QWhatsThis>

RegWizard::RegWizard(INetworkAccess &network)
    : CWiz(tr("Quorvex Registrierungs Wizard"), CWiz::Next | CWiz::Cancel | CWiz::Prev, nullptr)
    , m_Network(network)
{
    // Only the height is bounded: the width follows the pages' texts, which are longer in German.
    setMinimumHeight(500);
    setMaximumHeight(550);
    // The pages build their widgets while they are constructed: the controller comes first.
    m_RegController.reset(new CRegController(nullptr));
    m_SessionCookie = CGlobalIDGenerator::createGlobalID();

    m_IntroPage.reset(new RegWizardIntroPage(this));
    m_RegisterNewPage.reset(new RegWizardRegisterNewPage(this));
    m_RegisterExistPage.reset(new RegWizardRegisterExistPage(this));
    m_VerifyPage.reset(new RegWizardVerifyRegisterNewPage(this, m_SessionCookie));
    m_ActivationPage.reset(new RegWizardActivationPage(this));
    m_InstallationCheckPage.reset(new RegWizardInstallationCheckPage(this));
    m_ConclusionPage.reset(new RegWizardConclusionPage(this));
    m_QuitPage.reset(new RegWizardQuitRegistrationPage(this));
    addPage(eIntroPage, m_IntroPage.get());
    addPage(eRegisterNewPage, m_RegisterNewPage.get());
    addPage(eRegisterExistPage, m_RegisterExistPage.get());
    addPage(eVerifyPage, m_VerifyPage.get());
    addPage(eActivationPage, m_ActivationPage.get());
    addPage(eInstallationCheckPage, m_InstallationCheckPage.get());
    addPage(eConclusionPage, m_ConclusionPage.get());
    addPage(eQuitPage, m_QuitPage.get());
    gotoPage(eIntroPage);

    QPushButton *prev = navButtonById(CWiz::Prev);
    // Object names are what tests and the automation find, never a text a person reads.
    prev->setObjectName(QStringLiteral("BackButton"));
    prev->setText(tr("<< Zurueck"));
    QPushButton *next = navButtonById(CWiz::Next);
    next->setObjectName(QStringLiteral("NextButton"));
    next->setText(tr("Weiter >>"));
    next->setDefault(true);
    next->setFocus();
    QPushButton *cancel = navButtonById(CWiz::Cancel);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->setText(tr("Abbrechen"));

    if (!connect(this, &CWiz::cancelButtonClicked, this, &RegWizard::cancelRegistration))
        qvThrowAssert("connResult", __FILE__, __LINE__);
    setObjectName(QStringLiteral("QuorvexRegistrierungsWizard"));
    // The pages' captions with the user's name need the room the wizard may take: its full
    // height, and the width it was made for or what its pages' texts ask for when that is more.
    resize(qMax(550, sizeHint().width()), maximumHeight());
}

RegWizard::~RegWizard() = default;

void RegWizard::startWizard()
{
    m_Finished = false;
    m_RegController->validation(QString());
    setVisible(true);
}

void RegWizard::done(int result)
{
    m_Finished = true;
    CWiz::done(result);
}

void RegWizard::reject()
{
    cancelRegistration();
}

void RegWizard::whatsThisHelp()
{
    QWhatsThis::enterWhatsThisMode();
}

void RegWizard::cancelRegistration()
{
    m_CancelQueued = false;
    if (m_Finished || m_Cancelling)
        return;
    if (requestRunning()) {
        QV_LOG_DEBUG << "cancel waits for the running request";
        m_CancelPending = true;
        return;
    }
    m_Cancelling = true;
    {
        RequestScope scope(this);
        m_RegController->cancelActivation();
    }
    m_CancelPending = false;
    m_Cancelling = false;
    exitWizard(cCancelledResult);
}

RegWizard::RequestScope::RequestScope(RegWizard *wizard)
    : m_Wizard(wizard)
{
    ++m_Wizard->m_RunningRequests;
}

RegWizard::RequestScope::~RequestScope()
{
    if (--m_Wizard->m_RunningRequests == 0 && m_Wizard->m_CancelPending && !m_Wizard->m_Cancelling) {
        m_Wizard->m_CancelPending = false;
        m_Wizard->m_CancelQueued = true;
        // After the page code around the request has run to its end.
        QTimer::singleShot(0, m_Wizard, &RegWizard::cancelRegistration);
    }
}
