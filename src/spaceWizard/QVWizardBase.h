#pragma once
// The frame of a wizard whose pages are windows of their own: it keeps the pages by id, shows one
// at a time at a common position, moves forwards along each page's next id and backwards along the
// path actually taken, enables Next from the pages' validation, and closes every page on Cancel,
// on a window close or after the final page.
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QUrl>

class CServerAccessKeyFile;
class CWizardPageBase;
class QWidget;

class QVWizardBase : public QObject
{
    Q_OBJECT

public:
    explicit QVWizardBase(QWidget *parent);
    ~QVWizardBase() override;

    bool isStartPage() const;
    bool hasNextPage() const;
    bool hasPrevPage() const;
    bool isFinalPage() const;
    bool isActive() const { return m_Active; }
    CWizardPageBase *currentPage() const { return m_CurrentPage; }
    CWizardPageBase *page(int id) const { return m_Pages.value(id); }

public slots:
    virtual void showWizard(QPoint wizardPos, int startPage, bool showModal);
    void showWizard(QPoint wizardPos, int startPage) { showWizard(wizardPos, startPage, false); }
    void showWizard(QPoint wizardPos) { showWizard(wizardPos, 0, false); }
    void nextPage();
    void previousPage();
    void cancelWizard();
    void onValidationChanged(bool val, int senderID);
    void closePages(int senderID);

signals:
    void doShowPage(int PageID);
    void endWizard();
    void doCancelCreateSpace();
    void doAdvertisementClicked(QUrl url);
    void doShowBanner(bool show);
    void doCreatedSpaceResult(bool success, QString errorMsg);
    void onSetSpaceDataSummary(
        QString iSpaceName, QString iLocalPath, QString iServerName, QString iOwnerName);
    void onClearAllForms();

protected:
    virtual void setPage(int id, CWizardPageBase *page);
    virtual void finalizeWizard();
    virtual void initWizard() = 0;
    virtual void showPage(CWizardPageBase *toShow, bool forward);

    QMap<int, CWizardPageBase *> m_Pages;
    CWizardPageBase *m_CurrentPage = nullptr;
    bool m_ShowModal = false;
    bool m_PagesCreated = false;
    QWidget *m_ParentWidget;
    bool m_Active = false;
};
