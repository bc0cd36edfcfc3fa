#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::DialogKind;
using platform::DialogOutcome;
using platform::DialogRequest;

// Text holding a NUL would reach the dialog cut short: no dialog is shown,
// on any system, whatever display there is.
TEST(DialogSharedTest, TextWithNulIsNeverShown) {
  const std::wstring cut(L"a\0b", 3);
  const DialogRequest requests[] = {
      {DialogKind::Folder, cut, L"", {}},
      {DialogKind::OpenFile, L"Open", cut, {}},
      {DialogKind::OpenFile, L"Open", L"", {{L"All", cut}}},
      {DialogKind::OpenFile, L"Open", L"", {{cut, L"*.*"}}},
  };
  for (const DialogRequest& request : requests) {
    const platform::DialogAnswer answer = platform::Dialog_Show(request);
    EXPECT_EQ(answer.outcome, DialogOutcome::Failed);
    EXPECT_EQ(answer.error_code, platform::kDialogFailureCode);
    EXPECT_EQ(answer.path, L"");
  }
}

}  // namespace
