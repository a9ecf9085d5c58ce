// Included inside class CDBAPI (public): the operations on files, folders and the space root; file identity, name confirmation and conflict flags.
// No include guard: this is a part of the class body.
