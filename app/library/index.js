// library modules, in document order.
