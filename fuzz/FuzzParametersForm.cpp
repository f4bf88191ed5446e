// The parameter dialog's form: any texts typed into its fields, then OK. The first byte sets
// the check box; the rest are the texts of the editable fields in exchange order, separated by
// zero bytes (fields left out keep what the document showed).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "doc/LumetryDoc.h"
#include "doc/ParametersForm.h"
#include "stage/CommandFormat.h"

namespace {

// Everything OK may store.
struct SStored {
    // The document's serialized bytes; the stage's settings are held beside them so that a change
    // to either shows.
    std::vector<uint8_t> file;
    std::string commands[4];
    double knife = 0, roc = 0;
    bool movingSource = false;
    // Compares member by member, the vector and strings by content and the doubles exactly.
    bool operator==(const SStored&) const = default;
};

SStored Stored(const CLumetryDoc& doc) {
    const CStageController& s = *doc.m_pStage;
    // The values fill SStored by position, so their order must follow its declaration.
    return {doc.SerializeToBytes(),
            {s.m_strKnifePlusCmd, s.m_strKnifeMinusCmd, s.m_strRocPlusCmd, s.m_strRocMinusCmd},
            s.m_dKnifeMmPerStep, s.m_dRocMmPerStep, doc.m_bMovingSource};
}

bool PositiveFinite(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    CDocHost host;
    CLumetryDoc doc(host);
    CParametersForm form;
    form.Load(doc);
    // The baseline: without it, a later refusal could come from the loaded values and not from the
    // typed ones.
    Check(!form.Validate().has_value(), "the document's own values pass");

    // Only the lowest bit counts: 0x03 ticks the box, 0x02 clears it.
    form.Field(CParametersForm::kMovingSource)->checked = data[0] & 1;
    size_t at = 1;
    for (CParameterField& f : form.Fields()) {
        // Skipped fields use up no input, so the next text goes to the next editable field.
        if (f.readOnly || f.kind == FieldKind::Check) continue;
        // at equal to size still gives one empty text: for the bytes 01 'a' 00 the first field
        // gets "a", the second is emptied with at = 3, and at = 4 then ends the loop.
        if (at > size) break;
        size_t end = at;
        while (end < size && data[end] != 0) ++end;
        f.text.assign(reinterpret_cast<const char*>(data) + at, end - at);
        at = end + 1;
    }

    const SStored before = Stored(doc);
    // Validate runs before Apply so that its answer can be held against what Apply then does.
    const auto refused = form.Validate();
    const bool stored = form.Apply(doc);
    Check(stored == !refused.has_value(), "OK stores exactly when no field is refused");
    if (!stored) {
        // refused holds a value here, because the check above tied a failed Apply to a refusal.
        Check(form.Field(refused->controlId) != nullptr, "a refusal names a field");
        Check(!refused->message.empty(), "a refusal has a message");
        Check(Stored(doc) == before, "a refused OK changes nothing");
        return 0;
    }
    // What OK stored describes a stand and a mirror.
    const CStageController& stage = *doc.m_pStage;
    // A count of 1 is enough, as only whether the format expands is asked.
    for (const std::string* c : {&stage.m_strKnifePlusCmd, &stage.m_strKnifeMinusCmd,
                                 &stage.m_strRocPlusCmd, &stage.m_strRocMinusCmd}) {
        Check(FormatCommand(*c, 1).has_value(), "a stored command format expands");
    }
    Check(PositiveFinite(stage.m_dKnifeMmPerStep) && PositiveFinite(stage.m_dRocMmPerStep),
          "step lengths are finite and positive");
    Check(PositiveFinite(doc.m_dMirrorRadius) && PositiveFinite(doc.m_dRocIncrement),
          "the mirror radius and the increment are finite and positive");
    // Zero is allowed, for a mirror without an obstruction; equal to the mirror radius is not.
    Check(std::isfinite(doc.m_dObstructionRadius) && doc.m_dObstructionRadius >= 0.0 &&
              doc.m_dObstructionRadius < doc.m_dMirrorRadius,
          "the obstruction is finite and smaller than the mirror");
    Check(doc.m_nZones >= 2 && doc.m_nZones <= kMaxZones, "the zones are within range");
    Check(doc.m_nRocSteps >= 2 && doc.m_nRocSteps <= 100, "the ROC steps are within range");
    // The zone count has been checked by now, so the arrays are allocated for at most kMaxZones
    // zones before their radii are read.
    doc.AllocateZoneArrays(false);
    for (int i = 0; i < doc.m_nZones; ++i) {
        Check(std::isfinite(doc.m_pZoneRadius[i]), "every zone radius is finite");
    }
    return 0;
}
