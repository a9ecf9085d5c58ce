// Included inside class CDBAPI (public): the operations on space records, creation, settings, deletion, metadata and statistics.
// No include guard: this is a part of the class body.
