// The readings a command reduces and the settings of the reduction, as `reduce`, `export` and
// `compare` take them: test data files, a reading table, a Foucault2 mirror file or a camera
// analyser's zone files, with the mirror's numbers and the reduction's settings over them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "reduce/ReadingTable.h"
#include "reduce/ReductionResult.h"
#include "reduce/RunAverage.h"

struct SInputOptions {
    std::vector<std::string> files;  // test data files
    std::string strTable;
    std::string strFoucault2;
    std::optional<int> measure;      // of the Foucault2 file, 1-based; default its last
    std::vector<std::pair<std::string, double>> analyser;  // zone file, knife reading (mm)
    STableSettings settings;
    std::optional<EInterpolation> interpolation;
    bool bHoldEnds = false;       // --ends held
    bool bAcceptPartial = false;  // --accept-partial
    int nSamples = 201;
    int nMonteCarlo = 500;
    uint64_t nSeed = 1;
};

// Declares the input and reduction options; test data files are the operands.
void DeclareInputOptions(CCommandLine& line, SInputOptions& o);
// Nothing when the options agree, else the message for the user.
std::optional<std::string> CheckInputOptions(const SInputOptions& o);

// The readings, reduced: several runs averaged. False with the message for the user (the
// command's exit status 2).
struct SReducedInput {
    std::vector<SReductionInput> runs;
    SRunAverage average;           // when several runs
    SReductionInput input;         // what was reduced
    SReductionResult result;
    std::string strSource;         // the input's name for messages and outputs
    std::string strNote;           // what the input line adds ("measure 2 of 3")
};
bool LoadAndReduce(const SInputOptions& o, SReducedInput* out, std::string* error);

// The exit status of a command that reduced: 3, with a line on standard error, when zones
// without a null were left out of the fits; else 0.
int LeftOutStatus(const char* command, const SReductionSummary& summary);

// The usage lines of the input and reduction options, shared by the commands' help texts.
extern const char* const kInputUsage;
extern const char* const kReductionUsage;
