#include "gui/dialogs/CDialogSolveConflict.h"

#include "QV2DataModules/CGuiHelper.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "dbapi/CQDateTimeConverter.h"
#include "dbapi/CVersionEntry.h"
#include "threading/QVAssert.h"

namespace {

// A version that may become the current one.
const unsigned int cTakeableFlag = 8;

} // namespace

CDialogSolveConflict::CDialogSolveConflict(QList<CVersionEntry *> &versions, QWidget *parent)
    : QDialog(parent)
    , m_Versions(versions)
{
    m_Ui.setupUi(this);
    m_Ui.pshBtnNewVersion->setEnabled(false);
    if (!connect(m_Ui.pshBtnDecline, SIGNAL(clicked()), this, SLOT(reject())))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    if (!connect(m_Ui.pshBtnIgnore, SIGNAL(clicked()), this, SLOT(accept())))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    if (!connect(m_Ui.pshBtnNewVersion, SIGNAL(clicked()), this, SLOT(onDisolveConflict())))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
    if (!connect(
            m_Ui.trWidgetConflictedVersions, SIGNAL(itemSelectionChanged()), this, SLOT(itemVersionSelect())))
        qvThrowAssert("connectionResult", __FILE__, __LINE__);
}

CDialogSolveConflict::~CDialogSolveConflict() = default;

int CDialogSolveConflict::doShowDlg(const QString &fileName, bool modal)
{
    setWindowTitle(tr("Konflikt - ") + fileName);
    m_FileName = fileName;
    setVersionList();
    if (modal) {
        setModal(true);
        return exec();
    }
    setWindowModality(Qt::NonModal);
    show();
    return 0;
}

QString CDialogSolveConflict::creatorText(const QString &userName, const QString &deviceName)
{
    if (deviceName.isEmpty())
        return userName;
    return QStringLiteral("%1 (%2)").arg(userName, deviceName);
}

QString CDialogSolveConflict::dateText(double created)
{
    return CGuiHelper::dateTimeText(
        CQDateTimeConverter::convertDoubleToQDateTime(created).toLocalTime(), true);
}

int CDialogSolveConflict::getIndex() const
{
    QTreeWidgetItem *current = m_Ui.trWidgetConflictedVersions->currentItem();
    return current ? m_Ui.trWidgetConflictedVersions->indexOfTopLevelItem(current) : -1;
}

void CDialogSolveConflict::onDisolveConflict()
{
    done(eTakeSelectedVersion);
}

void CDialogSolveConflict::itemVersionSelect()
{
    const int index = getIndex();
    const CVersionEntry *version = index >= 0 && index < m_Versions.size() ? m_Versions.at(index) : nullptr;
    m_Ui.pshBtnNewVersion->setEnabled(version && (version->getFlags() & cTakeableFlag));
}

void CDialogSolveConflict::setVersionList()
{
    QTreeWidget *tree = m_Ui.trWidgetConflictedVersions;
    tree->clear();
    tree->setColumnCount(5);
    CQuorvexIcons *icons = CQuorvexIcons::instance();
    QList<QTreeWidgetItem *> rows;
    for (const CVersionEntry *version : qAsConst(m_Versions)) {
        if (!version) {
            // The rows keep the list's indexes.
            rows.append(new QTreeWidgetItem());
            continue;
        }
        QString number = QString::number(version->getVersionNumber());
        if (version->getClonedVersionNumber() != 0)
            number += QStringLiteral(" (%1*)").arg(version->getClonedVersionNumber());
        QString parents;
        for (int parent : version->getParentVersionNos())
            parents += QString::number(parent) + QLatin1Char(' ');
        const QString creator
            = creatorText(version->getUserName(), m_DeviceNames.value(version->getCreatorID()));
        // Tree items show their texts as plain text: the names need no escaping.
        auto *row = new QTreeWidgetItem(
            QStringList {m_FileName, number, creator, parents, dateText(version->getCreated())});
        row->setIcon(0,
            icons->getIcon((version->getFlags() & cTakeableFlag) ? Icons::Files::DEFAULT_DEFAULT
                                                                 : Icons::Files::GREY_DEFAULT));
        rows.append(row);
    }
    tree->insertTopLevelItems(0, rows);
    for (int column = 0; column < tree->columnCount(); ++column)
        tree->resizeColumnToContents(column);
}
