// account modules, in document order.
