/*
 * Supplies the files tree with its nodes and the texts, icons and values of their rows. Folder and
 * file nodes hold a local ID and look up their record in one static table at each request, while
 * space nodes fetch a copy of the space entry from the controller and the trash node uses its own
 * fields. A node owns its children, but the table owns the records: setData hands a record over,
 * and deleting a node leaves its record in place. File-system paths are put together by asking up
 * the parent chain, and new tree paths are passed down from folder to folder.
 */
#include "CRowTreeFileItem.h"

#include "CGuiHelper.h"
#include "CQuorvexIcons.h"
#include "dbapi/CPathEntry.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceTypes/CRightMap.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QCoreApplication>

// Must stay defined above s_EntriesRelease: statics of one source file are destroyed in reverse
// order, so the release runs while the table still exists.
QHash<quint32, CPathEntry *> CFileItemsHash::s_Entries;

namespace {

// The records are the table's own: what is left in it at the end of the process goes with it
// (the process-wide model, made on first use, is gone by then).
struct SEntriesRelease
{
    ~SEntriesRelease() { CFileItemsHash::deleteAllEntries(); }
} s_EntriesRelease;

} // namespace

void CFileItemsHash::deleteAllEntries()
{
    qDeleteAll(s_Entries);
    s_Entries.clear();
}

namespace {

QString treeText(const char *text)
{
    // The context has to match the one in the QT_TRANSLATE_NOOP marks; otherwise no translation is
    // found and the source text is shown.
    return QCoreApplication::translate("QObject", text);
}

QString sizeText(quint64 size)
{
    return CGuiHelper::bytesToTextRepresentation(qint64(size), 0, 'f', 1, QLatin1Char(' '));
}

// Numbers above zero are shown as they are, others negated with a star: 3 gives "3", -3 gives "3*"
// and 0 gives "0*".
QString versionText(int number)
{
    if (number > 0)
        return QString::number(number);
    return QStringLiteral("%1*").arg(-number);
}

QVariant alignment(int column)
{
    if (column == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (column == 2)
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    return int(Qt::AlignLeft | Qt::AlignVCenter);
}

// Columns 0 to 3 of file and trashed file rows, 4 only for the file rows of a member who may see
// the others.
QVariant fileColumn(const CPathEntry *entry, quint32 spaceID, int column, bool withCreator)
{
    switch (column) {
    case 0:
        return entry->getName();
    case 1:
        return sizeText(entry->getSize());
    case 2:
        return versionText(entry->getVersionNr());
    case 3:
        return CGuiHelper::shortDateTimeText(entry->getModificationDate().toLocalTime(), "QObject");
    case 4: {
        if (!withCreator)
            return QVariant();
        CRightMap::ERightFlags rights;
        // The rights are asked for at each call, so a change of rights shows at the next repaint.
        // If the space is unknown or eSeeMembers is not set, the cell stays empty.
        if (CExternalSpaceController::instance()->getLocalUserRights(spaceID, rights)
            && rights.testFlag(CRightMap::eSeeMembers))
            return entry->getCreatorName();
        return QVariant();
    }
    default:
        return QVariant();
    }
}

QIcon folderIcon(int id)
{
    return CQuorvexIcons::instance()->getIcon(Icons::CIconProvider::eGroupFolders, id);
}

} // namespace

// ---- CTreeItemSpaceBase -----------------------------------------------------------------------

CTreeItemSpaceBase::CTreeItemSpaceBase(quint32 spaceID, int row, CTreeItemSpaceBase *parent)
    : m_ParentItem(parent)
    , m_SpaceID(spaceID)
    , m_LocalID(0)
    , m_HasChildren(true)
{
    // The row is clamped, so a bad one cannot break the insertion: with 3 children, -1 inserts at
    // 0 and 9 inserts at 3. From here on the parent owns the node.
    if (parent)
        parent->m_ChildItems.insert(qBound(0, row, parent->m_ChildItems.size()), this);
}

CTreeItemSpaceBase::CTreeItemSpaceBase(quint32 spaceID, CTreeItemSpaceBase *parent)
    : m_ParentItem(parent)
    , m_SpaceID(spaceID)
    , m_LocalID(0)
    , m_HasChildren(true)
{
    if (parent)
        parent->m_ChildItems.append(this);
}

// Frees the subtree but does not take this node out of the parent's list. To remove a single child
// use deleteChildNode, or the parent keeps a dangling pointer and deletes it again later.
CTreeItemSpaceBase::~CTreeItemSpaceBase()
{
    deleteChilds();
}

void CTreeItemSpaceBase::deleteChilds()
{
    // The list is emptied before the children are deleted, so that m_ChildItems does not hold
    // dangling pointers while their destructors run.
    const QList<CTreeItemSpaceBase *> children = m_ChildItems;
    m_ChildItems.clear();
    qDeleteAll(children);
}

// Deletes one child with its subtree and sets the caller's pointer to null. The argument must be
// the address of a separate variable, not of an element of m_ChildItems: removeAll shifts the list
// before *node is read again for the delete.
void CTreeItemSpaceBase::deleteChildNode(CTreeItemSpaceBase **node)
{
    if (!node || !*node)
        return;
    m_ChildItems.removeAll(*node);
    delete *node;
    *node = nullptr;
}

QVariant CTreeItemSpaceBase::commonRole(int role, int type) const
{
    switch (role) {
    case QV_ITEM_TYPE:
        return type;
    case QV_SPACE_ID:
        return m_SpaceID;
    case QV_LOCAL_ID:
        return m_LocalID;
    default:
        return QVariant();
    }
}

CPathEntry *CTreeItemSpaceBase::record() const
{
    // Local ID 0 means that no record was assigned. The result can also be null after the record
    // was deleted from the table, so callers test it at each use instead of keeping it.
    return m_LocalID ? CFileItemsHash::getEntry(m_LocalID) : nullptr;
}

QVariant CTreeItemSpaceBase::parentFileSysPath() const
{
    if (!m_ParentItem) {
        qvPrintAssert("m_ParentItem", __FILE__, __LINE__);
        return QVariant();
    }
    return m_ParentItem->fileSysPath();
}

// Answers for the root, whose display texts are the column headings, and reports the type ROOT for
// a node class that does not override it.
QVariant CTreeItemSpaceBase::data(int column, int role) const
{
    if (role == Qt::DisplayRole) {
        static const char *const headers[] = {QT_TRANSLATE_NOOP("QObject", "Name"),
            QT_TRANSLATE_NOOP("QObject", "Size"), QT_TRANSLATE_NOOP("QObject", "Version"),
            QT_TRANSLATE_NOOP("QObject", "Date"), QT_TRANSLATE_NOOP("QObject", "Creator")};
        if (column >= 0 && column < 5)
            return treeText(headers[column]);
        return QVariant();
    }
    if (role == QV_FILE_CURRENT_IN_FS) {
        const CPathEntry *entry = record();
        return entry ? QVariant(entry->getCurrentInFSVID()) : QVariant(0);
    }
    return commonRole(role, ROOT);
}

void CTreeItemSpaceBase::setData(CPathEntry *entry)
{
    if (!entry) {
        qvPrintAssert("val", __FILE__, __LINE__);
        return;
    }
    // The ID must be read before addEntry: if the table already has a record with this ID,
    // addEntry copies the values over and deletes the passed object. Callers must not use entry
    // after this call either.
    m_LocalID = entry->getLocID();
    CFileItemsHash::addEntry(entry);
}

// Node types without an override have no tree path to change, so a call that ends here is only
// logged.
void CTreeItemSpaceBase::updatePath(const QString &path)
{
    QV_LOG_CRITICAL << "cannot update path" << path;
}

// ---- CTreeItemSpace ---------------------------------------------------------------------------

CTreeItemSpace::CTreeItemSpace(quint32 spaceID, CTreeItemSpaceBase *parent)
    : CTreeItemSpaceBase(spaceID, parent)
{
}

bool CTreeItemSpace::hasChildren() const
{
    CSpaceEntry entry;
    if (!CExternalSpaceController::instance()->getSpaceEntryCopy(m_SpaceID, entry))
        return false;
    // While the sync status is 1 the space counts as childless, whatever m_HasChildren says; so
    // does a space the controller does not know.
    if (entry.getSyncStatus() == 1)
        return false;
    return m_HasChildren;
}

// Ends the climb up the parents: the paths of folders and files begin with this root. It is used
// as it comes, and the nodes below append their names without adding a separator in front.
QString CTreeItemSpace::fileSysPath()
{
    CSpaceEntry entry;
    if (!CExternalSpaceController::instance()->getSpaceEntryCopy(m_SpaceID, entry))
        return QString();
    return entry.getSpaceRoot();
}

namespace {

// A space that would sync, but whose depot refused the login: nothing of it passes.
bool depotRefusesLogin(const CSpaceEntry &e)
{
    return e.getDepotLoginRefused() && !e.getDeleted() && e.getTransferEnabled() && e.getSyncStatus() != 1;
}

// The first matching test decides, so the order is the priority. A deleted space that also has an
// error gets 176, not 177, and a space not yet activated gets 181 only while it has no error.
int spaceIconID(const CSpaceEntry &e, CRightMap::ERightFlags rights)
{
    const unsigned int error = e.getSpaceError();
    const unsigned int status = e.getSpaceStatus();
    if (!e.activatedAtStartUp() && error == 0)
        return 181;
    if (e.getDeleted() || (status & 4) || status == 1024)
        return 176;
    if (error != 0 || status != 0 || depotRefusesLogin(e))
        return 177;
    if (e.getSyncStatus() == 1)
        return 181;
    if (!e.getTransferEnabled())
        return 180;
    if (!rights.testFlag(CRightMap::eFileChange))
        return 178;
    if (e.getDownloadContent() & 1)
        return 182;
    return 179;
}

// Returns the untranslated source text of the first matching condition. The callers compare it
// with qstrcmp before they translate it, so a change to the "Status: Ok" or "Status: Verbindung
// verloren" text must be made in those comparisons too.
const char *spaceStatusText(const CSpaceEntry &e, CRightMap::ERightFlags rights)
{
    const unsigned int error = e.getSpaceError();
    const unsigned int status = e.getSpaceStatus();
    if (!e.activatedAtStartUp() && error == 0)
        return QT_TRANSLATE_NOOP("QObject", "Status: Space wird initialisiert");
    // A space that would sync, but whose depot did not answer: what it is doing cannot succeed.
    if (!e.getDepotConnected() && error == 0 && status == 0 && !e.getDeleted() && e.getTransferEnabled()
        && e.getSyncStatus() != 1)
        return QT_TRANSLATE_NOOP("QObject", "Status: Verbindung verloren");
    // Running work outranks deletion, errors and status bits. The table is searched from the
    // highest bit down, so state 6 (4 and 2) shows "Syncing", not "Scanning". A state with none of
    // the listed bits shows "Ok".
    if (const unsigned int state = e.getInternalState()) {
        static const struct
        {
            unsigned int bit;
            const char *text;
        } states[] = {{32, QT_TRANSLATE_NOOP("QObject", "Status: Joining ...")},
            {16, QT_TRANSLATE_NOOP("QObject", "Status: Deleting ...")},
            {8, QT_TRANSLATE_NOOP("QObject", "Status: Recovering ...")},
            {4, QT_TRANSLATE_NOOP("QObject", "Status: Syncing ...")},
            {2, QT_TRANSLATE_NOOP("QObject", "Status: Scanning ...")},
            {1, QT_TRANSLATE_NOOP("QObject", "Status: Archiving ...")}};
        for (const auto &s : states) {
            if (state & s.bit)
                return s.text;
        }
        return QT_TRANSLATE_NOOP("QObject", "Status: Ok");
    }
    if (e.getDeleted())
        return QT_TRANSLATE_NOOP("QObject", "Status: Geloescht");
    if (error == 1)
        return QT_TRANSLATE_NOOP("QObject", "Logindaten falsch");
    if (error == 5)
        return QT_TRANSLATE_NOOP("QObject", "Status: Parser Fehler");
    if (error == 6)
        return QT_TRANSLATE_NOOP("QObject", "Status: Fehler im Dateisystem");
    // From here the first set bit in this order wins: status 3 reports maintenance, not the
    // owner's block. The rights are tested before 512 and 1024, so a member without eFileChange
    // reads "Read-Only" in those states.
    if (status & 1)
        return QT_TRANSLATE_NOOP("QObject", "Status: Disabled for Maintenance");
    if (status & 2)
        return QT_TRANSLATE_NOOP("QObject", "Status: Disabled by Owner");
    if (status & 4)
        return QT_TRANSLATE_NOOP("QObject", "Status: Auf Server geloescht");
    if (status & 8)
        return QT_TRANSLATE_NOOP("QObject", "Status: Physical Disk Limit reached");
    if (status & 16)
        return QT_TRANSLATE_NOOP("QObject", "Status: Depot limit reached");
    if (status == 32)
        return QT_TRANSLATE_NOOP("QObject", "Status: Limit erreicht");
    if (status & 256)
        return QT_TRANSLATE_NOOP("QObject", "Status: Disabled by Provider");
    if (!rights.testFlag(CRightMap::eFileChange))
        return QT_TRANSLATE_NOOP("QObject", "Status: Space is Read-Only");
    if (status & 512)
        return QT_TRANSLATE_NOOP("QObject", "Status: Disabled to Restore");
    if (status & 1024)
        return QT_TRANSLATE_NOOP("QObject", "Status: Auf Server geloescht");
    if (e.getSyncStatus() == 1)
        return QT_TRANSLATE_NOOP("QObject", "Status: Beitritt");
    if (!e.getTransferEnabled())
        return QT_TRANSLATE_NOOP("QObject", "Status: Synchronisation deaktiviert");
    return QT_TRANSLATE_NOOP("QObject", "Status: Ok");
}

// The space's status as its row's tool tip tells it: a refused login names the depot's server,
// and "OK" or a lost connection while transfers wait say when they are tried next.
QString spaceStatusTip(const CSpaceEntry &e, CRightMap::ERightFlags rights)
{
    // Has to come before spaceStatusText, which does not look at the refused login and could
    // answer "Ok" or "Syncing". A space not yet activated is left out and keeps its initialising
    // text.
    if (e.activatedAtStartUp() && depotRefusesLogin(e))
        return QCoreApplication::translate("QObject", "Status: %1 refused the login (user name or password)")
            .arg(e.getDepotServerText());
    const char *text = spaceStatusText(e, rights);
    const bool lost = qstrcmp(text, "Status: Verbindung verloren") == 0;
    const bool ok = qstrcmp(text, "Status: Ok") == 0;
    // Waiting work changes the tip only for these two texts; a running job, an error or a block is
    // the more important message and stays.
    if (!e.getWorkWaits() || !(lost || ok))
        return treeText(text);
    // Without a valid time no retry can be named: a lost connection keeps its plain text, and "Ok"
    // turns into "transfers wait".
    if (!e.getNextTry().isValid())
        return lost ? treeText(text) : QCoreApplication::translate("QObject", "Status: transfers wait");
    const QString next = CGuiHelper::nextTimeText(e.getNextTry());
    return lost ? QCoreApplication::translate("QObject", "Status: connection lost, next try at %1").arg(next)
                : QCoreApplication::translate("QObject", "Status: transfers wait, next try at %1").arg(next);
}

// What the space row shows of its waiting work beside the name, where the tip tells it too: that
// transfers wait and, unless they wait for the person (a refused login), when they are tried next.
QString spaceWaitingText(const CSpaceEntry &e, CRightMap::ERightFlags rights)
{
    if (!e.getWorkWaits())
        return QString();
    const bool refused = e.activatedAtStartUp() && depotRefusesLogin(e);
    const char *text = spaceStatusText(e, rights);
    // A refused login passes whatever the status text is. Otherwise the text must be one of the
    // two that spaceStatusTip extends, so that row and tip agree; while "Syncing" is shown, for
    // example, the row stays without a note.
    if (!refused && qstrcmp(text, "Status: Verbindung verloren") != 0 && qstrcmp(text, "Status: Ok") != 0)
        return QString();
    if (refused || !e.getNextTry().isValid())
        return QCoreApplication::translate("QObject", "transfers wait");
    return QCoreApplication::translate("QObject", "transfers wait, next try at %1")
        .arg(CGuiHelper::nextTimeText(e.getNextTry()));
}

} // namespace

QVariant CTreeItemSpace::data(int column, int role) const
{
    // A fresh copy for each call keeps the row current without a cache. If the space is unknown,
    // even the type role is invalid, and itemType() then reads it as 0, which is ROOT.
    CSpaceEntry entry;
    if (!CExternalSpaceController::instance()->getSpaceEntryCopy(m_SpaceID, entry)) {
        QV_LOG_WARNING << "Could not get Space " << m_SpaceID;
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        return column == 0 ? QVariant(entry.getLocalName()) : QVariant();
    case Qt::DecorationRole:
        if (column != 0)
            return QVariant();
        return CQuorvexIcons::instance()->getIcon(
            Icons::CIconProvider::eGroupSpaces, spaceIconID(entry, entry.getLocalUserRights()));
    case Qt::ToolTipRole:
        return spaceStatusTip(entry, entry.getLocalUserRights());
    case QV_SPACE_WAITING:
        return column == 0 ? QVariant(spaceWaitingText(entry, entry.getLocalUserRights())) : QVariant();
    case QV_ITEM_TYPE:
        return int(SPACE);
    case QV_SPACE_ID:
        return m_SpaceID;
    case QV_LOCAL_ID:
        // A space row's local ID is that of its root folder, taken from the space entry and not
        // from m_LocalID.
        return entry.getLocalSpaceRootFileID();
    case QV_SPACE_SYNC_STATUS:
        return uint(entry.getSyncStatus());
    case QV_SPACE_STATUS:
        return entry.getSpaceStatus();
    case QV_SPACE_TRANSFER_ENABLED:
        return entry.getTransferEnabled() ? 1 : 0;
    default:
        return QVariant();
    }
}

// ---- CTreeItemSpaceFolder ---------------------------------------------------------------------

CTreeItemSpaceFolder::CTreeItemSpaceFolder(quint32 spaceID, CTreeItemSpaceBase *parent)
    : CTreeItemSpaceBase(spaceID, 0, parent)
{
}

QString CTreeItemSpaceFolder::path() const
{
    const CPathEntry *entry = record();
    if (!entry)
        return QString();
    // The record's path must already end with a slash: "/a/" and "b" give "/a/b/". Both values are
    // passed in one arg() call, so a "%2" within the path is not replaced.
    return QStringLiteral("%1%2/").arg(entry->getPath(), entry->getName());
}

QString CTreeItemSpaceFolder::fileSysPath()
{
    // The node's own piece is kept after the first call, but the parents are asked each time, so a
    // renamed folder higher up shows at once. Without a record the piece stays empty and is tried
    // again at the next call.
    if (m_FileSysName.isEmpty()) {
        if (const CPathEntry *entry = record())
            m_FileSysName = entry->getName() + QLatin1Char('/');
    }
    return (m_ParentItem ? m_ParentItem->fileSysPath() : QString()) + m_FileSysName;
}

// Takes the path of the parent folder, not the folder's own. With "/x" and the name "b" the record
// gets "/x/" and the folders below get "/x/b/". File children are passed over, and without a
// record the whole subtree stays as it is.
void CTreeItemSpaceFolder::updatePath(const QString &path)
{
    CPathEntry *entry = record();
    if (!entry)
        return;
    QString parentPath = path;
    if (!parentPath.endsWith(QLatin1Char('/')))
        parentPath += QLatin1Char('/');
    entry->setPath(parentPath);
    const QString own = parentPath + entry->getName() + QLatin1Char('/');
    for (CTreeItemSpaceBase *child : qAsConst(m_ChildItems)) {
        if (!child) {
            qvPrintAssert("child", __FILE__, __LINE__);
            continue;
        }
        if (child->itemType() == SPACE_FOLDER)
            child->updatePath(own);
    }
}

// Changes the name only. The records of the folders below still hold paths with the old name until
// updatePath is called on this node.
void CTreeItemSpaceFolder::setItemName(const QString &name)
{
    CPathEntry *entry = record();
    if (!entry)
        return;
    entry->setName(name);
    // The node's piece of its file-system path follows the rename, so that paths, role 84 of the
    // children and copied URLs name the folder as it is called now.
    if (!m_FileSysName.isEmpty())
        m_FileSysName = name + QLatin1Char('/');
}

QVariant CTreeItemSpaceBase::folderNameOrIcon(int column, int role) const
{
    if (column != 0)
        return QVariant();
    // Any other role is answered with the name, so callers must pass in only the display and
    // decoration roles.
    if (role == Qt::DecorationRole)
        return folderIcon(124);
    const CPathEntry *entry = record();
    return entry ? QVariant(entry->getName()) : QVariant();
}

QVariant CTreeItemSpaceFolder::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::DecorationRole:
        return folderNameOrIcon(column, role);
    case Qt::TextAlignmentRole:
        return column >= 0 && column < 5 ? alignment(column) : QVariant();
    case QV_FILE_CURRENT_IN_FS: {
        const CPathEntry *entry = record();
        return entry ? QVariant(entry->getCurrentInFSVID()) : QVariant(0);
    }
    case QV_PARENT_FS_PATH:
        return parentFileSysPath();
    case QV_FS_NAME:
        // Empty until fileSysPath() has run once on this node, since that call fills it.
        return m_FileSysName;
    default:
        return commonRole(role, SPACE_FOLDER);
    }
}

// ---- CTreeItemSpaceFile -----------------------------------------------------------------------

CTreeItemSpaceFile::CTreeItemSpaceFile(quint32 spaceID, int row, CTreeItemSpaceBase *parent)
    : CTreeItemSpaceBase(spaceID, row, parent)
{
    m_HasChildren = false;
}

CTreeItemSpaceFile::CTreeItemSpaceFile(quint32 spaceID, CTreeItemSpaceBase *parent)
    : CTreeItemSpaceBase(spaceID, parent)
{
    m_HasChildren = false;
}

bool CTreeItemSpaceFile::isArchived()
{
    const CPathEntry *entry = record();
    // Unlike the base class, which answers true, a file without a record counts as not archived.
    return entry && entry->isArchived();
}

// Works as for folders, but the name gets no trailing slash, since nothing is appended below a
// file.
QString CTreeItemSpaceFile::fileSysPath()
{
    if (m_FileSysName.isEmpty()) {
        if (const CPathEntry *entry = record())
            m_FileSysName = entry->getName();
    }
    return (m_ParentItem ? m_ParentItem->fileSysPath() : QString()) + m_FileSysName;
}

void CTreeItemSpaceFile::setItemName(const QString &name)
{
    CPathEntry *entry = record();
    if (!entry)
        return;
    entry->setName(name);
    // An empty piece is left empty: fileSysPath() later fills it from the record, which has the
    // new name by then.
    if (!m_FileSysName.isEmpty())
        m_FileSysName = name;
}

QVariant CTreeItemSpaceFile::data(int column, int role) const
{
    const CPathEntry *entry = record();
    // These roles need no record of the file itself and are answered first, so a row whose record
    // is gone can still be identified; the others return an invalid value then.
    if (role == QV_PARENT_FS_PATH)
        return parentFileSysPath();
    if (role == QV_FS_NAME)
        return m_FileSysName;
    if (role == QV_ITEM_TYPE || role == QV_SPACE_ID || role == QV_LOCAL_ID)
        return commonRole(role, SPACE_FILE);
    if (!entry)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return fileColumn(entry, m_SpaceID, column, true);
    case QV_FILE_ARCHIVED:
        return entry->isArchived();
    case QV_FILE_CONFLICTED:
        return entry->getConflicted();
    case QV_FILE_CURRENT_VERSION:
        return entry->getCurrentVID();
    case QV_FILE_CURRENT_IN_FS:
        return entry->getCurrentInFSVID();
    case QV_FILE_VERSION_NUMBER:
        return entry->getVersionNr();
    default:
        return QVariant();
    }
}

// ---- trash nodes ------------------------------------------------------------------------------

CTreeItemSpaceTrash::CTreeItemSpaceTrash(quint32 spaceID, CTreeItemSpaceBase *parent)
    : CTreeItemSpaceBase(spaceID, parent)
{
}

// Count and size come from the node's own fields, which must be set from outside. While
// m_IsDeleting is set, the text changes and the count role gives 0, but the size column still
// shows m_TrashSize.
QVariant CTreeItemSpaceTrash::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0) {
            if (m_IsDeleting)
                return treeText(QT_TRANSLATE_NOOP("QObject", "Wird geloescht"));
            // The number is filled in after the translation, so a translated text must keep its
            // %1.
            return treeText(QT_TRANSLATE_NOOP("QObject", "Papierkorb (%1)")).arg(m_TrashCount);
        }
        if (column == 1)
            return sizeText(m_TrashSize);
        return QVariant();
    case Qt::DecorationRole:
        return column == 0 ? QVariant(folderIcon(127)) : QVariant();
    case QV_TRASH_COUNT:
        return m_IsDeleting ? 0 : m_TrashCount;
    default:
        return commonRole(role, SPACE_TRASH);
    }
}

CTreeItemTrashFolder::CTreeItemTrashFolder(quint32 spaceID, CTreeItemSpaceBase *parent)
    : CTreeItemSpaceBase(spaceID, parent)
{
    m_HasChildren = false;
}

QVariant CTreeItemTrashFolder::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::DecorationRole:
        return folderNameOrIcon(column, role);
    default:
        return commonRole(role, TRASH_FOLDER);
    }
}

CTreeItemTrashFile::CTreeItemTrashFile(quint32 spaceID, CTreeItemSpaceBase *parent)
    : CTreeItemSpaceBase(spaceID, parent)
{
    m_HasChildren = false;
}

// The type and ID roles work without a record, as for files in the folder. The creator column
// stays empty here, and the icon is that of the normal state for the name's extension.
QVariant CTreeItemTrashFile::data(int column, int role) const
{
    if (role == QV_ITEM_TYPE || role == QV_SPACE_ID || role == QV_LOCAL_ID)
        return commonRole(role, TRASH_FILE);
    const CPathEntry *entry = record();
    if (!entry)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return fileColumn(entry, m_SpaceID, column, false);
    case Qt::DecorationRole:
        return column == 0 ? QVariant(
                   CQuorvexIcons::instance()->getFileIconByName(entry->getName(), CQuorvexIcons::eFileNormal))
                           : QVariant();
    case Qt::ToolTipRole:
        return entry->getPath();
    case Qt::TextAlignmentRole:
        return column >= 0 && column < 5 ? alignment(column) : QVariant();
    default:
        return QVariant();
    }
}

// ---- CFileItemsHash ---------------------------------------------------------------------------

CPathEntry *CFileItemsHash::getEntry(quint32 localID)
{
    const auto it = s_Entries.constFind(localID);
    if (it == s_Entries.constEnd())
        return nullptr;
    if (!it.value()) {
        qvPrintAssert("itm", __FILE__, __LINE__);
        return nullptr;
    }
    return it.value();
}

// Takes over newEntry. A known ID has its record updated in place, so pointers to it stay valid,
// and newEntry is deleted. False means that newEntry was null or is already the stored record.
bool CFileItemsHash::addEntry(CPathEntry *newEntry)
{
    if (!newEntry) {
        qvPrintAssert("newEntry", __FILE__, __LINE__);
        return false;
    }
    const quint32 id = newEntry->getLocID();
    const auto it = s_Entries.find(id);
    if (it != s_Entries.end() && it.value()) {
        CPathEntry *entry = it.value();
        // Without this test the delete below would free the table's own record and leave a
        // dangling pointer under its ID.
        if (entry == newEntry) {
            qvPrintAssert("entry != newEntry", __FILE__, __LINE__);
            return false;
        }
        entry->updateEntry(*newEntry);
        // A record read again keeps the space it was read for.
        if (newEntry->getSpaceID())
            entry->setSpaceID(newEntry->getSpaceID());
        delete newEntry;
        return true;
    }
    s_Entries.insert(id, newEntry);
    return true;
}

void CFileItemsHash::deleteEntry(quint32 localID)
{
    // take() removes the entry before it is freed and gives null for an unknown ID, which delete
    // ignores. Nodes that still carry the ID get null from record() afterwards.
    delete s_Entries.take(localID);
}

void CFileItemsHash::deleteAllEntriesBySpace(quint32 spaceID)
{
    for (auto it = s_Entries.begin(); it != s_Entries.end();) {
        if (it.value() && it.value()->getSpaceID() == spaceID) {
            delete it.value();
            // erase() invalidates the iterator and returns the next one, so the loop steps forward
            // itself only when nothing was removed.
            it = s_Entries.erase(it);
        } else {
            ++it;
        }
    }
}
