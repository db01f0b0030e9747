/*
 * Runs a child with its three standard streams on pipes and serves them from one poll loop, then
 * reaps the child and returns what it wrote with its exit code. The loop lasts until both output
 * pipes reach their end, so waitpid comes only after the output has been collected. A descriptor
 * set to -1 marks a finished pipe, which poll then ignores.
 */
#include "support/RunProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace velto::test {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

} // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, const std::map<std::string, std::string>& env) {
    // A child that exits before reading all its input must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The child must drop its copy of the input's write end too, or its own stdin would never
        // reach the end.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            close(fd);
        }
        for (const auto& [name, value] : env) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, so a program that can't be started is reported as exit
        // code 127, not as an exception.
        _exit(127);
    }
    // If the parent kept the write ends of the output pipes open, read would never return 0 and
    // the loop would not end.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    int writeFd = inPipe[1];
    int outFd = outPipe[0];
    int errFd = errPipe[0];

    ProcessResult result;
    std::size_t written = 0;
    if (input.empty()) {
        // With nothing to send, the child sees the end of its stdin at once.
        closeFd(writeFd);
    }
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3] = {{writeFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("poll failed");
        }
        if (writeFd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(writeFd, input.data() + written, input.size() - written);
            if (n <= 0) {
                // The child has stopped reading: with SIGPIPE ignored, write fails instead, and
                // the rest of the input is dropped.
                closeFd(writeFd);
            } else if ((written += static_cast<std::size_t>(n)) == input.size()) {
                closeFd(writeFd);
            }
        }
        for (int i = 1; i < 3; ++i) {
            int& fd = i == 1 ? outFd : errFd;
            // A pipe closed by its writer and already drained may report POLLHUP alone, so that
            // must lead to the read that returns 0. With 5000 bytes waiting, the rounds read 4096,
            // 904 and then 0.
            if (fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) {
                    closeFd(fd);
                } else {
                    (i == 1 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }
    closeFd(writeFd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status; -1 can't be mistaken for one, as those run
    // from 0 to 255.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace velto::test
