// The community catalogue entry: every field of a submission is cut to its fixed
// size before it is stored, so what the catalogue hands out is always bounded.
#pragma once
#include <nlohmann/json.hpp>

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

}  // namespace vq::svc
