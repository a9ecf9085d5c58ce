// Included inside class CDBAPI (public): the operations on version records and look-ups; version deletion and version flags.
// No include guard: this is a part of the class body.
