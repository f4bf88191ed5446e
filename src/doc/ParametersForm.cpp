#include "ParametersForm.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "LumetryDoc.h"
#include "stage/CommandFormat.h"

namespace {

constexpr const char* kNotNumber = "Please enter a number.";
constexpr const char* kNotInteger = "Please enter an integer.";

// Beyond these no mirror, stand or test this program is for: a mirror of 10 m, a ROC step of
// 10 cm, ten million microsteps per millimetre (a tenth of a nanometre each) and an hour's pause.
// Within them every move of a test fits one command: 100 mm at 1e7 microsteps per mm is 1e9
// microsteps, below the 2147483647 a command can carry.
constexpr double kMaxDiameter = 10000.0;
constexpr double kMaxRocIncrement = 100.0;
constexpr double kMaxMicrostepsPerMm = 1e7;
constexpr int kMaxPause = 3600;

// Whole microsteps a move of mm makes at count microsteps per mm, as the stage computes them.
double MicrostepsOf(double mm, double count) { return std::trunc(mm / (1.0 / count)); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The text between leading and trailing blanks, with one leading '+' dropped (the framework's
// conversions accept it; std::from_chars does not).
std::string_view NumberPart(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    std::string_view v(text.data() + b, e - b);
    if (!v.empty() && v.front() == '+') {
        v.remove_prefix(1);
        if (!v.empty() && (v.front() == '+' || v.front() == '-')) return {};
    }
    return v;
}

std::string IntText(int v) { return std::to_string(v); }

// Integer text of a field whose limits are given, as the framework words its range check.
std::string RangeText(int lo, int hi) {
    return "Please enter an integer between " + IntText(lo) + " and " + IntText(hi) + ".";
}

}  // namespace

std::string FormatDialogNumber(double value) {
    // std::to_chars with a precision is "%.*g", and, unlike printf, never uses a decimal comma.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (r.ec != std::errc()) return {};
    return std::string(buf, r.ptr);
}

std::optional<double> ParseDialogNumber(const std::string& text) {
    const std::string_view v = NumberPart(text);
    if (v.empty()) return std::nullopt;
    double d = 0.0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<int> ParseDialogInteger(const std::string& text) {
    const std::string_view v = NumberPart(text);
    if (v.empty()) return std::nullopt;
    int64_t n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n, 10);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size() || n < INT_MIN || n > INT_MAX)
        return std::nullopt;
    return static_cast<int>(n);
}

std::string CommandToField(const std::string& command) {
    std::string out;
    for (char c : command) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string FieldToCommand(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

CParametersForm::CParametersForm() {
    auto add = [this](int id, const char* label, const char* group, FieldKind kind) -> CParameterField& {
        CParameterField f;
        f.id = id;
        f.label = label;
        f.group = group;
        f.kind = kind;
        m_fields.push_back(f);
        return m_fields.back();
    };
    // The command labels follow the menus and the manual prompts: a positive knife move makes
    // the image brighter and is called OUT, a positive ROC move goes away from the mirror (+).
    add(kKnifePlusCmd, "Command for Knife OUT", "Test Platform", FieldKind::Command);
    add(kKnifeMinusCmd, "Command for Knife IN", "Test Platform", FieldKind::Command);
    add(kRocPlusCmd, "Command for ROC +", "Test Platform", FieldKind::Command);
    add(kRocMinusCmd, "Command for ROC -", "Test Platform", FieldKind::Command);
    add(kDiameter, "Diameter [mm]", "Mirror", FieldKind::Number);
    CParameterField& pause =
        add(kPause, "Pause after Move Commands [sec]", "Test Procedure", FieldKind::Integer);
    pause.minValue = 0;
    pause.maxValue = kMaxPause;
    add(kPauseShown, "Pause to show Brightness Curve [sec]", "Test Procedure", FieldKind::Integer)
        .readOnly = true;
    add(kRocIncrement, "ROC Incement [mm]", "Test Procedure", FieldKind::Number);
    CParameterField& steps = add(kRocSteps, "Number of ROC Steps", "Test Procedure", FieldKind::Integer);
    steps.minValue = 2;
    steps.maxValue = 100;
    CParameterField& zones = add(kZones, "No of Mirror Zones", "Test Procedure", FieldKind::Integer);
    zones.minValue = 2;
    zones.maxValue = kMaxZones;
    add(kKnifeSteps, "Knife Microsteps per mm", "Test Platform", FieldKind::Number);
    add(kRocStepsPerMm, "ROC Microsteps per mm", "Test Platform", FieldKind::Number);
    add(kMovingSource, "Moving Source Tester", "Test Procedure", FieldKind::Check);
    add(kObstruction, "Obstruction Diam. [mm]", "Mirror", FieldKind::Number);
}

CParameterField* CParametersForm::Field(int id) {
    for (CParameterField& f : m_fields)
        if (f.id == id) return &f;
    return nullptr;
}

const CParameterField* CParametersForm::Field(int id) const {
    for (const CParameterField& f : m_fields)
        if (f.id == id) return &f;
    return nullptr;
}

bool CParametersForm::SetText(int id, const std::string& text) {
    CParameterField* f = Field(id);
    if (!f || f->readOnly || f->kind == FieldKind::Check) return false;
    f->text = text;
    return true;
}

std::string CParametersForm::Text(int id) const {
    const CParameterField* f = Field(id);
    return f ? f->text : std::string();
}

void CParametersForm::Load(const CLumetryDoc& doc) {
    const CStageController& stage = *doc.m_pStage;
    auto set = [this](int id, const std::string& text) { Field(id)->text = text; };
    set(kKnifePlusCmd, CommandToField(stage.m_strKnifePlusCmd));
    set(kKnifeMinusCmd, CommandToField(stage.m_strKnifeMinusCmd));
    set(kRocPlusCmd, CommandToField(stage.m_strRocPlusCmd));
    set(kRocMinusCmd, CommandToField(stage.m_strRocMinusCmd));
    set(kDiameter, FormatDialogNumber(2.0 * doc.m_dMirrorRadius));
    set(kPause, IntText(doc.m_nPause));
    set(kPauseShown, IntText(doc.m_nPause));
    set(kRocIncrement, FormatDialogNumber(doc.m_dRocIncrement));
    set(kRocSteps, IntText(doc.m_nRocSteps));
    set(kZones, IntText(doc.m_nZones));
    set(kKnifeSteps, FormatDialogNumber(1.0 / stage.m_dKnifeMmPerStep));
    set(kRocStepsPerMm, FormatDialogNumber(1.0 / stage.m_dRocMmPerStep));
    Field(kMovingSource)->checked = doc.m_bMovingSource;
    set(kObstruction, FormatDialogNumber(2.0 * doc.m_dObstructionRadius));
}

std::optional<ParameterError> CParametersForm::Validate() const {
    for (const CParameterField& f : m_fields) {
        auto refuse = [&f](const std::string& message) {
            return std::optional<ParameterError>(ParameterError{f.id, message});
        };
        switch (f.kind) {
        case FieldKind::Command:
            if (auto problem = CheckCommandFormat(FieldToCommand(f.text)))
                return refuse(std::string(f.label) + ": " + *problem);
            break;
        case FieldKind::Number: {
            const auto v = ParseDialogNumber(f.text);
            if (!v) return refuse(kNotNumber);
            // A step length or a size of zero or less never describes the stand or the mirror:
            // the microstep counts are inverted into step lengths, the diameters halved into
            // radii that scale the zones, the increment spaces the recorded steps.
            auto atMost = [&](double limit) {
                return refuse("Please enter a number of at most " + FormatDialogNumber(limit) +
                              " for \"" + f.label + "\".");
            };
            auto atLeast = [&](double limit, const std::string& why) {
                return refuse("Please enter a number of at least " + FormatDialogNumber(limit) +
                              " for \"" + f.label + "\": " + why);
            };
            if (f.id == kObstruction) {
                if (*v < 0.0) return refuse("The obstruction diameter must not be negative.");
                // The diameter before it is valid, so this bounds the obstruction too.
                const auto d = ParseDialogNumber(Text(kDiameter));
                if (d && *v >= *d)
                    return refuse("The obstruction diameter must be smaller than the mirror diameter.");
            } else if (!(*v > 0.0)) {
                return refuse(std::string("Please enter a number greater than 0 for \"") + f.label +
                              "\".");
            } else if (f.id == kDiameter) {
                if (*v > kMaxDiameter) return atMost(kMaxDiameter);
            } else if (f.id == kRocIncrement) {
                if (*v > kMaxRocIncrement) return atMost(kMaxRocIncrement);
            } else if (f.id == kKnifeSteps || f.id == kRocStepsPerMm) {
                if (!std::isfinite(1.0 / *v))
                    return refuse(std::string("Please enter a larger number for \"") + f.label + "\".");
                if (*v > kMaxMicrostepsPerMm) return atMost(kMaxMicrostepsPerMm);
                // A move shorter than one microstep sends a count of 0: the axis stands still
                // while the test records it as moved.
                if (f.id == kKnifeSteps && MicrostepsOf(kKnifeStep, *v) < 1.0)
                    return atLeast(1.0 / kKnifeStep, "the knife is moved in steps of 1/400 mm.");
                const auto inc = ParseDialogNumber(Text(kRocIncrement));
                if (f.id == kRocStepsPerMm && inc && MicrostepsOf(*inc, *v) < 1.0) {
                    // The whole count the user can type that makes the increment one step.
                    double least = std::ceil(1.0 / *inc);
                    if (MicrostepsOf(*inc, least) < 1.0) least += 1.0;
                    return atLeast(least, "the ROC increment of " + FormatDialogNumber(*inc) +
                                              " mm must be one microstep or more.");
                }
            }
            break;
        }
        case FieldKind::Integer: {
            const auto n = ParseDialogInteger(f.text);
            if (!n) return refuse(kNotInteger);
            if (f.minValue <= f.maxValue && (*n < f.minValue || *n > f.maxValue))
                return refuse(RangeText(f.minValue, f.maxValue));
            break;
        }
        case FieldKind::Check:
            break;
        }
    }
    return std::nullopt;
}

bool CParametersForm::Apply(CLumetryDoc& doc) const {
    if (Validate()) return false;
    // Every field parsed above; nothing below can fail, so the document changes whole or not.
    auto number = [this](int id) { return *ParseDialogNumber(Text(id)); };
    auto integer = [this](int id) { return *ParseDialogInteger(Text(id)); };
    CStageController& stage = *doc.m_pStage;
    doc.m_bMovingSource = Field(kMovingSource)->checked;
    stage.m_strKnifePlusCmd = FieldToCommand(Text(kKnifePlusCmd));
    stage.m_strKnifeMinusCmd = FieldToCommand(Text(kKnifeMinusCmd));
    stage.m_strRocPlusCmd = FieldToCommand(Text(kRocPlusCmd));
    stage.m_strRocMinusCmd = FieldToCommand(Text(kRocMinusCmd));
    stage.m_dKnifeMmPerStep = 1.0 / number(kKnifeSteps);
    stage.m_dRocMmPerStep = 1.0 / number(kRocStepsPerMm);
    doc.m_dMirrorRadius = number(kDiameter) * 0.5;
    doc.m_dObstructionRadius = number(kObstruction) * 0.5;
    doc.m_nPause = integer(kPause);
    // Steps or an increment typed in replace a planned sweep: the test goes as typed.
    if (doc.m_dRocIncrement != number(kRocIncrement) || doc.m_nRocSteps != integer(kRocSteps))
        doc.m_sweep = SPlannedSweep{};
    doc.m_dRocIncrement = number(kRocIncrement);
    doc.m_nRocSteps = integer(kRocSteps);
    if (plan && plan->moves.size() + 1 == static_cast<size_t>(doc.m_nRocSteps)) {
        doc.m_sweep.moves = plan->moves;
        doc.m_refine.bEnabled = plan->nRefineBudget > 0;
        doc.m_refine.nBudget = plan->nRefineBudget;
    }
    doc.m_nZones = integer(kZones);
    return true;
}

std::optional<std::string> CRocInputForm::Validate() const {
    if (!Value()) return std::string(kNotNumber);
    return std::nullopt;
}
