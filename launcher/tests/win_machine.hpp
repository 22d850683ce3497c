// A scripted Windows machine for install tests: reg answers from a registry kept in the
// fake file tree, PowerShell scripts decoded, recorded and acted out.
#pragma once
#include <cstring>

#include "fake_platform.hpp"
#include "registry.hpp"

namespace vq::test {

// A lenient decoder: it stops at the first '=' or unknown character and keeps what it has. Six
// bits come in per character and a byte goes out once eight are there, so "YWJj" gives 24 bits and
// "abc".
inline std::string unbase64(const std::string& in) {
    std::string out;
    unsigned buf = 0;
    int bits = 0;
    for (char ch : in) {
        const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(t, ch);
        if (ch == '=' || !at) break;
        // Old bits fall off the top of buf, which does no harm because only the newest ones are
        // read.
        buf = buf << 6 | unsigned(at - t);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buf >> bits) & 0xff);
        }
    }
    return out;
}

// Joins bytes in pairs, low byte first; an odd last byte is dropped. The casts to uint8_t keep
// bytes from 0x80 up from being extended with sign bits.
inline std::string fromUtf16le(const std::string& b) {
    std::u16string s;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) s += char16_t(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8);
    return fromUtf16(s);
}

// Both handlers hold a pointer to this object, so it must not be copied. They read the flags when
// called, which lets a test change the machine between two steps.
struct WinMachine : Harness {
    static constexpr const char* kDesktop = "C:\\Users\\Ann\\Desktop";
    static constexpr const char* kPrograms = "C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    static constexpr const char* kInstallDir = "C:\\Users\\Ann\\AppData\\Local\\Programs\\Velquora";
    static constexpr const char* kInstalledExe = "C:\\Users\\Ann\\AppData\\Local\\Programs\\Velquora\\Velquora.exe";
    // Folder of the fake file tree under which the registry is kept.
    static constexpr const char* kRegRoot = "C:\\REG";

    std::vector<std::string> scripts;  // decoded PowerShell texts, in order
    bool psFails = false, regFails = false, appRunning = false;

    WinMachine() {
        p.dir(kDesktop);
        p.dir(kPrograms);
        p.onRun = [this](const Command& c) { return tool(c); };
        p.onGet = [this](const std::string&, std::size_t) {
            HttpReply r;
            // With no launcher running the request fails as a refused connection; otherwise the
            // answer carries the version header of a running one.
            if (!appRunning) return r.error = "refused", r;
            return reply(200, "QVX-OK", {{"x-qvx-launcher", "0.95.2"}});
        };
    }

    // Acts out one command. A program other than reg and PowerShell succeeds with no output.
    ProcResult tool(const Command& c) {
        ProcResult r;
        r.exitCode = 0;
        if (c.program == "reg") {
            // Only writes fail; other reg commands still answer from the stored keys.
            if (regFails && c.args[0] == "add") {
                r.exitCode = 1;
                r.out = "ERROR: Access is denied.\r\n";
                return r;
            }
            return posixReg(p, kRegRoot, c.args);
        }
        if (c.program != "powershell") return r;
        // The script must be the last argument, in the Base64 of UTF-16 that PowerShell takes as
        // an encoded command.
        std::string s = fromUtf16le(unbase64(c.args.back()));
        // Recorded before the failure below, so a test can also read a script that failed.
        scripts.push_back(s);
        if (psFails) {
            r.exitCode = 1;
            r.err = "  Exception calling CreateShortcut  ";
            return r;
        }
        // The script is recognised by its text. Creating shortcuts leaves both link files in the
        // fake tree; asking for the folders is answered with NAME=path lines.
        if (s.find("CreateShortcut") != std::string::npos) {
            for (const char* f : {kPrograms, kDesktop}) p.file(std::string(f) + "\\Velquora.lnk", "lnk");
            r.out = "LNK=...\r\n";
        } else if (s.find("'DESKTOP='") != std::string::npos) {
            r.out = std::string("DESKTOP=") + kDesktop + "\r\nPROGRAMS=" + kPrograms + "\r\n";
        }
        return r;
    }

    // A sound installation of the given version and bytes.
    void installed(const std::string& version, const std::string& bytes, bool shortcuts = true, bool entry = true) {
        // Writes the files directly, without running the installer. Turning off shortcuts or entry
        // gives an installation with that part missing.
        p.file(kInstalledExe, bytes);
        p.file(std::string(kInstallDir) + "\\version.txt", version);
        if (shortcuts)
            for (const char* f : {kPrograms, kDesktop}) p.file(std::string(f) + "\\Velquora.lnk", "lnk");
        // Goes through the same registry store that tool() reads, so later reg commands find the
        // entry.
        if (entry) posixReg(p, kRegRoot, {"add", kUninstallKey, "/v", "UninstallString", "/t", "REG_SZ", "/d", "x", "/f"});
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> m;
        for (const auto& b : p.boxes) m.push_back(b.text);
        return m;
    }
    // Argument lists of the "reg add" commands, in the order they were run.
    std::vector<std::vector<std::string>> regAdds() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& c : p.ran)
            if (c.program == "reg" && c.args[0] == "add") out.push_back(c.args);
        return out;
    }
};

}  // namespace vq::test
