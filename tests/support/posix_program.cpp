/*
 * Runs POSIX programs for tests. `FindOnPath` returns the first executable of a name in PATH's
 * folders, or an empty string; `RunProgram` spawns a program with a UTF-8 locale, sends its
 * standard output (and standard error on request) into a pipe, reads all of it, then waits and
 * returns the output and exit code.
 */
#include "support/posix_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

extern char** environ;

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin";
    size_t start = 0;
    // `<=` also tries the last folder; e.g. "/a:/b" tries "/a/name", then "/b/name", then stops at
    // start 6.
    while (start <= folders.size()) {
        // With no further colon, `find` returns npos and the folder runs to the end.
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool withErrors) {
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    // `argv` needs mutable pointers, so the arguments are copied and kept alive until the spawn.
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Non-ASCII paths are printed as they are only in a UTF-8 locale.
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8"};
    for (char** variable = environ; *variable; ++variable) {
        // Any inherited LC_ALL is dropped so the one set first is the only one.
        if (std::string(*variable).rfind("LC_ALL=", 0) != 0)
            environment.emplace_back(*variable);
    }
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    ProgramRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Only the parent keeps the read end.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    run.started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must close, or `read` never sees end of file.
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t count = 0;
    // The pipe is drained before waiting, so a child with much output cannot block on a full pipe.
    while (run.started && (count = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(count));
    close(pipeEnds[0]);
    if (!run.started)
        return run;
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
