// Signed releases. The release key's private half lives on the signing computer only:
// `release sign` writes a record that the feed serves unchanged, and launchers install
// a release only when its signature verifies with the public half they carry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vq::svc {

// The platform a release folder ("windows", "linux") serves: "windows-x64", "linux-x64";
// empty for any other folder.
std::string releasePlatform(const std::string& folder);
// The exact text a release signature covers.
std::string releaseText(const std::string& platform, const std::string& version, std::int64_t size,
                        const std::string& sha256, const std::string& url);

struct SignRequest {
    std::string keyFile, platform, version, notes, program;
    std::string publicUrl;  // the functions base address launchers use
};
// Signs the program and writes release.json beside it; returns the record's path.
// Throws std::runtime_error with the reason.
std::string signRelease(const SignRequest& r);
// Makes a key pair in `dir`: release-key.pem (0600) and release-key.pub.pem. Throws.
void makeReleaseKey(const std::string& dir, std::string& privatePath, std::string& publicPath);

// The administration command "release sign ..." or "release keygen ..."; returns the
// exit status. It needs no storage, so it runs on a computer away from the feed.
int releaseCommand(const std::vector<std::string>& args, const std::string& publicUrl);

}  // namespace vq::svc
