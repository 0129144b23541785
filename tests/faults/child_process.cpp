// SPDX-License-Identifier: GPL-3.0-or-later
#include "faults/child_process.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the child with its output on a pipe, holds it at its "ready" line until strace is
// attached where asked for, then lets it go with SIGUSR1 while helper threads kill it, change
// files or free it from a FIFO. The calling thread drains the pipe to its end, stops the helpers
// through a shared end signal, and only then reaps the child. The printed text is split into lines
// last, and the field lookups search those lines. The order matters: the helpers signal the child
// by its number, which must stay its own until they are joined.
extern char** environ;

namespace tarvelo::fault_tests {
namespace {

namespace fs = std::filesystem;

// Owns both ends of a pipe and closes each at most once, since a closed end becomes -1. If the
// pipe cannot be made, both ends stay -1: start() then falls back to /dev/null and reads fail at
// once, so the run ends as "not ready" instead of hanging.
class Pipe {
public:
    Pipe() {
        // Close-on-exec keeps these descriptors out of started programs; only the copies that dup2
        // makes survive. A stray write end in another process would keep the reader from ever
        // seeing the end of the stream.
        if (pipe2(ends_, O_CLOEXEC) != 0) {
            ends_[0] = ends_[1] = -1;
        }
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int read_end() const { return ends_[0]; }
    int write_end() const { return ends_[1]; }
    void close_read() { close_end(0); }
    void close_write() { close_end(1); }

private:
    void close_end(int which) {
        if (ends_[which] >= 0) {
            ::close(ends_[which]);
            ends_[which] = -1;
        }
    }
    int ends_[2] = {-1, -1};
};

// Starts a program with its standard input, output and error on the descriptors given (-1: /dev/null).
pid_t start(const std::vector<std::string>& command, const std::vector<std::string>& environment, int in, int out,
            int error) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    // Pointers are taken only once `variables` is complete: growing the vector moves the strings,
    // and a short string's characters lie inside the string object itself.
    std::vector<char*> envp;
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The argument and environment arrays are built before the fork, so the new process only makes
    // system calls and execs. It gets no lock or allocation to wait for.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in >= 0 ? in : nothing, STDIN_FILENO);
        dup2(out >= 0 ? out : nothing, STDOUT_FILENO);
        dup2(error >= 0 ? error : nothing, STDERR_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only if the exec failed. _exit skips the exit handlers and buffered output
        // inherited from the parent; the exit closes the pipe's copies, so a missing program shows
        // up as an end of stream.
        _exit(127);
    }
    ::close(nothing);
    return pid;
}

// Reads up to the end of the first line; false at the end of the stream before it.
bool read_line(int descriptor, std::string& line) {
    line.clear();
    char c = 0;
    while (true) {
        // One byte at a time, so that nothing after the newline is consumed: read_rest later
        // continues on the same descriptor right behind "ready".
        const ssize_t got = ::read(descriptor, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line.push_back(c);
    }
}

std::string read_rest(int descriptor) {
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// True when one of the process's threads sleeps in the kernel's opening of a FIFO, waiting for a writer.
bool waits_on_fifo(pid_t pid) {
    // Every thread has its own folder under task, and any of them may be the one that blocks. A
    // process already gone has no such folder and counts as not waiting.
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr) {
        return false;
    }
    bool waiting = false;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream wchan(tasks + "/" + entry->d_name + "/wchan");
        std::string where;
        std::getline(wchan, where);
        waiting = waiting || where == "fifo_open" || where == "wait_for_partner";
    }
    closedir(folder);
    return waiting;
}

// Ends the wait of whoever opens these FIFOs for reading: a writer comes and goes.
void release(const std::vector<fs::path>& fifos) {
    for (const fs::path& fifo : fifos) {
        // With O_NONBLOCK an open for writing fails when no reader is there, instead of blocking
        // this helper in turn.
        const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

// Wakes the helper threads when the child has ended.
struct EndSignal {
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> ended{false};

    void set() {
        {
            // The flag changes under the mutex so that a waiter cannot check it, find it false and
            // then miss the notification before it sleeps. It is atomic as well because
            // `meanwhile` polls it without the lock.
            const std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        changed.notify_all();
    }
    // Waits for the end or the time given; true when the child ended first.
    bool wait_for(std::chrono::microseconds time) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, time, [this] { return ended.load(); });
    }
};

}  // namespace

ChildResult run_child(const ChildRun& run) {
    ChildResult result;
    Pipe output;
    std::vector<std::string> command = {TARVELO_FAULT_CHILD};
    command.insert(command.end(), run.arguments.begin(), run.arguments.end());
    const pid_t child = start(command, run.environment, -1, output.write_end(), -1);
    // The parent's own write end must go, or the reads below would never reach the end of the
    // stream after the child exits.
    output.close_write();
    // Returning here also keeps -1 away from kill(), where it would address every process that
    // this one may signal.
    if (child < 0) {
        result.trouble = "cannot start the child";
        return result;
    }
    std::string line;
    const bool is_ready = read_line(output.read_end(), line) && line == "ready";

    pid_t tracer = -1;
    Pipe tracer_errors;
    // The trace tells which calls strace struck.
    std::string trace_file;
    if (is_ready && !run.strace.empty()) {
        std::error_code no_folder;
        std::string name = (fs::temp_directory_path(no_folder) / "tarvelo-trace-XXXXXX").string();
        // mkstemp writes the chosen name over the X's in place. Without a file the trace goes to
        // /dev/null and `injected` stays 0.
        const int made = no_folder ? -1 : mkstemp(name.data());
        if (made >= 0) {
            ::close(made);
            trace_file = name;
        }
        std::vector<std::string> strace = {"strace", "-f", "-o", trace_file.empty() ? "/dev/null" : trace_file};
        strace.insert(strace.end(), run.strace.begin(), run.strace.end());
        strace.insert(strace.end(), {"-p", std::to_string(child)});
        tracer = start(strace, {}, -1, -1, tracer_errors.write_end());
        tracer_errors.close_write();
        // strace says when it holds the process; only then may the work start.
        bool attached = false;
        while (!attached && read_line(tracer_errors.read_end(), line)) {
            attached = line.find("attached") != std::string::npos;
        }
        if (!attached) {
            result.trouble =
                "strace could not attach" + (line.empty() ? std::string(" (is it installed?)") : ": " + line);
        }
    }
    const auto start_time = std::chrono::steady_clock::now();
    // A child that is not ready, or that strace does not hold, is killed rather than left waiting,
    // so that the read of its output below comes to an end.
    kill(child, is_ready && result.trouble.empty() ? SIGUSR1 : SIGKILL);

    EndSignal end;
    std::vector<std::thread> helpers;
    if (run.kill_after) {
        helpers.emplace_back([&end, &run, child] {
            if (!end.wait_for(*run.kill_after)) {
                kill(child, SIGKILL);
            }
        });
    }
    if (run.meanwhile) {
        helpers.emplace_back([&end, &run] { run.meanwhile(end.ended); });
    }
    std::atomic<bool> stuck{false};
    if (!run.fifos.empty()) {
        helpers.emplace_back([&end, &run, &stuck, child] {
            // Polls every 500 microseconds until the end, not just until the first hit, since the
            // child may open a FIFO more than once.
            while (!end.wait_for(std::chrono::microseconds(500))) {
                if (waits_on_fifo(child)) {
                    stuck = true;
                    release(run.fifos);
                }
            }
        });
    }

    // Drained before the wait: a child that filled the pipe would otherwise block in its write and
    // never exit.
    const std::string printed = read_rest(output.read_end());
    // Ended, but not reaped before the helpers stop: until then its number cannot go to another process.
    siginfo_t ending{};
    while (waitid(P_PID, static_cast<id_t>(child), &ending, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time).count();
    end.set();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // strace is reaped before its trace is read, so the file is complete when the injected calls
    // are counted.
    if (tracer > 0) {
        const std::string rest = read_rest(tracer_errors.read_end());
        int tracer_status = 0;
        while (waitpid(tracer, &tracer_status, 0) < 0 && errno == EINTR) {
        }
    }
    if (!trace_file.empty()) {
        std::ifstream trace(trace_file);
        for (std::string traced; std::getline(trace, traced);) {
            result.injected += traced.find("(INJECTED)") != std::string::npos ? 1 : 0;
        }
        ::unlink(trace_file.c_str());
    }

    std::size_t at = 0;
    bool done = false;
    // For "a\t1\ndone\n" the first line ends at 3 and the next starts at 4; after "done" `at` is
    // 9, the size, so the final newline adds no empty line. A last line cut off by a kill is still
    // kept.
    while (at < printed.size()) {
        const std::size_t end_of_line = printed.find('\n', at);
        const std::string text =
            printed.substr(at, end_of_line == std::string::npos ? std::string::npos : end_of_line - at);
        at = end_of_line == std::string::npos ? printed.size() : end_of_line + 1;
        if (text == "done") {
            done = true;
        } else {
            result.lines.push_back(text);
        }
    }
    result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // Both are needed: status 0 without "done" means an incomplete record, and "done" followed by
    // a signal or another status is no clean end.
    result.finished = done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    result.stuck_on_fifo = stuck;
    if (!is_ready && result.trouble.empty()) {
        result.trouble = "the child did not start its work";
    }
    return result;
}

std::vector<std::string> fields(const ChildResult& result, const std::string& name) {
    std::vector<std::string> values;
    for (const std::string& line : result.lines) {
        // The strict size check makes line[name.size()] valid, and the tab keeps "changed" from
        // matching "changed2\tx". For "changed\tx" the value starts at 8; "changed\t" gives an
        // empty value, which still counts as present.
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == '\t') {
            values.push_back(line.substr(name.size() + 1));
        }
    }
    return values;
}

std::optional<std::string> field(const ChildResult& result, const std::string& name) {
    const auto values = fields(result, name);
    return values.empty() ? std::nullopt : std::optional(values.front());
}

}  // namespace tarvelo::fault_tests
