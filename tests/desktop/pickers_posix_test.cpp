/*
 * Tests the POSIX file and folder pickers against a fake zenity placed first on PATH. The fake
 * records its arguments under the name asked and prints the path left in root/answer, or exits 1
 * as a cancel when there is none. The tests read back the recorded arguments to see which title,
 * filters and --filename start folder each dialog got. They also check how ask_path remembers the
 * last choice, and what is printed on standard error when no dialog can be shown.
 */
#include "desktop/pickers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "tests/desktop/desktop_test_support.h"
#include "tests/support/fd_capture.h"

namespace {

using namespace desktop_test;

// These are the arguments of an open-file dialog with an empty filter list and no start folder.
const std::string kOpenFile[] = {"--file-selection", "--title=Open", "--file-filter=All Files (*.*) | *"};

// A fake zenity answers with the path written into root/answer (a choice),
// or cancels when there is none.
class PickersTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // The answer file is removed after it is printed, so each Answer call serves one dialog and
    // the following one cancels.
    WriteScript(root_ / "bin" / "zenity", "asked",
                "[ -f @/answer ] || exit 1\ncat @/answer; echo; rm -f @/answer");
    fs::create_directories(root_ / "site" / "sub");
    std::ofstream(root_ / "site" / "index.html") << "home";
  }

  void Answer(const fs::path& path) { std::ofstream(root_ / "answer") << path.string(); }

  // The start-folder argument of the last dialog; nullopt for none.
  static std::optional<std::string> StartOf(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
      // rfind from position 0 is a prefix test; 11 is the length of --filename=.
      if (argument.rfind("--filename=", 0) == 0) return argument.substr(11);
    }
    return std::nullopt;
  }
  std::optional<std::string> LastStart() { return StartOf(Recorded("asked")); }

  // Start folders are passed with a trailing slash, and the expected values must match that form.
  std::string Slashed(const fs::path& folder) { return folder.string() + "/"; }
};

TEST_F(PickersTest, AskPathStartsWhereThePreviousChoiceWas) {
  const fs::path site = root_ / "site";
  FdCapture err(2);
  // A cancel first, whatever an earlier test left: the dialog then starts
  // where it likes.
  EXPECT_EQ(ask_path(false), L"");
  Recorded("asked");
  EXPECT_EQ(ask_path(false), L"");
  EXPECT_FALSE(ask_path_failed());  // a cancel is no failure
  EXPECT_EQ(Recorded("asked"), std::vector<std::string>(std::begin(kOpenFile), std::end(kOpenFile)));

  struct Step {
    bool is_fold;
    std::optional<fs::path> answer;    // nullopt: cancel
    std::optional<std::string> start;  // nullopt: none given
  };
  // The start checked in each step comes from the step before it. A chosen file gives its folder,
  // a cancel clears the memory, and a chosen folder is itself the next start. A folder picked
  // right after a cancel therefore starts at /.
  const Step steps[] = {
      {false, site / "index.html", std::nullopt},
      {false, std::nullopt, Slashed(site)},  // the chosen file's folder
      {false, std::nullopt, std::nullopt},   // a cancel forgets
      {true, site / "sub", "/"},             // the empty path's folder part
      {true, std::nullopt, Slashed(site / "sub")},
      {true, site, "/"},
      {false, std::nullopt, Slashed(site)},  // a chosen folder is the start itself
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.start.value_or("no start"));
    if (step.answer) Answer(*step.answer);
    EXPECT_EQ(ask_path(step.is_fold), step.answer ? W(*step.answer) : L"");
    EXPECT_EQ(LastStart(), step.start);
  }

  // A remembered place that is gone since gives no start.
  fs::create_directories(root_ / "gone");
  std::ofstream(root_ / "gone" / "page.html") << "x";
  Answer(root_ / "gone" / "page.html");
  EXPECT_EQ(ask_path(false), W(root_ / "gone" / "page.html"));
  fs::remove_all(root_ / "gone");
  EXPECT_EQ(ask_path(false), L"");
  EXPECT_EQ(LastStart(), std::nullopt);

  EXPECT_EQ(err.Take(), "") << "a choice or a cancel printed something";
}

TEST_F(PickersTest, TheOpenFileDialogStartsInTheFolderOfTheDefaultName) {
  const fs::path site = root_ / "site";
  struct Row {
    std::wstring default_name;
    std::optional<std::string> start;
  };
  // A folder starts there, with or without a trailing slash. A file name starts in its folder,
  // whether the file exists or not. A folder that does not exist gives no start, and neither does
  // an empty name.
  const Row rows[] = {
      {L"", std::nullopt},
      {W(site), Slashed(site)},
      {W(site) + L"/", Slashed(site)},
      {W(site / "index.html"), Slashed(site)},
      {W(site / "nosuch.html"), Slashed(site)},
      {W(site / "nosuch" / "page.html"), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.default_name));
    EXPECT_EQ(FD_GetOpenFile(nullptr, row.default_name, L"", L"Open"), L"");
    EXPECT_EQ(LastStart(), row.start);
  }
}

TEST_F(PickersTest, TheFilterListBecomesTheDialogsFilters) {
  struct Row {
    std::wstring filter;
    std::vector<std::string> filters;
  };
  // Name and pattern alternate between | signs, and the list ends with ||. A ; between patterns
  // becomes a space and *.* becomes *. A list without the closing || gives no filter at all.
  const Row rows[] = {
      {L"", {"--file-filter=All Files (*.*) | *"}},
      {L"Pages|*.htm||", {"--file-filter=Pages | *.htm"}},
      {L"Pages|*.htm;*.html|All Files (*.*)|*.*||",
       {"--file-filter=Pages | *.htm *.html", "--file-filter=All Files (*.*) | *"}},
      {L"Unended|*.htm", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::OsText_Encode(row.filter));
    FD_GetOpenFile(nullptr, L"", row.filter, L"Pick");
    std::vector<std::string> expected = {"--file-selection", "--title=Pick"};
    expected.insert(expected.end(), row.filters.begin(), row.filters.end());
    EXPECT_EQ(Recorded("asked"), expected);
  }
}

TEST_F(PickersTest, ADialogThatCannotBeShownSaysSoAndHowToGoOn) {
  const std::string file_hint =
      "ffff\nfoldweb: no file dialog could be shown (it needs zenity or kdialog and a display);"
      " name the folder to serve: foldweb FOLDER\n";
  const std::string folder_hint =
      "ffff\nfoldweb: no folder dialog could be shown (it needs zenity or kdialog and a display);"
      " name the folder to serve: foldweb FOLDER\n";
  struct Row {
    const char* why;
    std::optional<std::string> display;
    const char* zenity;  // nullptr: the fake asking as usual
  };
  // The second row exits 1 as a cancel does, but with the display warning on standard error. Each
  // row, including a signal kill, must print the hint and count as a failure even though an answer
  // is waiting.
  const Row rows[] = {
      {"no display named", std::nullopt, nullptr},
      {"the display cannot be opened", ":97", "echo 'Gtk-WARNING **: cannot open display: :97' >&2; exit 1"},
      {"the dialog program crashed", ":97", "kill -SEGV $$"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Set("DISPLAY", row.display);
    if (row.zenity) WriteScript(root_ / "bin" / "zenity", "asked", row.zenity);
    Answer(root_ / "site" / "index.html");
    {
      FdCapture err(2);
      EXPECT_EQ(ask_path(false), L"");
      EXPECT_EQ(err.Take(), file_hint);
      // The program then ends with an error, not as after a cancel.
      EXPECT_TRUE(ask_path_failed());
    }
    {
      FdCapture err(2);
      EXPECT_EQ(Browse_Folder(nullptr, L"/", L""), L"");
      EXPECT_EQ(err.Take(), folder_hint);
    }
  }
}

TEST_F(PickersTest, TheFolderBrowserOpensOnTheFolderOfItsStart) {
  const fs::path site = root_ / "site";
  Answer(site / "sub");
  // The start here is a file, so the dialog opens on its folder.
  EXPECT_EQ(Browse_Folder(nullptr, W(site / "index.html").c_str(), L"Pick a folder"), W(site / "sub"));
  EXPECT_EQ(Recorded("asked"),
            (std::vector<std::string>{"--file-selection", "--directory", "--title=Pick a folder",
                                      "--filename=" + Slashed(site)}));
}

TEST_F(PickersTest, TheBrowserCallbackSelectsTheStartOnlyWhenSetUp) {
  const std::wstring folder = L"/srv/site";
  const auto data = reinterpret_cast<std::intptr_t>(folder.c_str());
  struct Row {
    std::uint32_t message;
    std::int32_t result;
    std::wstring start;
  };
  // Only message 1 returns 1 and replaces start_folder with the text data points at. Messages 0, 2
  // and 0x467 return 0 and leave it as it was.
  const Row rows[] = {{1, 1, folder}, {0, 0, L"/old"}, {2, 0, L"/old"}, {0x467, 0, L"/old"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    platform::DialogRequest dialog;
    dialog.start_folder = L"/old";
    EXPECT_EQ(SH_BrowseCallback(&dialog, row.message, 0, data), row.result);
    EXPECT_EQ(dialog.start_folder, row.start);
  }
}

}  // namespace
