/*
 * Signs a program for release and makes the key pair for that, driven from the command line.
 * releaseCommand sorts the arguments and calls signRelease or makeReleaseKey, whose failures
 * travel as runtime_error and end as exit status 1. signRelease checks its inputs, signs the text
 * built by releaseText and stores the signature in a JSON record beside the program. The signed
 * text and the record must get the same values, or the signature would not match.
 */
#include "release.hpp"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "api.hpp"
#include "crypto.hpp"
#include "files.hpp"

namespace fs = std::filesystem;

namespace vq::svc {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

[[noreturn]] void failWith(const std::string& why) { throw std::runtime_error(why); }

// Searches releasePlatform backwards, so linux-x64 gives linux. A new platform needs an entry in
// both functions; empty means unknown.
std::string folderOf(const std::string& platform) {
    for (const char* f : {"windows", "linux"})
        if (releasePlatform(f) == platform) return f;
    return "";
}

bool isP256(EVP_PKEY* k) {
    char group[64] = {};
    return EVP_PKEY_is_a(k, "EC") &&
           EVP_PKEY_get_utf8_string_param(k, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr) == 1 &&
           std::string(group) == "prime256v1";
}

Key readPrivateKey(const std::string& path) {
    Bio in(BIO_new_file(path.c_str(), "r"), BIO_free);
    if (!in) failWith("cannot read the key " + path);
    // With no callback given, OpenSSL asks on the terminal for the passphrase of an encrypted key.
    Key k(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!k || !isP256(k.get())) failWith(path + " is not a P-256 private key in PEM");
    return k;
}

std::string sign(EVP_PKEY* key, const std::string& text) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t len = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(md.get(), nullptr, &len, data, text.size()) != 1)
        failWith("signing failed");
    std::string sig(len, '\0');
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(sig.data()), &len, data, text.size()) != 1)
        failWith("signing failed");
    // ECDSA signatures vary in length: for P-256 up to 72 bytes are reserved and often 70 or 71
    // used. Without the cut, spare zero bytes would end up in the base64 text.
    sig.resize(len);
    return sig;
}

std::string pem(EVP_PKEY* key, bool privateHalf) {
    Bio out(BIO_new(BIO_s_mem()), BIO_free);
    // No cipher is passed, so the private half comes out unencrypted and its file mode matters.
    const int ok = privateHalf ? PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                               : PEM_write_bio_PUBKEY(out.get(), key);
    char* data = nullptr;
    long n = BIO_get_mem_data(out.get(), &data);
    if (ok != 1 || n <= 0) failWith("cannot write the key");
    // The memory belongs to the BIO and goes away with it, so the text is copied out.
    return std::string(data, static_cast<std::size_t>(n));
}

// Creates the file with exactly these permission bits; never replaces one.
void writeNew(const fs::path& p, const std::string& bytes, mode_t mode) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) failWith("cannot create " + p.string() + (errno == EEXIST ? ": it exists" : ""));
    // The umask can take bits away from the mode given to open; fchmod sets them exactly. A short
    // write counts as failure.
    bool ok = fchmod(fd, mode) == 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close comes first in the condition so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok) failWith("cannot write " + p.string());
}

}  // namespace

std::string releasePlatform(const std::string& folder) {
    if (folder == "windows") return "windows-x64";
    if (folder == "linux") return "linux-x64";
    return "";
}

std::string releaseText(const std::string& platform, const std::string& version, std::int64_t size,
                        const std::string& sha256, const std::string& url) {
    // A newline ends each value, so none may contain one. Changing the order, the first line or
    // the last newline makes signatures over the former text fail to verify.
    return "velquora-release-v1\n" + platform + "\n" + version + "\n" + std::to_string(size) + "\n" + sha256 + "\n" +
           url + "\n";
}

std::string signRelease(const SignRequest& r) {
    const std::string folder = folderOf(r.platform);
    if (folder.empty()) failWith("--platform must be windows-x64 or linux-x64");
    int ver[3];
    if (!parseVersion(r.version, ver)) failWith("--version must be three numbers, each 0 to 9999");
    std::string base = r.publicUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!(base.starts_with("https://") || base.starts_with("http://")) || base.find_first_of(" \t\r\n?#") != std::string::npos)
        failWith("--public-url must be the functions base address launchers use (https://...)");
    // Made absolute so that a bare file name still has a parent folder for the record.
    const fs::path program = fs::absolute(r.program);
    const std::string file = program.filename().string();
    if (!plainFileName(file)) failWith(file + " is not a plain file name (letters, digits, . _ -)");
    Key key = readPrivateKey(r.keyFile);

    std::int64_t size = 0;
    std::string sha;
    if (auto bad = checkReleaseFile(program.string(), folder, size, sha); !bad.empty()) failWith(program.string() + " " + bad);

    const std::string version = trimSpace(r.version);
    // Matches the routes of the service: app.exe for Windows gives /update/download/app.exe, app
    // for Linux gives /update/linux/download/app.
    const std::string url = base + "/update/" + (folder == "windows" ? "" : folder + "/") + "download/" + file;
    nlohmann::ordered_json rec = {{"version", version}, {"notes", r.notes},  {"platform", r.platform},
                                  {"file", file},       {"size", size},      {"sha256", sha},
                                  {"url", url},         {"sig", base64(sign(key.get(), releaseText(r.platform, version, size, sha, url)))}};
    const std::string text = rec.dump(2) + "\n";
    if (text.size() > Releases::kMaxRecord) failWith("the notes are too long: the record must stay within 65,536 bytes");
    // The temporary file sits in the same folder because rename replaces in one step only within
    // one file system; a reader sees the former record or the new one whole.
    const fs::path out = program.parent_path() / "release.json", tmp = program.parent_path() / ".release.json.tmp";
    std::error_code ec;
    // writeNew refuses an existing file, so a leftover from a broken run has to go first.
    fs::remove(tmp, ec);
    writeNew(tmp, text, 0644);
    fs::rename(tmp, out, ec);
    if (ec) failWith("cannot write " + out.string() + ": " + ec.message());
    return out.string();
}

void makeReleaseKey(const std::string& dir, std::string& privatePath, std::string& publicPath) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) failWith("cannot create " + dir + ": " + ec.message());
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    if (!key) failWith("cannot make a key");
    const fs::path priv = fs::path(dir) / "release-key.pem", pub = fs::path(dir) / "release-key.pub.pem";
    // Either file alone is enough to stop, so a half pair is not completed with a half from
    // another key.
    if (fs::exists(priv, ec) || fs::exists(pub, ec)) failWith("a release key is already in " + dir + "; it is kept");
    writeNew(priv, pem(key.get(), true), 0600);
    writeNew(pub, pem(key.get(), false), 0644);
    privatePath = priv.string();
    publicPath = pub.string();
}

int releaseCommand(const std::vector<std::string>& args, const std::string& publicUrl) {
    const char* usage =
        "usage: velquora-service --public-url URL release sign --key FILE --platform windows-x64|linux-x64\n"
        "                            --version X.Y.Z [--notes TEXT] PROGRAM\n"
        "       velquora-service release keygen --out DIR\n";
    const std::string what = args.size() > 1 ? args[1] : "";
    SignRequest req;
    req.publicUrl = publicUrl;
    std::string outDir;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string* opt = a == "--key" ? &req.keyFile : a == "--platform" ? &req.platform
                         : a == "--version" ? &req.version : a == "--notes" ? &req.notes : a == "--out" ? &outDir : nullptr;
        // An option as the last word has no value and ends in the error below; otherwise the next
        // word is taken as it is, even with leading dashes.
        if (opt && i + 1 < args.size()) *opt = args[++i];
        else if (!a.starts_with("--") && req.program.empty()) req.program = a;
        else {
            std::fprintf(stderr, "velquora-service release: unexpected %s\n\n%s", a.c_str(), usage);
            return 2;
        }
    }
    try {
        // A missing platform or version is left to signRelease and gives status 1; a wrong mix of
        // options ends in the usage text and status 2.
        if (what == "sign" && !req.keyFile.empty() && !req.program.empty() && outDir.empty()) {
            std::printf("%s\n", signRelease(req).c_str());
            return 0;
        }
        if (what == "keygen" && !outDir.empty() && req.keyFile.empty() && req.program.empty()) {
            std::string priv, pub;
            makeReleaseKey(outDir, priv, pub);
            std::printf("private key: %s (keep it off the feed host)\npublic key: %s (build the launcher with "
                        "-DVQ_RELEASE_KEY=%s)\n",
                        priv.c_str(), pub.c_str(), pub.c_str());
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velquora-service release %s: %s\n", what.c_str(), e.what());
        return 1;
    }
    std::fprintf(stderr, "%s", usage);
    return 2;
}

}  // namespace vq::svc
