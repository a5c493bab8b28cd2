#pragma once
// Runs an external program with its standard input, output and error connected to pipes, waits
// for its end while handing its output to a delegate, and reports how it ended. The program gets
// an argument vector, never a shell. One executor serves exactly one run.

#include <spawn.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pollfd;

namespace orv {

class TRVTaskExecutor;

class TRVTaskExecutorDelegate {
public:
    virtual ~TRVTaskExecutorDelegate() = default;
    // A block read from the program's standard output, or from its standard error when isError.
    // An empty block means the channel has ended.
    virtual void receiveTaskOutput(std::string_view data, bool isError) = 0;
    virtual void taskWillExecute(TRVTaskExecutor&) {}
    // The program runs; its standard input can be written now.
    virtual void taskDidLaunch(TRVTaskExecutor&) {}
};

class TRVTaskExecutor {
public:
    static constexpr int kRefused = -1;            // nothing was started
    static constexpr int kEndedAbnormally = -998;  // killed by a signal, or its end could not be learnt
    static constexpr int kLaunchFailed = -999;     // the program could not be started

    TRVTaskExecutor() = default;
    ~TRVTaskExecutor();
    TRVTaskExecutor(const TRVTaskExecutor&) = delete;
    TRVTaskExecutor& operator=(const TRVTaskExecutor&) = delete;

    bool shouldSuppressLogging() const { return shouldSuppressLogging_; }
    void setShouldSuppressLogging(bool suppress) { shouldSuppressLogging_ = suppress; }
    bool hasCleanedUp() const { return hasCleanedUp_; }
    TRVTaskExecutorDelegate* delegate() const { return delegate_; }
    void setDelegate(TRVTaskExecutorDelegate* delegate) { delegate_ = delegate; }  // not owned

    // Runs the program and blocks until it ends, delivering its output meanwhile. Returns its exit
    // status, or kRefused, kEndedAbnormally or kLaunchFailed. No argument list (nullopt) is refused.
    int executeProgramAtPath(const std::filesystem::path& path,
                             const std::optional<std::vector<std::string>>& arguments);

    // While the program runs (from taskDidLaunch or receiveTaskOutput): writes all of bytes to its
    // standard input, delivering its output while it waits for the program to read. False when
    // the program stopped reading (or ended) before taking everything.
    bool writeToStandardInput(std::string_view bytes);
    // Ends the program's standard input, so that it reads the end of file.
    void closeStandardInput();

    // Reads the rest of the output and releases everything of a finished run. Called by
    // executeProgramAtPath; refused (and logged) while the program runs or after a clean-up.
    void cleanUpAfterTaskHasEnded();

    bool isRunning() const { return running_; }
    pid_t processIdentifier() const { return pid_; }

private:
    bool executeInPreparedEnvironmentUsingPath(const std::filesystem::path& path,
                                               const std::vector<std::string>& arguments, bool waitingForCompletion);
    void waitUntilExit();
    bool reap(bool block);
    void receiveOutputFromSubTask(int descriptor);
    // Waits for output on the open pipes or the end of the program, with `fds` holding `count`
    // descriptors of the caller's own first; takes in what output came. -1: poll failed; 1: the
    // program may have ended (reap to know); 0: otherwise. `revents` tells the caller's own.
    int pollOutputAndExit(::pollfd* fds, unsigned long count);
    void processIncomingDataUpToEnd(bool upToEnd, bool asError);
    void deliver(std::string_view data, bool isError, bool last);
    void closeFileHandle(int& descriptor, bool usedForWriting);
    bool createSpawnObjects();
    void releaseRun();

    bool shouldSuppressLogging_ = false;
    bool hasCleanedUp_ = false;
    TRVTaskExecutorDelegate* delegate_ = nullptr;

    bool prepared_ = false;          // holds a process and its pipes, from preparation to clean-up
    bool haveSpawnObjects_ = false;  // the process object: what posix_spawn is given
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool running_ = false;
    pid_t pid_ = -1;
    int processDescriptor_ = -1;  // pidfd: readable when the program has ended
    int waitStatus_ = 0;
    bool statusKnown_ = false;
    // Our ends of the pipes, and the program's ends until it has been started.
    int inputWrite_ = -1, outputRead_ = -1, errorRead_ = -1;
    int inputRead_ = -1, outputWrite_ = -1, errorWrite_ = -1;
    bool outputEnded_ = false, errorEnded_ = false;
};

}  // namespace orv
