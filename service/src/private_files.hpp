// Files only the service's own user may read: the data folder holds every address,
// backup, synced record and code hash, and the outbox holds live sign-in codes.
#pragma once
#include <string>

namespace vq::svc {

// Creates the folder (and its parents) if needed and sets it to 0700; error text or empty.
std::string makePrivateDir(const std::string& dir);
// Sets an existing file to 0600 (a file left readable by an older version); error text or empty.
std::string makePrivateFile(const std::string& path);
// Creates a new file, 0600 from the start, and writes the bytes; an existing file or
// link there is an error, never followed. Error text or empty.
std::string writeNewPrivateFile(const std::string& path, const std::string& bytes);

}  // namespace vq::svc
