#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

class QDomDocument;

// What one kind of request over one protocol (URL scheme) answers: the HTTP
// status codes that mean success and those that mean failure, in file order.
class CHostConfiguration
{
public:
    CHostConfiguration();
    CHostConfiguration(const QString &protocol, const QList<quint16> &success, const QList<quint16> &fail);
    CHostConfiguration(const CHostConfiguration &other);
    CHostConfiguration &operator=(const CHostConfiguration &other);
    virtual ~CHostConfiguration();

    QString getProtocol() const { return m_Protocol; }
    QList<quint16> getSuccess() const { return m_Success; }
    QList<quint16> getFail() const { return m_Fail; }

private:
    QString m_Protocol;
    QList<quint16> m_Success;
    QList<quint16> m_Fail;
};

// What to expect from one WebDAV host, per protocol: whether upload progress is
// reported, whether an upload may overwrite, whether an upload is verified
// with HEAD, and per request keyword ("PUT", "HEAD", ...) the status codes.
class CWebDAVSettings
{
public:
    // What a LOCK of an unmapped name does (the LOCKMODEL element the compatibility test writes).
    enum ELockModel
    {
        eLockModelUnknown, // not tested (no element, or a text this program does not know)
        eLockNull, // "LOCKNULL": 200, the name stays unmapped until a PUT or MOVE (RFC 2518)
        eLockCreates, // "CREATES": the LOCK makes a locked empty resource (RFC 4918)
        eNoLocks // "NONE": LOCK answered 400, 405 or 501
    };
    static ELockModel lockModelFromText(const QString &text);
    static QString lockModelText(ELockModel model);

    CWebDAVSettings();
    CWebDAVSettings(const CWebDAVSettings &other);
    CWebDAVSettings &operator=(const CWebDAVSettings &other);
    virtual ~CWebDAVSettings();

    // The flag setters keep a value already stored for the protocol: a later
    // reading of a file changes no answer already given.
    void setProgress(const QString &protocol, bool enabled);
    void setUploadOverwrite(const QString &protocol, bool enabled);
    void setVerificationWithHead(const QString &protocol, bool enabled);
    void setLockModel(const QString &protocol, ELockModel model);
    // Appends to the keyword's list; lookups take the first of a protocol.
    void setRequest(const QString &keyword, const CHostConfiguration &configuration);

    // True when the protocol has no flag.
    bool isProgressEnabled(const QString &protocol) const;
    // False when the protocol has no flag.
    bool isUploadOverwriteEnabled(const QString &protocol) const;
    bool verificationWithHead(const QString &protocol) const;
    // eLockModelUnknown when the protocol has none.
    ELockModel lockModel(const QString &protocol) const;
    // (keyword, protocol); empty when either is missing.
    QList<quint16> getSuccessResult(const QString &keyword, const QString &protocol) const;
    QList<quint16> getFailResult(const QString &keyword, const QString &protocol) const;
    bool containsHostAndProtocol(const QString &protocol) const;

private:
    const CHostConfiguration *findConfiguration(const QString &keyword, const QString &protocol) const;

    QHash<QString, QList<CHostConfiguration>> m_Requests;
    QHash<QString, bool> m_Progress;
    QHash<QString, bool> m_UploadOverwrite;
    QHash<QString, bool> m_VerificationWithHead;
    QHash<QString, ELockModel> m_LockModel;
};

// A table of host settings keyed by host name, as a host-settings file
// ("WebDAVSettings.xml", "WebDAVUserSettings.xml") fills it.
typedef QHash<QString, CWebDAVSettings> TWebDAVHostTable;

// What depots showed of ranged writes (a PUT with Content-Range appended to a blob part), by
// WebDAVHostTable::rangeKey: true when they write them, false when they do not. A depot that
// is not in it has shown nothing yet. Kept apart from the host table: a depot may have shown
// it without having run the compatibility test.
typedef QHash<QString, bool> TWebDAVRangeTable;

namespace WebDAVHostTable {
// Two outside providers whose customers reach them under longer host names
// that carry the provider's name; those share the provider's entry.
extern const char *const cSpecialHosts[2];

// The provider's name when the host contains it (letter case significant),
// else the host unchanged.
QString specialHostCheck(const QString &host);

// The behaviour element of a PROTOCOL that tells what the depot showed of ranged writes:
// "TRUE" or "FALSE" (absent: nothing shown yet).
extern const char *const cRangedWritesElement; // "RANGEDWRITES"

// The key of a server in a range table: "<protocol>://<the HOST's URL text>".
QString rangeKey(const QString &host, const QString &protocol);

// Merges the hosts of a host-settings document into the table (and their RANGEDWRITES into
// `ranges`, when given; a value known there already stays). The file is untrusted: when any
// count is wrong the error is logged and the whole file is refused (false), the tables keep
// exactly what they held.
bool mergeDocument(
    const QDomDocument &document, TWebDAVHostTable &table, TWebDAVRangeTable *ranges = nullptr);
} // namespace WebDAVHostTable
