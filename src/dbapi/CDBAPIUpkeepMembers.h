// Members of CDBAPI for the schema upkeep of the version upgrades, text
// collations, table repair and whole-column updates (CDBAPISchemaUpkeep.cpp,
// CDBAPICollationUpkeep.cpp, CDBAPITableRepair.cpp). A fragment of the class:
// CDBAPI.h includes it at the end of the class body, so it has no include guard.
//
// Names put into these statements (tables, columns, indexes, engines) must be
// plain identifiers, [A-Za-z0-9_]+; anything else is refused with a critical
// log line and the answer false, and no statement runs. Definitions, clause
// lists, value expressions and conditions are SQL fragments that the callers
// write as built-in constants.

public:
// ---- Schema changes: true when the statement ran ----------------------------
// A change whose execution answers false is tried once more.
bool alterTableAddColumn(QString table, QString column, QString definition);
bool alterTableAddColumnAfterColumn(QString table, QString column, QString definition, QString afterColumn);
bool alterTableDropColumn(QString table, QString column);
bool alterTableChangeColumn(QString table, QString column, QString newColumn, QString definition);
bool alterTableChangeColumnAfterColumn(
    QString table, QString column, QString newColumn, QString definition, QString afterColumn);
bool alterTableAlterColumn(const QString &table, const QString &column, const QString &action);
bool alterTableChangeEngine(QString table, QString engine);
bool alterTable(QString table, QString clauses);
// `columns` is the parenthesised column list, "(SpaceID, Path(40))".
bool createIndex(QString index, QString table, QString columns);
// "UPDATE table SET target = source", with " WHERE condition" when one is given.
bool copyColumnValues(QString table, QString targetColumn, QString sourceExpression, QString condition);

// ---- Schema tests on the database "qv2" ----------------------------------------
bool tableExists(QString table);
// Throws a CDBAPIException (20/203) when the catalogue shows the column twice.
bool columnExists(QString table, QString column);
// True when the column has a default other than NULL.
bool defaultExists(QString table, QString column);
// True when the index exists (an index over several columns counts once).
bool indexExists(QString table, QString index);
// True when a table of the schema uses the program's storage engine.
bool engineTypePBXT();

// Converts every table of the database to the program's storage engine;
// the answer of the last conversion (true without tables).
bool getAlterColumns();
// Copies the first name, last name and e-mail columns of every user row
// into user meta rows, in a transaction of its own unless one is open.
bool convertUserProfileData();

// ---- Text collations of the connection's database -----------------------------
// Gives the columns of CDBSchema::caseInsensitiveNameColumns() that still
// have another collation than the schema's case-insensitive one, keeping their
// type, NULL rule, default and rows; a column already converted is left
// alone. A column whose conversion would make two rows of a unique key
// equal (or whose type or default cannot be kept) keeps its collation,
// with a critical log line. True when no column had to be left.
bool convertCaseInsensitiveNameColumns();

// ---- Look-up indexes of the connection's database ------------------------------
// Adds the indexes of CDBSchema::lookUpIndexes() that a table of the
// database lacks, one change per table, each logged; tables that have them
// all are left alone. True when nothing was missing or every change worked.
bool addMissingLookUpIndexes();

// ---- Tables of the connection's database ---------------------------------------
// Creates the tables of CDBSchema that a database made by an earlier schema
// lacks, each logged; existing tables are left alone. True when nothing was
// missing or every table could be made. The table of own changes not yet read back, added to
// an older database, takes over the entries' counters: one row without a time stamp per
// counted change; when that fails the table goes again, so the next start does it anew.
bool addMissingTables();
// Adds the columns of CDBSchema::addedColumns() that an existing table lacks, each logged (part
// of addMissingTables); the rows keep their values and get the column's default.
bool addMissingColumns();
// The carry-over of the counters into the own-change rows; false (logged) on a failure.
bool carryOverNameConfirmed();
// The rows of the tables the ledger took over (an older database's given-up blobs and passed log
// entries) carried over into tbl_ledger, each table dropped once its rows are there (part of
// addMissingTables); false (logged) when one could not be, which then stays for the next start.
bool carryOverIntoLedger();

// The user name of the member owning the device `globalDeviceID` in the
// space; throws a CDBAPIException (20/205) when there is none or several.
bool getUserNameByGlobalDeviceID(unsigned int spaceID, const QByteArray &globalDeviceID, QString &userName);

// ---- Repair and column updates ------------------------------------------------------
// Repairs every table of "qv2"; false when there is none or one repair failed.
bool repairTables();
// True when the server repaired the table (or it needs no repair); never throws.
bool repairTable(QString table);
// "Update table SET column = value" for every row; never throws.
bool updateTable(QString table, QString column, QString value);
// The same for the rows that match the condition.
bool updateTableWithCondition(QString table, QString column, QString value, QString condition);

private:
// True (after a critical log line) when a name is not a plain identifier.
bool refuseUnsafeNames(const char *function, std::initializer_list<QString> names) const;
// Prepares and runs one schema statement on a query of its own; with
// `retry` an execution that answers false is tried once more.
bool runSchemaStatement(const QString &statement, bool retry);
// The row count of an executed SELECT; throws a CDBAPIException (10/104)
// when it cannot be read.
int rowCountOrThrow(QSqlQuery &query, const char *function);
// Why giving `column` the case-insensitive collation would break a unique
// key of `table` (two rows becoming equal, or keys that cannot be read);
// empty when it would not.
QString uniqueKeyCollision(const QString &table, const QString &column);
// "[connection]\nQuery: last query", the message of the upkeep's exceptions.
QByteArray upkeepErrorMessage() const;
// Runs one REPAIR TABLE; true when the server reports no failure.
bool runRepair(const QString &table);
static bool repairSucceeded(QSqlQuery &query);
