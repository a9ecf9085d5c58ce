#pragma once

#include "threading/CSingleton.h"

#include <QString>

// Where the filter files lie: in the filter folder of the program's resources folder.
extern const char *const C_DEFAULT_FS_FILTER_FOLDER;
extern const char *const C_DEFAULT_FS_FILTER_FILE;

class CFSFilterConfig : public CSingleton<CFSFilterConfig>
{
public:
    // Which program the filter classes serve. The file-system events daemon selects its variant
    // once at start, before any filter exists: it finds its resources from its working folder and
    // excludes only what the exclude lists name.
    enum _Variant_
    {
        eProgramVariant = 0,
        eDaemonVariant = 1
    };
    typedef _Variant_ TVariant;
    static void selectVariant(TVariant variant);
    static TVariant variant();

    // The resources folder of the global data.
    CFSFilterConfig();
    // A resources folder of the caller's choice (tests, tools).
    explicit CFSFilterConfig(const QString &resourcesPath);
    ~CFSFilterConfig() override;

    // Fills the three paths (once; later calls keep them); logs them; true.
    bool initialize();
    void finalize();

    // The resources folder, with a trailing "/".
    QString getDefaultAppBinPath() const;
    // The filter folder and the default filter file: bare, or absolute under the resources folder.
    QString getDefaultFilterPath(bool absolute) const;
    QString getDefaultFilterFile(bool absolute) const;
    // Every space uses the default filter file.
    QString getSpaceFilterFile(quint32 spaceID, bool absolute) const;

private:
    QString m_AppResourcesPath;
    QString m_DefaultFilterFile;
    QString m_DefaultFilterFolder;
};
