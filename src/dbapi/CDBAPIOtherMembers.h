// Included inside class CDBAPI (public): the operations on invitations, log positions, socket-API configurations, notification messages and the history tables.
// No include guard: this is a part of the class body.
