// Language packs and launcher releases served from folders.
#include <functional>

#include "files.hpp"
#include "fixture.hpp"
#include "release.hpp"

namespace vq::svc::test {
namespace {

using FilesTest = ServiceTest;
// Runs each FilesTest case once per backend, although what they check lies in folders: packs under
// cfg.langDir and releases under cfg.releasesDir. Each case writes files there, asks through
// call(), and often reads stderr, where the service says why it passed a file over.
VQ_BACKENDS(FilesTest);

// extra is pasted in as it stands after the code and a comma, so it must be one or more JSON
// members without a comma at either end, and not empty.
std::string pack(const std::string& code, const std::string& extra = R"("name":"X","version":2)") {
    return R"({"meta":{"code":")" + code + R"(",)" + extra + R"(},"strings":{"Save":"Speichern"}})";
}

TEST_P(FilesTest, OnlyValidLanguagePacksAreOffered) {
    const fs::path lang = cfg.langDir;
    // The x in the raw string delimiter is needed because the name holds a closing bracket
    // followed by a quote, which would end a plain raw string.
    writeFile(lang / "lang-de.json", pack("de", R"x("name":"Deutsch (German)","version":3,"dir":"ltr")x"));
    writeFile(lang / "lang-ar.json", pack("ar", R"("name":"العربية","dir":"rtl")"));
    writeFile(lang / "lang-fr.json", "{not json");
    // A sound pack, but its code says pt while the file name says es. The two must agree.
    writeFile(lang / "lang-es.json", pack("pt"));
    // Valid in form, yet English is not offered as a pack.
    writeFile(lang / "lang-en.json", pack("en"));
    writeFile(lang / "lang-zu.json", R"({"meta":{"code":"zu"},"strings":{"Save":5}})");
    writeFile(lang / "lang-xh.json", R"({"meta":{"code":"xh"}})");
    writeFile(lang / "lang-tn.json", pack("tn", R"("dir":"up")"));
    writeFile(lang / "lang-ts.json", pack("ts", R"("version":"2")"));
    // help must be an object: the text here and the array in the next pack are refused, while the
    // object in lang-st.json passes.
    writeFile(lang / "lang-ss.json", R"({"meta":{"code":"ss"},"strings":{},"help":"<p>Help</p>"})");
    writeFile(lang / "lang-ve.json", R"({"meta":{"code":"ve"},"strings":{},"help":[{"topics":{}}]})");
    writeFile(lang / "lang-st.json", R"({"meta":{"code":"st"},"strings":{},"help":{"noMatch":"Ga go na"}})");
    // Well-formed JSON nested 200 deep, which is refused for its depth.
    writeFile(lang / "lang-nr.json", R"({"meta":{"code":"nr"},"strings":{},"x":)" + std::string(200, '[') + "1" +
                                         std::string(200, ']') + "}");
    writeFile(lang / "lang-NL.json", pack("nl"));
    writeFile(lang / "notes.json", pack("no"));
    // Only "lang-" with two or three lower-case letters names a pack.
    writeFile(lang / "lang-fil.json", pack("fil"));
    // Each of these holds a valid German pack, so only the file name can keep it out. If one got
    // in, the list below would no longer match.
    for (const char* odd : {"lang-d.json", "lang-abcd.json", "lang-d1.json", "lang-de.json.bak", "xlang-de.json", "lang-.json"})
        writeFile(lang / odd, pack("de"));

    ::testing::internal::CaptureStderr();
    // Stderr is captured around this one request because the reasons are logged while the list is
    // being made.
    auto r = call("GET", "lang/list");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.status, 200);
    // Sorted by code. Missing fields get defaults: lang-st.json has neither name, version nor dir
    // and appears as "st", 0 and "ltr".
    EXPECT_EQ(r.body, json::parse(R"x({"packs":[
        {"code":"ar","name":"العربية","version":0,"dir":"rtl"},
        {"code":"de","name":"Deutsch (German)","version":3,"dir":"ltr"},
        {"code":"fil","name":"X","version":2,"dir":"ltr"},
        {"code":"st","name":"st","version":0,"dir":"ltr"}]})x"));
    // Files named like a pack but refused must be named in the log, so that whoever put them there
    // can find out.
    for (const char* f : {"lang-fr.json", "lang-es.json", "lang-en.json", "lang-zu.json", "lang-xh.json",
                          "lang-tn.json", "lang-ts.json", "lang-ss.json", "lang-ve.json", "lang-nr.json"})
        EXPECT_NE(log.find(f), std::string::npos) << f << " not reported";

    auto p = call("GET", "lang/pack/de");
    ASSERT_EQ(p.status, 200);
    EXPECT_EQ(p.body["strings"]["Save"], "Speichern");
    EXPECT_EQ(p.body["meta"]["code"], "de");
    // Covers a broken pack, English, a file with upper-case letters in its name, a badly formed
    // code, an escaped path and a code with the file extension.
    for (const char* bad : {"fr", "en", "nl", "xyz1", "..%2Flang-de", "de.json"})
        EXPECT_EQ(call("GET", std::string("lang/pack/") + bad).status, 404) << bad;

    // A pack replaced on disk is read again.
    writeFile(lang / "lang-fr.json", pack("fr"));
    // Four packs before, five now, without a restart.
    EXPECT_EQ(call("GET", "lang/list").body["packs"].size(), 5u);
    EXPECT_EQ(call("GET", "lang/pack/fr").status, 200);
}

// The smallest Windows program shape the launcher accepts: MZ, a PE offset, "PE\0\0".
std::string windowsProgram(std::size_t size) {
    // size must be at least 132 (0x84), or the header written below doesn't fit within it.
    std::string b(size, '\0');
    b[0] = 'M', b[1] = 'Z';
    // Byte 60 starts the little-endian offset of the PE header. The next three bytes stay zero, so
    // the offset is 0x80, or 128.
    b[60] = static_cast<char>(0x80);
    // The length is given because a string made from the bare literal would end at the first zero
    // byte.
    b.replace(0x80, 4, std::string("PE\0\0", 4));
    for (std::size_t i = 0x100; i < size; ++i) b[i] = static_cast<char>(i * 7);
    return b;
}

// Signs the program with the test key as the release of its folder; returns the record.
json publish(const fs::path& folder, const std::string& version, const std::string& file, const std::string& bytes,
             const std::string& publicUrl = "http://127.0.0.1:8787/functions/v1") {
    // The program must be on disk before signing, since the request names it by path.
    writeFile(folder / file, bytes);
    // The platform is derived from the folder's own name, so the folder must be called "windows"
    // or "linux" as in the tests.
    SignRequest req{VQ_TEST_RELEASE_KEY_FILE, releasePlatform(folder.filename().string()), version, "Fixes",
                    (folder / file).string(), publicUrl};
    // signRelease returns the path of the record it wrote, which is read back here.
    std::ifstream in(signRelease(req));
    return json::parse(in);
}

TEST_P(FilesTest, TheFeedServesTheSignedRecordAsItIs) {
    const fs::path win = fs::path(cfg.releasesDir) / "windows", linux = fs::path(cfg.releasesDir) / "linux";
    EXPECT_EQ(call("GET", "update/latest").status, 404);

    const std::string exe = windowsProgram(70000);
    publish(win, "0.96.0", "Velquora.exe", exe);
    std::string stored;
    // JSON text holds no zero byte, so reading up to one takes in the whole file.
    std::getline(std::ifstream(win / "release.json"), stored, '\0');
    auto r = call("GET", "update/latest");
    ASSERT_EQ(r.status, 200) << r.raw.body;
    // Compares bytes, not parsed JSON: the record must be passed on as stored, not written out
    // anew.
    EXPECT_EQ(r.raw.body, stored);
    EXPECT_EQ(r.body["version"], "0.96.0");
    EXPECT_EQ(r.body["notes"], "Fixes");
    EXPECT_EQ(r.body["size"], exe.size());
    EXPECT_EQ(r.body["sha256"], sha256Hex(exe));
    EXPECT_EQ(r.body["url"], "http://127.0.0.1:8787/functions/v1/update/download/Velquora.exe");
    EXPECT_FALSE(r.body["sig"].get<std::string>().empty());
    EXPECT_EQ(call("GET", "update/windows/latest").raw.body, stored);

    auto d = call("GET", "update/download/Velquora.exe");
    EXPECT_EQ(d.status, 200);
    EXPECT_EQ(d.raw.body, exe);
    // As long as the program, so its size can't be the reason for the 404.
    writeFile(win / "secret.txt", std::string(70000, 's'));
    // Only the file that the record names can be downloaded, and only under its own platform: the
    // record itself, a neighbour and an escaped path are refused.
    for (const char* other : {"update/download/secret.txt", "update/download/release.json",
                              "update/download/..%2Fwindows%2FVelquora.exe", "update/linux/download/Velquora.exe"})
        EXPECT_EQ(call("GET", other).status, 404) << other;

    std::string elf(80000, 'e');
    // The literal is split because the E would otherwise be read as another hex digit of the
    // escape.
    elf.replace(0, 4, "\x7f" "ELF");
    // The address ends in a slash here, and the url checked below must not get a double one.
    publish(linux, "0.96.1", "velquora", elf, "https://api.example.org/functions/v1/");
    r = call("GET", "update/linux/latest");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["url"], "https://api.example.org/functions/v1/update/linux/download/velquora");
    EXPECT_EQ(r.body["sha256"], sha256Hex(elf));
    EXPECT_EQ(call("GET", "update/linux/download/velquora").raw.body, elf);

    // A feed that knows its public address offers only records naming it.
    cfg.publicUrl = "https://api.example.org/functions/v1/";
    restart();
    EXPECT_EQ(call("GET", "update/linux/latest").status, 200);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call("GET", "update/latest").status, 404);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("is not this feed's"), std::string::npos);
}

TEST_P(FilesTest, ReleasesThatAreUnsignedOrFailACheckAreNotOffered) {
    const fs::path win = fs::path(cfg.releasesDir) / "windows";
    const std::string exe = windowsProgram(70000);
    const json signedRecord = publish(win, "1.0.0", "a.exe", exe);
    std::string notPe = exe, replaced = exe;
    // Turns the E of the "PE" mark into X.
    notPe[0x81] = 'X';
    // Well past the headers, so the file keeps its size and its program shape and only its content
    // differs from what was signed.
    replaced[0x200] = 'X';
    // Each case spoils one thing, in the record through edit or in the program through bytes. The
    // test asks only that the release is refused and logged, not which check refused it.
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string bytes = "";  // a.exe as it is on disk; empty: as signed
    } cases[] = {
        {"no sig", [](json& j) { j.erase("sig"); }},
        {"empty sig", [](json& j) { j["sig"] = ""; }},
        {"sig not text", [](json& j) { j["sig"] = 5; }},
        {"signed for Linux", [](json& j) { j["platform"] = "linux-x64"; }},
        {"no platform", [](json& j) { j.erase("platform"); }},
        {"program replaced after signing", [](json&) {}, replaced},
        {"no PE header", [](json&) {}, notPe},
        {"size not the file's", [](json& j) { j["size"] = 70001; }},
        {"65,535 bytes", [](json& j) { j["size"] = 65535; }, windowsProgram(65535)},
        {"not a program", [](json&) {}, std::string(70000, 'z')},
        {"two-part version", [](json& j) { j["version"] = "1.0"; }},
        {"part above 9999", [](json& j) { j["version"] = "1.0.10000"; }},
        {"file outside the folder", [](json& j) { j["file"] = "../f.exe"; }},
        {"missing file", [](json& j) { j["file"] = "g.exe"; }},
        {"url names another file", [](json& j) { j["url"] = "http://127.0.0.1:8787/functions/v1/update/download/b.exe"; }},
        {"record longer than launchers read", [](json& j) { j["notes"] = std::string(70000, 'n'); }},
    };
    // Makes "../f.exe" a file that exists, so that case can't pass merely because the file is
    // missing.
    writeFile(fs::path(cfg.releasesDir) / "f.exe", exe);
    for (const auto& c : cases) {
        // A fresh copy of the good record and a rewritten a.exe keep one case from leaking into
        // the next.
        json j = signedRecord;
        c.edit(j);
        writeFile(win / "a.exe", c.bytes.empty() ? exe : c.bytes);
        writeFile(win / "release.json", j.dump());
        ::testing::internal::CaptureStderr();
        auto r = call("GET", "update/latest");
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.status, 404) << c.name;
        EXPECT_EQ(r.body.value("error", ""), "no_release") << c.name;
        EXPECT_NE(log.find("not offered"), std::string::npos) << c.name;
        // A refused record closes the download as well, even when a.exe itself is unharmed.
        EXPECT_EQ(call("GET", "update/download/a.exe").status, 404) << c.name;
    }
    writeFile(win / "a.exe", exe);
    writeFile(win / "release.json", "[1,2]");
    EXPECT_EQ(call("GET", "update/latest").status, 404);
    // The untouched record and program are offered again, which shows that the refusals came from
    // the edits.
    writeFile(win / "release.json", signedRecord.dump());
    EXPECT_EQ(call("GET", "update/latest").status, 200);
}

TEST(Versions, ParseLikeTheLauncher) {
    // a, b and c count only when ok is true. There must be exactly three numeric parts, each up to
    // 9999, and spaces around the whole are allowed.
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
