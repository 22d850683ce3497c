#include "registry.hpp"

#include <map>

#include "util.hpp"

namespace vq {

std::string parseRegSz(const std::string& out) {
    for (const auto& line : split(out, '\n')) {
        auto at = line.find("REG_SZ");
        if (at == std::string::npos) continue;
        // Skips the six characters of REG_SZ, so the line (Default) REG_SZ "C:\a.exe" yields
        // C:\a.exe once the blanks and outer quotes are gone.
        std::string v = trim(std::string_view(line).substr(at + 6));
        std::size_t b = v.find_first_not_of('"');
        if (b == std::string::npos) return "";
        std::size_t e = v.find_last_not_of('"');
        return v.substr(b, e - b + 1);
    }
    return "";
}

ProcResult reg(Ctx& c, const std::vector<std::string>& args) {
    if (c.kind() == OsKind::Windows) return c.p.runHidden({"reg", args, "", ""});
    return posixReg(c.p, posixRegRoot(c.p), args);
}

std::string regDefault(Ctx& c, const std::string& key) {
    ProcResult r = reg(c, {"query", key, "/ve"});
    // A missing key and an empty default value look the same to the caller.
    if (!r.ok()) return "";
    return parseRegSz(r.out);
}

std::string posixRegRoot(Platform& p) { return joinPath(p.kind(), baseDir(p), "velquora-registry"); }

namespace {

const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";

struct Value {
    std::string type, data;
};

ProcResult failed(std::string err) {
    ProcResult r;
    r.exitCode = 1;
    r.err = std::move(err);
    return r;
}

// The key's file, or empty when the name cannot be one.
std::string keyFile(Platform& p, const std::string& root, const std::string& key) {
    std::vector<std::string> segs;
    for (auto& s : split(key, '\\')) {
        // Segments become folder names, so a key like HKCU\..\x must be refused or it would name a
        // file outside root.
        if (s.empty() || s == "." || s == ".." || s.find('/') != std::string::npos) return "";
        segs.push_back(s);
    }
    // A hive alone has no file; HKCU\Software\App becomes HKCU/Software/App.key under root.
    if (segs.size() < 2) return "";
    segs.back() += ".key";
    return joinPath(p.kind(), root, join(segs, "/"));
}

std::map<std::string, Value> load(Platform& p, const std::string& file, bool& found) {
    std::map<std::string, Value> vals;
    std::string text;
    // A file without values still counts as an existing key; only a failed read clears found.
    found = p.readFile(file, text).empty();
    for (const auto& line : split(text, '\n')) {
        auto parts = split(line, '\t');
        // Lines that do not split into exactly three fields are dropped, which is why posixReg
        // refuses tabs and newlines in names and data.
        if (parts.size() == 3) vals[parts[0]] = {parts[1], parts[2]};
    }
    return vals;
}

std::string show(const std::string& name, const Value& v) {
    std::string data = v.data;
    // Base 0 accepts both 16 and 0x10, and either is shown as 0x10.
    if (v.type == "REG_DWORD") {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%lx", std::strtoul(v.data.c_str(), nullptr, 0));
        data = buf;
    }
    return "    " + (name.empty() ? std::string("(Default)") : name) + "    " + v.type + "    " + data + "\n";
}

}  // namespace

ProcResult posixReg(Platform& p, const std::string& root, const std::vector<std::string>& args) {
    if (args.size() < 2) return failed("ERROR: Invalid syntax.\n");
    const std::string& op = args[0];
    const std::string& key = args[1];
    std::string name, type = "REG_SZ", data;
    bool named = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasNext = i + 1 < args.size();
        // The default value is stored under the empty name, so named is needed to tell /ve from no
        // name at all.
        if (a == "/ve") named = true, name.clear();
        else if (a == "/v" && hasNext) named = true, name = args[++i];
        else if (a == "/t" && hasNext) type = args[++i];
        else if (a == "/d" && hasNext) data = args[++i];
        else if (a != "/f") return failed("ERROR: Invalid syntax.\n");
    }
    const std::string file = keyFile(p, root, key);
    if (file.empty() || name.find_first_of("\t\n") != std::string::npos ||
        data.find_first_of("\t\n") != std::string::npos)
        return failed("ERROR: Invalid key name or value.\n");
    bool found = false;
    auto vals = load(p, file, found);
    ProcResult r;
    r.exitCode = 0;
    if (op == "add") {
        // An add without a name still writes the file, which creates the key or keeps its values.
        if (named) vals[name] = {type, data};
        std::string text;
        for (const auto& [n, v] : vals) text += n + "\t" + v.type + "\t" + v.data + "\n";
        std::string err = p.makeDirs(parentDir(p.kind(), file));
        if (err.empty()) err = p.writeFile(file, text, 0644);
        if (!err.empty()) return failed("ERROR: " + err + "\n");
        r.out = "The operation completed successfully.\n";
        return r;
    }
    if (op == "query") {
        if (!found) return failed(kNotFound);
        r.out = "\n" + key + "\n";
        if (named) {
            auto it = vals.find(name);
            if (it == vals.end()) return failed(kNotFound);
            r.out += show(name, it->second);
        } else {
            for (const auto& [n, v] : vals) r.out += show(n, v);
        }
        r.out += "\n";
        return r;
    }
    if (op == "delete") {
        if (!found) return failed(kNotFound);
        p.removeFile(file);
        // Dropping the four characters of .key gives the folder that holds the subkeys, so they go
        // with the key.
        p.removeAll(file.substr(0, file.size() - 4));
        r.out = "The operation completed successfully.\n";
        return r;
    }
    return failed("ERROR: Invalid syntax.\n");
}

}  // namespace vq
