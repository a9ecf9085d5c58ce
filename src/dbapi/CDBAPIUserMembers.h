// Included inside class CDBAPI (public): the operations on members, their metadata, devices and keys.
// No include guard: this is a part of the class body.
