// Included inside class CDBAPI (public): reads and writes that serve many items of one space in
// one statement each, for the archiver's groups. No include guard: this is a part of the class
// body.

// -- The looks of the archiver: one read answers, for each item, what a path look and a
// file-system id look would (pathExists without a lock, liveFileWithFSID).
struct SItemLookRequest
{
    QString path;
    QString name;
    // The item's id on disk; 0 asks nothing by id.
    unsigned long long fsID = 0;
};
struct SItemLookAnswer
{
    // Live entries at the item's place (more than one: the path look raises).
    int placeRows = 0;
    unsigned int placeID = 0;
    bool placeIsDirectory = false;
    // Live files (not folders) with the item's id; one is the file the id look names.
    int fsIDRows = 0;
    unsigned int fsIDFileID = 0;
    QString fsIDPath;
    QString fsIDName;
};
// One answer per item, in the items' order; false when a statement failed.
bool lookAtItems(
    unsigned int spaceID, const QVector<SItemLookRequest> &items, QVector<SItemLookAnswer> &answers);
