#include "wayland_session.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "file_text.h"
#include "x_session.h"

namespace cardwedge::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kTestUser[] = "cardwedge-test";
constexpr auto kStartBound = 30s;

std::string Tail(const std::string& text, std::size_t lines) {
  std::size_t at = text.size();
  for (std::size_t seen = 0; at > 0 && seen <= lines; --at) {
    if (text[at - 1] == '\n') ++seen;
  }
  return text.substr(at);
}

// The name of the first entry in `folder` that starts with `prefix` and ends with `suffix`,
// with a dot between them only where `dotted` allows it ("wayland-1", not "wayland-1.lock").
std::string EntryLike(const std::filesystem::path& folder, const std::string& prefix,
                      const std::string& suffix, bool dotted = false) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (dotted || middle.find('.') == std::string::npos) return name;
  }
  return "";
}

void EnsureTestUser() {
  if (getpwnam(kTestUser) != nullptr) return;
  const std::string command = std::string("useradd --system --no-create-home --shell ") +
                              "/usr/sbin/nologin " + kTestUser + " 2>/dev/null";
  if (std::system(command.c_str()) != 0 && getpwnam(kTestUser) == nullptr) {
    throw std::runtime_error(std::string("cannot make the test user ") + kTestUser);
  }
}

// The shell's answer to Eval, "(true, 'RESULT')", without its frame; empty on failure.
std::string EvalResult(const std::string& reply) {
  const std::string head = "(true, '";
  const std::size_t end = reply.rfind("')");
  if (reply.rfind(head, 0) != 0 || end == std::string::npos || end < head.size()) return "";
  return reply.substr(head.size(), end - head.size());
}

// Whether Plasma's dialog module (plasma-workspace) is installed, for any architecture's Qt.
bool HasPlasmaDialogs() {
  std::error_code error;
  for (const auto& library : std::filesystem::directory_iterator("/usr/lib", error)) {
    if (std::filesystem::exists(library.path() / "qt6/qml/org/kde/plasma/workspace/dialogs/qmldir",
                                error)) {
      return true;
    }
  }
  return false;
}

}  // namespace

const char* NameOf(Compositor compositor) {
  switch (compositor) {
    case Compositor::kSway:
      return "sway";
    case Compositor::kLabwc:
      return "labwc";
    case Compositor::kMutter:
      return "mutter";
    case Compositor::kKwin:
      return "kwin";
    case Compositor::kGnomeShell:
      return "gnome_shell";
  }
  return "unknown";
}

WaylandSession::WaylandSession(Compositor compositor, KdeConsent consent)
    : compositor_(compositor), consent_(consent) {
  if (compositor_ == Compositor::kGnomeShell &&
      (geteuid() != 0 || RunProgram("/usr/bin/unshare", {"-m", "/bin/true"}).exitCode != 0)) {
    unavailable_ =
        "GNOME Shell runs here in a private mount namespace, which needs root and "
        "unshare (CI runs as root)";
    return;
  }
  if (compositor_ == Compositor::kLabwc && !std::filesystem::exists("/usr/bin/labwc")) {
    unavailable_ = "labwc is not installed (Debian 13 has it, Debian 12 none)";
    return;
  }
  if (geteuid() == 0) {
    EnsureTestUser();
    user_ = kTestUser;
    EndUserProcesses();
    // Xwayland, run by another user than the folder's maker, needs the usual sticky folder.
    std::filesystem::create_directories("/tmp/.X11-unix");
    std::filesystem::permissions("/tmp/.X11-unix", static_cast<std::filesystem::perms>(01777));
  }
  std::filesystem::permissions(folder_.Path(), static_cast<std::filesystem::perms>(0755));
  runtime_ = folder_.Path() / "runtime";
  home_ = folder_.Path() / "home";
  std::filesystem::create_directories(runtime_);
  std::filesystem::create_directories(home_);
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
  GiveToUser(runtime_);
  GiveToUser(home_);

  // KDE's portal and its backend are started by the bus, as on a real desktop.
  bus_ = StartBus(compositor_ == Compositor::kKwin);
  switch (compositor_) {
    case Compositor::kSway:
      StartSway();
      break;
    case Compositor::kLabwc:
      StartLabwc();
      break;
    case Compositor::kMutter:
      StartMutter();
      break;
    case Compositor::kKwin:
      StartKwin();
      break;
    case Compositor::kGnomeShell:
      StartGnomeShell();
      break;
  }
}

WaylandSession::~WaylandSession() {
  for (auto daemon = daemons_.rbegin(); daemon != daemons_.rend(); ++daemon) daemon->reset();
  EndUserProcesses();
}

// The session's programs start programs of their own that outlive it: the services its bus
// started (the portal and its backend), a second GNOME Shell, Xwayland, the session script's
// sleep. The test user is the tests' alone, so every process of it goes, lest a display or a bus
// name of an earlier session get in the next one's way.
void WaylandSession::EndUserProcesses() const {
  if (user_.empty()) return;
  RunProgram("/usr/bin/pkill", {"-KILL", "-u", user_});
  WaitFor([this] { return RunProgram("/usr/bin/pgrep", {"-u", user_}).out.empty(); }, 10s);
}

void WaylandSession::GiveToUser(const std::filesystem::path& path) const {
  if (user_.empty()) return;
  const passwd* account = getpwnam(user_.c_str());
  if (account == nullptr || ::chown(path.c_str(), account->pw_uid, account->pw_gid) != 0) {
    throw std::runtime_error("cannot give " + path.string() + " to " + user_);
  }
}

std::vector<std::string> WaylandSession::BaseEnvironment() const {
  std::vector<std::string> environment = {
      "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
      "HOME=" + home_.string(),
      "USER=" + (user_.empty() ? std::string("root") : user_),
      "LANG=C.UTF-8",
      "XDG_RUNTIME_DIR=" + runtime_.string(),
      "XDG_SESSION_TYPE=wayland",
      "NO_AT_BRIDGE=1",
  };
  if (!bus_.empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_);
  if (!waylandDisplay_.empty()) environment.push_back("WAYLAND_DISPLAY=" + waylandDisplay_);
  if (!xDisplay_.empty()) environment.push_back("DISPLAY=" + xDisplay_);
  if (!xAuthority_.empty()) environment.push_back("XAUTHORITY=" + xAuthority_);
  return environment;
}

// setpriv executes the program in place, so signals reach it and not a wrapper.
std::vector<std::string> WaylandSession::AsUser(const std::vector<std::string>& environment,
                                                const std::vector<std::string>& argv) const {
  std::vector<std::string> command;
  if (!user_.empty()) {
    command = {"/usr/bin/setpriv", "--reuid=" + user_, "--regid=" + user_, "--init-groups", "--"};
  }
  command.push_back("/usr/bin/env");
  command.push_back("-i");
  command.insert(command.end(), environment.begin(), environment.end());
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

std::unique_ptr<ChildProcess> WaylandSession::Start(const std::vector<std::string>& argv,
                                                    const std::vector<std::string>& extra) {
  std::vector<std::string> environment = BaseEnvironment();
  environment.insert(environment.end(), extra.begin(), extra.end());
  const bool script = argv.size() > 1 && argv[0].find("python") != std::string::npos;
  const std::string name = std::filesystem::path(argv[script ? 1 : 0]).stem().string();
  return std::make_unique<ChildProcess>(AsUser(environment, argv),
                                        (folder_.Path() / (name + ".log")).string());
}

ProgramResult WaylandSession::Run(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& extra) const {
  std::vector<std::string> environment = BaseEnvironment();
  environment.insert(environment.end(), extra.begin(), extra.end());
  const std::vector<std::string> command = AsUser(environment, argv);
  return RunProgram(command.front(), {command.begin() + 1, command.end()});
}

// A session bus with no service to start: nothing answers but what the test starts on it, and
// no installed portal is activated behind the test's back.
std::string WaylandSession::StartEmptyBus() {
  return StartBus(false);
}

std::string WaylandSession::StartBus(bool activatesServices) {
  // Read by the bus before it tells its address: the next bus may overwrite it.
  const std::filesystem::path config = folder_.Path() / "bus.conf";
  std::ofstream(config)
      << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"
      << runtime_.string() << "</listen>\n"
      << (activatesServices ? "  <standard_session_servicedirs/>\n" : "")
      << R"(  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  std::filesystem::permissions(config, static_cast<std::filesystem::perms>(0644));
  auto bus = std::make_unique<ChildProcess>(
      AsUser(BaseEnvironment(), {"/usr/bin/dbus-daemon", "--nofork", "--print-address=1",
                                 "--config-file=" + config.string()}),
      (folder_.Path() / "dbus.log").string());
  const std::optional<std::string> address = bus->ReadLine(kStartBound);
  if (!address || address->empty()) throw std::runtime_error("no session bus: " + Report());
  daemons_.push_back(std::move(bus));
  return *address;
}

void WaylandSession::StartSway() {
  const std::filesystem::path config = folder_.Path() / "sway.conf";
  std::ofstream(config) << "xwayland enable\noutput HEADLESS-1 resolution 1024x768\n";
  std::filesystem::permissions(config, static_cast<std::filesystem::perms>(0644));
  std::vector<std::string> environment = BaseEnvironment();
  environment.insert(environment.end(),
                     {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
  daemons_.push_back(
      std::make_unique<ChildProcess>(AsUser(environment, {"/usr/bin/sway", "-c", config.string()}),
                                     (folder_.Path() / "compositor.log").string()));

  std::string ipc;
  if (!WaitFor(
          [&] {
            waylandDisplay_ = EntryLike(runtime_, "wayland-", "");
            ipc = EntryLike(runtime_, "sway-ipc.", ".sock", true);
            return !waylandDisplay_.empty() && !ipc.empty();
          },
          kStartBound)) {
    throw std::runtime_error("sway did not start: " + Report());
  }
  // sway tells the programs it starts which X display its Xwayland serves.
  const std::filesystem::path variables = runtime_ / "session-environment";
  Start({"/usr/bin/swaymsg", "exec", "env > " + variables.string()},
        {"SWAYSOCK=" + (runtime_ / ipc).string()})
      ->ReadLine(kStartBound);
  xDisplay_ = ReadSessionVariable("DISPLAY");
  if (xDisplay_.empty()) throw std::runtime_error("sway runs no Xwayland: " + Report());
}

// labwc, Raspberry Pi OS's desktop, headless like sway; its start-up command (split as a shell
// would, but run without one) notes the session's variables, DISPLAY among them (its Xwayland).
void WaylandSession::StartLabwc() {
  const std::filesystem::path config = folder_.Path() / "labwc";
  std::filesystem::create_directories(config);
  std::ofstream(config / "rc.xml") << "<labwc_config/>\n";
  std::filesystem::permissions(config, static_cast<std::filesystem::perms>(0755));
  std::filesystem::permissions(config / "rc.xml", static_cast<std::filesystem::perms>(0644));
  const std::filesystem::path variables = runtime_ / "session-environment";
  std::vector<std::string> environment = BaseEnvironment();
  environment.insert(environment.end(), {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                         "WLR_RENDERER=pixman", "WLR_HEADLESS_OUTPUTS=1"});
  daemons_.push_back(std::make_unique<ChildProcess>(
      AsUser(environment, {"/usr/bin/labwc", "-C", config.string(), "-s",
                           "sh -c 'env > " + variables.string() + "'"}),
      (folder_.Path() / "compositor.log").string()));
  if (!WaitFor([&] { return !(waylandDisplay_ = EntryLike(runtime_, "wayland-", "")).empty(); },
               kStartBound)) {
    throw std::runtime_error("labwc did not start: " + Report());
  }
  xDisplay_ = ReadSessionVariable("DISPLAY");
  if (xDisplay_.empty()) throw std::runtime_error("labwc runs no Xwayland: " + Report());
}

void WaylandSession::StartMutter() {
  waylandDisplay_ = "wayland-cardwedge";
  const std::filesystem::path variables = runtime_ / "session-environment";
  // mutter runs the command given after "--" with DISPLAY set, and ends when it ends.
  daemons_.push_back(std::make_unique<ChildProcess>(
      AsUser(BaseEnvironment(),
             {"/usr/bin/mutter", "--headless", "--wayland", "--virtual-monitor", "1024x768",
              "--wayland-display", waylandDisplay_, "--", "/bin/sh", "-c",
              "env > " + variables.string() + ".new && mv " + variables.string() + ".new " +
                  variables.string() + " && exec sleep 600"}),
      (folder_.Path() / "compositor.log").string()));
  xDisplay_ = ReadSessionVariable("DISPLAY");
  if (xDisplay_.empty()) throw std::runtime_error("mutter runs no Xwayland: " + Report());
  xAuthority_ = ReadSessionVariable("XAUTHORITY");
}

std::string WaylandSession::ReadSessionVariable(const std::string& name, bool wait) const {
  const std::filesystem::path variables = runtime_ / "session-environment";
  std::string value;
  if (!wait) {
    std::istringstream lines(FileText(variables));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(name + "=", 0) == 0) value = line.substr(name.size() + 1);
    }
    return value;
  }
  WaitFor(
      [&] {
        std::istringstream lines(FileText(variables));
        for (std::string line; std::getline(lines, line);) {
          if (line.rfind(name + "=", 0) == 0) value = line.substr(name.size() + 1);
        }
        return !value.empty();
      },
      kStartBound);
  return value;
}

void WaylandSession::StartKwin() {
  // The packaged kwin_wayland carries a file capability (cap_sys_resource) that a container may
  // not grant, and then does not start: a copy has none.
  const std::filesystem::path kwin = folder_.Path() / "kwin_wayland";
  std::filesystem::copy_file("/usr/bin/kwin_wayland", kwin);
  // "kwin 5.27.5", "kwin_wayland 6.3.6": Plasma's major version, which the session announces.
  const std::string version = RunProgram(kwin.string(), {"--version"}).out;
  const std::size_t digit = version.find_first_of("0123456789");
  const int plasma = digit == std::string::npos ? 5 : std::atoi(version.c_str() + digit);
  if (consent_ == KdeConsent::kAskedInTheDialog && plasma < 6) {
    unavailable_ = version.substr(0, version.find('\n')) +
                   ": the portal asks no consent of a program that is not sandboxed before "
                   "Plasma 6 (Debian 13 has it)";
    return;
  }
  if (consent_ == KdeConsent::kAskedInTheDialog && !HasPlasmaDialogs()) {
    unavailable_ = "the portal's consent dialog is Plasma's (plasma-workspace), not installed";
    return;
  }
  // KWin splits a command line itself, so what it starts is a script. It starts the portal's KDE
  // backend, as Plasma does at login (activated by the portal's first call instead, the backend
  // saw no screen and refused); the bus starts the portal, and the backend again after a crash,
  // with the environment the script gives it. The Plasma session's variables are the script's
  // alone: KWin 6 given them loads Plasma's Qt theme plugin, and crashes in Qt's theme code
  // without it (plasma-integration).
  AuthoriseKdeUser();
  if (plasma >= 6) PrepareKdeSession(plasma);
  const std::filesystem::path variables = runtime_ / "session-environment";
  const std::filesystem::path script = folder_.Path() / "kde-session";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=" << plasma
                        << " KDE_FULL_SESSION=true\n"
                        << "dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY "
                           "XDG_CURRENT_DESKTOP KDE_SESSION_VERSION KDE_FULL_SESSION "
                           "XDG_SESSION_TYPE QT_QPA_PLATFORM=wayland\n"
                        << "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde &\n"
                        << "env > " << variables.string() << ".new && mv " << variables.string()
                        << ".new " << variables.string() << "\nexec sleep 600\n";
  std::filesystem::permissions(script, static_cast<std::filesystem::perms>(0755));
  daemons_.push_back(std::make_unique<ChildProcess>(
      AsUser(BaseEnvironment(),
             {kwin.string(), "--virtual", "--xwayland", "--no-lockscreen", "--no-global-shortcuts",
              "--no-kactivities", "--socket", "wayland-cardwedge", "--width", "1024", "--height",
              "768", script.string()}),
      (folder_.Path() / "compositor.log").string()));
  xDisplay_ = ReadSessionVariable("DISPLAY");
  if (xDisplay_.empty()) throw std::runtime_error("KWin runs no Xwayland: " + Report());
  waylandDisplay_ = "wayland-cardwedge";
  if (!WaitFor([this] { return BusNameOwnerPid("org.freedesktop.impl.portal.desktop.kde") > 0; },
               kStartBound)) {
    throw std::runtime_error("the portal's KDE backend did not start: " + Report());
  }
  xAuthority_ = ReadSessionVariable("XAUTHORITY", false);
}

// The tests' stand-in for the user (kde_user) gets KWin's restricted interfaces as Plasma's own
// programs do: KWin grants them to a program whose desktop file names them and whose Exec is the
// program's path. A copy in the session's folder, which the session's user may run.
void WaylandSession::AuthoriseKdeUser() {
  kdeUser_ = folder_.Path() / "kde_user";
  std::filesystem::copy_file(CARDWEDGE_KDE_USER, kdeUser_);
  std::filesystem::permissions(kdeUser_, static_cast<std::filesystem::perms>(0755));
  const std::filesystem::path applications = home_ / ".local" / "share" / "applications";
  std::filesystem::create_directories(applications);
  std::ofstream(applications / "cardwedge-test-kde-user.desktop")
      << "[Desktop Entry]\nType=Application\nName=cardwedge tests' user\nExec=" << kdeUser_.string()
      << "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,org_kde_plasma_window_management\n";
  for (auto path = applications; path != home_; path = path.parent_path()) GiveToUser(path);
  GiveToUser(applications / "cardwedge-test-kde-user.desktop");
}

// What a Plasma 6 session gives its portal backend before KWin starts, as the desktop's own
// start does: KWin activates the portal early, and the portal offers remote desktop only to a
// desktop it knows (XDG_CURRENT_DESKTOP in the bus's activation environment); KWin grants its
// restricted globals (the screencast the backend needs) only to a program whose desktop file it
// finds, through the menu. Unless the dialog is to ask, the consent a user gives once there is
// granted in the permission store, as an administrator does (kde-authorized, remote-desktop, for
// programs without an application id).
void WaylandSession::PrepareKdeSession(int plasma) {
  const std::filesystem::path menus = home_ / ".config" / "menus";
  std::filesystem::create_directories(menus);
  std::ofstream(menus / "applications.menu")
      << "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\" "
         "\"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
         "<Menu><Name>Applications</Name><DefaultAppDirs/><DefaultDirectoryDirs/>"
         "<Include><All/></Include></Menu>\n";
  for (const auto& path : {home_ / ".config", menus, menus / "applications.menu"}) GiveToUser(path);
  Run({"/usr/bin/dbus-update-activation-environment", "XDG_CURRENT_DESKTOP=KDE",
       "KDE_SESSION_VERSION=" + std::to_string(plasma), "KDE_FULL_SESSION=true"});
  if (consent_ == KdeConsent::kAskedInTheDialog) return;
  const ProgramResult granted = CallPermissionStore(
      {"SetPermission", "kde-authorized", "true", "remote-desktop", "", "['yes']"});
  if (granted.exitCode != 0) {
    throw std::runtime_error("the permission store took no grant: " + granted.err + Report());
  }
}

ProgramResult WaylandSession::CallPermissionStore(
    const std::vector<std::string>& methodAndArguments) const {
  std::vector<std::string> command = {"/usr/bin/gdbus",
                                      "call",
                                      "--session",
                                      "--dest",
                                      "org.freedesktop.impl.portal.PermissionStore",
                                      "--object-path",
                                      "/org/freedesktop/impl/portal/PermissionStore",
                                      "--method"};
  command.push_back("org.freedesktop.impl.portal.PermissionStore." + methodAndArguments.front());
  command.insert(command.end(), methodAndArguments.begin() + 1, methodAndArguments.end());
  return Run(command);
}

std::unique_ptr<ChildProcess> WaylandSession::WatchKdeWindows() {
  return Start({kdeUser_.string(), "windows"}, {"ASAN_OPTIONS=detect_leaks=0"});
}

std::string WaylandSession::PressKeyInKdeWindow(const std::string& appId, int evdevCode) const {
  const ProgramResult pressed = Run({kdeUser_.string(), "press", appId, std::to_string(evdevCode)},
                                    {"ASAN_OPTIONS=detect_leaks=0"});
  return pressed.exitCode == 0 ? "" : "kde_user: " + pressed.out + pressed.err;
}

void WaylandSession::StartGnomeShell() {
  waylandDisplay_ = "wayland-cardwedge";
  // The shell asks the system's login manager for a seat where /run/systemd shows one, and runs
  // headless where it finds none: a private mount namespace hides it. The system services it asks
  // for answer (that they are missing) on a bus of their own. (A machine without systemd, or a
  // root without it running, has nothing to hide.)
  const std::string systemBus = StartEmptyBus();
  std::vector<std::string> environment = BaseEnvironment();
  environment.insert(environment.end(), {"DBUS_SYSTEM_BUS_ADDRESS=" + systemBus,
                                         "GSETTINGS_BACKEND=memory", "XDG_CURRENT_DESKTOP=GNOME"});
  // --unsafe-mode lets the tests reach the shell's insides (Eval), as its indicator's stop does.
  std::vector<std::string> command = {"/usr/bin/unshare",
                                      "-m",
                                      "/bin/sh",
                                      "-c",
                                      "{ [ ! -d /run/systemd ] || mount -t tmpfs tmpfs "
                                      "/run/systemd; } && exec \"$@\"",
                                      "sh"};
  const std::vector<std::string> shell =
      AsUser(environment, {"/usr/bin/gnome-shell", "--headless", "--wayland", "--unsafe-mode",
                           "--virtual-monitor", "1024x768", "--wayland-display", waylandDisplay_});
  command.insert(command.end(), shell.begin(), shell.end());

  // Now and then the shell stalls in its start, before its startup animation, and never answers
  // (seen once in seven runs): a second start gets past it.
  std::string failures;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    daemons_.push_back(
        std::make_unique<ChildProcess>(command, (folder_.Path() / "compositor.log").string()));
    // The shell starts in its overview, where keys go to its search field.
    std::string started;
    WaitFor(
        [&] {
          started = EvalInShell(
              "Main.layoutManager._startingUp ? '' : (Main.overview.hide(), "
              "imports.gi.GLib.getenv('DISPLAY') + ' ' + imports.gi.GLib.getenv('XAUTHORITY'))");
          return started.size() > 2;
        },
        45s);
    std::istringstream words(started.size() > 2 ? started.substr(1, started.size() - 2) : "");
    words >> xDisplay_ >> xAuthority_;
    if (!xDisplay_.empty()) return;
    failures += "\n=== start " + std::to_string(attempt) + Report();
    daemons_.pop_back();
    for (const char* program : {"gnome-shell", "Xwayland"}) {
      RunProgram("/usr/bin/pkill", {"-KILL", "-u", user_, "-x", program});
    }
  }
  throw std::runtime_error("GNOME Shell did not start: " + failures);
}

std::string WaylandSession::EvalInShell(const std::string& script) const {
  const ProgramResult reply =
      Run({"/usr/bin/gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
           "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", script});
  return reply.exitCode == 0 ? EvalResult(reply.out) : "";
}

void WaylandSession::ActivateWindow(const std::string& title) const {
  EvalInShell("global.get_window_actors().map(a => a.meta_window).filter(w => w.get_title() == " +
              std::string("'") + title + "').forEach(w => { w.unminimize(); " +
              "w.activate(global.get_current_time()); })");
}

int WaylandSession::BusNameOwnerPid(const std::string& name) const {
  const ProgramResult reply =
      Run({"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
           "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
           "string:" + name});
  const std::size_t at = reply.out.find("uint32 ");
  return reply.exitCode == 0 && at != std::string::npos ? std::stoi(reply.out.substr(at + 7)) : 0;
}

std::string WaylandSession::Report() const {
  std::string report;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path(), error)) {
    if (entry.path().extension() != ".log") continue;
    report += "\n--- " + entry.path().filename().string() + "\n" + Tail(FileText(entry.path()), 25);
  }
  return report;
}

}  // namespace cardwedge::testing
