// admin modules, in document order.
