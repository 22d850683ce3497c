/*
 * Turns a Mail into message text and delivers it in one of two ways behind the Mailer interface:
 * as a file in an outbox folder or over SMTP with libcurl. Both senders pass their own sender
 * address and message id to formatMail, so the layout is the same either way. Delivery happens
 * inside send, which blocks until it is done and reports failure as a runtime_error. A mailer
 * keeps nothing between mails but the settings it was built with.
 */
#include "mailer.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "crypto.hpp"
#include "private_files.hpp"

namespace fs = std::filesystem;

namespace vq::svc {
namespace {

// The fixed +0000 is right because the time is broken down with gmtime_r. Day and month names are
// English in the C locale, which a program starts in.
std::string rfcDate() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

// Header values never carry a line break, so a caller cannot add headers.
std::string oneLine(std::string s) {
    // Each break character becomes one space, so "a\r\nb" turns into "a", two spaces and "b".
    for (auto& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

class OutboxMailer final : public Mailer {
public:
    explicit OutboxMailer(std::string dir) : dir_(std::move(dir)) {}
    void send(const Mail& m) override {
        // The folder is prepared for each mail, not once at the start. makePrivateDir returns a
        // reason, so an empty result means success.
        if (!makePrivateDir(dir_).empty()) throw std::runtime_error("cannot write to the outbox " + dir_);
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        // The random part tells apart mails written within the same second, and the local time in
        // front makes a folder listing sort by age.
        const std::string name = std::string(stamp) + "-" + toHex(randomBytes(4)) + ".eml";
        // The text is written under a .tmp name and then renamed within the same folder, so a
        // reader looking for .eml files does not meet a half-written mail.
        const fs::path tmp = fs::path(dir_) / (name + ".tmp"), final = fs::path(dir_) / name;
        // The code is a secret: the file is the service user's alone from the moment it exists.
        const std::string text = formatMail(m, "Velquora <no-reply@localhost>", rfcDate(), "<" + name + "@velquora.local>");
        if (!writeNewPrivateFile(tmp.string(), text).empty()) throw std::runtime_error("cannot write to the outbox " + dir_);
        std::error_code ec;
        fs::rename(tmp, final, ec);
        if (ec) {
            // The removal's own result is ignored; the failed rename is what gets reported.
            fs::remove(tmp, ec);
            throw std::runtime_error("cannot write to the outbox " + dir_);
        }
    }
    std::string where() const override { return "outbox " + dir_; }

private:
    std::string dir_;
};

// The message and how far it has been read. pos must not pass data.size(), as readUpload subtracts
// the two.
struct Upload {
    std::string data;
    std::size_t pos = 0;
};

// libcurl calls this repeatedly until the text is used up. With a 16,384-byte buffer, a
// 40,000-byte mail goes out as 16,384, 16,384 and 7,232 bytes; after that the result is 0, which
// means the end.
std::size_t readUpload(char* buf, std::size_t size, std::size_t n, void* p) {
    auto* up = static_cast<Upload*>(p);
    std::size_t len = std::min(size * n, up->data.size() - up->pos);
    std::memcpy(buf, up->data.data() + up->pos, len);
    up->pos += len;
    return len;
}

class SmtpMailer final : public Mailer {
public:
    explicit SmtpMailer(SmtpConfig cfg) : cfg_(std::move(cfg)) {
        // The static makes the process-wide start of libcurl happen once, even when constructors
        // run on several threads. If it failed, later constructors throw as well.
        static const bool inited = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!inited) throw std::runtime_error("libcurl did not start");
    }
    void send(const Mail& m) override {
        // Each mail gets its own handle, so sends on different threads share no libcurl handle.
        CURL* curl = curl_easy_init();
        if (!curl) throw std::runtime_error("libcurl did not start");
        // libcurl keeps only a pointer to this object, so it must live until the transfer is over.
        Upload up{formatMail(m, cfg_.from, rfcDate(), "<" + toHex(randomBytes(12)) + "@velquora>")};
        curl_slist* rcpt = curl_slist_append(nullptr, ("<" + oneLine(m.to) + ">").c_str());
        char err[CURL_ERROR_SIZE] = "";
        curl_easy_setopt(curl, CURLOPT_URL, cfg_.url.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + oneLine(cfg_.from) + ">").c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &up);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(up.data.size()));
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, err);
        // The limit covers the whole transfer, so a stuck relay holds the calling thread for about
        // 30 seconds at most. NOSIGNAL below keeps libcurl from using signals for timeouts, which
        // do not mix with threads.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        if (!cfg_.user.empty()) {
            // A login never crosses the network in the clear.
            curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            curl_easy_setopt(curl, CURLOPT_USERNAME, cfg_.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, cfg_.password.c_str());
        } else {
            // Without a login, TLS is used when the relay offers it and the mail still goes out
            // when it does not.
            curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
        }
        if (!cfg_.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, cfg_.caFile.c_str());
        CURLcode rc = curl_easy_perform(curl);
        // libcurl does not copy the recipient list, so it can be freed only after the transfer.
        curl_slist_free_all(rcpt);
        curl_easy_cleanup(curl);
        // Some failures leave the error buffer empty; the general text for the code stands in
        // then.
        if (rc != CURLE_OK) throw std::runtime_error(std::string("smtp: ") + (err[0] ? err : curl_easy_strerror(rc)));
    }
    std::string where() const override {
        // Only scheme, host and port: a URL could carry a login.
        std::string u = cfg_.url;
        auto at = u.find('@');
        auto scheme = u.find("://");
        if (at != std::string::npos && scheme != std::string::npos && at > scheme) u.erase(scheme + 3, at - scheme - 2);
        return "smtp relay " + u;
    }

private:
    SmtpConfig cfg_;
};

}  // namespace

std::string formatMail(const Mail& m, const std::string& from, const std::string& date, const std::string& messageId) {
    std::string body;
    // CRLF line ends (libcurl does the SMTP dot-stuffing itself).
    for (std::size_t i = 0; i < m.body.size(); ++i) {
        // Adds a carriage return only where one is lacking: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (m.body[i] == '\n' && (i == 0 || m.body[i - 1] != '\r')) body += '\r';
        body += m.body[i];
    }
    // The empty line after the last header starts the body. Values that come from the caller go
    // through oneLine; date is inserted as given.
    return "Date: " + date + "\r\nFrom: " + oneLine(from) + "\r\nTo: " + oneLine(m.to) + "\r\nSubject: " +
           oneLine(m.subject) + "\r\nMessage-ID: " + oneLine(messageId) +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
           body + "\r\n";
}

// Does not touch the folder yet, so an unusable one shows up at the first send.
std::unique_ptr<Mailer> outboxMailer(const std::string& dir) { return std::make_unique<OutboxMailer>(dir); }
// Does not contact the relay, so a wrong address or login also shows up at the first send.
std::unique_ptr<Mailer> smtpMailer(const SmtpConfig& cfg) { return std::make_unique<SmtpMailer>(cfg); }

}  // namespace vq::svc
