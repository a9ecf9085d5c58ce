// Included inside class CDBAPI (public): the operations on archive state and fingerprints; version and file metadata.
// No include guard: this is a part of the class body.
