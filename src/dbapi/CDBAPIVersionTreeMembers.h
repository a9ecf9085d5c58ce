// Included inside class CDBAPI (public): the operations on the version tree and its conflicts; current versions and version numbers.
// No include guard: this is a part of the class body.
