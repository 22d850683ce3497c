// studio modules, in document order.
