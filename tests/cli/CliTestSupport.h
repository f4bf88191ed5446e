// Running zonalyze-cli as a user does: a child process in a scratch working directory.
#pragma once

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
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

// The text output of zonalyze-cli reduce: its zone lines by key and value, and its figure
// lines ("pv 0.0123", "conic -1.0002 sigma 0.0011") by their first word.
struct SReduceOutput {
    std::vector<std::vector<std::string>> zones;         // each zone line's words
    std::map<std::string, std::vector<std::string>> lines;  // every other line's words, by first
    double Number(const std::string& key, size_t word = 1) const {
        const auto it = lines.find(key);
        if (it == lines.end() || it->second.size() <= word) return NAN;
        return std::strtod(it->second[word].c_str(), nullptr);
    }
    // The value after `key` in zone line z ("radius", "reading", ...), NaN when absent or none.
    double Zone(size_t z, const std::string& key) const {
        if (z >= zones.size()) return NAN;
        const auto& w = zones[z];
        for (size_t i = 0; i + 1 < w.size(); ++i)
            if (w[i] == key) return w[i + 1] == "none" ? NAN : std::strtod(w[i + 1].c_str(), nullptr);
        return NAN;
    }
};

inline SReduceOutput ParseReduceOutput(const std::string& out) {
    SReduceOutput r;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word) w.push_back(word);
        if (w.empty()) continue;
        if (w[0] == "zone") r.zones.push_back(w);
        else r.lines[w[0]] = w;
    }
    return r;
}
