// The shared HTTP server over loopback: its time limits, the connection cap, bodies past
// the limit, and stopping.
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http_server.hpp"

namespace vq::http {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Waits, with a generous bound, for something the server does in its own time.
bool eventually(const std::function<bool()>& done) {
    // The condition is tried at once and then about every 20 ms, so a test goes on as soon as it
    // holds. The 20 s are spent only when it fails.
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms))
        if (done()) return true;
    // One more try after the deadline, so a condition that came true during the last sleep still
    // counts.
    return done();
}

// A listener serving on its own thread for the length of a test.
struct Served {
    // Port 0 lets the system pick a free port, which tests read back with port(). The thread
    // captures `this`, so a Served must stay where it was built. Whatever a handler or refusal
    // callback holds by reference has to be declared before the Served, so that it outlives the
    // thread.
    explicit Served(Limits limits, Handler h = nullptr) {
        std::string err;
        l = listen("127.0.0.1", 0, err);
        EXPECT_TRUE(l) << err;
        if (!h)
            h = [](const Request& q) {
                Response r;
                // The echo carries the target and the body's size, so "got /k 0" proves which
                // request was answered and that no body came with it.
                r.body = "got " + q.target + " " + std::to_string(q.body.size());
                return r;
            };
        t = std::thread([this, h, limits] { l->serve(h, limits); });
    }
    ~Served() {
        // stop() has to come before join(): serve() runs on that thread until it is told to stop,
        // and join() would wait for it forever.
        l->stop();
        t.join();
    }
    std::unique_ptr<Listener> l;
    std::thread t;
};

// A blocking client that writes raw bytes, so tests can send broken or partial requests. Its reads
// have no time limit of their own: readAll() returns only once the server closes.
struct Client {
    explicit Client(std::uint16_t port) : s(io) { s.connect({asio::ip::make_address("127.0.0.1"), port}); }
    void send(const std::string& bytes) { asio::write(s, asio::buffer(bytes)); }
    // Everything until the server closes the connection.
    std::string readAll() {
        std::string out;
        boost::system::error_code ec;
        char buf[4096];
        // read_some gives 0 bytes and an error at the end of the stream, which ends the loop. A
        // reset ends it the same way, so callers see a closed connection in both cases.
        for (std::size_t n; (n = s.read_some(asio::buffer(buf), ec)) > 0 || !ec;) out.append(buf, n);
        return out;
    }
    // One answer (head and a body of Content-Length bytes), leaving the connection open.
    std::string readAnswer() {
        asio::streambuf b;
        // read_until may take in more than the head. `head` is the length up to and including the
        // blank line, while `b` can already hold part of the body.
        std::size_t head = asio::read_until(s, b, "\r\n\r\n");
        std::string text(asio::buffers_begin(b.data()), asio::buffers_end(b.data()));
        std::size_t len = 0;
        // The name, colon and space are 16 characters. A match past the head belongs to the body
        // and is ignored. Without the header the length stays 0, which is how a bare "100
        // Continue" can be read as an answer.
        if (auto p = text.find("Content-Length: "); p != std::string::npos && p < head) len = std::stoul(text.substr(p + 16));
        // Only what is still lacking is read. Asking for more would block, since the server keeps
        // the connection open.
        if (b.size() < head + len) asio::read(s, b, asio::transfer_exactly(head + len - b.size()));
        return std::string(asio::buffers_begin(b.data()), asio::buffers_begin(b.data()) + static_cast<long>(head + len));
    }
    // Members are built in the order declared, and the socket is made from `io`, so `io` must stay
    // first.
    asio::io_context io;
    tcp::socket s;
};

#ifdef __linux__
// Reads the kernel's own count for this process, the test's threads included, so only a difference
// between two calls says something about the server. -1 means the line was not found.
int threadCount() {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}
#endif

TEST(HttpServer, SilentHalfSentAndIdleConnectionsAreClosedInTime) {
    Limits limits;
    // 30 rounds of 3 stalled clients plus `kept` and `other` make 92 connections, well under 200,
    // so the cap plays no part here.
    limits.maxConnections = 200;
    limits.headTime = 500ms;
    limits.stallTime = 500ms;
    limits.idleTime = 500ms;
    Served srv(limits);
    const std::uint16_t port = srv.l->port();
    // Each kind of client that stops halfway, several times over.
    const std::vector<std::string> stalls = {
        "",                                                            // says nothing
        "GET /a HTTP/1.1\r\nHost: x\r\n",                              // half a head
        "POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n0123456789",  // part of a body
    };
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 30; ++i)
        for (const auto& s : stalls) {
            clients.push_back(std::make_unique<Client>(port));
            clients.back()->send(s);
        }
    // One that finished a request and keeps the connection.
    Client kept(port);
    kept.send("GET /k HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(kept.readAnswer().find("got /k 0"), std::string::npos);
    // Meanwhile another client is served.
    Client other(port);
    other.send("GET /o HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(other.readAll().find("got /o 0"), std::string::npos);

    // The clients still hold their sockets open, so the count can reach 0 only if the server does
    // the closing.
    EXPECT_TRUE(eventually([&] { return srv.l->openConnections() == 0; })) << srv.l->openConnections();
    for (auto& c : clients) EXPECT_EQ(c->readAll(), "");  // closed without an answer
    EXPECT_EQ(kept.readAll(), "");
}

TEST(HttpServer, OpenConnectionsCostNoThread) {
    Served srv(Limits{});
    Client first(srv.l->port());
    first.send("GET /f HTTP/1.1\r\nHost: x\r\n\r\n");
    // The first request is answered before threads are counted, so a thread the server starts for
    // its first work is already in the number.
    EXPECT_NE(first.readAnswer().find("got /f 0"), std::string::npos);
#ifdef __linux__
    const int threads = threadCount();
#endif
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 30; ++i) {
        clients.push_back(std::make_unique<Client>(srv.l->port()));
        // Odd clients send half a head and even ones stay silent, so both kinds of waiting are
        // covered.
        if (i % 2) clients.back()->send("GET /a HTTP/1.1\r\n");
    }
    // The extra one is `first`, which is still open. Waiting for the full count makes sure all 31
    // connections are held when the threads are counted again.
    ASSERT_TRUE(eventually([&] { return srv.l->openConnections() == clients.size() + 1; }))
        << srv.l->openConnections();
#ifdef __linux__
    EXPECT_EQ(threadCount(), threads);
#endif
}

TEST(HttpServer, PastTheCapANewConnectionGets503AndIsClosed) {
    Limits limits;
    limits.maxConnections = 2;
    // Filled from the refusal callback, so it is declared before `srv` and is destroyed after the
    // server has stopped.
    std::vector<int> refusedWith;
    limits.refusal = [&](int status, const Request& head) {
        refusedWith.push_back(status);
        Response r;
        r.status = status;
        r.body = "busy, peer " + std::string(head.peer.empty() ? "unknown" : "known");
        return r;
    };
    Served srv(limits);
    auto a = std::make_unique<Client>(srv.l->port());
    Client b(srv.l->port());
    // A connect can succeed before the server has taken the connection in, so wait until both
    // places are really used.
    ASSERT_TRUE(eventually([&] { return srv.l->openConnections() == 2; }));

    Client third(srv.l->port());
    third.send("GET /t HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string refused = third.readAll();
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused;
    EXPECT_NE(refused.find("Connection: close"), std::string::npos);
    EXPECT_NE(refused.find("busy, peer known"), std::string::npos);
    // The refused connection takes no place: the count is still that of `a` and `b`.
    EXPECT_EQ(srv.l->openConnections(), 2u);

    a.reset();  // a place comes free
    ASSERT_TRUE(eventually([&] { return srv.l->openConnections() == 1; }));
    Client fourth(srv.l->port());
    fourth.send("GET /f HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_NE(fourth.readAll().find("got /f 0"), std::string::npos);
    // Exactly one refusal: the fourth client was served from the freed place.
    EXPECT_EQ(refusedWith, std::vector<int>{503});
}

TEST(HttpServer, ABodyPastTheLimitIsRefusedBeforeItIsRead) {
    Limits limits;
    limits.maxBodyBytes = 1000;
    Request seen;
    limits.refusal = [&](int status, const Request& head) {
        seen = head;
        Response r;
        r.status = status;
        r.set("Content-Type", "application/json");
        r.body = R"({"error":"too_large"})";
        return r;
    };
    Served srv(limits);
    struct Case {
        const char* name;
        std::string head;
        // No case ever completes its body, so an answer shows that the server did not wait for the
        // rest. In the chunked case the first chunk, hex 400 or 1024 bytes, is already past the
        // limit of 1000.
        std::string bodyPart;  // sent, and never the whole body
    } cases[] = {
        {"declared length", "POST /up HTTP/1.1\r\nHost: x\r\nOrigin: http://o\r\nContent-Length: 50000000\r\n\r\n",
         std::string(4000, 'x')},
        {"asks to continue", "POST /up HTTP/1.1\r\nHost: x\r\nOrigin: http://o\r\nExpect: 100-continue\r\nContent-Length: 50000000\r\n\r\n",
         ""},
        {"chunks", "POST /up HTTP/1.1\r\nHost: x\r\nOrigin: http://o\r\nTransfer-Encoding: chunked\r\n\r\n",
         "400\r\n" + std::string(1024, 'x') + "\r\n400\r\n" + std::string(1024, 'x') + "\r\n"},
    };
    for (const auto& c : cases) {
        Client cl(srv.l->port());
        cl.send(c.head + c.bodyPart);
        const std::string out = cl.readAll();
        EXPECT_EQ(out.rfind("HTTP/1.1 413", 0), 0u) << c.name << ": " << out;
        // A client that asks first must get the refusal itself. A "100 Continue" would invite the
        // 50 MB.
        EXPECT_EQ(out.find("100 Continue"), std::string::npos) << c.name;
        EXPECT_NE(out.find(R"({"error":"too_large"})"), std::string::npos) << c.name;
        EXPECT_NE(out.find("Connection: close"), std::string::npos) << c.name;
        // The callback sees the parsed head although the body was refused, so an answer can depend
        // on the target or the origin.
        EXPECT_EQ(seen.target, "/up") << c.name;
        EXPECT_EQ(seen.header("origin"), "http://o") << c.name;
    }
    // Within the limit a client that asks first is told to go on, and its body arrives.
    Client ok(srv.l->port());
    // 1000 bytes is exactly the limit and still allowed.
    ok.send("POST /fits HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 1000\r\n\r\n");
    EXPECT_EQ(ok.readAnswer(), "HTTP/1.1 100 Continue\r\n\r\n");
    ok.send(std::string(1000, 'y'));
    EXPECT_NE(ok.readAnswer().find("got /fits 1000"), std::string::npos);
}

TEST(HttpServer, BodiesHeldAtOnceAreBounded) {
    Limits limits;
    limits.maxBodyBytes = 1000;
    // Room for one body of 1000 bytes but not for two: 1000 + 1000 is more than 1500, though each
    // alone is within maxBodyBytes.
    limits.maxBodyBytesHeld = 1500;
    Served srv(limits);
    const std::string head = "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n";
    Client first(srv.l->port());
    first.send(head + "Expect: 100-continue\r\n\r\n");
    ASSERT_EQ(first.readAnswer(), "HTTP/1.1 100 Continue\r\n\r\n");  // its 1000 bytes are reserved

    Client second(srv.l->port());
    second.send(head + "\r\n" + std::string(1000, 'b'));
    EXPECT_EQ(second.readAll().rfind("HTTP/1.1 503", 0), 0u);

    first.send(std::string(1000, 'a'));
    EXPECT_NE(first.readAnswer().find("got /b 1000"), std::string::npos);
    // Handled, its body no longer counts.
    Client third(srv.l->port());
    third.send(head + "\r\n" + std::string(1000, 'c'));
    // `first` is still connected, so its bytes were given back when the request was handled and
    // not when the connection closed.
    EXPECT_NE(third.readAnswer().find("got /b 1000"), std::string::npos);
}

TEST(HttpServer, StopClosesWaitingConnectionsAndFinishesBusyOnes) {
    std::atomic<bool> entered{false};
    Limits limits;
    std::string err;
    auto l = listen("127.0.0.1", 0, err);
    ASSERT_TRUE(l) << err;
    std::thread t([&] {
        l->serve(
            [&](const Request&) {
                entered = true;
                // Keeps the handler busy long enough for stop() to arrive while it runs.
                std::this_thread::sleep_for(300ms);
                Response r;
                r.body = "finished";
                return r;
            },
            limits);
    });
    Client idle(l->port());
    Client busy(l->port());
    busy.send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
    // Without this wait stop() could come before the request reached the handler, and `busy` would
    // be just another waiting connection.
    ASSERT_TRUE(eventually([&] { return entered.load(); }));
    l->stop();
    const std::string out = busy.readAll();
    EXPECT_NE(out.find("finished"), std::string::npos) << out;
    // The request did not ask for a close. The header comes from the server stopping.
    EXPECT_NE(out.find("Connection: close"), std::string::npos) << out;
    EXPECT_EQ(idle.readAll(), "");
    t.join();  // serve() has returned
    EXPECT_EQ(l->openConnections(), 0u);
}

}  // namespace
}  // namespace vq::http
