#include "CommandLine.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A value refused by the command's own check, carried out of CLI11's parse to Parse().
struct SRefusal {
    std::string text;
};

}  // namespace

CCommandLine::CCommandLine(std::string command, const char* usage, SStyle style)
    : m_strCommand(std::move(command)),
      m_pUsage(usage),
      m_style(style),
      m_pApp(std::make_unique<CLI::App>("", "zonalyze-cli " + m_strCommand)) {
    // The usage text is the command's own; CLI11's generated help is not used.
    m_pApp->set_help_flag();
    // What CLI11 does not know is reported here in the command's words, not CLI11's.
    m_pApp->allow_extras();
}

CCommandLine::~CCommandLine() = default;

void CCommandLine::Value(const std::string& name, std::string missing, FTake take) {
    m_missing[name] = std::move(missing);
    m_pApp
        ->add_option_function<std::string>(name,
                                           [take = std::move(take)](const std::string& value) {
                                               if (auto error = take(value)) throw SRefusal{*error};
                                           })
        // In command-line order, each occurrence on its own: the first refused value is the
        // one reported, and a repeated option overrides the one before it.
        ->trigger_on_parse();
}

void CCommandLine::Flag(const std::string& name, std::function<void()> set) {
    m_pApp
        ->add_flag_function(name,
                            [set = std::move(set)](std::int64_t count) {
                                if (count > 0) set();
                            })
        ->trigger_on_parse();
}

void CCommandLine::Operands(FTake take) {
    m_operands = std::move(take);
    m_pApp->add_option("operands", m_operandTexts);
}

std::optional<int> CCommandLine::Parse(int argc, char** argv) {
    // Help wins wherever it stands, even beside arguments that would be refused.
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(m_pUsage, stdout);
            return 0;
        }
    }
    std::vector<std::string> args(argv, argv + argc);
    std::reverse(args.begin(), args.end());  // CLI11 takes the arguments from the back
    try {
        m_pApp->parse(args);
    } catch (const SRefusal& refusal) {
        return Refuse(refusal.text);
    } catch (const CLI::ArgumentMismatch& e) {
        // CLI11 takes whatever follows an option as its value, so a value is missing only when
        // the line ends: the option is the last argument ("--csv" or "--csv=").
        const std::string last = argv[argc - 1];
        const auto it = m_missing.find(last.substr(0, last.find('=')));
        return Refuse(it != m_missing.end() ? it->second : std::string(e.what()));
    } catch (const CLI::ParseError& e) {
        return Refuse(e.what());
    }
    const std::vector<std::string> unknown = m_pApp->remaining();
    if (!unknown.empty()) return Refuse(std::string(m_style.unknown) + " '" + unknown[0] + "'");
    for (const std::string& operand : m_operandTexts)
        if (auto error = m_operands(operand)) return Refuse(*error);
    return std::nullopt;
}

int CCommandLine::Refuse(const std::string& message) const {
    std::fprintf(stderr, "zonalyze-cli %s: %s%s\n", m_strCommand.c_str(), message.c_str(),
                 m_style.suffix);
    return 2;
}

std::optional<double> CliNumber(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> CliWholeNumber(const std::string& text, long long lo, long long hi) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi) return std::nullopt;
    return v;
}
