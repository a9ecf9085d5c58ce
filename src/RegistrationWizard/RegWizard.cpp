#include "RegWizard.h"

#include "RegWizardConclusionPage.h"
#include "threading/LogMessageTemplate.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWizardPage>

RegWizard::RegWizard(QWidget *parent)
    : QWizard(parent)
    , m_StartQV(false)
    , m_Validation(new QLabel)
    , m_ConclusionPage(nullptr)
{
    setModal(true);
    setWindowTitle(tr("Registration"));
    auto *first = new QWizardPage;
    first->setTitle(tr("Registration"));
    auto *layout = new QVBoxLayout(first);
    layout->addWidget(new QLabel(tr("Registering a new account is not available in this version.")));
    m_Validation->setObjectName(QStringLiteral("validationText"));
    layout->addWidget(m_Validation);
    addPage(first);
    m_ConclusionPage = new RegWizardConclusionPage(this);
    addPage(m_ConclusionPage);
}

RegWizard::~RegWizard() = default;

void RegWizard::startWizard()
{
    m_Validation->clear();
    restart();
}

QString RegWizard::getValidationText() const
{
    return m_Validation->text();
}

void RegWizard::setValidationText(const QString &text)
{
    m_Validation->setText(text);
}

void RegWizard::cancelRegistration()
{
    QV_LOG_DEBUG << "registration cancelled";
    done(cCancelledResult);
}
