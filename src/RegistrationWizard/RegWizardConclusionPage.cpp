#include "RegWizardConclusionPage.h"

#include "RegWizard.h"
#include "threading/QVAssert.h"

#include <QCheckBox>
#include <QVBoxLayout>

RegWizardConclusionPage::RegWizardConclusionPage(RegWizard *wizard)
    : QWizardPage(wizard)
    , m_Wizard(wizard)
    , m_StartBox(new QCheckBox(tr("Start Quorvex now")))
{
    setTitle(tr("Registration"));
    auto *layout = new QVBoxLayout(this);
    m_StartBox->setObjectName(QStringLiteral("startQV"));
    layout->addWidget(m_StartBox);
    if (!connect(m_StartBox, &QCheckBox::stateChanged, this, &RegWizardConclusionPage::onStartQVChanged))
        qvThrowAssert("connResult", __FILE__, __LINE__);
}

RegWizardConclusionPage::~RegWizardConclusionPage() = default;

void RegWizardConclusionPage::onStartQVChanged(int state)
{
    if (m_Wizard)
        m_Wizard->setStartQV(state == Qt::Checked);
}
