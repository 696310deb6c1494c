#include "desktop_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clipboard_owner_win32.h"
#include "diagnostic_line.h"
#include "poll_until.h"
#include "process_integrity.h"
#include "windows_error.h"

namespace cardwedge {
namespace {

using namespace std::chrono_literals;

constexpr auto kForegroundPoll = 1ms;
// Clipboard managers (Windows' clipboard history among them) read each new text as soon as it is
// offered. A read still holding the clipboard open when the receiver pastes makes the paste find
// the clipboard locked and get nothing, so the Ctrl+V waits until the reads that came have ended.
// The first look gives them the time to come: Windows posts the change to its listeners as the
// clipboard is closed. 30 ms is not measured on a real Windows (under Wine the tests' listener
// read before the receiver's paste, every card).
constexpr auto kFirstLook = 30ms;
constexpr auto kReadsEndPoll = 1ms;
constexpr auto kVerdictPoll = 5ms;

DWORD ProcessOf(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process;
}

bool IsOurs(HWND window) {
  return ProcessOf(window) == GetCurrentProcessId();
}

// The visible top-level windows of this process that no other window owns; the windows they own
// (the help window) go with them.
BOOL CALLBACK CollectOwnerWindow(HWND window, LPARAM windows) {
  if (IsOurs(window) && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr) {
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  }
  return TRUE;
}

// True when another application's window is in front. Keys sent while no window or the desktop
// window is in front reach nobody.
bool ForegroundHasLeftUs() {
  const HWND foreground = GetForegroundWindow();
  return foreground != nullptr && foreground != GetDesktopWindow() && !IsOurs(foreground);
}

BOOL CALLBACK CollectProcess(HWND window, LPARAM processes) {
  reinterpret_cast<std::vector<DWORD>*>(processes)->push_back(ProcessOf(window));
  return TRUE;
}

// The processes of the window in front and of the windows inside it: a packaged application
// shows in a frame of another process, and pastes in its own.
std::vector<DWORD> ReceiverProcesses() {
  std::vector<DWORD> processes;
  const HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) return processes;
  processes.push_back(ProcessOf(foreground));
  EnumChildWindows(foreground, CollectProcess, reinterpret_cast<LPARAM>(&processes));
  return processes;
}

}  // namespace

DesktopWin32::DesktopWin32(std::ostream* diagnostics)
    : diagnostics_(diagnostics),
      judge_(clock_),
      clipboard_(std::make_unique<ClipboardOwnerWin32>(
          [this](unsigned long opener) { return RenderFor(opener); })) {}

DesktopWin32::~DesktopWin32() = default;

HWND__* DesktopWin32::ClipboardOwner() const {
  return clipboard_->Window();
}

bool DesktopWin32::RenderFor(unsigned long openerProcess) {
  if (openerProcess == GetCurrentProcessId()) return true;  // not a paste, and ours to have
  ClipboardOpener opener = ClipboardOpener::kUnidentified;
  if (openerProcess != 0) {
    const std::vector<DWORD> receivers = ReceiverProcesses();
    opener = std::ranges::find(receivers, openerProcess) != receivers.end()
                 ? ClipboardOpener::kReceiver
                 : ClipboardOpener::kOtherProgram;
  }
  const std::lock_guard lock(mutex_);
  const bool render = judge_.Fetched(opener);
  fetched_.notify_all();
  return render;
}

void DesktopWin32::SetClipboardText(std::string_view cardText) {
  // The judge starts afresh between the last fetch of the previous text (one still delayed, where
  // its delivery failed) and the first of this one.
  clipboard_->Offer(cardText, [this] {
    const std::lock_guard lock(mutex_);
    judge_.NewText();
  });
  offeredAt_ = clock_.Now();
}

void DesktopWin32::MinimiseApplication() {
  std::vector<HWND> windows;
  EnumWindows(CollectOwnerWindow, reinterpret_cast<LPARAM>(&windows));
  // As the operator's minimise does: each window minimises its own way, the program's taskbar
  // entry with the windows it owns.
  for (HWND window : windows) {
    if (!IsIconic(window)) SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
}

// Windows (and Wine) activate the next application asynchronously, through its own thread;
// keys sent before that can land in our minimised window. Waiting pumps nothing: we are inside
// a timer tick and must not run another.
void DesktopWin32::WaitForOtherApplicationInFront() {
  // Keys now would reach nobody, or our own window: the card is not delivered.
  if (!PollUntil(clock_, ForegroundHasLeftUs, kDeliveryStepBound, kForegroundPoll)) {
    throw DesktopError(kNoApplicationInFront);
  }
  clock_.SleepUntil(offeredAt_ + kFirstLook);
  const auto readsEnded = [this] {
    const std::lock_guard lock(mutex_);
    return !judge_.OtherProgramFetched() || !clipboard_->HeldOpenByAnother();
  };
  // Past the bound the paste may find the clipboard locked; the verdict then tells.
  PollUntil(clock_, readsEnded, kDeliveryStepBound, kReadsEndPoll);
  const std::lock_guard lock(mutex_);
  judge_.CtrlVSent();
}

void DesktopWin32::SendKeyEvent(KeyEvent event) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = event.virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(event.virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = event.keyUp ? KEYEVENTF_KEYUP : 0;
  if (SendInput(1, &input, sizeof input) != 1) {
    throw DesktopError("key " + std::to_string(event.virtualKey) +
                       " cannot be typed: the input is blocked" +
                       WindowsErrorSuffix(GetLastError()));
  }
}

// The Enter waits for the receiver's fetch, as on X11: an Enter after a paste that nothing took
// would submit an empty field. An edit box fetches while it handles the Ctrl+V.
void DesktopWin32::WaitForPasteTaken() {
  using Outcome = DelayedPasteVerdict::Outcome;
  DelayedPasteVerdict verdict;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      verdict = judge_.Verdict(clipboard_->Owning());
      if (verdict.outcome != Outcome::kUndecided) break;
      fetched_.wait_until(lock, std::min(judge_.Deadline(), clock_.Now() + kVerdictPoll));
    }
  }
  // From here the text no longer needs this process: it stays should the program end, and the
  // programs refused it so far (clipboard managers) are told of it again.
  clipboard_->RenderAll();
  if (verdict.outcome == Outcome::kNotTaken) throw DesktopError(NotTakenReason());
  if (verdict.note != nullptr && diagnostics_ != nullptr)
    WriteDiagnosticLine(*diagnostics_, verdict.note);
}

std::string DesktopWin32::NotTakenReason() const {
  std::string reason = kPasteNotTaken;
  const HWND foreground = GetForegroundWindow();
  if (foreground != nullptr && RunsAboveThisProcess(ProcessOf(foreground)).value_or(false)) {
    reason +=
        "; it runs as administrator and this program does not, so Windows keeps this program's "
        "keys from it: run both as administrator, or neither";
  }
  return reason;
}

}  // namespace cardwedge
