// Included inside class CDBAPI (public): the operations on moving, renaming, trashing and deleting files; the socket API's reads by global id.
// No include guard: this is a part of the class body.
