// What every route shares: CORS, JSON errors, methods; the real HTTP server in front;
// and the two ways mail leaves the service.
#include <utility>

#include <boost/asio.hpp>

#include <thread>

#include <sys/stat.h>

#include "api.hpp"
#include "assets.hpp"
#include "private_files.hpp"
#include "fixture.hpp"

namespace vq::svc::test {
namespace {

using HttpTest = ServiceTest;
VQ_BACKENDS(HttpTest);

// Returns the value of the first header whose name matches exactly, case included, so callers must
// spell names as the service writes them. A missing header gives "", which is how the CORS tests
// below assert that no origin was granted.
std::string header(const http::Response& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return "";
}

// The phone origin goes into cfg before restart(), and the table then expects it to be accepted
// beside the two local page origins. The refused rows differ from the accepted ones by port
// (8081), by host, or by being the literal "null" that browsers send for opaque origins.
TEST_P(HttpTest, CorsAnswersThePageAndPhoneOriginsOnly) {
    cfg.origins.push_back("https://phone.example.org");
    restart();
    struct Case {
        const char* origin;
        bool allowed;
    } cases[] = {
        {"http://localhost:8080", true},
        {"http://127.0.0.1:8080", true},
        {"https://phone.example.org", true},
        {"http://localhost:8081", false},
        {"https://evil.example.org", false},
        {"null", false},
    };
    for (const auto& c : cases) {
        // Preflight of a keepalive upload with a bearer token.
        auto pre = call("OPTIONS", "sync/push", "",
                        {{"origin", c.origin},
                         {"access-control-request-method", "POST"},
                         {"access-control-request-headers", "authorization,content-type"}});
        // A refused preflight is a 403 without an allow-origin header. An accepted one is a 204
        // that echoes the caller's own origin, not a wildcard.
        EXPECT_EQ(pre.status, c.allowed ? 204 : 403) << c.origin;
        EXPECT_EQ(header(pre.raw, "Access-Control-Allow-Origin"), c.allowed ? c.origin : "") << c.origin;
        if (c.allowed) {
            // The search is case-sensitive, so the allowed header list has to contain
            // "authorization" in lower case, as the preflight asked for it.
            EXPECT_NE(header(pre.raw, "Access-Control-Allow-Headers").find("authorization"), std::string::npos);
            EXPECT_NE(header(pre.raw, "Access-Control-Allow-Methods").find("POST"), std::string::npos);
        }
        // The real call, refused here, still carries the header so the page can read why.
        auto r = call("POST", "sync/push", "{}", {{"origin", c.origin}});
        // No token is sent, so the answer is 401 for every origin in the table. The origin decides
        // only whether the CORS header is attached.
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(header(r.raw, "Access-Control-Allow-Origin"), c.allowed ? c.origin : "") << c.origin;
        // An empty string stands for an absent header here. The allow-credentials header is what
        // would let a browser share cookie-bearing responses, and these routes take a bearer token
        // instead.
        EXPECT_FALSE(header(r.raw, "Access-Control-Allow-Credentials").size());
    }
}

// A name that no route has gives 404, while a known route called with the wrong method gives 405.
// Both must carry a JSON body with "error" and "message", since clients read those fields whatever
// went wrong.
TEST_P(HttpTest, UnknownRoutesAndWrongMethodsGetJsonErrors) {
    struct Case {
        const char* method;
        std::string target;
        int status;
    } cases[] = {
        {"POST", "auth/nothing", 404},
        {"GET", "auth/send-code", 405},
        {"GET", "sync/pull", 405},
        {"POST", "community/sermons", 405},
        {"POST", "lang/list", 405},
        {"GET", "update/nothing", 404},
    };
    for (const auto& c : cases) {
        auto r = call(c.method, c.target, "{}");
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
        EXPECT_TRUE(r.body.contains("error") && r.body.contains("message")) << r.raw.body;
        EXPECT_EQ(header(r.raw, "Content-Type"), "application/json; charset=utf-8");
    }
    // Built by hand because its target has to lie outside the /functions/v1/ prefix. The same
    // lang/list ending under another prefix must not reach the route.
    http::Request outside;
    outside.method = "GET";
    outside.target = "/other/lang/list";
    EXPECT_EQ(svc->handle(outside).status, 404);
}

// A raw HTTP/1.1 exchange over loopback; returns status line, headers and body as text.
std::string roundTrip(std::uint16_t port, const std::string& request) {
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(s, asio::buffer(request));
    // Closes only the sending half: the server sees the end of the input, while this side can
    // still read the answers.
    s.shutdown(asio::ip::tcp::socket::shutdown_send);
    std::string out;
    boost::system::error_code ec;
    char buf[4096];
    // read_some reports the end of the stream or a failure through ec and then returns 0, which
    // ends the loop. Whatever arrived before that is kept, so a connection cut short still yields
    // its text. The loop relies on the server closing the connection in the end.
    for (std::size_t n; (n = s.read_some(asio::buffer(buf), ec)) > 0 || !ec;) out.append(buf, n);
    return out;
}

TEST_P(HttpTest, TheServerCarriesPreflightAndBearerCallsOnOneConnection) {
    const std::string tok = tokenFor("a@church.org");
    std::string err;
    // Port 0 lets the system pick a free port, which is read back through listener->port(). Tests
    // running side by side therefore do not collide.
    auto listener = http::listen("127.0.0.1", 0, err);
    ASSERT_TRUE(listener) << err;
    http::Limits limits;
    limits.maxBodyBytes = svc->maxBodyBytes();
    // serve() runs on its own thread while the test plays the client. The lambdas hold references
    // to locals of this test, so the thread must be joined before they go out of scope.
    std::thread t([&] { listener->serve([&](const http::Request& r) { return svc->handle(r); }, limits); });

    const std::string body = R"({"device":"d","items":[{"c":"sermons","id":"s","u":1,"data":{}}]})";
    // Both requests are written in one go on one connection. The preflight has no body and ends at
    // its blank line, and the Content-Length of the POST is computed from the body so that the
    // server knows where the second request ends.
    const std::string out = roundTrip(
        listener->port(),
        "OPTIONS /functions/v1/sync/push HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1:8080\r\n"
        "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: authorization, content-type\r\n\r\n"
        "POST /functions/v1/sync/push HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1:8080\r\n"
        "Authorization: Bearer " + tok + "\r\nContent-Type: application/json\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
    // Stopping and joining come before the checks because the ASSERT below returns early on
    // failure, and destroying a std::thread that is still joinable ends the whole process.
    listener->stop();
    t.join();
    EXPECT_EQ(out.find("HTTP/1.1 204"), 0u) << out;
    const auto second = out.find("HTTP/1.1 200");
    ASSERT_NE(second, std::string::npos) << out;
    // The search starts at the second status line, because the preflight's answer carries the same
    // allow-origin header and would otherwise satisfy the check by itself.
    EXPECT_NE(out.find("Access-Control-Allow-Origin: http://127.0.0.1:8080", second), std::string::npos);
    EXPECT_NE(out.find(R"({"written":1})", second), std::string::npos);
}

TEST_P(HttpTest, BodiesFarPastTheLimitGetTheRoutesJsonRefusalBeforeTheyAreRead) {
    std::string err;
    auto listener = http::listen("127.0.0.1", 0, err);
    ASSERT_TRUE(listener) << err;
    http::Limits limits;
    limits.maxBodyBytes = svc->maxBodyBytes();
    // The server calls this with the status and the request head alone, so the service can pick
    // the route's wording and the CORS origin without having the body.
    limits.refusal = [&](int status, const http::Request& head) { return svc->refusal(status, head); };
    std::thread t([&] { listener->serve([&](const http::Request& r) { return svc->handle(r); }, limits); });
    // Each announced length is past the limit for its route: 21000000 against 20000000 for a
    // backup, 30000000 against 4 MB for a push, and 1u << 30, which is 1073741824 bytes, for a
    // route with only the general wording.
    struct Case {
        const char* path;
        std::size_t length;
        const char* says;
    } cases[] = {
        {"backup/save", 21000000, "This backup is too large for the cloud service (at most 20000000 bytes)."},
        {"sync/push", 30000000, "This upload is too large: send at most 4 MB at once."},
        {"auth/send-code", 1u << 30, "The request is too large."},
    };
    for (const auto& c : cases) {
        // Only the head and a little of the body: the answer may not wait for the rest.
        const std::string out = roundTrip(listener->port(), std::string("POST /functions/v1/") + c.path +
                                                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1:8080\r\n"
                                                                "Content-Type: application/zip\r\nContent-Length: " +
                                                                std::to_string(c.length) + "\r\n\r\n" + std::string(65536, 'z'));
        // rfind with position 0 matches only at the start of the text, so 413 has to be the first
        // status line sent. The loop uses EXPECT throughout, so a failed check still reaches the
        // stop and join below.
        EXPECT_EQ(out.rfind("HTTP/1.1 413", 0), 0u) << c.path << ": " << out;
        EXPECT_NE(out.find("Access-Control-Allow-Origin: http://127.0.0.1:8080"), std::string::npos) << c.path;
        EXPECT_NE(out.find("Content-Type: application/json; charset=utf-8"), std::string::npos) << c.path;
        // The JSON begins four characters after the start of the blank line's "\r\n\r\n".
        const json body = json::parse(out.substr(out.find("\r\n\r\n") + 4), nullptr, false);
        EXPECT_EQ(body.value("error", ""), "too_large") << c.path;
        EXPECT_EQ(body.value("message", ""), c.says) << c.path;
    }
    listener->stop();
    t.join();
}

// Calls refusal() directly with only a request head, the way the listener's hook does. Each status
// has its own error code, and an unlisted origin still gets its JSON, only without the CORS
// header.
TEST_P(HttpTest, RefusalsOfTheServerItselfAreJsonWithCors) {
    struct Case {
        int status;
        const char* origin;
        const char* error;
    } cases[] = {
        {400, "http://127.0.0.1:8080", "bad_request"},
        {431, "http://localhost:8080", "headers_too_large"},
        {503, "", "busy"},
        {413, "https://evil.example.org", "too_large"},
    };
    for (const auto& c : cases) {
        http::Request head;
        head.method = "POST";
        head.target = "/functions/v1/sync/push";
        // The empty origin of the 503 row means that no Origin header is sent at all, as with a
        // client that is not a browser.
        if (*c.origin) head.headers.emplace_back("origin", c.origin);
        const http::Response r = svc->refusal(c.status, head);
        EXPECT_EQ(r.status, c.status);
        const json body = json::parse(r.body, nullptr, false);
        EXPECT_EQ(body.value("error", ""), c.error) << c.status;
        EXPECT_FALSE(body.value("message", "").empty()) << c.status;
        // Both permitted origins in the table use port 8080, so that substring decides what to
        // expect. The foreign origin and the empty one do not contain it and must get no header.
        const bool allowed = std::string(c.origin).find("8080") != std::string::npos;
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), allowed ? c.origin : "") << c.status;
    }
}

TEST_P(HttpTest, EveryJsonRouteRefusesDeepNestingWithAJson400) {
    const std::string tok = tokenFor("a@church.org");
    // Small enough for the routes that take 4 KB at most.
    const std::string deep = R"({"x":)" + std::string(1500, '[') + std::string(1500, ']') + "}";
    for (const char* route : {"auth/send-code", "auth/verify-code", "auth/refresh", "sync/pull", "sync/pull-studio",
                              "sync/push", "sync/push-studio", "backup/get", "community/submit"}) {
        // The body is 3006 bytes, 5 for the opening, 3000 brackets and 1 closing brace, so its
        // depth and not its size is at issue. The token goes along so that a route needing an
        // account does not answer 401 before it looks at the body.
        auto r = call("POST", route, deep, {{"authorization", "Bearer " + tok}});
        EXPECT_EQ(r.status, 400) << route;
        EXPECT_EQ(r.body.value("error", ""), "bad_json") << route;
        EXPECT_EQ(header(r.raw, "Content-Type"), "application/json; charset=utf-8") << route;
    }
}

// Returns the permission bits without the file type, or 0 if stat fails. A missing file therefore
// fails a comparison with 0600 or 0700. stat follows symbolic links, so a link would report the
// mode of its target.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(PrivateFiles, TheDatabaseOutboxAndDataFolderAreTheServiceUsersAlone) {
    const fs::path dir = fs::temp_directory_path() / ("vq-private-" + toHex(randomBytes(6)));
    // With a umask of 0 the system removes no permission bits, so the 0600 and 0700 seen below
    // must come from the service's own code. The umask belongs to the whole process and is put
    // back at the end; an ASSERT in between would return without doing so.
    const mode_t old = ::umask(0);  // the worst the service could be started with
    // A folder and database left readable by an older version are closed.
    fs::create_directories(dir / "data");
    fs::permissions(dir / "data", fs::perms::all);
    writeFile(dir / "data" / "old.db", "");
    fs::permissions(dir / "data" / "old.db", fs::perms::all);
    // An empty string means success. The folder already exists with mode 0777 and has to be
    // tightened to 0700, not merely accepted.
    EXPECT_EQ(makePrivateDir((dir / "data").string()), "");
    EXPECT_EQ(modeOf(dir / "data"), 0700u);
    // An empty file is a valid empty SQLite database, so old.db can be opened as it is. Opening it
    // has to narrow its mode from 0777 to 0600.
    openSqlite((dir / "data" / "old.db").string())->lease()->script("CREATE TABLE t(x)");
    EXPECT_EQ(modeOf(dir / "data" / "old.db"), 0600u);
    {
        // The inner scope keeps the connection open during the checks, since SQLite normally
        // deletes the -wal and -shm files when the last connection closes. They hold database
        // content too and need the same mode.
        auto db = openSqlite((dir / "data" / "new.db").string());
        db->lease()->script("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)");
        for (const char* f : {"new.db", "new.db-wal", "new.db-shm"})
            if (fs::exists(dir / "data" / f)) {
                EXPECT_EQ(modeOf(dir / "data" / f), 0600u) << f;
            }
    }
    // The outbox folder does not exist yet, so the mailer has to create it with 0700 as well as
    // giving the message file 0600.
    auto m = outboxMailer((dir / "data" / "outbox").string());
    m->send({"a@church.org", "Your code: 123456", "Code 123456\n"});
    EXPECT_EQ(modeOf(dir / "data" / "outbox"), 0700u);
    for (const auto& e : fs::directory_iterator(dir / "data" / "outbox")) EXPECT_EQ(modeOf(e.path()), 0600u);
    // A new mail file never follows something put in its place.
    writeFile(dir / "target", "keep");
    fs::create_symlink(dir / "target", dir / "link");
    // A non-empty result is an error. Both the link and the plain existing file must be refused,
    // and the content check that follows shows that neither attempt wrote through to the target.
    EXPECT_NE(writeNewPrivateFile((dir / "link").string(), "x"), "");
    EXPECT_NE(writeNewPrivateFile((dir / "target").string(), "x"), "");
    std::ifstream f(dir / "target");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), {}), "keep");
    ::umask(old);
    fs::remove_all(dir);
}

TEST(Mail, TheOutboxHoldsOneReadableFilePerMessage) {
    const fs::path dir = fs::temp_directory_path() / ("vq-outbox-" + toHex(randomBytes(6)));
    auto m = outboxMailer(dir.string());
    m->send({"a@church.org", "Your code: 123456", "Line one\nCode 123456\n"});
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    // An ASSERT, because files[0] is used straight afterwards.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".eml");
    std::ifstream f(files[0], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(text.find("To: a@church.org\r\n"), std::string::npos);
    // The blank line separates headers from body, and each "\n" of the text passed in is stored as
    // "\r\n". The file is read in binary mode so that these bytes arrive unchanged.
    EXPECT_NE(text.find("\r\n\r\nLine one\r\nCode 123456\r\n"), std::string::npos);
    EXPECT_EQ(fs::status(files[0]).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_NE(m->where().find(dir.string()), std::string::npos);
    fs::remove_all(dir);
}

// The address and the subject each carry a line break followed by a header of their own. Only text
// at the start of a line counts as a header, so the checks look for the line break and the name
// together; the words may remain inside the value.
TEST(Mail, HeaderValuesCannotAddHeaders) {
    const std::string text = formatMail({"a@church.org\r\nBcc: x@evil.org", "Hi\nX-Injected: 1", "body"},
                                        "f@church.org", "date", "<id>");
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(text.find("\nX-Injected"), std::string::npos);
}

// A relay that speaks just enough SMTP for one message and keeps what it was told.
class FakeRelay {
public:
    // The acceptor is bound and listening once the initialiser list is done, before the thread
    // starts. A client may therefore connect at once and wait in the queue until run() accepts it.
    // io_ is declared ahead of acceptor_ because the acceptor is built on it.
    FakeRelay() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        thread_ = std::thread([this] { run(); });
    }
    // After finish() the thread is no longer joinable and nothing is left to do. Otherwise this
    // waits for run(), which returns once the client has sent QUIT.
    ~FakeRelay() {
        if (thread_.joinable()) thread_.join();
    }
    // The join makes it valid to read transcript without a lock, because the relay's thread has
    // ended by then. Call it once at most: joining a second time throws.
    std::string finish() {
        thread_.join();
        return transcript;
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    std::string transcript;

private:
    void run() {
        namespace asio = boost::asio;
        asio::ip::tcp::socket s(io_);
        acceptor_.accept(s);
        asio::streambuf buf;
        auto say = [&](const std::string& line) { asio::write(s, asio::buffer(line + "\r\n")); };
        // read_until may take in more than one line, and the surplus stays in buf for the next
        // call, so all reads must share this buffer. getline drops the "\n" but leaves the "\r",
        // which is why the end of a message is compared with ".\r".
        auto line = [&] {
            asio::read_until(s, buf, "\r\n");
            std::istream in(&buf);
            std::string l;
            std::getline(in, l);
            transcript += l + "\n";
            return l;
        };
        say("220 fake ESMTP");
        for (;;) {
            std::string l = line();
            // The reply is a single line that lists no extensions, so the client is offered
            // neither authentication nor encryption and goes straight on to the message.
            if (l.rfind("EHLO", 0) == 0 || l.rfind("HELO", 0) == 0) say("250 fake");
            else if (l.rfind("DATA", 0) == 0) {
                say("354 go on");
                // Message lines pass through line() and so land in the transcript, up to the lone
                // dot that ends SMTP data.
                while (line() != ".\r") {
                }
                say("250 queued");
            } else if (l.rfind("QUIT", 0) == 0) {
                say("221 bye");
                return;
            } else say("250 ok");
        }
    }
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
};

TEST(Mail, ARelayReceivesTheMessage) {
    FakeRelay relay;
    auto m = smtpMailer({"smtp://127.0.0.1:" + std::to_string(relay.port()), "", "", "no-reply@church.org", ""});
    m->send({"pastor@church.org", "Your code", "Code 654321\n"});
    // The session has to be over before the transcript is read. It holds the envelope commands and
    // the message itself, so one string serves all four checks.
    const std::string t = relay.finish();
    EXPECT_NE(t.find("MAIL FROM:<no-reply@church.org>"), std::string::npos) << t;
    EXPECT_NE(t.find("RCPT TO:<pastor@church.org>"), std::string::npos) << t;
    EXPECT_NE(t.find("Subject: Your code"), std::string::npos) << t;
    EXPECT_NE(t.find("Code 654321"), std::string::npos) << t;
}

// The page a share link opens: the launcher's own bytes, outside the functions prefix.
TEST_P(HttpTest, ServesTheEmbeddedAppPageUnderApp) {
    // Sends requests to the handler with the full target, because /app/ lies outside the functions
    // prefix. It returns the raw response, as a page is not JSON.
    auto get = [&](const std::string& method, const std::string& target) {
        http::Request req;
        req.method = method;
        req.target = target;
        req.headers.emplace_back("host", "127.0.0.1:8787");
        req.peer = peer;
        return svc->handle(req);
    };
    std::string page;
    for (const auto& a : vq::assets::builtin())
        if (std::string(a.name) == "TarnveshTest.html") page.assign(a.bytes());
    // Without this, a page missing from the built-in assets would leave an empty string, and an
    // empty answer would then count as equal.
    ASSERT_FALSE(page.empty());

    auto r = get("GET", "/app/");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, page);
    EXPECT_EQ(header(r, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(header(r, "X-Frame-Options"), "DENY");
    // A share link's fragment and a query never reach the path.
    EXPECT_EQ(get("GET", "/app/?x=1").body, page);
    EXPECT_TRUE(get("HEAD", "/app/").omitBody);
    EXPECT_EQ(get("GET", "/app/language-list.css").status, 200);

    // "/app" redirects to "/app/", against which the page's relative links resolve. The path with
    // ".." must not climb out to a function route, and "/application" shows that sharing the first
    // letters of "/app" is not enough.
    struct Case {
        const char* method;
        const char* target;
        int status;
    } cases[] = {
        {"GET", "/app", 301},
        {"POST", "/app/", 405},
        {"GET", "/app/../functions/v1/auth/refresh", 404},
        {"GET", "/app/secret.txt", 404},
        {"GET", "/application", 404},
        {"GET", "/", 404},
    };
    for (const auto& c : cases) EXPECT_EQ(get(c.method, c.target).status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(header(get("GET", "/app"), "Location"), "/app/");
    // The functions keep their own answers.
    EXPECT_EQ(call("GET", "lang/list").status, 200);
}

TEST(Mail, ARelayThatIsDownIsAnError) {
    // A listener is opened only to learn a free port and is closed at the end of the scope, so the
    // connection attempt below should find nobody there and send() has to throw instead of
    // dropping the mail.
    std::uint16_t port;
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        port = a.local_endpoint().port();
    }
    auto m = smtpMailer({"smtp://127.0.0.1:" + std::to_string(port), "", "", "no-reply@church.org", ""});
    EXPECT_THROW(m->send({"pastor@church.org", "s", "b"}), std::runtime_error);
}

TEST(Times, IsoTimesRoundTrip) {
    std::int64_t ms = 0;
    // Zero is the epoch itself, 1767225600123 is the start of 2026 plus 123 ms and shows that
    // milliseconds survive, and 951782400000 is 29 February 2000, a leap day in a century year.
    for (std::int64_t t : {0LL, 1767225600123LL, 951782400000LL}) {
        ASSERT_TRUE(parseIsoTime(isoTime(t), ms)) << t;
        EXPECT_EQ(ms, t);
    }
    EXPECT_TRUE(parseIsoTime("2026-01-01T00:00:00Z", ms));
    EXPECT_EQ(ms, 1767225600000);
    // In turn: nothing, a date without a time, month 13, an offset in place of Z, and a fraction
    // without digits.
    for (const char* bad : {"", "2026-01-01", "2026-13-01T00:00:00Z", "2026-01-01T00:00:00+02:00", "2026-01-01T00:00:00."})
        EXPECT_FALSE(parseIsoTime(bad, ms)) << bad;
}

}  // namespace
}  // namespace vq::svc::test
