#pragma once

#include "fsFilter/CFSFilter.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtTest>

namespace FilterTest {

typedef CFSFilterTypes T;

// The four modules the built-in excludes are made for.
inline QList<T::_FSFilterModule_> defaultModules()
{
    return {T::ModuleWatcher, T::ModuleScanner, T::ModuleArchiver, T::ModuleCopyController};
}

inline QList<T::_FSFilterModule_> allModules()
{
    return {T::ModuleWatcher, T::ModuleScanner, T::ModuleArchiver, T::ModuleSynchronizer, T::ModuleRuleEngine,
        T::ModuleMessageBuilder, T::ModuleCopyController};
}

inline QString moduleName(T::_FSFilterModule_ module)
{
    switch (module) {
    case T::ModuleWatcher:
        return QStringLiteral("watcher");
    case T::ModuleScanner:
        return QStringLiteral("scanner");
    case T::ModuleArchiver:
        return QStringLiteral("archiver");
    case T::ModuleSynchronizer:
        return QStringLiteral("synchronizer");
    case T::ModuleRuleEngine:
        return QStringLiteral("ruleEngine");
    case T::ModuleMessageBuilder:
        return QStringLiteral("messageBuilder");
    case T::ModuleCopyController:
        return QStringLiteral("copyController");
    }
    return QStringLiteral("module%1").arg(quint32(module));
}

// The texts of a list of settings, in order.
inline QStringList texts(const CFSFilter::TSettingList &settings)
{
    QStringList result;
    for (const CFSFilterSetting &setting : settings)
        result << setting.getText();
    return result;
}

// Adds to one list by its index.
inline bool addTo(
    CFSFilter &filter, int list, T::_FSFilterModule_ module, T::_FSFilterType_ type, const QString &text)
{
    switch (list) {
    case CFSFilter::ListDirectories:
        return filter.addDirectoriesFilter(module, type, text);
    case CFSFilter::ListFiles:
        return filter.addFilesFilter(module, type, text);
    case CFSFilter::ListPaths:
        return filter.addPathsFilter(module, type, text);
    case CFSFilter::ListFileTypes:
        return filter.addFileTypesFilter(module, type, text);
    case CFSFilter::ListNamePrefixes:
        return filter.addNamePrefixesFilter(module, type, text);
    case CFSFilter::ListNameSuffixes:
        return filter.addNameSuffixesFilter(module, type, text);
    case CFSFilter::ListDirRegExpressions:
        return filter.addDirRegExpressionsFilter(module, type, text);
    case CFSFilter::ListFileRegExpressions:
        return filter.addFileRegExpressionsFilter(module, type, text);
    case CFSFilter::ListPathRegExpressions:
        return filter.addPathRegExpressionsFilter(module, type, text);
    }
    return false;
}

inline CFSFilter::TSettingList listOf(const CFSFilter &filter, int list, T::_FSFilterModule_ module)
{
    switch (list) {
    case CFSFilter::ListDirectories:
        return filter.getExcludeDirectories(module);
    case CFSFilter::ListFiles:
        return filter.getExcludeFiles(module);
    case CFSFilter::ListPaths:
        return filter.getExcludePaths(module);
    case CFSFilter::ListFileTypes:
        return filter.getExcludeFileTypes(module);
    case CFSFilter::ListNamePrefixes:
        return filter.getExcludeNamePrefixes(module);
    case CFSFilter::ListNameSuffixes:
        return filter.getExcludeNameSuffixes(module);
    case CFSFilter::ListDirRegExpressions:
        return filter.getExcludeDirRegExpressions(module);
    case CFSFilter::ListFileRegExpressions:
        return filter.getExcludeFileRegExpressions(module);
    case CFSFilter::ListPathRegExpressions:
        return filter.getExcludePathRegExpressions(module);
    }
    return CFSFilter::TSettingList();
}

inline CFSFilter::TSettingHash wholeListOf(const CFSFilter &filter, int list)
{
    switch (list) {
    case CFSFilter::ListDirectories:
        return filter.getExcludeDirectories();
    case CFSFilter::ListFiles:
        return filter.getExcludeFiles();
    case CFSFilter::ListPaths:
        return filter.getExcludePaths();
    case CFSFilter::ListFileTypes:
        return filter.getExcludeFileTypes();
    case CFSFilter::ListNamePrefixes:
        return filter.getExcludeNamePrefixes();
    case CFSFilter::ListNameSuffixes:
        return filter.getExcludeNameSuffixes();
    case CFSFilter::ListDirRegExpressions:
        return filter.getExcludeDirRegExpressions();
    case CFSFilter::ListFileRegExpressions:
        return filter.getExcludeFileRegExpressions();
    case CFSFilter::ListPathRegExpressions:
        return filter.getExcludePathRegExpressions();
    }
    return CFSFilter::TSettingHash();
}

// Lists compared with their types, entry by entry.
inline QString describe(const CFSFilter::TSettingHash &hash)
{
    QStringList lines;
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) {
        QStringList entries;
        for (const CFSFilterSetting &setting : it.value())
            entries << QStringLiteral("%1:%2").arg(setting.getText()).arg(qint32(setting.getType()));
        lines << QStringLiteral("%1=[%2]").arg(quint32(it.key())).arg(entries.join(QLatin1Char('|')));
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

inline QString describeFilter(const CFSFilter &filter)
{
    QStringList parts;
    for (int list = 0; list < CFSFilter::ListCount; ++list)
        parts << QStringLiteral("list %1:\n%2").arg(list).arg(describe(wholeListOf(filter, list)));
    QStringList options;
    const CFSFilter::TOptionsHash all = filter.getFilterOptions();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it)
        options << QStringLiteral("%1=%2").arg(quint32(it.key())).arg(quint32(it.value()));
    options.sort();
    parts << QStringLiteral("options: ") + options.join(QLatin1Char(','));
    parts << QStringLiteral("space: %1 %2").arg(filter.getSpaceID()).arg(filter.getSpacePath());
    return parts.join(QLatin1Char('\n'));
}

// Collects the log lines of a stretch of a test (on top of QtTest's own handler).
class LogCapture
{
public:
    LogCapture()
    {
        s_Current = this;
        m_Previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_Previous);
        s_Current = nullptr;
    }
    QStringList lines(QtMsgType type) const
    {
        QMutexLocker locker(&m_Mutex);
        return m_Lines.value(type);
    }
    int count(QtMsgType type, const QString &text) const
    {
        int n = 0;
        for (const QString &line : lines(type))
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    int total() const
    {
        QMutexLocker locker(&m_Mutex);
        int n = 0;
        for (const QStringList &l : m_Lines)
            n += l.size();
        return n;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (LogCapture *self = s_Current) {
            QMutexLocker locker(&self->m_Mutex);
            self->m_Lines[type] << message;
        }
    }

    static inline LogCapture *s_Current = nullptr;
    QtMessageHandler m_Previous;
    mutable QMutex m_Mutex;
    QHash<int, QStringList> m_Lines;
};

} // namespace FilterTest

Q_DECLARE_METATYPE(CFSFilterTypes::_FSFilterModule_)
Q_DECLARE_METATYPE(CFSFilterTypes::_FSFilterType_)
Q_DECLARE_METATYPE(CFSFilterTypes::_FSFilterOptions_)
