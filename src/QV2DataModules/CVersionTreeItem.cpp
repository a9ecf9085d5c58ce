/*
 * Supplies what a view shows for the nodes of a versions tree, one answer per column and role. A
 * node links itself into its parent on construction and takes its whole subtree along on
 * destruction. The data() overrides of the record nodes share one pattern: roles answered from the
 * node's own state come first, then a node without a record returns an empty QVariant, and the
 * remaining roles read the record. A meta entry asks its parent for the file ID, so the parent
 * link matters for answers as well as for layout.
 */
#include "CVersionTreeItem.h"

#include "CGuiHelper.h"
#include "CQuorvexIcons.h"
#include "dbapi/CFileEntry.h"
#include "dbapi/CQDateTimeConverter.h"
#include "dbapi/CVersionEntry.h"
#include "dbapi/CVersionMetaEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceTypes/CRightMap.h"
#include "threading/QVAssert.h"

#include <QColor>
#include <QFont>

namespace {

QIcon publishedIcon()
{
    return CQuorvexIcons::instance()->getIcon(Icons::CIconProvider::eGroupFiles, 97);
}

// QLatin1String wraps the constant without building a QString, and names that differ just in case
// count as equal.
bool sameName(const QString &name, const char *constant)
{
    return name.compare(QLatin1String(constant), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- base -------------------------------------------------------------------------------------

CVersionTreeBaseItem::CVersionTreeBaseItem(quint32 fileID, quint32 spaceID, CVersionTreeBaseItem *parent)
    : m_ParentItem(parent)
    , m_FileID(fileID)
    , m_SpaceID(spaceID)
    , m_HasChildren(true)
    , m_Published(false)
{
    // A node built with a parent is listed here already. Passing it to appendChild() too would
    // list it twice, and deleteChilds() would then delete it twice.
    if (parent)
        parent->m_ChildItems.append(this);
}

CVersionTreeBaseItem::~CVersionTreeBaseItem()
{
    deleteChilds();
}

int CVersionTreeBaseItem::row() const
{
    // Linear search through the siblings. A root gives 0, and a node its parent does not list
    // gives -1. The const_cast is needed because the list holds non-const pointers.
    return m_ParentItem ? m_ParentItem->m_ChildItems.indexOf(const_cast<CVersionTreeBaseItem *>(this)) : 0;
}

CVersionTreeBaseItem *CVersionTreeBaseItem::child(int row)
{
    return row >= 0 && row < m_ChildItems.size() ? m_ChildItems.at(row) : nullptr;
}

void CVersionTreeBaseItem::appendChild(CVersionTreeBaseItem *child)
{
    if (!child) {
        qvPrintAssert("child", __FILE__, __LINE__);
        return;
    }
    // Changes the list alone: the child's m_ParentItem stays as its constructor set it, and row()
    // relies on that pointer.
    m_ChildItems.append(child);
}

void CVersionTreeBaseItem::deleteChildNode(CVersionTreeBaseItem *child)
{
    if (!child)
        return;
    // Unlisted before the delete, because the destructor does not touch the parent's list and
    // would leave a dangling pointer in it.
    m_ChildItems.removeAll(child);
    delete child;
}

void CVersionTreeBaseItem::deleteChilds()
{
    // The member list is emptied before the destructors run, so it holds no pointer to a node that
    // is already gone.
    const QList<CVersionTreeBaseItem *> children = m_ChildItems;
    m_ChildItems.clear();
    qDeleteAll(children);
}

QVariant CVersionTreeBaseItem::data(int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole: {
        static const char *const headers[] = {QT_TRANSLATE_NOOP("QObject", "File ID"),
            QT_TRANSLATE_NOOP("QObject", "Size"), QT_TRANSLATE_NOOP("QObject", "Date"),
            QT_TRANSLATE_NOOP("QObject", "Creator"), QT_TRANSLATE_NOOP("QObject", "Parent")};
        // The table just marks the titles for translation; tr() runs per query and so follows the
        // translator installed at that moment. Columns 0 to 4 have a title, column 5 gives an
        // empty QVariant.
        return column >= 0 && column < 5 ? QVariant(QObject::tr(headers[column])) : QVariant();
    }
    case QV_VERSION_FILE_ID:
        return m_FileID;
    case QV_VERSION_ITEM_TYPE:
        return 0;
    case QV_VERSION_SPACE_ID:
        return m_SpaceID;
    default:
        return QVariant();
    }
}

// ---- file -------------------------------------------------------------------------------------

QString CVersionFileItem::getPath() const
{
    return m_Entry ? m_Entry->getPath() : QString();
}

QVariant CVersionFileItem::data(int column, int role) const
{
    switch (role) {
    case QV_VERSION_FILE_ID:
        return m_FileID;
    case QV_VERSION_ITEM_TYPE:
        return 1;
    case QV_VERSION_SPACE_ID:
        return m_SpaceID;
    case QV_VERSION_PUBLISHED:
        return m_Published;
    default:
        break;
    }
    if (!m_Entry)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return column == 0 ? QVariant(QStringLiteral(" %1").arg(m_Entry->getName())) : QVariant();
    case Qt::DecorationRole:
        if (column != 0)
            return QVariant();
        return m_Published
            ? publishedIcon()
            : CQuorvexIcons::instance()->getFileIconByName(m_Entry->getName(), CQuorvexIcons::eFileNormal);
    case Qt::TextAlignmentRole:
        if (column == 1)
            return int(Qt::AlignRight);
        if (column == 0 || column == 2 || column == 3)
            return int(Qt::AlignLeft);
        return QVariant();
    // A file row answers with the ID of its current version, as text like the version rows do.
    case QV_VERSION_ID:
        return QString::number(m_Entry->getCurrentVersionID());
    case QV_VERSION_PATH:
        return m_Entry->getPath();
    default:
        return QVariant();
    }
}

// ---- version ----------------------------------------------------------------------------------

QVariant CVersionItem::data(int column, int role) const
{
    switch (role) {
    case QV_VERSION_ITEM_TYPE:
        return 2;
    case QV_VERSION_SPACE_ID:
        return m_SpaceID;
    case QV_VERSION_CONFLICTED:
        return m_Conflicted;
    case QV_VERSION_PUBLISHED:
        return m_Published;
    case Qt::BackgroundRole:
        return m_Conflicted ? QVariant(QColor(255, 208, 208, 255)) : QVariant();
    default:
        break;
    }
    if (!m_Entry)
        return QVariant();
    const CVersionEntry &v = *m_Entry;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case 0: {
            // Version 4 with a cloned number of 7 reads "Version 4 (7*)" untranslated; a cloned
            // number of 0 adds nothing.
            QString text = QObject::tr("Version %1").arg(v.getVersionNumber());
            if (v.getClonedVersionNumber() != 0)
                text += QObject::tr(" (%1*)").arg(v.getClonedVersionNumber());
            return text;
        }
        case 1:
            return CGuiHelper::bytesToTextRepresentation(qint64(v.getSize()), 0, 'f', 1, QLatin1Char(' '));
        case 2:
            // With the seconds, as the conflict dialog shows them: versions of one minute differ.
            return CGuiHelper::shortDateTimeText(
                CQDateTimeConverter::convertDoubleToQDateTime(v.getCreated()).toLocalTime(), "QObject", true);
        case 3: {
            CRightMap::ERightFlags rights;
            // The flags are tested just when the rights look-up succeeded. If it fails, or
            // eSeeMembers is not set, the creator column stays empty instead of showing a name.
            if (CExternalSpaceController::instance()->getLocalUserRights(m_SpaceID, rights)
                && rights.testFlag(CRightMap::eSeeMembers))
                return v.getUserName();
            return QVariant();
        }
        case 4: {
            // Parents 3 and 5 give "3,5"; a version without parents leaves the cell empty.
            const QList<int> parents = v.getParentVersionNos();
            if (parents.isEmpty())
                return QVariant();
            QStringList texts;
            for (int n : parents)
                texts << QString::number(n);
            return texts.join(QLatin1Char(','));
        }
        default:
            return QVariant();
        }
    case Qt::DecorationRole: {
        if (column != 0)
            return QVariant();
        if (m_Published)
            return publishedIcon();
        // The order of the tests is the precedence: published, then deleted (bit 2), then
        // conflicted, then grey for a version lacking bit 8. A conflicted version with flags 10
        // has both bits and so gets the deleted icon, though its background is still the conflict
        // colour.
        int state = CQuorvexIcons::eFileNormal;
        if (v.getFlags() & 2)
            state = CQuorvexIcons::eFileDeleted;
        else if (m_Conflicted)
            state = CQuorvexIcons::eFileRed;
        else if (!(v.getFlags() & 8))
            state = CQuorvexIcons::eFileGrey;
        return CQuorvexIcons::instance()->getFileIconByName(QString(), CQuorvexIcons::_FileState_(state));
    }
    case Qt::FontRole:
        // Bold marks the version whose ID equals getCurrentVersionInFSID(), which is compared
        // separately from getCurrentVersionID() below.
        if (v.getID() == v.getCurrentVersionInFSID()) {
            QFont font;
            font.setWeight(75);
            return font;
        }
        return QVariant();
    case Qt::TextAlignmentRole:
        if (column == 1)
            return int(Qt::AlignRight);
        if (column >= 0 && column < 5)
            return int(Qt::AlignLeft);
        return QVariant();
    case QV_VERSION_FILE_ID:
        return QString::number(v.getFileID());
    case QV_VERSION_ID:
        return QString::number(v.getID());
    case QV_VERSION_ARCHIVED:
        // The masked bit is returned, not a bool: 8 or 0 here, and 2 or 0 for QV_VERSION_DELETED.
        // Test for non-zero rather than comparing with 1.
        return uint(v.getFlags() & 8);
    case QV_VERSION_IN_FS:
        return v.getID() == v.getCurrentVersionInFSID();
    case QV_VERSION_DELETED:
        return uint(v.getFlags() & 2);
    case QV_VERSION_IS_CURRENT:
        return v.getID() == v.getCurrentVersionID();
    default:
        return QVariant();
    }
}

// ---- meta entry -------------------------------------------------------------------------------

QVariant CVersionMetaItem::data(int column, int role) const
{
    switch (role) {
    case QV_VERSION_ITEM_TYPE:
        return 3;
    case QV_VERSION_SPACE_ID:
        return m_SpaceID;
    case QV_VERSION_FILE_ID: {
        if (!m_ParentItem)
            return QVariant();
        bool ok = false;
        // A version parent returns its file ID as text, which toUInt() converts back. A version
        // without a record returns an empty QVariant, so ok becomes false and the problem is
        // reported instead of passing on 0 as an ID.
        const uint id = m_ParentItem->data(0, QV_VERSION_FILE_ID).toUInt(&ok);
        if (!ok) {
            qvPrintAssert("ok", __FILE__, __LINE__);
            return QVariant();
        }
        return id;
    }
    default:
        break;
    }
    if (!m_Entry)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0) {
            if (sameName(m_Entry->getName(), C_VERSION_META_NAME_COMMENT))
                return QObject::tr("Comment (%1)").arg(m_Entry->getCreatorName());
            if (sameName(m_Entry->getName(), C_VERSION_META_NAME_PUBLISH))
                return QObject::tr("Public URL: (%1)").arg(m_Entry->getCreatorName());
            return QVariant();
        }
        if (column == 1)
            return m_Entry->getValue();
        return QVariant();
    case QV_VERSION_ID:
        return m_Entry->getVersionID();
    case QV_VERSION_IS_COMMENT:
        return sameName(m_Entry->getName(), C_VERSION_META_NAME_COMMENT);
    case CGuiHelper::cSpansColumnsRole:
        // True from column 1 on, where the value is shown, while the label in column 0 keeps its
        // own cell.
        return column >= 1;
    default:
        return QVariant();
    }
}
