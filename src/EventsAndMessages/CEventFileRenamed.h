#pragma once

#include "CEventsFile.h"

// A file got a new name.
class CEventFileRenamed : public CEventsFile
{
    Q_OBJECT

public:
    explicit CEventFileRenamed(QObject *parent = nullptr);
    CEventFileRenamed(const CEventFileRenamed &other);
    ~CEventFileRenamed() override;

    QDataStream &serializeObject(QDataStream &stream) override;
    QDataStream &deSerializeObject(QDataStream &stream, unsigned char streamVersion) override;
    void serializeObjectXml(CSerializeXmlFactory &factory) const override;
    unsigned char getClassTypeID() const override;
    unsigned int getClassVersion() const override;
    CEventFileRenamed *copyEvent() override;

    QString getNewFileName();
    void setNewFileName(const QString &newFileName);

protected:
    QString m_NewFileName;
};
