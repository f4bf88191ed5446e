/*
 * Reads and writes Foucault2's 'key=value' files and converts between their measures and reduction
 * inputs. ParseFoucault2 first gathers every line into a map, then checks the mirror's keys, then
 * walks the numbered items. Foucault2Tests makes one reduction input from each measure;
 * Foucault2FromTests goes the other way and FormatFoucault2 prints its result. All measures share
 * the zone edges in hx, and a measure without radii of its own has its readings at the means of
 * those zones. The parser and the writer must agree on that rule and on how values of several
 * lines are spelled.
 */
#include "Foucault2File.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "FormatsText.h"
#include "io/AtomicFile.h"
#include "io/RegularFile.h"

namespace {

constexpr size_t kMaxFoucault2Size = size_t{4} << 20;
constexpr int kMaxItems = 100000;

// For a key that spans several lines, messages name the line where it began.
struct SValue {
    std::string text;  // lines joined by '\n'
    int nLine = 0;     // its first line
};

// Returns false so that the parsers can report and leave in one statement.
bool Fail(std::string* error, int line, const std::string& what) {
    if (error) *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// Line ends and tabs count as blanks, so a list may run over several lines of the same key.
// Repeated blanks give empty words, which are skipped: "1.0  2.0\n3.0" holds three numbers. An
// empty value gives an empty list and no error, so the caller must check the count.
bool ParseList(const SValue& v, const std::string& key, std::vector<double>* out, std::string* error) {
    out->clear();
    std::string t = v.text;
    std::replace(t.begin(), t.end(), '\n', ' ');
    std::replace(t.begin(), t.end(), '\t', ' ');
    for (const std::string& word : SplitTrimmed(t, ' ')) {
        if (word.empty()) continue;
        double d = 0;
        if (!ParseCNumber(word, &d))
            return Fail(error, v.nLine, key + ": '" + word + "' is not a number");
        out->push_back(d);
    }
    return true;
}

// A numeric key given twice holds a line end between its two values and is refused here as no
// number.
bool ParseOne(const SValue& v, const std::string& key, double* out, std::string* error) {
    if (!ParseCNumber(Trim(v.text), out))
        return Fail(error, v.nLine, key + ": '" + v.text + "' is not a number");
    return true;
}

// A missing time is no error and leaves *out at its default. The value passes through a double,
// which holds whole numbers exactly well beyond the limit of 1e13, so the cast below loses
// nothing.
bool ParseWhen(const SValue* v, const std::string& key, int64_t* out, std::string* error) {
    if (!v) return true;
    double d = 0;
    if (!ParseOne(*v, key, &d, error)) return false;
    if (d < 0 || d > 1e13 || d != std::floor(d))
        return Fail(error, v->nLine, key + ": '" + v->text + "' is no time in seconds");
    *out = static_cast<int64_t>(d);
    return true;
}

std::string List(const std::vector<double>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += ' ';
        s += FormatG(v[i], 10);
    }
    return s;
}

}  // namespace

bool ParseFoucault2(const std::string& text, SFoucault2File* file, std::string* error) {
    // The map is complete after the first loop and is not changed again, so the pointers that
    // find() hands out stay valid to the end.
    std::map<std::string, SValue> keys;
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int number = static_cast<int>(i + 1);
        const std::string& line = lines[i];
        if (Trim(line).empty()) continue;
        // The first '=' divides the line, so a value may itself contain one.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            return Fail(error, number, "'" + line + "' is no 'key=value' line");
        const std::string key(Trim(std::string_view(line).substr(0, eq)));
        // Kept with its blanks, since it may be a name or a comment; numbers are trimmed where
        // they are parsed.
        const std::string value = line.substr(eq + 1);
        auto [it, fresh] = keys.try_emplace(key, SValue{value, number});
        // A repeated key is no error but the next line of its value: "0.Comment=a" followed by
        // "0.Comment=b" gives "a\nb".
        if (!fresh) it->second.text += "\n" + value;
    }
    auto find = [&](const std::string& key) -> const SValue* {
        const auto it = keys.find(key);
        return it == keys.end() ? nullptr : &it->second;
    };
    // A missing key has no line of its own, so its message names the file's last line.
    const int lastLine = static_cast<int>(lines.size());
    // Filled here and moved out at the very end, so a refused file leaves *file unchanged.
    SFoucault2File f;
    if (const SValue* v = find("Name")) f.strName = v->text;
    const SValue* diameter = find("Diameter");
    const SValue* focal = find("Focal");
    const SValue* hx = find("Hx");
    if (!diameter) return Fail(error, lastLine, "the file gives no 'Diameter'");
    if (!focal) return Fail(error, lastLine, "the file gives no 'Focal' (the focal length)");
    if (!hx) return Fail(error, lastLine, "the file gives no 'Hx' (the zones' outer edges)");
    if (!ParseOne(*diameter, "Diameter", &f.dDiameter, error)) return false;
    if (!(f.dDiameter > 0)) return Fail(error, diameter->nLine, "the diameter must be positive");
    if (!ParseOne(*focal, "Focal", &f.dFocal, error)) return false;
    // The radius of curvature is twice the focal length, and a sphere reaches no further out than
    // its radius: D / 2 < 2f, so f > D / 4. A 200 mm mirror needs more than 50 mm.
    if (!(f.dFocal > f.dDiameter / 4))
        return Fail(error, focal->nLine, "the focal length must exceed a quarter of the diameter");
    if (const SValue* v = find("HoleDiameter")) {
        if (!ParseOne(*v, "HoleDiameter", &f.dHoleDiameter, error)) return false;
        if (f.dHoleDiameter < 0 || f.dHoleDiameter >= f.dDiameter)
            return Fail(error, v->nLine, "the hole must be at least 0 and smaller than the mirror");
    }
    // Foucault2 reads a missing conic as 0 and a missing light as fixed.
    if (const SValue* v = find("Conical"))
        if (!ParseOne(*v, "Conical", &f.dConical, error)) return false;
    if (const SValue* v = find("MovingLight")) {
        const std::string_view t = Trim(v->text);
        if (t != "0" && t != "1")
            return Fail(error, v->nLine, "MovingLight is 0 or 1, not '" + v->text + "'");
        f.bMovingLight = t == "1";
    }
    if (!ParseList(*hx, "Hx", &f.hx, error)) return false;
    if (f.hx.empty()) return Fail(error, hx->nLine, "Hx lists no zone edge");
    for (size_t k = 0; k < f.hx.size(); ++k) {
        // The first zone begins at the hole's edge, each other zone at the edge before it. The
        // strict comparison rules out zones of zero width.
        const double inner = k ? f.hx[k - 1] : f.dHoleDiameter / 2;
        if (!(f.hx[k] > inner))
            return Fail(error, hx->nLine, "the zone edges must rise beyond the hole (edge " +
                                              std::to_string(k + 1) + " is " + FormatG(f.hx[k]) + ")");
    }
    // The small allowance is for rounding in an edge that is meant to be the rim itself.
    if (f.hx.back() > f.dDiameter / 2 + 1e-9)
        return Fail(error, hx->nLine, "the last zone edge lies beyond the mirror's edge");

    // Items are numbered from 0 without gaps: the first number without a Type ends the walk.
    // FormatFoucault2 renumbers for this reason.
    for (int n = 0; n < kMaxItems; ++n) {
        const std::string p = std::to_string(n) + ".";
        const SValue* type = find(p + "Type");
        if (!type) break;
        const std::string t(Trim(type->text));
        if (t == "MirrorCouderMeasure") {
            SFoucault2Measure m;
            m.nItem = n;
            m.nLine = type->nLine;
            const SValue* measure = find(p + "Measure");
            if (!measure) return Fail(error, type->nLine, "measure " + std::to_string(n) + " has no '" + p + "Measure'");
            if (!ParseList(*measure, p + "Measure", &m.readings, error)) return false;
            // With radii of its own a measure is free of the zones in hx and may hold fewer or
            // more readings than there are zones; without them there must be exactly one reading
            // per zone.
            if (const SValue* hm = find(p + "UnmaskedHM")) {
                if (!ParseList(*hm, p + "UnmaskedHM", &m.radii, error)) return false;
                if (m.radii.size() != m.readings.size())
                    return Fail(error, hm->nLine, p + "UnmaskedHM gives " + std::to_string(m.radii.size()) +
                                                      " radii for " + std::to_string(m.readings.size()) + " readings");
                // The radii must rise strictly from 0 or more up to the rim; the first has no
                // predecessor to be compared with.
                for (size_t k = 0; k < m.radii.size(); ++k)
                    if (!(m.radii[k] >= 0) || m.radii[k] > f.dDiameter / 2 || (k && !(m.radii[k] > m.radii[k - 1])))
                        return Fail(error, hm->nLine, p + "UnmaskedHM: the radii must rise within the mirror");
            } else if (m.readings.size() != f.hx.size()) {
                return Fail(error, measure->nLine, p + "Measure gives " + std::to_string(m.readings.size()) +
                                                       " readings for " + std::to_string(f.hx.size()) + " zones");
            }
            if (const SValue* a = find(p + "Measure.Aspect")) m.strAspect = a->text;
            if (!ParseWhen(find(p + "When"), p + "When", &m.nWhen, error)) return false;
            f.measures.push_back(std::move(m));
        } else if (t == "MirrorWork" || t == "MirrorComment") {
            SFoucault2Note note;
            note.nItem = n;
            note.bWork = t == "MirrorWork";
            if (const SValue* v = find(p + (note.bWork ? "Work" : "Comment"))) note.strText = v->text;
            if (!ParseWhen(find(p + "When"), p + "When", &note.nWhen, error)) return false;
            f.notes.push_back(std::move(note));
        } else if (t == "MirrorUnmaskedMeasure") {
            // Its number stays used up, so the items kept may have gaps in nItem.
            ++f.nSkippedItems;  // an image set: no readings to reduce
        } else {
            return Fail(error, type->nLine, "item " + std::to_string(n) + " is of an unknown type '" + t + "'");
        }
    }
    *file = std::move(f);
    return true;
}

bool ReadFoucault2File(const std::string& path, SFoucault2File* file, std::string* error) {
    std::vector<uint8_t> bytes;
    // One byte over the limit is asked for, so that a file that is too long can be told from one
    // exactly at the limit.
    if (!ReadRegularFile(path, kMaxFoucault2Size + 1, &bytes, error)) return false;
    if (bytes.size() > kMaxFoucault2Size) {
        if (error) *error = "'" + path + "' is longer than a Foucault2 file can be (4 MiB)";
        return false;
    }
    if (!ParseFoucault2(std::string(bytes.begin(), bytes.end()), file, error)) {
        if (error) *error = "'" + path + "' " + *error;
        return false;
    }
    return true;
}

// Relies on what ParseFoucault2 checked: a measure without radii has as many readings as hx has
// edges. A file structure filled by other means must keep to this, or hx is read past its end.
std::vector<SReductionInput> Foucault2Tests(const SFoucault2File& file) {
    std::vector<SReductionInput> tests;
    for (const SFoucault2Measure& m : file.measures) {
        SReductionInput in;
        in.dDiameter = file.dDiameter;
        in.dObstruction = file.dHoleDiameter;
        // A focal length of 1000 mm gives a radius of curvature of 2000 mm.
        in.roc = 2 * file.dFocal;
        in.dTargetConic = file.dConical;
        in.eKind = file.bMovingLight ? EReadingKind::kNormalIntercept : EReadingKind::kFixedSourceKnife;
        for (size_t k = 0; k < m.readings.size(); ++k) {
            SZoneReading z;
            z.dReading = m.readings[k];
            if (m.radii.empty()) {
                // With a 20 mm hole and edges at 30 and 50, the zones run from 10 to 30 and from
                // 30 to 50, with mean radii 20 and 40.
                z.dInner = k ? file.hx[k - 1] : file.dHoleDiameter / 2;
                z.dOuter = file.hx[k];
                z.dRadius = ZoneRadius(z.dInner, z.dOuter, EZoneRadius::kMean);
            } else {
                // Such a reading belongs to a radius, not to a window, so the zone's inner and
                // outer edges keep their defaults.
                z.dRadius = m.radii[k];
            }
            in.zones.push_back(z);
        }
        tests.push_back(std::move(in));
    }
    return tests;
}

std::string FormatFoucault2(const SFoucault2File& file) {
    // Foucault2 keeps its keys in a sorted map and writes them in that order.
    std::map<std::string, std::string> keys;
    keys["Name"] = file.strName;
    keys["Diameter"] = FormatG(file.dDiameter, 10);
    keys["HoleDiameter"] = FormatG(file.dHoleDiameter, 10);
    // SFoucault2File has no field for this key, nor for EdgeMaskWidth and the display keys below.
    // The parser passes over them, so a file read and written again gets these fixed values.
    keys["ObstructionSize"] = "0";
    keys["EdgeMaskWidth"] = "0";
    keys["Focal"] = FormatG(file.dFocal, 10);
    keys["Conical"] = FormatG(file.dConical, 10);
    keys["Hx"] = List(file.hx);
    keys["MovingLight"] = file.bMovingLight ? "1" : "0";
    keys["ShowBothSides"] = "1";
    keys["SmoothCurves"] = "0";
    keys["ShowColors"] = "0";
    keys["DisplayMode"] = "1";
    struct SItem {
        int n;
        const SFoucault2Measure* m;
        const SFoucault2Note* note;
    };
    // Holds pointers into `file`, so that measures and notes, kept in two lists, can be put back
    // into one order without copying.
    std::vector<SItem> items;
    for (const auto& m : file.measures) items.push_back({m.nItem, &m, nullptr});
    for (const auto& n : file.notes) items.push_back({n.nItem, nullptr, &n});
    // Being stable, the sort puts a measure before a note of the same number, and keeps the order
    // within each list.
    std::stable_sort(items.begin(), items.end(), [](const SItem& a, const SItem& b) { return a.n < b.n; });
    for (size_t i = 0; i < items.size(); ++i) {
        // Numbered anew from 0, because the reader stops at the first gap: items 0, 2 and 3, left
        // after a skipped image set, become 0, 1 and 2.
        const std::string p = std::to_string(i) + ".";
        if (items[i].m) {
            const SFoucault2Measure& m = *items[i].m;
            keys[p + "Type"] = "MirrorCouderMeasure";
            keys[p + "When"] = std::to_string(m.nWhen);
            keys[p + "Measure"] = List(m.readings);
            keys[p + "Measure.Aspect"] = m.strAspect;
            // Absent radii tell the reader to take the means of the zones in Hx.
            if (!m.radii.empty()) keys[p + "UnmaskedHM"] = List(m.radii);
        } else {
            const SFoucault2Note& n = *items[i].note;
            keys[p + "Type"] = n.bWork ? "MirrorWork" : "MirrorComment";
            keys[p + "When"] = std::to_string(n.nWhen);
            keys[p + (n.bWork ? "Work" : "Comment")] = n.strText;
        }
    }
    std::string out;
    // Works on a copy of each pair, so the replacement below does not touch the map.
    for (auto [key, value] : keys) {
        // A CR inside a value would read back as a line end (Foucault2 drops one before it).
        std::replace(value.begin(), value.end(), '\r', ' ');
        if (value.empty()) {
            out += key + "=\n";
            continue;
        }
        // Each line of a value is a line of its key, empty ones too (the reader joins a key's
        // lines with '\n', so a value ending in one must keep its last, empty line).
        for (size_t from = 0;;) {
            // For "a\n" under the key "0.Comment" this writes "0.Comment=a" and then "0.Comment=",
            // which the reader joins to "a\n" again.
            const size_t end = value.find('\n', from);
            out += key + "=" + value.substr(from, end == std::string::npos ? end : end - from) + "\n";
            if (end == std::string::npos) break;
            from = end + 1;
        }
    }
    return out;
}

bool Foucault2FromTests(const std::vector<SReductionInput>& tests,
                        const std::vector<const SReductionResult*>& results,
                        const std::string& name, int64_t when, SFoucault2File* file,
                        std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (tests.empty()) return fail("there are no readings to write");
    // The first test gives the mirror, the zone edges and the kind of tester for the whole file;
    // the others are compared with it below.
    const SReductionInput& first = tests[0];
    if (first.zones.empty()) return fail("the test holds no zones");
    SFoucault2File f;
    f.strName = name;
    f.dDiameter = first.dDiameter;
    f.dHoleDiameter = first.dObstruction;
    f.dConical = first.dTargetConic;
    // The file knows two kinds of tester, so each kind other than the fixed-source knife goes as a
    // moving light.
    f.bMovingLight = first.eKind != EReadingKind::kFixedSourceKnife;
    // The focal length from the reduction's radius where it measured one.
    double roc = first.roc.value_or(0.0);
    // A successful reduction's radius takes precedence over the one entered; without either, roc
    // stays 0 and the conversion is refused.
    if (!results.empty() && results[0] && results[0]->bOk) roc = results[0]->summary.dRoc;
    if (!(roc > 0)) return fail("the radius of curvature is not known");
    f.dFocal = roc / 2;
    // The zones' outer edges: as given, else halfway between the radii and the rim.
    const size_t n = first.zones.size();
    const double H = first.dDiameter / 2;
    for (size_t k = 0; k < n; ++k) {
        const SZoneReading& z = first.zones[k];
        // Outer edges given with the zone are taken over. Radii 20, 40 and 60 without edges on a
        // 160 mm mirror give 30, 50 and 80, the last at the rim.
        if (z.dOuter > z.dInner && z.dOuter > 0)
            f.hx.push_back(z.dOuter);
        else
            f.hx.push_back(k + 1 < n ? (z.dRadius + first.zones[k + 1].dRadius) / 2 : H);
    }
    for (size_t t = 0; t < tests.size(); ++t) {
        const SReductionInput& in = tests[t];
        // The radii themselves are not compared here: a test whose radii differ from the zones'
        // means carries them in its own list.
        if (in.zones.size() != n || std::abs(in.dDiameter - first.dDiameter) > 1e-6 ||
            (in.eKind == EReadingKind::kFixedSourceKnife) != !f.bMovingLight)
            return fail("test " + std::to_string(t + 1) + " is not of the same mirror, zones and tester");
        // The results may be fewer than the tests or hold null pointers; such a test goes with its
        // readings as given.
        const SReductionResult* r = t < results.size() ? results[t] : nullptr;
        // Foucault2Tests reads a moving-light measure back as normal intercepts, so the
        // reduction's dNormal is written where there is one. The size check keeps the index k
        // valid in the result's zones.
        const bool normals = r && r->bOk && r->zones.size() == n && f.bMovingLight;
        SFoucault2Measure m;
        m.nItem = static_cast<int>(t);
        m.nWhen = when;
        bool atMeans = true;
        for (size_t k = 0; k < n; ++k) {
            const SZoneReading& z = in.zones[k];
            if (!z.bHasNull) {
                // The measure leaves the zone out, and read back it is a complete test of the
                // others: only a partial test whose reduction over them was accepted goes.
                if (!in.bAcceptPartial)
                    return fail("test " + std::to_string(t + 1) + " is incomplete: zone " + std::to_string(k) +
                                " has no null, and a Foucault2 measure cannot mark it; accept the reduction "
                                "over the zones with a null first");
                // With a zone left out the readings no longer match the edges one to one, so the
                // radii have to be written; ParseFoucault2 refuses a shorter list without them.
                atMeans = false;
                continue;
            }
            m.readings.push_back(normals ? r->zones[k].dNormal : z.dReading);
            m.radii.push_back(z.dRadius);
            const double inner = k ? f.hx[k - 1] : f.dHoleDiameter / 2;
            // One radius off its zone's mean by more than 1e-6 mm is enough to have the whole list
            // written.
            if (std::abs(z.dRadius - (inner + f.hx[k]) / 2) > 1e-6) atMeans = false;
        }
        // Counted after the zones without a null were left out, so an accepted partial test can
        // still fail here.
        if (m.readings.size() < 3) return fail("test " + std::to_string(t + 1) + " has fewer than three zones with a null");
        // Radii Foucault2 would put at the zones' means need not be written.
        if (atMeans) m.radii.clear();
        f.measures.push_back(std::move(m));
    }
    *file = std::move(f);
    return true;
}

bool WriteFoucault2File(const std::string& path, const SFoucault2File& file, std::string* error) {
    const std::string text = FormatFoucault2(file);
    return WriteFileAtomically(path, text.data(), text.size(), error);
}
