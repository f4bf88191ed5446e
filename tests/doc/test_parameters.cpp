// The parameter form (dialog 131), the ROC input (dialog 132) and the commands that open them.
#include <gtest/gtest.h>

#include "ScriptedHost.h"
#include "doc/CommandTable.h"
#include "doc/LumetryDoc.h"
#include "doc/ParametersForm.h"

namespace {

using F = CParametersForm;

// Load turns the document's values into text. The document holds radii but the form shows
// diameters, so 75.0 appears as "150" and 10.0 as "20"; microsteps per mm are the reciprocal of
// the stage's mm per step. The order of the fields matters beyond the display, because validation
// reports the first bad field in this order.
TEST(ParametersForm, OpensWithTheDefaultsInExchangeOrder) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    CParametersForm form;
    form.Load(doc);
    struct Shown {
        int id;
        const char* text;
    };
    const Shown shown[] = {
        {F::kKnifePlusCmd, "mgs %d"}, {F::kKnifeMinusCmd, "mgn %d"}, {F::kRocPlusCmd, "mgw %d"},
        {F::kRocMinusCmd, "mge %d"},  {F::kDiameter, "150"},         {F::kPause, "3"},
        {F::kPauseShown, "3"},        {F::kRocIncrement, "0.05"},    {F::kRocSteps, "100"},
        {F::kZones, "40"},            {F::kKnifeSteps, "25600"},     {F::kRocStepsPerMm, "25600"},
        {F::kMovingSource, ""},       {F::kObstruction, "20"},
    };
    // Must stop the test on a mismatch, since the loop below indexes Fields() by the length of the
    // expected table.
    ASSERT_EQ(form.Fields().size(), std::size(shown));
    for (size_t i = 0; i < std::size(shown); ++i) {
        EXPECT_EQ(form.Fields()[i].id, shown[i].id) << "position " << i;
        EXPECT_EQ(form.Fields()[i].text, shown[i].text) << "control " << shown[i].id;
    }
    // The check box keeps its state in the checked member; its text stays empty, as the table
    // above expects.
    EXPECT_TRUE(form.Field(F::kMovingSource)->checked);
    EXPECT_EQ(form.Field(F::kMovingSource)->kind, FieldKind::Check);
    EXPECT_TRUE(form.Field(F::kPauseShown)->readOnly);
    EXPECT_STREQ(form.Field(F::kDiameter)->label, "Diameter [mm]");
    EXPECT_STREQ(form.Field(F::kRocIncrement)->label, "ROC Incement [mm]");
    EXPECT_FALSE(form.Validate());
}

// Every editable field gets a value that differs from its default, apart from two commands left
// alone, so a field that Apply fails to store or stores in the wrong place shows up.
TEST(ParametersForm, OkStoresEveryFieldConverted) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    CParametersForm form;
    form.Load(doc);
    form.SetText(F::kRocPlusCmd, "mgw %d\\n");  // backslash and n typed
    // The leading blank belongs to the command and must be kept, unlike blanks around numbers. The
    // %% is a literal percent sign and does not count as a second placeholder beside %d.
    form.SetText(F::kKnifeMinusCmd, " mgn %d%%");
    form.SetText(F::kDiameter, " 200 ");
    form.SetText(F::kObstruction, "30.5");
    form.SetText(F::kPause, "7");
    form.SetText(F::kRocIncrement, "0.1");
    form.SetText(F::kRocSteps, "20");
    form.SetText(F::kZones, "+12");
    form.SetText(F::kRocStepsPerMm, "12800");
    form.SetText(F::kKnifeSteps, "6400");
    form.Field(F::kMovingSource)->checked = false;
    // The second pause field is read-only, so SetText refuses it. It follows the stored pause
    // instead and shows "7" when the form is loaded again.
    EXPECT_FALSE(form.SetText(F::kPauseShown, "9"));
    ASSERT_TRUE(form.Apply(doc));

    const CStageController& s = *doc.m_pStage;
    // The two typed characters, backslash and n, have become one newline; Load turns it back into
    // the two characters.
    EXPECT_EQ(s.m_strRocPlusCmd, "mgw %d\n");
    EXPECT_EQ(s.m_strKnifeMinusCmd, " mgn %d%%");
    EXPECT_EQ(s.m_strRocMinusCmd, "mge %d");
    EXPECT_DOUBLE_EQ(doc.m_dMirrorRadius, 100.0);
    EXPECT_DOUBLE_EQ(doc.m_dObstructionRadius, 15.25);
    EXPECT_EQ(doc.m_nPause, 7);
    EXPECT_DOUBLE_EQ(doc.m_dRocIncrement, 0.1);
    EXPECT_EQ(doc.m_nRocSteps, 20);
    EXPECT_EQ(doc.m_nZones, 12);
    // Exact equality is meant here: the stored step length is the plain reciprocal of the typed
    // count, the same division as in the expected value.
    EXPECT_EQ(s.m_dRocMmPerStep, 1.0 / 12800);
    EXPECT_EQ(s.m_dKnifeMmPerStep, 1.0 / 6400);
    EXPECT_FALSE(doc.m_bMovingSource);

    // Opened again, the form shows what was typed.
    CParametersForm again;
    again.Load(doc);
    EXPECT_EQ(again.Text(F::kRocPlusCmd), "mgw %d\\n");
    // The count is computed back from the step length, 1 / (1 / 12800), and must still read as the
    // typed number.
    EXPECT_EQ(again.Text(F::kRocStepsPerMm), "12800");
    EXPECT_EQ(again.Text(F::kDiameter), "200");
    EXPECT_EQ(again.Text(F::kPauseShown), "7");
    EXPECT_FALSE(again.Field(F::kMovingSource)->checked);
}

TEST(ParametersForm, RefusedEntriesNameTheirControlAndStoreNothing) {
    struct Case {
        int id;
        const char* text;
        const char* message;  // nullptr: any message of our own
    };
    // Each row changes one field of a form that otherwise holds valid values, so limits that
    // depend on another field use its default: an obstruction of 150 equals the mirror diameter,
    // and an increment of 0.05 mm needs 1 / 0.05 = 20 microsteps per mm. The integer 2147483648 is
    // one above the 32-bit maximum and fails as an integer, while 2147483647 can be parsed and
    // fails only on the range.
    const Case cases[] = {
        {F::kRocSteps, "101", "Please enter an integer between 2 and 100."},
        {F::kRocSteps, "1", "Please enter an integer between 2 and 100."},
        {F::kZones, "41", "Please enter an integer between 2 and 40."},
        {F::kZones, "4.0", "Please enter an integer."},
        {F::kPause, "", "Please enter an integer."},
        {F::kPause, "2147483648", "Please enter an integer."},
        {F::kPause, "3 s", "Please enter an integer."},
        {F::kDiameter, "abc", "Please enter a number."},
        {F::kDiameter, "150mm", "Please enter a number."},
        {F::kDiameter, "inf", "Please enter a number."},
        {F::kDiameter, "nan", "Please enter a number."},
        {F::kDiameter, "1e400", "Please enter a number."},
        {F::kRocIncrement, "1,5", "Please enter a number."},
        {F::kDiameter, "0", nullptr},
        {F::kRocIncrement, "-0.05", nullptr},
        {F::kRocIncrement, "0", nullptr},
        {F::kKnifeSteps, "0", nullptr},
        {F::kRocStepsPerMm, "-25600", nullptr},
        {F::kRocStepsPerMm, "1e-320", nullptr},  // its step length would be infinite
        {F::kObstruction, "-1", nullptr},
        {F::kObstruction, "150", nullptr},
        {F::kRocPlusCmd, "mgw", nullptr},
        {F::kRocMinusCmd, "mge %d %d", nullptr},
        {F::kKnifePlusCmd, "mgs %s", nullptr},
        {F::kKnifeMinusCmd, "mgn %n", nullptr},
        // Sane ranges: a pause of up to an hour, a mirror of up to 10 m, a ROC step of up to
        // 100 mm, and axes on which every move of the test is a whole microstep or more.
        {F::kPause, "-1", "Please enter an integer between 0 and 3600."},
        {F::kPause, "3601", "Please enter an integer between 0 and 3600."},
        {F::kPause, "2147483647", "Please enter an integer between 0 and 3600."},
        {F::kDiameter, "1e308", "Please enter a number of at most 10000 for \"Diameter [mm]\"."},
        {F::kDiameter, "10000.5", "Please enter a number of at most 10000 for \"Diameter [mm]\"."},
        {F::kObstruction, "1e308", "The obstruction diameter must be smaller than the mirror diameter."},
        {F::kRocIncrement, "100.5", "Please enter a number of at most 100 for \"ROC Incement [mm]\"."},
        {F::kKnifeSteps, "1e8", "Please enter a number of at most 10000000 for \"Knife Microsteps per mm\"."},
        {F::kRocStepsPerMm, "1e300",
         "Please enter a number of at most 10000000 for \"ROC Microsteps per mm\"."},
        {F::kKnifeSteps, "399.9",
         "Please enter a number of at least 400 for \"Knife Microsteps per mm\": the knife is moved "
         "in steps of 1/400 mm."},
        {F::kRocStepsPerMm, "19.5",  // the default increment of 0.05 mm would be no microstep
         "Please enter a number of at least 20 for \"ROC Microsteps per mm\": the ROC increment of "
         "0.05 mm must be one microstep or more."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.id));
        CScriptedHost host;
        CLumetryDoc doc(host);
        // The serialized document and the stage's command are captured separately; both must be
        // identical after the refused Apply.
        const std::vector<uint8_t> before = doc.SerializeToBytes();
        const std::string rocPlus = doc.m_pStage->m_strRocPlusCmd;
        CParametersForm form;
        form.Load(doc);
        form.SetText(F::kRocSteps, "50");  // valid changes in the same form are not stored either
        // In the kRocSteps rows this replaces the valid 50 set just before.
        ASSERT_TRUE(form.SetText(c.id, c.text));
        const auto error = form.Validate();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->controlId, c.id);
        if (c.message) {
            EXPECT_EQ(error->message, c.message);
        } else {
            EXPECT_FALSE(error->message.empty());
        }
        EXPECT_FALSE(form.Apply(doc));
        EXPECT_EQ(doc.SerializeToBytes(), before);
        EXPECT_EQ(doc.m_pStage->m_strRocPlusCmd, rocPlus);
        // Still the default, so neither the valid 50 nor the refused text has reached the
        // document.
        EXPECT_EQ(doc.m_nRocSteps, 100);
    }
}

// Standard conversions such as strtod accept "inf" and "nan", and turn "1e999" into infinity, so
// finiteness needs a check of its own. It must come before the range checks: "-inf" as an
// obstruction has to give the plain number message, not one about its sign or size.
TEST(ParametersForm, EveryRealFieldRefusesWhatIsNoFiniteNumber) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    for (int id : {F::kDiameter, F::kRocIncrement, F::kKnifeSteps, F::kRocStepsPerMm, F::kObstruction}) {
        for (const char* text : {"inf", "-inf", "infinity", "nan", "-nan", "1e999", "-1e999"}) {
            CParametersForm form;
            form.Load(doc);
            form.SetText(id, text);
            const auto error = form.Validate();
            ASSERT_TRUE(error) << text << " in " << id;
            EXPECT_EQ(error->controlId, id);
            EXPECT_EQ(error->message, "Please enter a number.") << text << " in " << id;
        }
    }
}

TEST(ParametersForm, RangesIncludeTheirEnds) {
    struct Case {
        int id;
        const char* text;
    };
    // The lower ends are the counts at which the smallest move is exactly one microstep: 400 for
    // knife steps of 1/400 mm, and 20 for the default ROC increment, as 20 * 0.05 = 1. The entry
    // "1e7" also shows that real fields take exponents.
    const Case cases[] = {
        {F::kPause, "0"},          {F::kPause, "3600"},       {F::kDiameter, "10000"},
        {F::kRocIncrement, "100"}, {F::kKnifeSteps, "400"},   {F::kKnifeSteps, "1e7"},
        {F::kRocStepsPerMm, "20"}, {F::kRocStepsPerMm, "1e7"}, {F::kObstruction, "0"},
    };
    for (const Case& c : cases) {
        CScriptedHost host;
        CLumetryDoc doc(host);
        CParametersForm form;
        form.Load(doc);
        form.SetText(c.id, c.text);
        // The streamed text is evaluated only when the check fails, so the error is not
        // dereferenced when there is none.
        EXPECT_FALSE(form.Validate()) << c.text << " in " << c.id << ": " << form.Validate()->message;
    }
    // The smallest ROC count named for an increment is one the user can type and is accepted.
    CScriptedHost host;
    CLumetryDoc doc(host);
    CParametersForm form;
    form.Load(doc);
    form.SetText(F::kRocIncrement, "0.03");
    // 33 * 0.03 = 0.99 microstep is too little. The exact limit is 33.33..., which the message
    // must round up to 34, giving 1.02; rounding it down would name a count that is refused again.
    form.SetText(F::kRocStepsPerMm, "33");
    ASSERT_TRUE(form.Validate());
    // The blank after 34 keeps a text such as "34.5" or "340" from matching.
    EXPECT_NE(form.Validate()->message.find("at least 34 "), std::string::npos) << form.Validate()->message;
    form.SetText(F::kRocStepsPerMm, "34");
    EXPECT_FALSE(form.Validate());
}

// The bad entries are made from the back of the form to the front, so the reported field cannot be
// explained by the order of editing. They are then repaired from the front, and each repair must
// bring up the next bad field.
TEST(ParametersForm, FirstInvalidFieldInExchangeOrderIsReported) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    CParametersForm form;
    form.Load(doc);
    form.SetText(F::kObstruction, "x");
    form.SetText(F::kZones, "41");
    form.SetText(F::kDiameter, "x");
    EXPECT_EQ(form.Validate()->controlId, F::kDiameter);
    // Commands come before the numbers in the exchange order, so this later mistake takes over
    // from the diameter.
    form.SetText(F::kRocMinusCmd, "bad");
    EXPECT_EQ(form.Validate()->controlId, F::kRocMinusCmd);
    form.SetText(F::kRocMinusCmd, "mge %d");
    form.SetText(F::kDiameter, "150");
    EXPECT_EQ(form.Validate()->controlId, F::kZones);
    form.SetText(F::kZones, "40");
    EXPECT_EQ(form.Validate()->controlId, F::kObstruction);
}

TEST(ParametersForm, DialogNumbersAndCommandFields) {
    EXPECT_EQ(FormatDialogNumber(150.0), "150");
    EXPECT_EQ(FormatDialogNumber(0.05), "0.05");
    // The double reciprocal may be off in its last bits; formatting to 15 significant digits, as
    // the value for 1/3 shows, hides that.
    EXPECT_EQ(FormatDialogNumber(1.0 / (1.0 / 25600)), "25600");
    EXPECT_EQ(FormatDialogNumber(1500.15), "1500.15");
    EXPECT_EQ(FormatDialogNumber(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FormatDialogNumber(1e-7), "1e-07");
    // Blanks and tabs around the number are skipped, and an exponent is allowed in a real field,
    // though not in an integer one.
    EXPECT_EQ(ParseDialogNumber("\t-1.5e2 "), -150.0);
    EXPECT_EQ(ParseDialogNumber("+2"), 2.0);
    // One leading plus is accepted, but it must not open the way for a second sign behind it.
    EXPECT_FALSE(ParseDialogNumber("+-2"));
    EXPECT_FALSE(ParseDialogNumber("   "));
    EXPECT_EQ(ParseDialogInteger(" -2147483648"), INT32_MIN);
    EXPECT_FALSE(ParseDialogInteger("1e3"));
    EXPECT_EQ(CommandToField("a\nb\n"), "a\\nb\\n");
    EXPECT_EQ(FieldToCommand("a\\nb\\n"), "a\nb\n");
    // Other backslash sequences, and a lone backslash at the end, pass through unchanged.
    EXPECT_EQ(FieldToCommand("a\\tb\\"), "a\\tb\\");  // only backslash-n has a meaning

    CRocInputForm roc;
    roc.Load(1500.25);
    EXPECT_EQ(roc.m_strText, "1500.25");
    EXPECT_FALSE(roc.Validate());
    // These are two letters O, not zeros: the leading 15 must not be taken as the value.
    roc.m_strText = "15OO";
    EXPECT_EQ(roc.Validate(), std::string("Please enter a number."));
    EXPECT_FALSE(roc.Value());
}

// The document starts with results, and the host's parameter dialog is a callback that edits the
// form and returns whether the user pressed OK. The callback reads ok through the fixture when it
// is called, so a test can still choose Cancel after SetUp. The host is declared before the
// document because members are initialized in that order and the document is constructed from it.
class ChangeParameters : public ::testing::Test {
protected:
    void SetUp() override {
        doc.m_bResults = true;
        host.editParameters = [this](CParametersForm& form) {
            ++dialogs;
            form.SetText(F::kZones, "10");
            form.SetText(F::kDiameter, "100");
            return ok;
        };
    }
    CScriptedHost host;
    CLumetryDoc doc{host};
    int dialogs = 0;
    bool ok = true;
};

// No answer is queued, and the host's reply then counts as No. The question has to come before the
// dialog, so the dialog counter stays at 0.
TEST_F(ChangeParameters, NoToTheQuestionShowsNoDialog) {
    doc.OnChangeParameters();
    EXPECT_EQ(host.questions, (std::vector<std::string>{"Discard last Test Results ?"}));
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(doc.m_bResults);
    EXPECT_EQ(doc.m_nZones, 40);
}

// Yes to the question is not enough to discard anything: the results go only once the dialog has
// been accepted too. The callback has already edited the form by then, which shows that the edits
// stay in the form until it is applied.
TEST_F(ChangeParameters, CancelKeepsTheResults) {
    host.yesNoAnswers.push_back(true);
    ok = false;
    doc.OnChangeParameters();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(doc.m_bResults);
    EXPECT_EQ(doc.m_nZones, 40);
    EXPECT_DOUBLE_EQ(doc.m_dMirrorRadius, 75.0);
}

TEST_F(ChangeParameters, OkDiscardsTheResultsAndReallocates) {
    host.yesNoAnswers.push_back(true);
    // A marker in a zone that still exists with 10 zones: it must be cleared, since the old
    // differences do not belong to the new rings.
    doc.m_pZoneDiff[3] = 77;
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdChangeParameters));
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(doc.m_bResults);
    // Export depends on the results, so its command must be disabled as soon as they are
    // discarded.
    EXPECT_FALSE(QueryCommand(kCmdExportCsv, CommandContext{doc, false, true}).enabled);
    EXPECT_EQ(doc.m_nZones, 10);
    EXPECT_EQ(doc.m_pZoneDiff[3], 0);
    // Ring 0 of 10 between the 10 mm obstruction and the 50 mm rim.
    EXPECT_DOUBLE_EQ(doc.m_pZoneRadius[0], 12.0);
    // Each ring is (50 - 10) / 10 = 4 mm wide, so the last middle lies 2 mm inside the rim.
    EXPECT_DOUBLE_EQ(doc.m_pZoneRadius[9], 48.0);
}

// The document must not rely on the host's OK alone: the form is validated again when it is
// applied, and 41 zones are one too many. Clearing m_bResults overrides SetUp and shows that the
// question is asked only when there are results to lose.
TEST_F(ChangeParameters, WithoutResultsNoQuestionAndAFormThatStillFailsChangesNothing) {
    doc.m_bResults = false;
    host.editParameters = [](CParametersForm& form) {
        form.SetText(F::kZones, "41");
        return true;  // a host that let an invalid form through
    };
    doc.OnChangeParameters();
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(doc.m_nZones, 40);
}

TEST(RocAdjust, OkSetsPositionAndReferenceCancelOnlyTheReference) {
    CScriptedHost host;
    CLumetryDoc doc(host);
    // Position and reference start out different, so the test can tell which of them was written.
    doc.m_pStage->m_dRocPos = 1499.5;
    doc.m_dRocReference = 7.0;
    // An empty answer stands for Cancel: the reference moves from 7.0 to the current position,
    // which itself stays.
    host.rocAnswers.push_back(std::nullopt);
    doc.OnRocAdjust();
    EXPECT_DOUBLE_EQ(doc.m_dRocReference, 1499.5);
    EXPECT_DOUBLE_EQ(doc.m_pStage->m_dRocPos, 1499.5);

    // With a value, position and reference both take it, so they agree after either way out of the
    // dialog.
    host.rocAnswers.push_back(1501.25);
    ASSERT_TRUE(ExecuteDocumentCommand(doc, kCmdRocAdjust));
    EXPECT_DOUBLE_EQ(doc.m_dRocReference, 1501.25);
    EXPECT_DOUBLE_EQ(doc.m_pStage->m_dRocPos, 1501.25);
    EXPECT_EQ(host.rocDialogs, 2);
}

}  // namespace
