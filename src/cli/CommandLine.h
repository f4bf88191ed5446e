// One command's command line, parsed by CLI11. The command declares every option in one
// place, each with what it does with its value and the message for a value it refuses; the
// usage text stays the command's own, printed as written for --help (the manual pages are
// checked against it).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

class CCommandLine {
public:
    // How a command words its refusals: "unknown option" (or "unknown argument" where the
    // command takes no operands), and what follows every message (" (see --help)" or nothing).
    struct SStyle {
        const char* unknown = "unknown option";
        const char* suffix = "";
    };

    // Nothing when the value is taken, else the message for the user.
    using FTake = std::function<std::optional<std::string>(const std::string& value)>;

    CCommandLine(std::string command, const char* usage, SStyle style);
    ~CCommandLine();
    CCommandLine(const CCommandLine&) = delete;
    CCommandLine& operator=(const CCommandLine&) = delete;

    // An option with one value, handed to `take` in command-line order as it is met (a later
    // one overrides an earlier one); `missing` is the message when the line ends before it.
    void Value(const std::string& name, std::string missing, FTake take);
    // An option without a value.
    void Flag(const std::string& name, std::function<void()> set);
    // The operands (what is not an option), in order. A command without them refuses any.
    void Operands(FTake take);

    // Nothing when the line was parsed and the command goes on; else its exit status: 0 once
    // --help or -h (anywhere on the line) printed the usage, 2 once a one-line message said
    // what was refused.
    std::optional<int> Parse(int argc, char** argv);
    // The one-line refusal of an argument the command found wrong after parsing: exit status 2.
    int Refuse(const std::string& message) const;

private:
    std::string m_strCommand;
    const char* m_pUsage;
    SStyle m_style;
    std::unique_ptr<CLI::App> m_pApp;
    std::map<std::string, std::string> m_missing;  // option name -> message without its value
    FTake m_operands;
    std::vector<std::string> m_operandTexts;
};

// A finite number as the C library reads it (strtod): the whole text, no overflow; infinity and
// NaN are no value of any option.
std::optional<double> CliNumber(const std::string& text);
// A whole number in [lo, hi], the whole text.
std::optional<long long> CliWholeNumber(const std::string& text, long long lo, long long hi);
