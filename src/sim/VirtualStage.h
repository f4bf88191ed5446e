// The virtual stepper controller at the far end of a pseudo-terminal. The program opens the
// slave side as its serial port and talks to it through the real serial line; the stage reads
// the command lines from the master side and moves its two axes, and so the rendered picture.
#pragma once

#include <cstdint>
#include <string>

#include "VirtualStand.h"

class CVirtualStage : public CVirtualStand {
public:
    static constexpr double kDefaultStepsPerMm = 25600.0;

    // Opens the pseudo-terminal pair at once; IsOpen() and Error() tell whether that worked.
    CVirtualStage();
    ~CVirtualStage() override;
    CVirtualStage(const CVirtualStage&) = delete;
    CVirtualStage& operator=(const CVirtualStage&) = delete;

    bool IsOpen() const { return m_hMaster >= 0; }
    const std::string& Error() const { return m_strError; }
    // The device the program opens as its serial port ("/dev/pts/N"); empty when not open.
    std::string SlavePath() const { return m_strSlavePath; }

    // Reads whatever bytes are pending, without waiting, and carries out every complete line:
    // "mf gsa 0" (initialise), "mgw n" / "mge n" (ROC axis n microsteps away from / nearer to
    // the mirror), "mgs n" / "mgn n" (knife n microsteps brighter / darker). Any other line is
    // ignored and counted. Returns the number of lines carried out.
    int Poll() override;

    // A dead stand: after this many polls the controller's end of the line closes at the next
    // poll, losing what it has not read; every later write of the program fails (0, the
    // default: never).
    void SetHangUpAfterPolls(int polls) { m_nHangUpAfter = polls > 0 ? polls : 0; }
    int Polls() const { return m_nPolls; }
    bool HungUp() const { return m_bHungUp; }

    // Axis positions in mm: ROC counted from the mirror's vertex; knife transverse position,
    // positive towards brighter.
    double RocPosition() const override { return m_dRoc; }
    double KnifePosition() const override { return m_dKnife; }
    void SetRocPosition(double mm) { m_dRoc = mm; }
    void SetKnifePosition(double mm) { m_dKnife = mm; }

    // Microsteps per mm of each axis (25600 unless told otherwise; must be positive).
    void SetRocStepsPerMm(double steps) { if (steps > 0) m_dRocStepsPerMm = steps; }
    void SetKnifeStepsPerMm(double steps) { if (steps > 0) m_dKnifeStepsPerMm = steps; }

    // Counters since construction.
    int64_t BytesRead() const { return m_nBytes; }
    int InitCommands() const { return m_nInit; }
    int RocMoves() const { return m_nRocMoves; }
    int KnifeMoves() const { return m_nKnifeMoves; }
    int IgnoredLines() const { return m_nIgnored; }
    // The last line carried out or ignored, without its line end.
    const std::string& LastLine() const { return m_strLastLine; }

private:
    void HandleLine(const std::string& line);

    int m_hMaster = -1;
    int m_hSlave = -1;  // held open so the master never sees a hang-up when the program closes
    std::string m_strSlavePath;
    std::string m_strError;
    std::string m_pending;  // bytes of a line not yet ended
    bool m_bOverlong = false;

    double m_dRoc = 0.0;
    double m_dKnife = 0.0;
    double m_dRocStepsPerMm = kDefaultStepsPerMm;
    double m_dKnifeStepsPerMm = kDefaultStepsPerMm;

    int64_t m_nBytes = 0;
    int m_nInit = 0;
    int m_nRocMoves = 0;
    int m_nKnifeMoves = 0;
    int m_nIgnored = 0;
    std::string m_strLastLine;
    int m_nPolls = 0;
    int m_nHangUpAfter = 0;
    bool m_bHungUp = false;
};
