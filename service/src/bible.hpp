// Bible text and commentaries, served from the files velquora-bible-import writes: a
// request's path is checked against the known ids and mapped to one ready answer.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vq::svc {

// Book codes in the 66-book order.
extern const char* const kBookCodes[66];

// Plain verse text from a module's OSIS markup: notes, tags and "¶" gone, entities
// decoded, white space collapsed. A note between two words leaves a space.
std::string osisPlain(const std::string& osis);
// Commentary text as the module renders it, with line breaks kept and spaces tidied.
std::string commentaryText(const std::string& rendered);

// One <w> tag of a Strong's-tagged text: the words it wraps (plain) and its first number
// as tagged ("H0430"), empty when it has none. Tags inside notes are not words of the verse.
struct TaggedWord {
    std::string words, strongs;
};
std::vector<TaggedWord> taggedWords(const std::string& osis);

// A Strong's dictionary entry read from the module's markup.
struct StrongsEntry {
    std::string headword, transliteration, pronunciation, definition;
    std::vector<int> see;  // numbers of the cross-references, in order, each once
};
StrongsEntry strongsEntry(const std::string& raw);
// The plain text a dictionary answer carries: headword, transliteration and pronunciation,
// the definition, then "see HEBREW for 0433" (or GREEK) per cross-reference.
std::string strongsText(const StrongsEntry& e, bool greek);

class BibleFiles {
public:
    struct File {
        std::string body, etag;
    };
    // `repo` is the repository name ("owner/name") the repository routes answer for.
    BibleFiles(std::string dir, std::string repo);
    // The file for a path below the functions base ("bible/...", "bible-repo/...", "strongs/..."), when
    // the path names a known answer; rawPath is the path as sent, before decoding.
    std::optional<File> get(const std::string& path, const std::string& rawPath);
    // The relative file a route path maps to, or empty when it names nothing we serve.
    std::string fileFor(const std::string& path) const;

    static constexpr std::size_t kCacheBytes = 256u << 20;

private:
    struct Entry {
        std::int64_t mtime = 0, size = -1;
        std::shared_ptr<const File> file;
    };
    std::string dir_, repo_;
    std::map<std::string, Entry> cache_;
    std::size_t cached_ = 0;
    std::mutex mu_;
};

}  // namespace vq::svc
