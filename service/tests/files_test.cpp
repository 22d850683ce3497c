// Language packs and launcher releases served from folders.
#include "files.hpp"
#include "fixture.hpp"

namespace vq::svc::test {
namespace {

using FilesTest = ServiceTest;
VQ_BACKENDS(FilesTest);

std::string pack(const std::string& code, const std::string& extra = R"("name":"X","version":2)") {
    return R"({"meta":{"code":")" + code + R"(",)" + extra + R"(},"strings":{"Save":"Speichern"}})";
}

TEST_P(FilesTest, OnlyValidLanguagePacksAreOffered) {
    const fs::path lang = cfg.langDir;
    writeFile(lang / "lang-de.json", pack("de", R"x("name":"Deutsch (German)","version":3,"dir":"ltr")x"));
    writeFile(lang / "lang-ar.json", pack("ar", R"("name":"العربية","dir":"rtl")"));
    writeFile(lang / "lang-fr.json", "{not json");
    writeFile(lang / "lang-es.json", pack("pt"));
    writeFile(lang / "lang-en.json", pack("en"));
    writeFile(lang / "lang-zu.json", R"({"meta":{"code":"zu"},"strings":{"Save":5}})");
    writeFile(lang / "lang-xh.json", R"({"meta":{"code":"xh"}})");
    writeFile(lang / "lang-tn.json", pack("tn", R"("dir":"up")"));
    writeFile(lang / "lang-ts.json", pack("ts", R"("version":"2")"));
    writeFile(lang / "lang-NL.json", pack("nl"));
    writeFile(lang / "notes.json", pack("no"));

    ::testing::internal::CaptureStderr();
    auto r = call("GET", "lang/list");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, json::parse(R"x({"packs":[
        {"code":"ar","name":"العربية","version":0,"dir":"rtl"},
        {"code":"de","name":"Deutsch (German)","version":3,"dir":"ltr"}]})x"));
    for (const char* f : {"lang-fr.json", "lang-es.json", "lang-en.json", "lang-zu.json", "lang-xh.json",
                          "lang-tn.json", "lang-ts.json"})
        EXPECT_NE(log.find(f), std::string::npos) << f << " not reported";

    auto p = call("GET", "lang/pack/de");
    ASSERT_EQ(p.status, 200);
    EXPECT_EQ(p.body["strings"]["Save"], "Speichern");
    EXPECT_EQ(p.body["meta"]["code"], "de");
    for (const char* bad : {"fr", "en", "nl", "xyz1", "..%2Flang-de", "de.json"})
        EXPECT_EQ(call("GET", std::string("lang/pack/") + bad).status, 404) << bad;

    // A pack replaced on disk is read again.
    writeFile(lang / "lang-fr.json", pack("fr"));
    EXPECT_EQ(call("GET", "lang/list").body["packs"].size(), 3u);
    EXPECT_EQ(call("GET", "lang/pack/fr").status, 200);
}

// The smallest Windows program shape the launcher accepts: MZ, a PE offset, "PE\0\0".
std::string windowsProgram(std::size_t size) {
    std::string b(size, '\0');
    b[0] = 'M', b[1] = 'Z';
    b[60] = static_cast<char>(0x80);
    b.replace(0x80, 4, std::string("PE\0\0", 4));
    for (std::size_t i = 0x100; i < size; ++i) b[i] = static_cast<char>(i * 7);
    return b;
}

void publish(const fs::path& folder, const std::string& version, const std::string& file, const std::string& bytes) {
    writeFile(folder / "release.json", json{{"version", version}, {"notes", "Fixes"}, {"file", file}}.dump());
    if (!bytes.empty()) writeFile(folder / file, bytes);
}

TEST_P(FilesTest, TheUpdateFeedDescribesTheProgramItServes) {
    const fs::path win = fs::path(cfg.releasesDir) / "windows", linux = fs::path(cfg.releasesDir) / "linux";
    EXPECT_EQ(call("GET", "update/latest").status, 404);

    const std::string exe = windowsProgram(70000);
    publish(win, "0.96.0", "Velquora.exe", exe);
    auto r = call("GET", "update/latest");
    ASSERT_EQ(r.status, 200) << r.raw.body;
    EXPECT_EQ(r.body["version"], "0.96.0");
    EXPECT_EQ(r.body["notes"], "Fixes");
    EXPECT_EQ(r.body["size"], exe.size());
    EXPECT_EQ(r.body["sha256"], sha256Hex(exe));
    EXPECT_EQ(r.body["url"], "http://127.0.0.1:8787/functions/v1/update/download/Velquora.exe");
    EXPECT_EQ(call("GET", "update/windows/latest").body, r.body);

    auto d = call("GET", "update/download/Velquora.exe");
    EXPECT_EQ(d.status, 200);
    EXPECT_EQ(d.raw.body, exe);
    writeFile(win / "secret.txt", std::string(70000, 's'));
    for (const char* other : {"update/download/secret.txt", "update/download/release.json",
                              "update/download/..%2Fwindows%2FVelquora.exe", "update/linux/download/Velquora.exe"})
        EXPECT_EQ(call("GET", other).status, 404) << other;

    std::string elf(80000, 'e');
    elf.replace(0, 4, "\x7f" "ELF");
    publish(linux, "0.96.1", "velquora", elf);
    cfg.publicUrl = "https://api.example.org/functions/v1/";
    restart();
    r = call("GET", "update/linux/latest");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["url"], "https://api.example.org/functions/v1/update/linux/download/velquora");
    EXPECT_EQ(r.body["sha256"], sha256Hex(elf));
    EXPECT_EQ(call("GET", "update/linux/download/velquora").raw.body, elf);
}

TEST_P(FilesTest, ReleasesThatFailACheckAreNotOffered) {
    const fs::path win = fs::path(cfg.releasesDir) / "windows";
    std::string notPe = windowsProgram(70000);
    notPe[0x81] = 'X';
    struct Case {
        const char* name;
        std::string version, file, bytes;
    } cases[] = {
        {"65,535 bytes", "1.0.0", "a.exe", windowsProgram(65535)},
        {"not a program", "1.0.0", "b.exe", std::string(70000, 'z')},
        {"no PE header", "1.0.0", "c.exe", notPe},
        {"two-part version", "1.0", "d.exe", windowsProgram(70000)},
        {"part above 9999", "1.0.10000", "e.exe", windowsProgram(70000)},
        {"file outside the folder", "1.0.0", "../f.exe", ""},
        {"missing file", "1.0.0", "g.exe", ""},
    };
    writeFile(fs::path(cfg.releasesDir) / "f.exe", windowsProgram(70000));
    for (const auto& c : cases) {
        publish(win, c.version, c.file, c.bytes);
        ::testing::internal::CaptureStderr();
        auto r = call("GET", "update/latest");
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.status, 404) << c.name;
        EXPECT_EQ(r.body.value("error", ""), "no_release") << c.name;
        EXPECT_NE(log.find("not offered"), std::string::npos) << c.name;
    }
    writeFile(win / "release.json", "[1,2]");
    EXPECT_EQ(call("GET", "update/latest").status, 404);
}

TEST(Versions, ParseLikeTheLauncher) {
    struct Case {
        const char* text;
        bool ok;
        int a, b, c;
    } cases[] = {
        {"0.95.2", true, 0, 95, 2}, {" 1.2.3 ", true, 1, 2, 3}, {"9999.0.9999", true, 9999, 0, 9999},
        {"1.2", false, 0, 0, 0},    {"1.2.3.4", false, 0, 0, 0}, {"1.2.10000", false, 0, 0, 0},
        {"1..3", false, 0, 0, 0},   {"1.2.x", false, 0, 0, 0},   {"-1.2.3", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int v[3] = {0, 0, 0};
        EXPECT_EQ(parseVersion(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ((std::vector<int>{v[0], v[1], v[2]}), (std::vector<int>{c.a, c.b, c.c})) << c.text;
        }
    }
}

}  // namespace
}  // namespace vq::svc::test
