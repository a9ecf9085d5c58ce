#include "ATransferObject.h"

#include "threading/LogMessageTemplate.h"

#include <QFile>

ATransferObject::ATransferObject(QObject *parent)
    : QObject(parent)
{
}

ATransferObject::ATransferObject(const ATransferObject &other)
    : QObject(nullptr)
    , APrototypeBase(other)
{
}

ATransferObject::~ATransferObject()
{
    m_PathName.clear();
    m_Buffer.clear();
}

QSharedPointer<QIODevice> ATransferObject::getSource()
{
    QSharedPointer<QIODevice> file(new QFile(m_PathName), &QObject::deleteLater);
    // ReadWrite alone would create a missing source as an empty file (and an upload
    // would send nothing as its content): the source must exist.
    if (file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return file;
    emit doErrorReadingSource();
    QV_LOG_WARNING << "Could not open" << m_PathName;
    return QSharedPointer<QIODevice>();
}

bool ATransferObject::removeOnSource() const
{
    if (!QFile::exists(m_PathName) || QFile::remove(m_PathName))
        return true;
    QV_LOG_WARNING << "Could not remove" << m_PathName;
    return false;
}
