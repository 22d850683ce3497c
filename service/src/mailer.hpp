// Sends the sign-in mails: through an SMTP relay when one is configured, otherwise
// into an outbox folder where a person running the service locally can read them.
#pragma once
#include <memory>
#include <string>

namespace vq::svc {

struct Mail {
    std::string to, subject, body;
};

class Mailer {
public:
    virtual ~Mailer() = default;
    // Throws std::runtime_error with a reason that names neither the code nor the body.
    virtual void send(const Mail& m) = 0;
    // Where mail goes, for the start-up line ("outbox /path" or "smtp://host").
    virtual std::string where() const = 0;
};

std::unique_ptr<Mailer> outboxMailer(const std::string& dir);

struct SmtpConfig {
    std::string url;       // smtp://host:port or smtps://host:port
    std::string user;      // empty: no login
    std::string password;  // from the environment, never from the command line
    std::string from;      // sender address
    std::string caFile;    // optional extra CA bundle
};
std::unique_ptr<Mailer> smtpMailer(const SmtpConfig& cfg);

// The message as RFC 5322 text (CRLF line ends), shared by both ways of sending.
std::string formatMail(const Mail& m, const std::string& from, const std::string& date, const std::string& messageId);

}  // namespace vq::svc
