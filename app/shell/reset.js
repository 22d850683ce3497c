// Completes a pending factory reset before anything else touches storage.
