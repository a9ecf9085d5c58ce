// Members of CDBFileSystemAPI, included inside the class body: the checks of
// names received from other members, and the application of received
// creations, new versions, make-currents and conflict resolutions.

// Whether a name received from another member (or a depot, the socket API)
// may become a tbl_file Name: not empty, not "." or "..", and without "/" or
// NUL inside. Nothing else is refused: names are stored byte-exact.
static bool isAcceptableReceivedName(const QString &name);
// Whether a received folder path has the stored form ("/" or "/a/b/") and
// every segment of it is an acceptable name.
static bool isAcceptableReceivedPath(const QString &path);
// Refuse what the checks above refuse, with a CDBFileSystemException (codes
// -1/-1) naming the offending text; callers run them before anything is stored.
void requireAcceptableReceivedName(const char *function, const QString &name);
void requireAcceptableReceivedPath(const char *function, const QString &path);
