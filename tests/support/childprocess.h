// SPDX-License-Identifier: MIT
// Running a program of the project as a child process in a folder of its own:
// its exit status or signal and what it printed on each stream.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavren::test {

struct RunResult {
    int status = -1;  // exit status, or -1 when the child did not exit normally
    int signal = 0;   // the signal that ended the child, or 0
    std::string out;
    std::string err;
};

// What a run needs beyond its arguments.
struct RunOptions {
    std::vector<std::string> env;       // NAME=value pairs added to the environment
    std::function<void()> in_child;     // run in the child just before exec
    std::filesystem::path stdin_file;   // standard input from this file instead of /dev/null
    std::filesystem::path stdout_file;  // standard output to this file instead of a pipe
    std::size_t close_out_after = std::string::npos;  // stop reading standard output after
                                                      // this many bytes (0: at once)
    std::function<void(pid_t)> while_running;         // run in the parent once started
};

// Starts `binary` with `args` in `dir`, with stdin from /dev/null, and collects both
// output streams until the child has closed them. The child starts with the
// default action for every signal that the tests concern.
inline RunResult RunIn(const std::filesystem::path& dir, const std::string& binary,
                       const std::vector<std::string>& args, const RunOptions& options = {}) {
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull =
            open(options.stdin_file.empty() ? "/dev/null" : options.stdin_file.c_str(), O_RDONLY);
        int out = outPipe[1];
        if (!options.stdout_file.empty()) {
            out = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (chdir(dir.c_str()) != 0 || devnull < 0 || out < 0 || dup2(devnull, 0) < 0 ||
            dup2(out, 1) < 0 || dup2(errPipe[1], 2) < 0) {
            _exit(127);
        }
        close(outPipe[0]);
        close(errPipe[0]);
        for (const int sig : {SIGPIPE, SIGXFSZ, SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
        // No locale of the caller's: the help and usage errors follow it.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        for (const auto& e : options.env) putenv(const_cast<char*>(e.c_str()));
        if (options.in_child) options.in_child();
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (options.while_running) options.while_running(pid);

    RunResult result;
    std::array<pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int openStreams = 2;
    if (options.close_out_after == 0) {
        close(fds[0].fd);
        fds[0].fd = -1;
        --openStreams;
    }
    while (openStreams > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            }
            if (n == 0 || (n < 0 && errno != EINTR) ||
                (i == 0 && result.out.size() >= options.close_out_after)) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openStreams;
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return result;
}

}  // namespace tavren::test
