// Members of CDBSpaceModelAPI, included inside the class body.
