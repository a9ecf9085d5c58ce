#include "CDialogSpacePathCheck.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CSpaceCookieFile.h"
#include "QV2DataModules/CSpaceModelGuard.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CSpaceEntry.h"
#include "misc/CPathOperations.h"
#include "threading/LogMessageTemplate.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const quint32 cErrorRootPathLost = 6;

} // namespace

CDialogSpacePathCheck::CDialogSpacePathCheck(QList<CSpaceEntry *> &spaces, QWidget *parent)
    : QDialog(parent)
    , m_Spaces(spaces)
    , m_Current(nullptr)
    , m_DataBase(nullptr)
    , m_Text(new QLabel(this))
{
    setWindowTitle(tr("Space folder not found"));
    setModal(true);
    m_Text->setWordWrap(true);

    QDialogButtonBox *buttons = new QDialogButtonBox(this);
    QPushButton *choose = buttons->addButton(tr("Choose folder..."), QDialogButtonBox::ActionRole);
    QPushButton *ignore = buttons->addButton(tr("Ignore"), QDialogButtonBox::ActionRole);
    connect(choose, &QPushButton::clicked, this, &CDialogSpacePathCheck::onChooseFolder);
    // Ignoring goes on with the next space; closing ignores them all.
    connect(ignore, &QPushButton::clicked, this, &CDialogSpacePathCheck::onIgnore);

    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addWidget(m_Text);
    layout->addWidget(buttons);
}

CDialogSpacePathCheck::~CDialogSpacePathCheck()
{
    delete m_Current;
    m_Current = nullptr;
    delete m_DataBase;
    m_DataBase = nullptr;
}

bool CDialogSpacePathCheck::canAsk()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

bool CDialogSpacePathCheck::folderBelongsToSpace(const QString &folder, const QString &globalSpaceID)
{
    CGlobalData *data = QV2GlobalData();
    const QString cookiePath = CPathOperations::concatPath(folder,
        data->getDefaultSpaceCookieFilePath() + data->getDefaultSpaceCookieFileName(), QString(), false,
        false);
    if (!QFileInfo(cookiePath).isFile())
        return false;
    CSpaceCookieFile cookieFile(cookiePath);
    quint32 cookieId = 0;
    return cookieFile.loadFile() && cookieFile.cookieExistsByGlobalSpaceID(globalSpaceID, cookieId);
}

void CDialogSpacePathCheck::showDlg()
{
    if (!canAsk()) {
        QV_LOG_WARNING << "no screen to ask on: every space with a missing folder is ignored for now";
        ignoreAll();
        return;
    }
    if (!nextSpace())
        return;
    exec();
    // Whatever ended the dialog, no space stays unanswered.
    ignoreAll();
}

bool CDialogSpacePathCheck::nextSpace()
{
    delete m_Current;
    m_Current = nullptr;
    if (m_Spaces.isEmpty())
        return false;
    m_Current = m_Spaces.takeFirst();
    m_Text->setText(
        tr("The folder of the space \"%1\" was not found:\n%2\n\n"
           "Choose the folder where the space lies now, or ignore the space until its folder is back.")
            .arg(m_Current->getSpaceName(), m_Current->getSpaceRoot()));
    return true;
}

void CDialogSpacePathCheck::onChooseFolder()
{
    if (!m_Current)
        return;
    const QString start = QFileInfo(QDir::cleanPath(m_Current->getSpaceRoot())).path();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Folder of the space"), start);
    if (folder.isEmpty())
        return;
    if (!folderBelongsToSpace(folder, m_Current->getGlobalSpaceID())) {
        QMessageBox::warning(this, windowTitle(), tr("This folder does not belong to the space."));
        return;
    }
    if (!relocate(folder)) {
        QMessageBox::warning(this, windowTitle(), tr("The new folder could not be stored."));
        return;
    }
    if (!nextSpace())
        accept();
}

void CDialogSpacePathCheck::onIgnore()
{
    ignoreCurrent();
    if (!nextSpace())
        accept();
}

void CDialogSpacePathCheck::reject()
{
    ignoreAll();
    QDialog::reject();
}

bool CDialogSpacePathCheck::relocate(const QString &folder)
{
    QString root = QDir::cleanPath(folder);
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const quint32 spaceId = m_Current->getSpaceID();
    return qvSpaceModelGuard("setSpaceRootPath", [&] { dataBase()->setSpaceRootPath(spaceId, root); });
}

void CDialogSpacePathCheck::ignoreCurrent()
{
    if (!m_Current)
        return;
    const quint32 spaceId = m_Current->getSpaceID();
    qvSpaceModelGuard("onSkipSpace", [&] {
        dataBase()->setSpaceError(spaceId, cErrorRootPathLost);
        dataBase()->setSpaceTransferState(spaceId, 0);
    });
    delete m_Current;
    m_Current = nullptr;
}

void CDialogSpacePathCheck::ignoreAll()
{
    ignoreCurrent();
    while (nextSpace())
        ignoreCurrent();
}

CDBSpaceModelAPI *CDialogSpacePathCheck::dataBase()
{
    if (!m_DataBase)
        m_DataBase = new CDBSpaceModelAPI(QStringLiteral("CDialogSpacePathCheck"), QString());
    return m_DataBase;
}
