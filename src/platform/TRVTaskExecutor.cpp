#include "platform/TRVTaskExecutor.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <typeinfo>

#include "platform/Log.h"

extern char** environ;

namespace fs = std::filesystem;

namespace orv {

namespace {

constexpr const char* kClassName = "TRVTaskExecutor";
constexpr std::size_t kBlockSize = 64 * 1024;
// Something the program started may hold its output open after the program itself has ended;
// the rest of the output is not waited for longer than this after the last byte arrived.
constexpr int kLastOutputGraceMilliseconds = 5000;
// Without a process descriptor the end of the program is checked this often.
constexpr int kReapIntervalMilliseconds = 20;

std::string errorName(int err) {
    const char* name = ::strerrorname_np(err);
    return name ? name : std::to_string(err);
}

std::string typeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

// Blocks SIGPIPE on this thread while writing to a pipe whose reader may be gone, and takes back
// a SIGPIPE that such a write raised: the write fails with EPIPE instead of ending the process.
class PipeSignalGuard {
public:
    PipeSignalGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~PipeSignalGuard() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec now{};
                sigtimedwait(&pipe_, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalGuard(const PipeSignalGuard&) = delete;
    PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool wasPending_ = false;
};

// 0 or the errno of the failed write.
int writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Keeps the pipes off 0, 1 and 2, so that connecting them to the program's standard channels
// cannot overwrite one with another when this process runs with a standard channel closed.
bool moveAboveStandardChannels(int& fd) {
    if (fd > 2) {
        return true;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = moved;
    return moved >= 0;
}

bool makePipe(int& readEnd, int& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    return moveAboveStandardChannels(readEnd) && moveAboveStandardChannels(writeEnd);
}

void closeQuietly(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

TRVTaskExecutor::~TRVTaskExecutor() {
    for (int* fd : {&inputWrite_, &outputRead_, &errorRead_, &inputRead_, &outputWrite_, &errorWrite_}) {
        closeQuietly(*fd);
    }
    if (running_) {
        reap(false);
    }
    releaseRun();
}

int TRVTaskExecutor::executeProgramAtPath(const fs::path& path,
                                          const std::optional<std::vector<std::string>>& arguments) {
    // An executor serves one run: after its clean-up a further run could not be cleaned up.
    if (path.empty() || !arguments || prepared_ || hasCleanedUp_) {
        Log::error("Invalid arguments or status for task executor.");
        return kRefused;
    }
    const std::string name = path.filename().string();
    if (!createSpawnObjects()) {
        Log::error("The operation '" + name +
                   "' cannot be executed because the system failed to create a task object.");
        return kRefused;
    }
    if (!makePipe(inputRead_, inputWrite_) || !makePipe(outputRead_, outputWrite_) ||
        !makePipe(errorRead_, errorWrite_)) {
        for (int* fd : {&inputWrite_, &outputRead_, &errorRead_, &inputRead_, &outputWrite_, &errorWrite_}) {
            closeQuietly(*fd);
        }
        releaseRun();
        Log::error("The operation '" + name +
                   "' cannot be executed because the system is running out of file handles.");
        return kRefused;
    }
    for (int fd : {inputWrite_, outputRead_, errorRead_}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    prepared_ = true;
    outputEnded_ = errorEnded_ = false;

    if (delegate_) {
        delegate_->taskWillExecute(*this);
    }
    if (!shouldSuppressLogging_) {
        Log::write(LogLevel::Default, kClassName, "Running external program.");
    }
    const bool launched = executeInPreparedEnvironmentUsingPath(path, *arguments, true);
    int result = kLaunchFailed;
    if (launched) {
        result = statusKnown_ && WIFEXITED(waitStatus_) ? WEXITSTATUS(waitStatus_) : kEndedAbnormally;
    }
    cleanUpAfterTaskHasEnded();
    return result;
}

bool TRVTaskExecutor::executeInPreparedEnvironmentUsingPath(const fs::path& path,
                                                            const std::vector<std::string>& arguments,
                                                            bool waitingForCompletion) {
    if (path.empty() || !prepared_ || !haveSpawnObjects_) {
        Log::fault("TRVTaskExecutor.cpp: invalid arguments");
        return false;
    }
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(path.string());
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    ::posix_spawn_file_actions_adddup2(&actions_, inputRead_, STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions_, outputWrite_, STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions_, errorWrite_, STDERR_FILENO);
    // Nothing else of this process is passed on, close-on-exec or not.
    ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions_, &attributes_, argv.data(), environ);
    // The program's ends belong to the program now; ours must go for its end of file to show.
    closeQuietly(inputRead_);
    closeQuietly(outputWrite_);
    closeQuietly(errorWrite_);
    if (rc != 0) {
        Log::fault("macOS refused to launch an external program: '" + errorName(rc) + "' - " + path.string() + ": " +
                   std::strerror(rc));
        return false;
    }
    pid_ = pid;
    running_ = true;
    statusKnown_ = false;
#ifdef SYS_pidfd_open
    processDescriptor_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    if (delegate_) {
        delegate_->taskDidLaunch(*this);
    }
    if (waitingForCompletion) {
        waitUntilExit();
    }
    return true;
}

void TRVTaskExecutor::waitUntilExit() {
    while (running_) {
        pollfd fds[3];
        const int state = pollOutputAndExit(fds, 0);
        if (state < 0) {
            reap(true);
            break;
        }
        if (state > 0) {
            reap(false);
        }
    }
}

int TRVTaskExecutor::pollOutputAndExit(pollfd* fds, unsigned long own) {
    nfds_t count = own;
    if (outputRead_ >= 0 && !outputEnded_) {
        fds[count++] = {outputRead_, POLLIN, 0};
    }
    if (errorRead_ >= 0 && !errorEnded_) {
        fds[count++] = {errorRead_, POLLIN, 0};
    }
    if (processDescriptor_ >= 0) {
        fds[count++] = {processDescriptor_, POLLIN, 0};
    }
    // Without a process descriptor the end is found by reaping at intervals.
    const int rc = ::poll(fds, count, processDescriptor_ >= 0 ? -1 : kReapIntervalMilliseconds);
    if (rc < 0 && errno != EINTR) {
        return -1;
    }
    bool ended = processDescriptor_ < 0;
    for (nfds_t i = own; rc > 0 && i < count; ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        if (fds[i].fd == processDescriptor_) {
            ended = true;
        } else {
            receiveOutputFromSubTask(fds[i].fd);
        }
    }
    return ended ? 1 : 0;
}

bool TRVTaskExecutor::reap(bool block) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) {
        return false;
    }
    // Reaped by someone else (ECHILD) the status is lost: it counts as not ended by exiting.
    statusKnown_ = r == pid_;
    waitStatus_ = status;
    running_ = false;
    return true;
}

void TRVTaskExecutor::receiveOutputFromSubTask(int descriptor) {
    if (descriptor < 0) {
        return;
    }
    if (descriptor == outputRead_) {
        processIncomingDataUpToEnd(false, false);
    } else if (descriptor == errorRead_) {
        processIncomingDataUpToEnd(false, true);
    }
}

void TRVTaskExecutor::processIncomingDataUpToEnd(bool upToEnd, bool asError) {
    const int fd = asError ? errorRead_ : outputRead_;
    bool& ended = asError ? errorEnded_ : outputEnded_;
    if (fd < 0) {
        return;
    }
    char buffer[kBlockSize];
    if (!upToEnd) {
        ssize_t n;
        do {
            n = ::read(fd, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            // Nothing there after all, or a failed read of the pipe: its data is lost and the
            // channel is given up rather than polled in vain.
            if (errno != EAGAIN) {
                ended = true;
            }
            return;
        }
        if (n == 0) {
            ended = true;
        }
        deliver(std::string_view(buffer, static_cast<std::size_t>(n)), asError, false);
        return;
    }
    std::string rest;
    while (!ended) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            rest.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            ended = true;
        } else if (errno == EAGAIN) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kLastOutputGraceMilliseconds) == 0) {
                break;
            }
        } else if (errno != EINTR) {
            ended = true;
        }
    }
    deliver(rest, asError, true);
}

void TRVTaskExecutor::deliver(std::string_view data, bool isError, bool last) {
    if (delegate_) {
        const std::string when = last ? " while receiving last output channel data from subtask!"
                                      : " while receiving output channel data from subtask!";
        try {
            delegate_->receiveTaskOutput(data, isError);
        } catch (const std::exception& e) {
            Log::error("Handled unexpected exception '" + typeName(typeid(e)) + "' (" + e.what() + ")" + when);
        } catch (...) {
            Log::error("Handled unexpected exception 'unknown' ()" + when);
        }
        return;
    }
    if (data.empty()) {
        return;
    }
    PipeSignalGuard guard;
    if (const int err = writeAll(isError ? STDERR_FILENO : STDOUT_FILENO, data)) {
        Log::error("Handled unexpected exception '" + errorName(err) + "' (" + std::strerror(err) +
                   ") while redirecting unmonitored channel data from subtask!");
    }
}

bool TRVTaskExecutor::writeToStandardInput(std::string_view bytes) {
    if (!running_ || inputWrite_ < 0) {
        return false;
    }
    PipeSignalGuard guard;
    while (!bytes.empty()) {
        const ssize_t n = ::write(inputWrite_, bytes.data(), std::min(bytes.size(), kBlockSize));
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return false;  // EPIPE: the program no longer reads
        }
        // The pipe is full: pass the program's output on while it catches up, or it may never.
        pollfd fds[4];
        fds[0] = {inputWrite_, POLLOUT, 0};
        const int state = pollOutputAndExit(fds, 1);
        if (state < 0 || (state > 0 && reap(false))) {
            return false;
        }
    }
    return true;
}

void TRVTaskExecutor::closeStandardInput() {
    closeFileHandle(inputWrite_, true);
}

void TRVTaskExecutor::closeFileHandle(int& descriptor, bool /*usedForWriting*/) {
    if (descriptor < 0) {
        return;
    }
    const int fd = descriptor;
    descriptor = -1;  // closed once, whatever close answers
    if (::close(fd) != 0 && errno == EBADF) {
        // Any other failure concerns data already handed over and is of no use here; a wrong
        // descriptor means this executor lost track of its own.
        Log::error("RADAR 27223420 workaround handled unexpected exception '" + errorName(EBADF) + "' (" +
                   std::strerror(EBADF) + ")!");
    }
}

void TRVTaskExecutor::cleanUpAfterTaskHasEnded() {
    if (running_ || hasCleanedUp_) {
        Log::write(LogLevel::Error, kClassName,
                   std::string("Ignoring request to clean up. (Task running: ") + (running_ ? "1" : "0") +
                       ", cleaned up: " + (hasCleanedUp_ ? "1" : "0") + ")");
        return;
    }
    if (prepared_) {
        processIncomingDataUpToEnd(true, false);
        processIncomingDataUpToEnd(true, true);
        closeFileHandle(outputRead_, false);
        closeFileHandle(errorRead_, false);
        closeFileHandle(inputWrite_, true);
        releaseRun();
    }
    hasCleanedUp_ = true;
}

// The process object of the run: where the program's channels go and how it starts.
bool TRVTaskExecutor::createSpawnObjects() {
    if (::posix_spawn_file_actions_init(&actions_) != 0) {
        return false;
    }
    if (::posix_spawnattr_init(&attributes_) != 0) {
        ::posix_spawn_file_actions_destroy(&actions_);
        return false;
    }
    haveSpawnObjects_ = true;
    // The program starts with no signal blocked or ignored, whatever this process does.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setsigdefault(&attributes_, &all);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    return true;
}

void TRVTaskExecutor::releaseRun() {
    if (haveSpawnObjects_) {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
        haveSpawnObjects_ = false;
    }
    closeQuietly(inputRead_);
    closeQuietly(outputWrite_);
    closeQuietly(errorWrite_);
    closeQuietly(processDescriptor_);
    prepared_ = false;
}

}  // namespace orv
