// The manual pages against the programs' own --help: every command and option that one names,
// the other describes. The pages describe an option in a .TP entry of its section (zonalyze's
// OPTIONS; each zonalyze-cli command's .SS section under COMMANDS); the usage texts are read
// from the built programs, so a new option or command shows here by name.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using OptionSet = std::set<std::string>;

struct SRun {
    int status = -1;
    std::string out;
};

// stdout of a command line; stderr is left to the test's log.
SRun RunCommand(const std::string& command) {
    SRun r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int raw = pclose(pipe);
    r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

// Long options named anywhere in a text: "--zone-error R:W:NM" gives "--zone-error".
OptionSet LongOptions(const std::string& text) {
    static const std::regex option(R"((?:^|[^-\w])(--[a-z][a-z0-9-]*))");
    OptionSet found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    return found;
}

// A program's usage, which must be printed with exit status 0.
std::string Usage(const std::string& program, const std::string& command = "") {
    const SRun r = RunCommand("'" + program + "' " + (command.empty() ? "" : command + " ") + "--help");
    EXPECT_EQ(r.status, 0) << program << " " << command << " --help";
    EXPECT_FALSE(r.out.empty()) << program << " " << command << " --help printed nothing";
    return r.out;
}

// The commands of "zonalyze-cli --help": the indented first words under "Commands:".
std::vector<std::string> UsageCommands(const std::string& usage) {
    std::vector<std::string> commands;
    std::istringstream in(usage);
    std::string line;
    bool inList = false;
    static const std::regex entry(R"(^  ([a-z][a-z0-9-]*)(\s.*)?$)");
    while (std::getline(in, line)) {
        if (line == "Commands:") {
            inList = true;
            continue;
        }
        std::smatch m;
        if (inList && std::regex_match(line, m, entry)) commands.push_back(m[1]);
        else if (inList && line.empty()) inList = false;
    }
    return commands;
}

// A manual page's .TP entries by section: "OPTIONS", or "COMMANDS/report" for a subsection.
struct SManPage {
    std::map<std::string, OptionSet> described;
    std::vector<std::string> commands;  // the .SS subsections of COMMANDS, in order
};

// The roff source as text: font changes and quotes dropped, escaped minus signs plain.
std::string Plain(std::string line) {
    line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
    line = std::regex_replace(line, std::regex(R"(\\-)"), "-");
    line = std::regex_replace(line, std::regex("\""), "");
    return line;
}

SManPage ReadManPage(const std::string& path) {
    SManPage page;
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::string line, section, subsection;
    bool tagNext = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH ", 0) == 0) {
            section = Plain(line.substr(4));
            subsection.clear();
        } else if (line.rfind(".SS ", 0) == 0) {
            subsection = Plain(line.substr(4));
            if (section == "COMMANDS") page.commands.push_back(subsection);
        } else if (line == ".TP") {
            tagNext = true;
            continue;
        } else if (tagNext) {
            const std::string key = subsection.empty() ? section : section + "/" + subsection;
            for (const std::string& o : LongOptions(Plain(line))) page.described[key].insert(o);
        }
        tagNext = false;
    }
    return page;
}

// Both ways, naming each option that only one side has.
void ExpectSameOptions(const OptionSet& usage, const std::string& usageName,
                       const OptionSet& manual, const std::string& manualName) {
    for (const std::string& o : usage)
        EXPECT_TRUE(manual.count(o)) << "'" << usageName << "' lists " << o << ", which "
                                     << manualName << " does not describe";
    for (const std::string& o : manual)
        EXPECT_TRUE(usage.count(o)) << manualName << " describes " << o << ", which '"
                                    << usageName << "' does not list";
}

const std::string kManDir = ZONALYZE_MAN_DIR;

TEST(ManualPages, CliCommandsAreThoseOfItsUsage) {
    const std::vector<std::string> usage = UsageCommands(Usage(ZONALYZE_CLI_PATH));
    ASSERT_FALSE(usage.empty()) << "no commands found in 'zonalyze-cli --help'";
    const SManPage page = ReadManPage(kManDir + "/zonalyze-cli.1");
    const std::set<std::string> listed(usage.begin(), usage.end());
    const std::set<std::string> described(page.commands.begin(), page.commands.end());
    for (const std::string& c : listed)
        EXPECT_TRUE(described.count(c))
            << "'zonalyze-cli --help' lists the command " << c
            << ", which zonalyze-cli(1) has no subsection for under COMMANDS";
    for (const std::string& c : described)
        EXPECT_TRUE(listed.count(c)) << "zonalyze-cli(1) describes a command " << c
                                     << ", which 'zonalyze-cli --help' does not list";
}

TEST(ManualPages, CliOptionsAreThoseOfEachCommandsUsage) {
    const SManPage page = ReadManPage(kManDir + "/zonalyze-cli.1");
    for (const std::string& command : UsageCommands(Usage(ZONALYZE_CLI_PATH))) {
        SCOPED_TRACE(command);
        OptionSet usage = LongOptions(Usage(ZONALYZE_CLI_PATH, command));
        usage.erase("--help");  // every command takes it; OPTIONS describes it once
        const auto it = page.described.find("COMMANDS/" + command);
        ExpectSameOptions(usage, "zonalyze-cli " + command + " --help",
                          it == page.described.end() ? OptionSet{} : it->second,
                          "zonalyze-cli(1) under COMMANDS, " + command + ",");
    }
    OptionSet common = LongOptions(Usage(ZONALYZE_CLI_PATH));
    common.insert("--help");
    const auto it = page.described.find("OPTIONS");
    ExpectSameOptions(common, "zonalyze-cli --help",
                      it == page.described.end() ? OptionSet{} : it->second,
                      "zonalyze-cli(1) under OPTIONS");
}

TEST(ManualPages, DesktopProgramOptionsAreThoseOfItsUsage) {
    const std::string program = ZONALYZE_GUI_PATH;
    if (program.empty()) GTEST_SKIP() << "built without the desktop program";
    OptionSet usage = LongOptions(Usage(program));
    usage.insert("--help");
    const SManPage page = ReadManPage(kManDir + "/zonalyze.1");
    const auto it = page.described.find("OPTIONS");
    ExpectSameOptions(usage, "zonalyze --help",
                      it == page.described.end() ? OptionSet{} : it->second,
                      "zonalyze(1) under OPTIONS");
}

// What lintian runs on every manual page: any warning of man or groff is a fault of the page.
TEST(ManualPages, FormatWithoutWarnings) {
    if (RunCommand("command -v man").status != 0) GTEST_SKIP() << "man is not installed";
    std::vector<std::string> pages = {"zonalyze-cli.1"};
    if (!std::string(ZONALYZE_GUI_PATH).empty()) pages.push_back("zonalyze.1");
    for (const std::string& name : pages) {
        const SRun r = RunCommand("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "
                           "-Tutf8 -Z '" + kManDir + "/" + name + "' 2>&1 >/dev/null");
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, "") << name << " formats with warnings";
    }
}

}  // namespace
