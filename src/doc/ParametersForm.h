// The parameter dialog (131, "Mirror and Test Parameters") and the ROC input (132, "ROC Input")
// without widgets: what each field shows on opening, how its text is checked, and what OK
// stores. The desktop program lays the fields out as controls and exchanges their texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

class CLumetryDoc;

// How a field's text is read back.
enum class FieldKind {
    Command,  // a command format of the stage; "\n" typed as backslash and n
    Number,   // a real number
    Integer,  // a whole number, optionally within [minValue, maxValue]
    Check,    // the check box: `checked`, no text
};

struct CParameterField {
    int id = 0;                // control id of the resource
    const char* label = "";    // static text beside the control (the check box's own text)
    const char* group = "";    // the frame around it: "Mirror", "Test Procedure", "Test Platform"
    FieldKind kind = FieldKind::Number;
    bool readOnly = false;     // shown, never edited, never stored (1011)
    int minValue = 0;          // range of an Integer field; no range when minValue > maxValue
    int maxValue = -1;
    std::string text;          // what the control shows / the user typed
    bool checked = false;      // the check box
};

// A field's text refused on OK: the message for the user and the control to give the focus.
struct ParameterError {
    int controlId = 0;
    std::string message;
};

// Dialog texts for numbers: "%.*g" with precision 15, independent of the C locale.
std::string FormatDialogNumber(double value);
// The framework's number exchange: blanks around the number allowed, the whole rest must be the
// number; infinity and NaN are not numbers.
std::optional<double> ParseDialogNumber(const std::string& text);
// The same for whole numbers within the range of int.
std::optional<int> ParseDialogInteger(const std::string& text);
// The four command formats are edited on one line: a newline shows as backslash-n and back.
std::string CommandToField(const std::string& command);
std::string FieldToCommand(const std::string& text);

class CParametersForm {
public:
    static constexpr const char* kTitle = "Mirror and Test Parameters";
    static constexpr int kDialogId = 131;
    // Control ids in the order of the data exchange.
    static constexpr int kKnifePlusCmd = 1002;
    static constexpr int kKnifeMinusCmd = 1017;
    static constexpr int kRocPlusCmd = 1014;
    static constexpr int kRocMinusCmd = 1015;
    static constexpr int kDiameter = 1006;
    static constexpr int kPause = 1010;
    static constexpr int kPauseShown = 1011;
    static constexpr int kRocIncrement = 1008;
    static constexpr int kRocSteps = 1009;
    static constexpr int kZones = 1012;
    static constexpr int kKnifeSteps = 1019;
    static constexpr int kRocStepsPerMm = 1018;
    static constexpr int kMovingSource = 1013;
    static constexpr int kObstruction = 1007;

    // All fields in exchange order, empty.
    CParametersForm();

    // Fills every field from the document and its stage controller.
    void Load(const CLumetryDoc& doc);

    std::vector<CParameterField>& Fields() { return m_fields; }
    const std::vector<CParameterField>& Fields() const { return m_fields; }
    // The field with a control id; nullptr for an unknown id.
    CParameterField* Field(int id);
    const CParameterField* Field(int id) const;
    // Convenience for the tests and the dialog: false for an unknown id or a read-only field.
    bool SetText(int id, const std::string& text);
    std::string Text(int id) const;  // "" for an unknown id

    // The first refused field in exchange order, or nothing when OK may store.
    std::optional<ParameterError> Validate() const;
    // Validates, then stores every field in the document and its controller (halved
    // diameters, reciprocal step lengths, newlines restored, the tester type). False, changing
    // nothing, when a field is refused. Reallocating the arrays is the caller's part.
    bool Apply(CLumetryDoc& doc) const;

    // A planned sweep (reduce/SweepPlan.h) the dialog wrote into the step and increment
    // fields: the move before every step and the refinement's budget. Apply stores it while the
    // step count typed is still the plan's; otherwise the test goes as typed.
    struct SPlannedSteps {
        std::vector<double> moves;  // mm
        int nRefineBudget = 0;      // steps; 0 for no refinement
    };
    std::optional<SPlannedSteps> plan;

private:
    std::vector<CParameterField> m_fields;
};

// The ROC input (132): one number, no range.
class CRocInputForm {
public:
    static constexpr const char* kTitle = "ROC Input";
    static constexpr int kDialogId = 132;
    static constexpr int kControlId = 1001;
    static constexpr const char* kLabel = "ROC [mm]";

    void Load(double roc) { m_strText = FormatDialogNumber(roc); }
    // "Please enter a number." when the text is not a number.
    std::optional<std::string> Validate() const;
    std::optional<double> Value() const { return ParseDialogNumber(m_strText); }

    std::string m_strText;
};
