// Running zonalyze-cli as a user does: a child process in a scratch working directory.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "doc/DocTestSupport.h"

struct CliResult {
    int status = -1;
    std::string out, err;
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// Runs the program with its arguments in dir, capturing both streams.
inline CliResult RunCli(const CScratchDir& dir, const std::vector<std::string>& args) {
    // Appended piece by piece: GCC 12 warns falsely about "literal" + std::string temporaries.
    std::string cmd = "cd ";
    cmd += ShellQuote(dir.Path());
    cmd += " && ";
    cmd += ShellQuote(ZONALYZE_CLI_PATH);
    for (const std::string& a : args) {
        cmd += ' ';
        cmd += ShellQuote(a);
    }
    cmd += " >";
    cmd += ShellQuote(dir.File(".stdout"));
    cmd += " 2>";
    cmd += ShellQuote(dir.File(".stderr"));
    CliResult r;
    const int raw = std::system(cmd.c_str());
    r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadText(dir.File(".stdout"));
    r.err = ReadText(dir.File(".stderr"));
    return r;
}
