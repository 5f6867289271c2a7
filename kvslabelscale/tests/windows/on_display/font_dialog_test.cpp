// kvscaleGetFontCharset under Wine, as a user meets it: the system's font dialog opens on the
// calling thread, over that thread's active window. The test, on another thread, finds the
// dialog, picks a script in its script box and presses OK or Cancel by sending the dialog the
// messages its controls would send. Runs on an X display of its own (on_display.py).
#include <windows.h>
#include <dlgs.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kvslabelscale.h"

namespace {

// The dialog lists every face installed; under emulated 32-bit Wine the first listing is slow.
constexpr auto kPatience = std::chrono::minutes(5);
// From fonts-noto-core: Latin, Greek and Cyrillic, so the dialog offers several scripts.
const char kFace[] = "Noto Sans";
const wchar_t kFaceWide[] = L"Noto Sans";
// High bytes that are no character set: only the low byte presets the dialog.
constexpr int32_t kPresetHigh = 0x7A310000;

// One call of kvscaleGetFontCharset and what its thread saw. Shared with the thread, which may
// outlive a test that failed while the dialog was open.
struct Call {
  std::optional<std::string> face;
  int32_t charset = 0;
  bool passCharset = true;
  bool withWindow = true;
  std::atomic<DWORD> threadId{0};
  HWND active = nullptr;  // the thread's active window when it called (set before threadId)
  KVS_BOOL result = 0;
  std::atomic<bool> done{false};
};

// A host's user-interface thread: a window of its own, active, or none; then the call.
void RunCall(const std::shared_ptr<Call>& call) {
  HWND window = nullptr;
  if (call->withWindow) {
    window = CreateWindowExW(0, L"STATIC", L"host window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                             320, 240, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetActiveWindow(window);
  }
  call->active = GetActiveWindow();
  call->threadId = GetCurrentThreadId();
  call->result = kvscaleGetFontCharset(call->face ? call->face->c_str() : nullptr,
                                       call->passCharset ? &call->charset : nullptr);
  if (window) DestroyWindow(window);
  call->done = true;
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

BOOL CALLBACK KeepShownDialog(HWND window, LPARAM out) {
  wchar_t name[16] = {};
  if (GetClassNameW(window, name, 16) && std::wstring(name) == L"#32770" &&
      IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
  }
  return TRUE;
}

// The visible dialog box among the thread's windows.
HWND ShownDialog(DWORD threadId) {
  HWND found = nullptr;
  EnumThreadWindows(threadId, KeepShownDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The character sets listed in the script box, in its order.
std::vector<int> Scripts(HWND dialog) {
  std::vector<int> sets;
  const auto n = SendDlgItemMessageW(dialog, cmb5, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    sets.push_back(static_cast<int>(SendDlgItemMessageW(dialog, cmb5, CB_GETITEMDATA, i, 0)));
  return sets;
}

int SelectedScript(HWND dialog) {
  return static_cast<int>(SendDlgItemMessageW(dialog, cmb5, CB_GETCURSEL, 0, 0));
}

// Entry `index` of the script box, chosen as a click chooses it: the selection, then the
// notification the box sends its dialog.
void PickScript(HWND dialog, int index) {
  HWND box = GetDlgItem(dialog, cmb5);
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb5, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

// A button pressed: its notification, posted as the button posts it.
void Press(HWND dialog, int button) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// The first entry of the script box whose character set is not `charset`: Greek when listed.
int OtherScript(const std::vector<int>& scripts, int charset) {
  int other = -1;
  for (int i = 0; i < static_cast<int>(scripts.size()); ++i) {
    if (scripts[i] == GREEK_CHARSET) return i;
    if (other < 0 && scripts[i] != charset) other = i;
  }
  return other;
}

class FontDialog : public ::testing::Test {
 protected:
  void TearDown() override { Finish(); }

  // Starts the call on a thread of its own and waits until that thread is about to call.
  void Start(std::optional<std::string> face, std::optional<int32_t> charset, bool withWindow) {
    Finish();
    _call = std::make_shared<Call>();
    _call->face = std::move(face);
    _call->passCharset = charset.has_value();
    _call->charset = charset.value_or(0);
    _call->withWindow = withWindow;
    _thread = std::thread(RunCall, _call);
    while (_call->threadId == 0) std::this_thread::yield();
  }

  // The dialog once it is shown (its lists are filled by then); null when the call returned
  // without one or none came in time.
  HWND WaitForDialog() {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      if (HWND dialog = ShownDialog(_call->threadId)) return dialog;
      if (_call->done) return nullptr;
      Sleep(20);
    }
    return nullptr;
  }

  bool WaitForReturn() {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!_call->done && std::chrono::steady_clock::now() < until) Sleep(20);
    return _call->done;
  }

  // A dialog that a failed test left open is cancelled so that the call's thread can end; a
  // thread that does not end is left behind (it holds its own share of the call).
  void Finish() {
    if (!_thread.joinable()) return;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!_call->done && std::chrono::steady_clock::now() < until) {
      if (HWND dialog = ShownDialog(_call->threadId)) Press(dialog, IDCANCEL);
      Sleep(50);
    }
    if (_call->done)
      _thread.join();
    else
      _thread.detach();
  }

  std::shared_ptr<Call> _call;
  std::thread _thread;
};

TEST_F(FontDialog, TheScriptConfirmedBecomesTheCharsetAndTheAnswerIsTrue) {
  Start(kFace, kPresetHigh | RUSSIAN_CHARSET, true);
  HWND dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr) << "no font dialog was shown";
  // Over the caller's active window, preset to the face and to the low byte of the charset.
  ASSERT_NE(_call->active, nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), _call->active);
  EXPECT_FALSE(IsWindowEnabled(_call->active)) << "the dialog is not modal to its owner";
  EXPECT_EQ(TextOf(GetDlgItem(dialog, cmb1)), kFaceWide);
  const std::vector<int> scripts = Scripts(dialog);
  const int preset = SelectedScript(dialog);
  ASSERT_GE(preset, 0) << "no script chosen";
  EXPECT_EQ(scripts[static_cast<std::size_t>(preset)], RUSSIAN_CHARSET);

  const int other = OtherScript(scripts, RUSSIAN_CHARSET);
  ASSERT_GE(other, 0) << "the script box lists one script only";
  PickScript(dialog, other);
  ASSERT_EQ(SelectedScript(dialog), other);
  Press(dialog, IDOK);
  ASSERT_TRUE(WaitForReturn()) << "OK did not close the dialog";
  EXPECT_EQ(_call->result, 1);
  EXPECT_EQ(_call->charset, scripts[static_cast<std::size_t>(other)]);
}

TEST_F(FontDialog, CancelledTheCharsetStaysAsItWasAndTheAnswerIsFalse) {
  // A thread without a window of its own: the dialog has no owner.
  Start(kFace, kPresetHigh | RUSSIAN_CHARSET, false);
  HWND dialog = WaitForDialog();
  ASSERT_NE(dialog, nullptr) << "no font dialog was shown";
  EXPECT_EQ(_call->active, nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
  // A script chosen, then the dialog cancelled: nothing of the choice reaches the host.
  const int other = OtherScript(Scripts(dialog), RUSSIAN_CHARSET);
  ASSERT_GE(other, 0) << "the script box lists one script only";
  PickScript(dialog, other);
  Press(dialog, IDCANCEL);
  ASSERT_TRUE(WaitForReturn()) << "Cancel did not close the dialog";
  EXPECT_EQ(_call->result, 0);
  EXPECT_EQ(_call->charset, kPresetHigh | RUSSIAN_CHARSET);
}

TEST_F(FontDialog, NoFaceOrNoCharsetIsFalseWithoutADialog) {
  Start(std::nullopt, RUSSIAN_CHARSET, true);
  EXPECT_EQ(WaitForDialog(), nullptr) << "a dialog was shown for a null face";
  ASSERT_TRUE(_call->done);
  EXPECT_EQ(_call->result, 0);
  EXPECT_EQ(_call->charset, RUSSIAN_CHARSET);

  Start(kFace, std::nullopt, true);
  EXPECT_EQ(WaitForDialog(), nullptr) << "a dialog was shown for a null charset";
  ASSERT_TRUE(_call->done);
  EXPECT_EQ(_call->result, 0);
}

}  // namespace
