// The normal course: the install decision, the browser, the single-instance check, the
// local server, the app window, the update task, and the wait for the window to close.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher.hpp"

namespace vq {

struct PingResult {
    bool up = false, ours = false, current = false;
};
PingResult ping(Platform& p);

struct Browser {
    std::string path;
    bool edge = false;
};
Browser findBrowser(Ctx& c);
// Chrome, Chromium, then Edge: on PATH and in their usual folders.
Browser findBrowserPosix(Platform& p);

std::string appAddress();
std::vector<std::string> windowArgs(Ctx& c);
std::unique_ptr<Process> openWindow(Ctx& c, const std::string& browser, std::string& err);
// Waits (2 s between tries) until the browser no longer holds the profile.
void waitForProfile(Ctx& c);

// What the run leaves running: the server and update tasks. The process normally ends
// with them; stop() ends them for an orderly shutdown (tests).
class Runtime {
public:
    ~Runtime() { stop(); }
    void stop();
    // Waits up to ms; false when stop() was called.
    bool wait(long long ms);

    std::unique_ptr<http::Listener> listener;
    std::thread server, updater;
    bool updaterStarted = false;

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool stopping_ = false;
};

void run(Ctx& c, Runtime& rt);

// The whole program once the arguments are known; returns the exit status.
int launcherMain(Platform& p, const std::vector<std::string>& args, AssetLookup assets);

}  // namespace vq
