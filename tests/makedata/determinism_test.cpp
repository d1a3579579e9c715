// The generator writes the same data set, byte for byte, on every run, and nothing but the show's
// files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "datafile.h"
#include "support/tempdir.h"

namespace {

// Paths come back relative to the root and with forward slashes, so they compare directly with
// names such as "tunnel/ds00.gif" from dataFileNames.
std::set<std::string> filesBelow(const std::filesystem::path& root) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // The walk also yields the subdirectories themselves, which are not part of the expected list.
    if (entry.is_regular_file())
      names.insert(std::filesystem::relative(entry.path(), root).generic_string());
  }
  return names;
}

TEST(DataSet, HoldsExactlyTheShowsFiles) {
  std::vector<std::string> expected = dataFileNames();
  EXPECT_EQ(filesBelow(VDEMO_DATA_DIR), std::set<std::string>(expected.begin(), expected.end()));
}

TEST(DataSet, SecondRunWritesTheSameBytes) {
  TempDir scratch;
  std::string output = scratch.file("data");
  // Starts at -1 because commandOutput leaves it untouched when the pipe cannot be opened, and
  // that has to fail the check below.
  int status = -1;
  commandOutput(
      std::string("'") + MAKEDATA_PROGRAM + "' '" + output + "' '" + VDEMO_FONT_DIR + "' 2>&1",
      &status);
  ASSERT_EQ(status, 0);
  for (const std::string& name : dataFileNames()) {
    // Compares the stored bytes, not the inflated ones, so a gzip header that changed between runs
    // would fail too.
    EXPECT_EQ(readFile(output + "/" + name), readFile(dataPath(name))) << name;
  }
}

TEST(DataSet, ReportsAnUnusableFontDirectory) {
  TempDir scratch;
  int status = -1;
  std::string message =
      commandOutput(std::string("'") + MAKEDATA_PROGRAM + "' '" + scratch.file("data") + "' '" +
                        scratch.file("no-fonts") + "' 2>&1",
                    &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(message.find("cannot open font"), std::string::npos) << message;
}

}  // namespace
