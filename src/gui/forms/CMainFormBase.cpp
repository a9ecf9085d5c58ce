#include "CMainFormBase.h"

#include "linux/CMainFormLinux.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

CMainFormBase::CMainFormBase(QWidget *parent)
    : QMainWindow(parent)
    , m_Status(new QLabel)
    , m_Spaces(new QListView)
{
    setWindowTitle(QStringLiteral("Quorvex"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    m_Status->setObjectName(QStringLiteral("statusText"));
    m_Spaces->setObjectName(QStringLiteral("spaceList"));
    m_Spaces->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_Status);
    layout->addWidget(m_Spaces);
    setCentralWidget(central);
    resize(480, 360);
}

CMainFormBase::~CMainFormBase() = default;

CMainFormBase *CMainFormBase::getMainForm()
{
    return new CMainFormLinux;
}

void CMainFormBase::setSpaceModel(QAbstractItemModel *model)
{
    m_Spaces->setModel(model);
}

QAbstractItemModel *CMainFormBase::getSpaceModel() const
{
    return m_Spaces->model();
}

void CMainFormBase::setStatusText(const QString &text)
{
    m_Status->setText(text);
}

QString CMainFormBase::getStatusText() const
{
    return m_Status->text();
}
