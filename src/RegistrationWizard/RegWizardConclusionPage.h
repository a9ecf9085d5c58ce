#pragma once

#include <QWizardPage>

class QCheckBox;
class RegWizard;

// The last page of the registration wizard: the box that starts the
// program after the registration.
class RegWizardConclusionPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit RegWizardConclusionPage(RegWizard *wizard);
    ~RegWizardConclusionPage() override;

    QCheckBox *getStartBox() const { return m_StartBox; }

public slots:
    // Sets the wizard's start flag: true for Qt::Checked (2), else false.
    void onStartQVChanged(int state);

private:
    RegWizard *m_Wizard;
    QCheckBox *m_StartBox;
};
