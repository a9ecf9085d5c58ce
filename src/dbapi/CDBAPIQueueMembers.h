// Included inside class CDBAPI (public): the operations on the incoming and outgoing event queues and the transfer queues.
// No include guard: this is a part of the class body.
