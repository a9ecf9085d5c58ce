#pragma once

#include "threading/CSingleton.h"

#include <QFlags>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

// The vocabulary of member rights: eleven right flags held in one 32-bit word, the four standard
// roles and the roles the user defines, and the GUI text of every flag. The member events and the
// space records only store and pass the word; this map names it. One instance, reached through
// CSingleton<CRightMap>::instance(); written from the GUI thread only.
class CRightMap : public QObject, public CSingleton<CRightMap>
{
    Q_OBJECT
    friend class CSingleton<CRightMap>;

public:
    enum ERightFlag
    {
        RIGHT_NONE = 0,
        RIGHT_SEE_MEMBERS = 1,
        RIGHT_INVITE_MEMBERS = 2,
        RIGHT_DELETE_MEMBERS = 4,
        RIGHT_CHANGE_RIGHTS = 8,
        RIGHT_RENAME_SPACE = 16,
        RIGHT_DELETE_SPACE_FINALLY = 32,
        RIGHT_PUBLISH_VERSION = 64,
        RIGHT_DELETE_FILE_FINALLY = 128,
        // Part of the standard roles above "Read"; it has no text and belongs to no flag group.
        RIGHT_UNLABELLED = 256,
        RIGHT_RESTORE_FILE = 512,
        RIGHT_MODIFY_FILE = 1024,

        // The spelling the event, database and core layers have used from the start.
        eNone = RIGHT_NONE,
        eSeeMembers = RIGHT_SEE_MEMBERS,
        eInviteMembers = RIGHT_INVITE_MEMBERS,
        eDeleteMembers = RIGHT_DELETE_MEMBERS,
        eChangeRights = RIGHT_CHANGE_RIGHTS,
        eRenameSpace = RIGHT_RENAME_SPACE,
        eDeleteSpaceFinally = RIGHT_DELETE_SPACE_FINALLY,
        ePublishVersion = RIGHT_PUBLISH_VERSION,
        eDeleteFileFinally = RIGHT_DELETE_FILE_FINALLY,
        eRestoreFile = RIGHT_RESTORE_FILE,
        eFileChange = RIGHT_MODIFY_FILE
    };
    Q_DECLARE_FLAGS(ERightFlags, ERightFlag)

    static const QString C_LESEN;
    static const QString C_SCHREIBEN;
    static const QString C_SUPERUSER;
    static const QString C_ADMIN;

    ~CRightMap() override;

    // A role's name as the windows show it: a standard role in the catalogue's language, a role
    // the user named as he named it. Everything stored or looked up keeps the given name; a view
    // showing the shown name keeps the stored one beside it (an action's data, Qt::UserRole).
    static QString shownRoleName(const QString &storedName);

    bool isStandardRight(QString name);
    ERightFlags getAdminKey() const;
    int getRightCount() const;
    unsigned int getKey(QString name) const;
    QString getRight(int key) const;
    ERightFlags getFlags(QString name) const;
    QString getRightNameByFlags(ERightFlags flags) const;
    QString getFlagData(ERightFlags flag) const;
    void setRight(unsigned int key, QString name);
    void setRightFlags(QString name, ERightFlags flags);
    bool deleteRight(QString name);
    unsigned int getLastKey() const;
    QStringList getRights() const;
    QStringList getMemberFlagData() const;
    QStringList getSpaceFlagData() const;
    QStringList getFileFlagData() const;
    // The role list in the settings form: "name,flags," per key, ascending.
    QStringList getAllRightsAndFlags() const;
    void setUserRightsAndFlags(QStringList entries);

private:
    CRightMap();
    void initRights();
    QStringList flagTexts(std::initializer_list<int> flags) const;

    QMap<unsigned int, QString> m_RightNames;
    QMap<ERightFlags, QString> m_FlagTexts;
    QMap<QString, ERightFlags> m_RightFlags;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CRightMap::ERightFlags)
Q_DECLARE_METATYPE(CRightMap::ERightFlags)
