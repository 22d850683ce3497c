// The release commands: signing away from the feed host, and making a key pair.
#include <sys/stat.h>

#include "fixture.hpp"
#include "release.hpp"

namespace vq::svc::test {
namespace {

// The path is set by its member initialiser before the constructor body creates the folder. The
// destructor uses the error_code form, so a failed clean-up does not throw.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("vq-release-" + toHex(randomBytes(6)));
    TempDir() { fs::create_directories(path); }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string elfProgram(std::size_t size) {
    std::string b(size, 'e');
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the E of "ELF" would be read as part of the escape.
    b.replace(0, 4, "\x7f" "ELF");
    return b;
}

// Puts "release" in front, as on the real command line, and returns the exit code. Output is
// captured and dropped so that expected refusals do not fill the test log.
int run(std::vector<std::string> args, const std::string& publicUrl = "https://feed.example/functions/v1") {
    args.insert(args.begin(), "release");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int rc = releaseCommand(args, publicUrl);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    return rc;
}

// What a third party would run: openssl's own check of the signature over the text.
bool opensslVerifies(const fs::path& dir, const std::string& publicKey, const std::string& text, const std::string& sig) {
    writeFile(dir / "text", text);
    writeFile(dir / "sig.b64", sig);
    // The signature is stored as base64 on one line, which is what -A stands for, and is decoded
    // to binary before the check. Because of "&&", a zero exit means that both steps succeeded.
    const std::string cmd = "openssl base64 -d -A -in '" + (dir / "sig.b64").string() + "' -out '" +
                            (dir / "sig.der").string() + "' && openssl dgst -sha256 -verify '" + publicKey +
                            "' -signature '" + (dir / "sig.der").string() + "' '" + (dir / "text").string() +
                            "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

TEST(ReleaseSign, WritesARecordThatOpensslVerifies) {
    TempDir t;
    const fs::path program = t.path / "velquora-0.96.0";
    const std::string bytes = elfProgram(70000);
    writeFile(program, bytes);
    // The public address ends in a slash here and not in run()'s default. The url expected below
    // has a single slash at the join, so the command must cope with both forms.
    ASSERT_EQ(run({"sign", "--key", VQ_TEST_RELEASE_KEY_FILE, "--platform", "linux-x64", "--version", "0.96.0",
                   "--notes", "Faster start", program.string()},
                  "https://feed.example/functions/v1/"),
              0);
    const json rec = json::parse(readAll(t.path / "release.json"));
    EXPECT_EQ(rec["version"], "0.96.0");
    EXPECT_EQ(rec["notes"], "Faster start");
    EXPECT_EQ(rec["platform"], "linux-x64");
    EXPECT_EQ(rec["file"], "velquora-0.96.0");
    EXPECT_EQ(rec["size"], 70000);
    EXPECT_EQ(rec["sha256"], sha256Hex(bytes));
    EXPECT_EQ(rec["url"], "https://feed.example/functions/v1/update/linux/download/velquora-0.96.0");
    EXPECT_EQ(fs::status(t.path / "release.json").permissions() & fs::perms::all, fs::perms(0644));

    // The exact text under signature: a format name, then platform, version, size, digest and
    // address, each ended by a newline. Changing any byte of this layout makes existing signatures
    // fail to verify.
    const std::string text = "velquora-release-v1\nlinux-x64\n0.96.0\n70000\n" + sha256Hex(bytes) +
                             "\nhttps://feed.example/functions/v1/update/linux/download/velquora-0.96.0\n";
    EXPECT_EQ(releaseText("linux-x64", "0.96.0", 70000, sha256Hex(bytes), rec["url"]), text);
    EXPECT_TRUE(opensslVerifies(t.path, VQ_TEST_RELEASE_PUB_FILE, text, rec["sig"]));
    // Only the platform is altered and the signature must fail, so a record signed for Linux
    // cannot be passed off as one for Windows.
    std::string other = text;
    other.replace(other.find("linux-x64"), 9, "windows-x64");
    EXPECT_FALSE(opensslVerifies(t.path, VQ_TEST_RELEASE_PUB_FILE, other, rec["sig"]));
}

TEST(ReleaseSign, RefusesWhatItCannotSignSoundly) {
    TempDir t;
    const fs::path program = t.path / "velquora", small = t.path / "small";
    writeFile(program, elfProgram(70000));
    // 65535 bytes is one short of 64 KiB and is refused, while the 70000 bytes used elsewhere are
    // accepted.
    writeFile(small, elfProgram(65535));
    const std::string key = VQ_TEST_RELEASE_KEY_FILE, prog = program.string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Rows that leave this out get a valid address, so each row has just one thing wrong with
        // it.
        std::string publicUrl = "https://feed.example/functions/v1";
    } cases[] = {
        {"unknown platform", {"sign", "--key", key, "--platform", "linux", "--version", "1.0.0", prog}},
        {"program of the other platform", {"sign", "--key", key, "--platform", "windows-x64", "--version", "1.0.0", prog}},
        {"two-part version", {"sign", "--key", key, "--platform", "linux-x64", "--version", "1.0", prog}},
        {"too small", {"sign", "--key", key, "--platform", "linux-x64", "--version", "1.0.0", small.string()}},
        {"public key given", {"sign", "--key", VQ_TEST_RELEASE_PUB_FILE, "--platform", "linux-x64", "--version", "1.0.0", prog}},
        {"no key", {"sign", "--platform", "linux-x64", "--version", "1.0.0", prog}},
        {"no public address", {"sign", "--key", key, "--platform", "linux-x64", "--version", "1.0.0", prog}, ""},
        {"address not http", {"sign", "--key", key, "--platform", "linux-x64", "--version", "1.0.0", prog}, "ftp://x/f"},
        {"missing program", {"sign", "--key", key, "--platform", "linux-x64", "--version", "1.0.0", prog + "-gone"}},
    };
    for (const auto& c : cases) {
        EXPECT_NE(run(c.args, c.publicUrl), 0) << c.name;
        // A refusal must leave no record behind. The rows share one folder, so a file written by
        // one row would also show up in those after it.
        EXPECT_FALSE(fs::exists(t.path / "release.json")) << c.name;
    }
}

TEST(ReleaseKeygen, MakesAPrivateKeyOnlyItsOwnerReadsAndKeepsAnExistingOne) {
    TempDir t;
    const fs::path dir = t.path / "keys";
    ASSERT_EQ(run({"keygen", "--out", dir.string()}), 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "release-key.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir / "release-key.pub.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    const std::string before = readAll(dir / "release-key.pem");
    // A second run into the same folder has to fail and leave the key bytes alone, since
    // overwriting a key in use would cut off whoever trusts its public half.
    EXPECT_NE(run({"keygen", "--out", dir.string()}), 0);
    EXPECT_EQ(readAll(dir / "release-key.pem"), before);

    // The pair works: what the new key signs, its public half verifies.
    const fs::path program = t.path / "Velquora.exe";
    std::string exe(70000, '\0');
    // The smallest shape of a Windows program: "MZ" at the start, and at byte 60 the little-endian
    // offset 0x80, where the "PE" mark stands. The mark is built with an explicit length of 4
    // because its two zero bytes would otherwise end the string.
    exe[0] = 'M', exe[1] = 'Z', exe[60] = static_cast<char>(0x80);
    exe.replace(0x80, 4, std::string("PE\0\0", 4));
    writeFile(program, exe);
    ASSERT_EQ(run({"sign", "--key", (dir / "release-key.pem").string(), "--platform", "windows-x64", "--version",
                   "1.2.3", program.string()}),
              0);
    const json rec = json::parse(readAll(t.path / "release.json"));
    const std::string text = releaseText("windows-x64", "1.2.3", 70000, sha256Hex(exe), rec["url"]);
    // The Windows address has no platform part, unlike the Linux one with "update/linux/download".
    EXPECT_EQ(rec["url"], "https://feed.example/functions/v1/update/download/Velquora.exe");
    EXPECT_TRUE(opensslVerifies(t.path, (dir / "release-key.pub.pem").string(), text, rec["sig"]));
    // The test key's public half must reject this signature, which shows that the key named by
    // --key did the signing.
    EXPECT_FALSE(opensslVerifies(t.path, VQ_TEST_RELEASE_PUB_FILE, text, rec["sig"]));
}

}  // namespace
}  // namespace vq::svc::test
