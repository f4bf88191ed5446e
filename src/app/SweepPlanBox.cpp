/*
 * Builds the group box that plans a sweep and, at the press of its button, turns the dialog's
 * texts into the planner's input. Plan() reads the edits through m_field and the tester through
 * m_moving, adds its own boxes' values and hands them to PlanSweep. A plan goes two ways: step
 * count and increment into the dialog's edits, the moves and the refinement budget into
 * m_form.plan. Whether it succeeds or fails, the summary label tells the user.
 */
#include "SweepPlanBox.h"

#include <cmath>

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "doc/LumetryDoc.h"
#include "reduce/SweepPlan.h"
#include "view/NumberInput.h"

namespace {

// The steps the classic dialog takes at most: the plan's budget.
constexpr int kStepBudget = 100;
// s per step on a stand: a sample of five frames, the knife regulation and the pause.
constexpr double kSecondsPerStep = 17.0;

// The box has no parent yet; the form layout's addRow gives it to the group box, which then owns
// it.
QDoubleSpinBox* Spin(double lo, double hi, int decimals, double value, const char* suffix) {
    return NewNumberBox(lo, hi, decimals, value, QString::fromUtf8(suffix));
}

}  // namespace

// Both callbacks are kept and asked anew by each Plan(), so a plan follows the dialog as it stands
// at the click. form is held by reference and must outlive the box.
CSweepPlanBox::CSweepPlanBox(CParametersForm& form, std::function<QLineEdit*(int)> field,
                             std::function<bool()> moving, QWidget* parent)
    : QGroupBox("Planned Sweep", parent), m_form(form), m_field(std::move(field)), m_moving(std::move(moving)) {
    m_pRoc = Spin(10.0, 100000.0, 1, 2400.0, " mm");
    m_pRoc->setToolTip("The radius of curvature the mirror is expected to have.");
    m_pConic = Spin(-10.0, 10.0, 3, -1.0, "");
    m_pConic->setToolTip("The conic the nulls are expected of: -1 a paraboloid, 0 a sphere.");
    m_pSlit = Spin(0.005, 5.0, 3, 0.1, " mm");
    m_pSlit->setToolTip("The width of the slit: it decides how far each zone's shading stays "
                        "straight around its null, and so how fine the steps there must be.");
    m_pRefine = new CIntegerSpinBox;
    m_pRefine->setRange(0, 1000);
    m_pRefine->setValue(60);
    m_pRefine->setSuffix(" steps");
    m_pRefine->setToolTip("After the sweep, at most this many steps revisit the zones it read "
                          "poorly (no null, a flat null, too few steps, sigma above 0.005 mm); 0 "
                          "for none.");
    auto* plan = new QPushButton("Plan the Sweep");
    plan->setToolTip("Writes the planned steps and increment into the test's fields; typing "
                     "others there keeps the classic sweep.");
    m_pSummary = new QLabel("The classic sweep: the steps and the increment as typed.");
    m_pSummary->setWordWrap(true);
    auto* layout = new QFormLayout(this);
    layout->addRow("Expected ROC:", m_pRoc);
    layout->addRow("Target conic:", m_pConic);
    layout->addRow("Slit width:", m_pSlit);
    layout->addRow("Refinement:", m_pRefine);
    layout->addRow(plan);
    layout->addRow(m_pSummary);
    connect(plan, &QPushButton::clicked, this, [this] { Plan(); });
}

bool CSweepPlanBox::Plan() {
    // Gives nothing both for an edit the dialog does not have and for a text that is no number, so
    // one check covers both.
    auto number = [&](int id) {
        QLineEdit* edit = m_field(id);
        return edit ? ParseDialogNumber(edit->text().toStdString()) : std::nullopt;
    };
    const auto diameter = number(CParametersForm::kDiameter);
    const auto obstruction = number(CParametersForm::kObstruction);
    QLineEdit* zoneEdit = m_field(CParametersForm::kZones);
    // A missing or unreadable zone count becomes 0, which the lower bound of 2 below turns away.
    const int zones = zoneEdit ? ParseDialogInteger(zoneEdit->text().toStdString()).value_or(0) : 0;
    if (!diameter || !obstruction || zones < 2 || zones > kMaxZones) {
        m_pSummary->setText("No plan: the diameter, the obstruction and the zones must be numbers.");
        return false;
    }
    SSweepPlanInput in;
    in.dDiameter = *diameter;
    in.dObstruction = *obstruction;
    in.dRoc = m_pRoc->value();
    in.dTargetConic = m_pConic->value();
    in.bMovingSource = m_moving();
    in.dSlit = m_pSlit->value();
    // The knife holds the target (127) within its band (5 levels either side) on a mirror that
    // reads about twice the target uncut: half the light, give or take a fiftieth.
    in.dBrightShare = 0.5;
    in.dBrightShareTolerance = 5.0 / 254.0;
    in.nMaxSteps = kStepBudget;
    in.dSecondsPerStep = kSecondsPerStep;
    // The zones as the document places them, equally wide from the obstruction to the rim.
    const double H = *diameter / 2, h0 = *obstruction / 2;
    // The middle of each zone, in radii: 200 mm across with a 40 mm obstruction gives H = 100 and
    // h0 = 20, so 4 zones, each 20 mm wide, have their middles at 30, 50, 70 and 90.
    for (int z = 0; z < zones; ++z) in.zoneRadius.push_back((H - h0) * (z + 0.5) / zones + h0);
    // The microstep of the stand's ROC axis, when the field holds one.
    if (const auto perMm = number(CParametersForm::kRocStepsPerMm); perMm && *perMm > 0)
        in.dMicrostep = 1.0 / *perMm;
    std::string error;
    const auto plan = PlanSweep(in, &error);
    if (!plan) {
        // A plan from an earlier press is dropped as well, so the form does not keep moves that
        // these texts did not give.
        m_pSummary->setText("No plan: " + QString::fromStdString(error) + ".");
        m_form.plan.reset();
        return false;
    }
    m_field(CParametersForm::kRocSteps)->setText(QString::number(plan->Steps()));
    // The increment as the stand's whole microsteps, without the hair the plan's moves carry
    // against the controller's truncation.
    const double increment = std::round(plan->dIncrement / in.dMicrostep) * in.dMicrostep;
    // With 400 steps per mm a microstep is 0.0025 mm: a planned 0.0501 is 20.04 of them, rounded
    // to 20, and the field gets 0.05.
    m_field(CParametersForm::kRocIncrement)->setText(QString::fromStdString(FormatDialogNumber(increment)));
    // The form gets the moves themselves, since one increment cannot express steps of unequal
    // length; the budget is copied as the box stands now.
    CParametersForm::SPlannedSteps steps;
    steps.moves = plan->moves;
    steps.nRefineBudget = m_pRefine->value();
    m_form.plan = steps;
    int flat = 0;
    // A zone without a positive straight stretch counts as flat; the count only words the warning
    // below and does not turn the plan down.
    for (const SPlannedZone& z : plan->zones) flat += z.dStraightHalf > 0 ? 0 : 1;
    QString text = QString("%1 steps from %2 mm (start the test there), %3 to %4 mm apart; about %5 "
                           "minutes on the stand. Every zone's expected null lies inside with a margin.")
                       .arg(plan->Steps())
                       .arg(plan->Start(), 0, 'f', 3)
                       .arg(plan->dFinest, 0, 'f', 4)
                       .arg(plan->dIncrement, 0, 'f', 4)
                       .arg(plan->dSeconds / 60, 0, 'f', 0);
    if (m_pRefine->value() > 0)
        text += QString(" Then up to %1 steps revisit the zones read poorly.").arg(m_pRefine->value());
    if (flat > 0)
        text += QString(" %1 zones will likely show a flat null with this slit: a wider slit helps.").arg(flat);
    m_pSummary->setText(text);
    return true;
}
