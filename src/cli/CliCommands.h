// The subcommands of zonalyze-cli. Each takes the arguments after its own name.
#pragma once

int RunReport(int argc, char** argv);
int RunAnalyze(int argc, char** argv);
int RunStage(int argc, char** argv);
int RunSimulate(int argc, char** argv);
int RunReduce(int argc, char** argv);
int RunExport(int argc, char** argv);
int RunCompare(int argc, char** argv);
int RunMirror(int argc, char** argv);
