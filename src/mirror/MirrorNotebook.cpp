/*
 * Keeps the ids of a notebook's tests unique as tests are added, edits tests found by id, and
 * checks a mirror's numbers. The mirror file's parser uses the same search to refuse repeated ids
 * and the same check on the numbers it reads.
 */
#include "MirrorNotebook.h"

#include <algorithm>
#include <cmath>

int AddMirrorTest(SMirrorNotebook& notebook, SMirrorTest test) {
    int id = notebook.nNextId;
    // Steps past a next id that is too low: with nNextId 2 and tests 1 and 5, the new test gets 6
    // and nNextId becomes 7.
    for (const SMirrorTest& t : notebook.tests) id = std::max(id, t.nId + 1);
    test.nId = id;
    notebook.nNextId = id + 1;
    notebook.tests.push_back(std::move(test));
    return id;
}

// The pointer goes into the vector, so adding a test can leave it dangling.
SMirrorTest* FindMirrorTest(SMirrorNotebook& notebook, int id) {
    for (SMirrorTest& t : notebook.tests)
        if (t.nId == id) return &t;
    return nullptr;
}

const SMirrorTest* FindMirrorTest(const SMirrorNotebook& notebook, int id) {
    for (const SMirrorTest& t : notebook.tests)
        if (t.nId == id) return &t;
    return nullptr;
}

bool SetMirrorTestNote(SMirrorNotebook& notebook, int id, const std::string& note) {
    SMirrorTest* t = FindMirrorTest(notebook, id);
    if (t) t->strNote = note;
    return t != nullptr;
}

bool SetMirrorTestExcluded(SMirrorNotebook& notebook, int id, bool excluded) {
    SMirrorTest* t = FindMirrorTest(notebook, id);
    if (t) t->bExcluded = excluded;
    return t != nullptr;
}

std::optional<std::string> CheckMirrorInfo(const SMirrorInfo& m) {
    // The ranges are negated conditions, so NaN, which fails every ordered comparison, is refused
    // too.
    if (!(m.dDiameter > 0 && m.dDiameter <= 10000)) return "the diameter must be more than 0, at most 10000 mm";
    if (!(m.dObstruction >= 0 && m.dObstruction < m.dDiameter))
        return "the obstruction must be at least 0 and smaller than the diameter";
    if (!(m.dRoc > m.dDiameter / 2 && m.dRoc < 1e6)) return "the radius of curvature must exceed the mirror's radius";
    if (!std::isfinite(m.dTargetConic)) return "the target conic must be a number";
    if (!(m.dWavelengthNm >= 200 && m.dWavelengthNm <= 2000)) return "the wavelength must be 200 to 2000 nm";
    return std::nullopt;
}
