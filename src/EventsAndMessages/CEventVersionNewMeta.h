#pragma once

#include "CEventsFile.h"

// Meta data attached to a version (a comment or a published URL). The inherited
// global id names the version, the inherited local parent id its file.
// The name of the version meta data that carries a user's comment.
const char *const C_VERSION_META_NAME_COMMENT = "Comment";
// The name of the version meta data that carries a published version's public URL, and the type
// of both.
const char *const C_VERSION_META_NAME_PUBLISH = "PublicURL";
const char *const C_VERSION_META_TYPE_QV = "QVMeta";

class CEventVersionNewMeta : public CEventsFile
{
    Q_OBJECT

public:
    explicit CEventVersionNewMeta(QObject *parent = nullptr);
    CEventVersionNewMeta(const CEventVersionNewMeta &other);
    ~CEventVersionNewMeta() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    IGuardedEmit *copyEvent() override;

    // The first argument is the meta entry's global id.
    void setMetaData(const QString &metaId, const QString &type, const QString &name, const QString &value);
    QString getType() const { return m_Type; }
    QString getName() const { return m_Name; }
    QString getValue() const { return m_Value; }
    QString getMetaId() const { return m_MetaId; }

protected:
    QString m_Type;
    QString m_Name;
    QString m_Value;
    QString m_MetaId;
};
