/*
 * Makes folders and files that only their owner may open, reporting by returned text: empty for
 * success, otherwise the system's reason.
 */
#include "private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace vq::svc {

std::string makePrivateDir(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Applied to a folder that already existed too; parents made on the way keep their default
    // bits.
    if (!ec) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return ec ? ec.message() : "";
}

std::string makePrivateFile(const std::string& path) {
    if (::chmod(path.c_str(), 0600) != 0 && errno != ENOENT) return std::strerror(errno);
    return "";
}

std::string writeNewPrivateFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Copied before close and unlink, which may change errno.
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return why;
        }
        // A write may take only part: with 4 of 10 bytes done, the next round sends the last 6.
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(path.c_str());
        return why;
    }
    return "";
}

}  // namespace vq::svc
