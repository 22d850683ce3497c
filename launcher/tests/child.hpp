// Test helper: runs a program with its standard output and error captured, and ends it.
#pragma once
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "util.hpp"

namespace vq::test {

// Starts a program with one pipe for each output stream and lets the test read them byte by byte.
// Reads block until a byte arrives or the write ends are closed, so reading a whole stream
// normally lasts until the program ends. Waiting for the program also clears the stored process,
// after which it counts as not started and ending it does nothing. The destructor ends a program
// that is still held before it closes the read ends.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args) {
#ifdef _WIN32
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE outW, errW;
        CreatePipe(&out_, &outW, &sa, 0);
        CreatePipe(&err_, &errW, &sa, 0);
        // The read ends stay with the parent; only the write ends may pass to the new process.
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(err_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = outW;
        si.hStdError = errW;
        // CreateProcessW may write into the command line, so it needs a buffer of its own that can
        // be changed.
        std::u16string line = toUtf16(winCommandLine({program, args, "", ""}));
        PROCESS_INFORMATION pi{};
        if (CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                           &si, &pi)) {
            proc_ = pi.hProcess;
            CloseHandle(pi.hThread);
        }
        // The parent must drop its copies of the write ends, or its reads would never see the end
        // of the output.
        CloseHandle(outW);
        CloseHandle(errW);
#else
        int o[2], e[2];
        if (pipe(o) != 0 || pipe(e) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(o[1], 1);
            dup2(e[1], 2);
            close(o[0]), close(e[0]);
            // Owns the strings that argv points into, with the program itself as argument 0.
            std::vector<std::string> store = {program};
            store.insert(store.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& s : store) argv.push_back(s.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv fails. _exit skips the exit handlers and the output buffers
            // copied from the parent.
            _exit(127);
        }
        close(o[1]), close(e[1]);
        out_ = o[0], err_ = e[0];
#endif
    }
    ~Child() {
        kill();
#ifdef _WIN32
        CloseHandle(out_);
        CloseHandle(err_);
#else
        close(out_), close(err_);
#endif
    }
    // On POSIX this tells only that fork worked; a program that cannot be run shows up as exit
    // code 127 from wait().
    bool started() const {
#ifdef _WIN32
        return proc_ != nullptr;
#else
        return pid_ > 0;
#endif
    }
    // One line of standard output, without its line break (empty at end of output).
    std::string outLine() {
        std::string line;
        char ch;
        while (readOne(out_, ch) && ch != '\n')
            if (ch != '\r') line += ch;
        return line;
    }
    std::string allErr() {
        std::string s;
        char ch;
        while (readOne(err_, ch)) s += ch;
        return s;
    }
    std::string allOut() {
        std::string s;
        char ch;
        while (readOne(out_, ch)) s += ch;
        return s;
    }
    // Call it only while a process is held. On POSIX an end by signal gives 128 plus its number,
    // so SIGTERM (15) gives 143.
    int wait() {
#ifdef _WIN32
        WaitForSingleObject(proc_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(proc_, &code);
        CloseHandle(proc_);
        proc_ = nullptr;
        return int(code);
#else
        int st = 0;
        waitpid(pid_, &st, 0);
        // Cleared so that a later kill() cannot signal an unrelated process that got the same id.
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
#endif
    }
    // Also waits, so the process is gone on return and leaves no zombie on POSIX.
    void kill() {
#ifdef _WIN32
        if (proc_) {
            TerminateProcess(proc_, 9);
            wait();
        }
#else
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            wait();
        }
#endif
    }

private:
#ifdef _WIN32
    static bool readOne(HANDLE h, char& ch) {
        DWORD n = 0;
        return ReadFile(h, &ch, 1, &n, nullptr) && n == 1;
    }
    HANDLE out_ = nullptr, err_ = nullptr, proc_ = nullptr;
#else
    static bool readOne(int fd, char& ch) { return read(fd, &ch, 1) == 1; }
    int out_ = -1, err_ = -1;
    pid_t pid_ = -1;
#endif
};

}  // namespace vq::test
