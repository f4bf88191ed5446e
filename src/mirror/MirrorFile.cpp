/*
 * Converts a notebook to JSON text and back, and moves that text to and from disk. Loading goes
 * from the file's bytes through the JSON parse, the format and version, the mirror's numbers and
 * next_id to the tests one by one, and stops at the first failure with its reason. What is read
 * collects in a local notebook, which replaces the caller's only when everything has passed.
 * CMembers does the typed reading of members, and its messages pass up through ParseTest and
 * ParseMirrorFile to LoadMirrorFile, which adds the path.
 */
#include "MirrorFile.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "TestContent.h"
#include "io/AtomicFile.h"
#include "io/RegularFile.h"

namespace {

using nlohmann::json;

constexpr const char* kFormat = "zonalyze-mirror";
// 512 MiB; embedded tests count toward it as base64, about a third longer than their content.
constexpr size_t kMaxMirrorFileBytes = size_t{512} << 20;

// Reading one member of an object: present, of the right type, and a finite number where a
// number is wanted. The first failure's name goes into the error.
class CMembers {
public:
    // Keeps a reference to the object, so the JSON must outlive the reader. `where` opens each
    // message, as in: the mirror has no "roc_mm".
    CMembers(const json& object, std::string where) : m_obj(object), m_where(std::move(where)) {}
    bool Number(const char* name, double* v, bool optional = false) {
        const auto it = m_obj.find(name);
        // Missing() runs only for a required member. An absent optional one succeeds and leaves *v
        // as the caller set it, so a mirror without wavelength_nm keeps 550.
        if (it == m_obj.end()) return optional || Missing(name);
        if (!it->is_number() || !std::isfinite(it->get<double>())) return Bad(name, "a number");
        *v = it->get<double>();
        return true;
    }
    bool Int(const char* name, int* v) {
        const auto it = m_obj.find(name);
        if (it == m_obj.end()) return Missing(name);
        // Takes 0 to 2^30, so the value fits an int and an id can still be raised by one. An
        // unsigned number beyond int64_t turns negative here and is refused; 3.0 is a
        // floating-point number to the parser and is refused too.
        if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > (1 << 30))
            return Bad(name, "a whole number");
        *v = it->get<int>();
        return true;
    }
    bool Text(const char* name, std::string* v, bool optional = false) {
        const auto it = m_obj.find(name);
        if (it == m_obj.end()) return optional || Missing(name);
        if (!it->is_string()) return Bad(name, "a text");
        *v = it->get<std::string>();
        return true;
    }
    bool Flag(const char* name, bool* v) {
        const auto it = m_obj.find(name);
        // An absent flag is no failure: a test without "excluded" stays in the comparisons.
        if (it == m_obj.end()) return true;
        if (!it->is_boolean()) return Bad(name, "true or false");
        *v = it->get<bool>();
        return true;
    }
    const std::string& Error() const { return m_error; }

private:
    bool Missing(const char* name) {
        m_error = m_where + " has no \"" + name + "\"";
        return false;
    }
    bool Bad(const char* name, const char* what) {
        m_error = m_where + ": \"" + name + "\" is not " + what;
        return false;
    }
    const json& m_obj;
    std::string m_where;
    std::string m_error;
};

// Fills *t as it goes, so after a false return it may be half read; ParseMirrorFile then drops it.
// `error` must not be null.
bool ParseTest(const json& j, SMirrorTest* t, std::string* error) {
    const std::string where = "a test";
    if (!j.is_object()) {
        *error = "a test is not an object";
        return false;
    }
    CMembers m(j, where);
    double size = 0;
    if (!(m.Int("id", &t->nId) && m.Text("date", &t->strDate) &&
          m.Number("orientation_deg", &t->dOrientationDeg) && m.Text("note", &t->strNote, true) &&
          m.Flag("excluded", &t->bExcluded))) {
        *error = m.Error();
        return false;
    }
    // From here on the id is known, and the messages name the test by it.
    const std::string name = "test " + std::to_string(t->nId);
    const auto lum = j.find("lum");
    if (lum == j.end() || !lum->is_object()) {
        *error = name + " has no \"lum\" object";
        return false;
    }
    CMembers c(*lum, name + "'s \"lum\"");
    if (!(c.Text("sha256", &t->strSha256) && c.Number("bytes", &size))) {
        *error = c.Error();
        return false;
    }
    // The hash is compared as text below, so only one spelling, 64 lowercase digits, is taken. The
    // size arrives as a double, so negative numbers and fractions such as 14800.5 are refused
    // before the cast.
    if (t->strSha256.size() != 64 || t->strSha256.find_first_not_of("0123456789abcdef") != std::string::npos ||
        !(size >= 0) || size != std::floor(size)) {
        *error = name + ": its hash or size is not one this program writes";
        return false;
    }
    t->nSize = static_cast<uint64_t>(size);
    const bool embedded = lum->contains("embedded"), file = lum->contains("file");
    if (embedded == file) {
        *error = name + " must hold its content (\"embedded\") or name its file (\"file\"), one of them";
        return false;
    }
    if (embedded) {
        std::string text;
        if (!c.Text("embedded", &text) || !Base64Decode(text, &t->lum)) {
            *error = name + ": its embedded content is not base64";
            return false;
        }
        t->eStorage = ETestStorage::kEmbedded;
        // A damaged mirror file must not pass for the tests it held.
        if (t->lum.size() != t->nSize || Sha256Hex(t->lum) != t->strSha256) {
            *error = name + ": its embedded content does not match its hash (the file is damaged)";
            return false;
        }
    } else {
        // Only the name is checked. The file is not opened here, so a moved or changed one does
        // not keep the rest of the notebook from loading.
        if (!c.Text("file", &t->strPath) || t->strPath.empty()) {
            *error = name + ": \"file\" must name a file";
            return false;
        }
        t->eStorage = ETestStorage::kReference;
    }
    return true;
}

}  // namespace

std::string MirrorFileText(const SMirrorNotebook& nb) {
    const SMirrorInfo& m = nb.mirror;
    json mirror = {{"name", m.strName},
                   {"diameter_mm", m.dDiameter},
                   {"obstruction_mm", m.dObstruction},
                   {"roc_mm", m.dRoc},
                   {"target_conic", m.dTargetConic},
                   {"tester", m.bMovingSource ? "moving-source" : "fixed-source"},
                   {"wavelength_nm", m.dWavelengthNm},
                   {"notes", m.strNotes}};
    json tests = json::array();
    for (const SMirrorTest& t : nb.tests) {
        json lum = {{"sha256", t.strSha256}, {"bytes", t.nSize}};
        if (t.eStorage == ETestStorage::kEmbedded)
            lum["embedded"] = Base64Encode(t.lum);
        else
            lum["file"] = t.strPath;
        tests.push_back({{"id", t.nId},
                         {"date", t.strDate},
                         {"orientation_deg", t.dOrientationDeg},
                         {"note", t.strNote},
                         {"excluded", t.bExcluded},
                         {"lum", lum}});
    }
    json root = {{"format", kFormat},
                 {"version", kMirrorFileVersion},
                 {"mirror", mirror},
                 {"next_id", nb.nNextId},
                 {"tests", tests}};
    // nlohmann::json keeps an object's members sorted by name, so the text has that order and not
    // the one above; the reader finds members by name, in whatever order they come.
    return root.dump(2) + "\n";
}

bool ParseMirrorFile(const std::string& text, SMirrorNotebook* out, std::string* error) {
    std::string e;
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next line tests.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        if (error) *error = "it is not a mirror file (not JSON)";
        return false;
    }
    // On a const json, operator[] needs a key that exists, so contains() has to come first.
    if (!root.contains("format") || root["format"] != kFormat) {
        if (error) *error = "it is not a mirror file (no \"format\": \"zonalyze-mirror\")";
        return false;
    }
    if (!root.contains("version") || !root["version"].is_number_integer() || root["version"].get<int64_t>() < 1) {
        if (error) *error = "it has no version this program reads";
        return false;
    }
    // Tested before the mirror and the tests are read, so a later version's file is refused for
    // its version and not for a member that has changed.
    if (root["version"].get<int64_t>() > kMirrorFileVersion) {
        if (error)
            *error = "it was written by a later version of the program (mirror file version " +
                     std::to_string(root["version"].get<int64_t>()) + "; this one reads " +
                     std::to_string(kMirrorFileVersion) + ")";
        return false;
    }
    SMirrorNotebook nb;
    const auto mirror = root.find("mirror");
    if (mirror == root.end() || !mirror->is_object()) {
        if (error) *error = "it has no \"mirror\"";
        return false;
    }
    CMembers m(*mirror, "the mirror");
    std::string tester;
    SMirrorInfo& info = nb.mirror;
    if (!(m.Text("name", &info.strName) && m.Number("diameter_mm", &info.dDiameter) &&
          m.Number("obstruction_mm", &info.dObstruction) && m.Number("roc_mm", &info.dRoc) &&
          m.Number("target_conic", &info.dTargetConic) && m.Text("tester", &tester) &&
          m.Number("wavelength_nm", &info.dWavelengthNm, true) && m.Text("notes", &info.strNotes, true))) {
        if (error) *error = m.Error();
        return false;
    }
    if (tester != "moving-source" && tester != "fixed-source") {
        if (error) *error = "the mirror's tester is not \"moving-source\" or \"fixed-source\"";
        return false;
    }
    info.bMovingSource = tester == "moving-source";
    // Needs all the numbers read, since some bound others: a diameter of 150 mm takes an roc_mm
    // above 75 and an obstruction below 150.
    if (auto bad = CheckMirrorInfo(info)) {
        if (error) *error = "the mirror: " + *bad;
        return false;
    }
    CMembers top(root, "the file");
    if (!top.Int("next_id", &nb.nNextId)) {
        if (error) *error = top.Error();
        return false;
    }
    const auto tests = root.find("tests");
    if (tests == root.end() || !tests->is_array()) {
        if (error) *error = "it has no list of \"tests\"";
        return false;
    }
    for (const json& j : *tests) {
        SMirrorTest t;
        // The reason goes through the local e because ParseTest writes it without a null check,
        // while the caller's `error` may be null.
        if (!ParseTest(j, &t, &e)) {
            if (error) *error = e;
            return false;
        }
        // nb holds the tests read so far, so a repeated id is caught at its second use. With
        // next_id 4, ids 1 to 3 pass and 4 is refused.
        if (t.nId < 1 || FindMirrorTest(nb, t.nId) || t.nId >= nb.nNextId) {
            if (error) *error = "test " + std::to_string(t.nId) + ": its id is not unique or not below next_id";
            return false;
        }
        nb.tests.push_back(std::move(t));
    }
    *out = std::move(nb);
    return true;
}

bool SaveMirrorFile(const std::string& path, const SMirrorNotebook& notebook, std::string* error) {
    const std::string text = MirrorFileText(notebook);
    return WriteFileAtomically(path, text.data(), text.size(), error);
}

bool LoadMirrorFile(const std::string& path, SMirrorNotebook* notebook, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadRegularFile(path, kMaxMirrorFileBytes, &bytes, error)) return false;
    std::string e;
    if (!ParseMirrorFile(std::string(bytes.begin(), bytes.end()), notebook, &e)) {
        if (error) *error = "Cannot read the mirror file '" + path + "': " + e + ".";
        return false;
    }
    return true;
}

// "a/b/m.json" gives "a/b", "m.json" gives ".", and "/m.json" gives "/" where cutting at the slash
// would leave an empty string.
std::string MirrorFileFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
