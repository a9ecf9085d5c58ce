#include "CFolderDecoration.h"

#include "system/linux/CFolderDecorationLinux.h"

CFolderDecoration::CFolderDecoration()
    : m_Private(nullptr)
{
    initialize();
}

CFolderDecoration::~CFolderDecoration()
{
    finalize();
}

bool CFolderDecoration::initialize()
{
    if (!m_Private)
        m_Private = new CFolderDecorationLinux();
    return true;
}

void CFolderDecoration::finalize()
{
    delete m_Private;
    m_Private = nullptr;
}

bool CFolderDecoration::setDecoration(const QString &folder, const _DecorationType_ &kind)
{
    return m_Private ? m_Private->setDecoration(folder, kind) : false;
}

bool CFolderDecoration::resetDecoration(const QString &folder)
{
    return m_Private ? m_Private->resetDecoration(folder) : false;
}

bool CFolderDecoration::isDecorated(const QString &folder)
{
    return m_Private ? m_Private->isDecorated(folder) : false;
}

bool CFolderDecoration::isAvailable() const
{
    return m_Private && m_Private->isAvailable();
}

QtMsgType CFolderDecoration::failureLevel() const
{
    return isAvailable() ? QtCriticalMsg : QtInfoMsg;
}
