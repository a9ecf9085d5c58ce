#pragma once

#include <QWizard>

class QLabel;
class RegWizardConclusionPage;

// The account registration wizard, a modal dialog. The least the program
// needs until the registration wizard is built: a first page that says
// registration is not available yet and the last page with the start box;
// no account is created.
class RegWizard : public QWizard
{
    Q_OBJECT

public:
    // Result of exec() after cancelRegistration().
    static constexpr int cCancelledResult = -1;

    explicit RegWizard(QWidget *parent = nullptr);
    ~RegWizard() override;

    // Clears the validation text and shows the first page.
    void startWizard();
    // Whether the program is to start after the wizard (the box on the last page); false until ticked.
    bool getStartQV() const { return m_StartQV; }
    void setStartQV(bool start) { m_StartQV = start; }
    QString getValidationText() const;
    void setValidationText(const QString &text);
    RegWizardConclusionPage *getConclusionPage() const { return m_ConclusionPage; }

public slots:
    // Cancels a pending activation and ends the wizard with the result -1.
    void cancelRegistration();

private:
    bool m_StartQV;
    QLabel *m_Validation;
    RegWizardConclusionPage *m_ConclusionPage;
};
