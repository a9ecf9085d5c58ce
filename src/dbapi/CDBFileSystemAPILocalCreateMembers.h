// Members of CDBFileSystemAPI, included inside the class body.
