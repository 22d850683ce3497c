// shell modules, in document order.
