// The community catalogue entry: every field of a submission is cut to its fixed
// size before it is stored, so what the catalogue hands out is always bounded.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <string>

namespace vq::svc {

// Normalises a submitted entry (with its Studio content). Returns the reason it cannot
// be taken, or empty with `out` set.
std::string normaliseEntry(const nlohmann::json& in, nlohmann::json& out);

// The listed form of a stored entry: without its Studio content.
nlohmann::json lightEntry(nlohmann::json full);

// The content scanner's service word list: {v, block {words, phrases}, warn {words,
// phrases}, blockedDomains}, each list cleaned as the page cleans it. A bad list gives
// the empty one and the reason in `why`; a missing file the empty one and no reason.
nlohmann::json emptyScanRules();
nlohmann::json cleanScanRules(const nlohmann::json& in, std::string& why);
nlohmann::json loadScanRules(const std::string& path, std::string& why);

// The scan rules file as served: read and checked again only when its time or size
// changes, so a GET costs no parse and a bad file's reason is printed once per change.
class ScanRulesFile {
public:
    explicit ScanRulesFile(std::string path) : path_(std::move(path)) {}
    nlohmann::json get();

private:
    std::string path_;
    std::int64_t mtime_ = -2, size_ = -2;
    nlohmann::json rules_;
    std::mutex mu_;
};

}  // namespace vq::svc
