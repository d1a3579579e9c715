// Runs a program of the build as a user would, in a directory of its own, and keeps what it
// printed and the status it ended with.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/tempdir.h"

struct ProgramRun {
  int status = -1;  // the exit status, -1 when a signal ended the program
  std::string out, err;
};

inline std::string slurpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `launcher` comes before the settings on the shell's command line (for example "timeout 60 env");
// `input` is the program's standard input.
inline ProgramRun runProgramIn(const TempDir& workDir, const std::string& launcher,
                               const std::vector<std::string>& settings, const std::string& program,
                               const std::string& input = "") {
  std::ofstream(workDir.file("in.txt"), std::ios::binary) << input;
  std::string command = "cd '" + workDir.path().string() + "' && " + launcher;
  for (const std::string& setting : settings) command += " '" + setting + "'";
  command += " '" + program + "' <in.txt >out.txt 2>err.txt";
  int raw = std::system(command.c_str());
  ProgramRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = slurpFile(workDir.file("out.txt"));
  run.err = slurpFile(workDir.file("err.txt"));
  return run;
}
