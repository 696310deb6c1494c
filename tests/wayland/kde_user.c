// What a user does in a KWin session, for the tests: sees the windows come, brings one to the
// front and presses a key in it, through KWin's own input (org_kde_kwin_fake_input), so the key
// reaches the window as a real one does and no program under test is asked.
//
//   kde_user windows            prints a line "window APP_ID\tTITLE" for each window mapped,
//                               the ones already there first, until ended
//   kde_user press APP_ID CODE  waits for a window of APP_ID, activates it, and once KWin says it
//                               is active presses and releases the key of evdev code CODE in it
//                               (28: Enter, 1: Escape) until the window closes, as a user presses
//                               again a key that a window took no notice of; prints "pressed N
//                               times"; exit 1 when no such window came, or it did not close,
//                               within a minute
//
// KWin offers both interfaces only to programs whose desktop file names them
// (X-KDE-Wayland-Interfaces) and whose Exec is the program's own path.
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"
#include "plasma-window-management-client-protocol.h"

enum { kWindowManagementVersion = 16, kFakeInputVersion = 4, kBoundSeconds = 60 };
static const double kRepeatPause = 2.0;  // seconds

struct Window {
  struct org_kde_plasma_window* proxy;
  char* appId;
  char* title;
  uint32_t state;
  int announced;
  int unmapped;
  struct Window* next;
};

static struct org_kde_plasma_window_management* management;
static struct org_kde_kwin_fake_input* fakeInput;
static struct Window* windows;
static const char* wantedAppId;  // press: the window to act in; windows: none

static void Replace(char** field, const char* text) {
  free(*field);
  *field = strdup(text);
}

static void Announce(struct Window* window) {
  if (wantedAppId != NULL || window->announced) return;
  window->announced = 1;
  printf("window %s\t%s\n", window->appId ? window->appId : "", window->title ? window->title : "");
  fflush(stdout);
}

static void OnTitle(void* data, struct org_kde_plasma_window* proxy, const char* title) {
  (void)proxy;
  Replace(&((struct Window*)data)->title, title);
}
static void OnAppId(void* data, struct org_kde_plasma_window* proxy, const char* appId) {
  (void)proxy;
  Replace(&((struct Window*)data)->appId, appId);
}
static void OnState(void* data, struct org_kde_plasma_window* proxy, uint32_t state) {
  (void)proxy;
  ((struct Window*)data)->state = state;
}
static void OnUnmapped(void* data, struct org_kde_plasma_window* proxy) {
  (void)proxy;
  ((struct Window*)data)->unmapped = 1;
}
static void OnInitialState(void* data, struct org_kde_plasma_window* proxy) {
  (void)proxy;
  Announce(data);
}
static void OnUint(void* data, struct org_kde_plasma_window* proxy, uint32_t value) {
  (void)data, (void)proxy, (void)value;
}
static void OnInt(void* data, struct org_kde_plasma_window* proxy, int32_t value) {
  (void)data, (void)proxy, (void)value;
}
static void OnText(void* data, struct org_kde_plasma_window* proxy, const char* text) {
  (void)data, (void)proxy, (void)text;
}
static void OnNothing(void* data, struct org_kde_plasma_window* proxy) {
  (void)data, (void)proxy;
}
static void OnParent(void* data, struct org_kde_plasma_window* proxy,
                     struct org_kde_plasma_window* parent) {
  (void)data, (void)proxy, (void)parent;
}
static void OnGeometry(void* data, struct org_kde_plasma_window* proxy, int32_t x, int32_t y,
                       uint32_t width, uint32_t height) {
  (void)data, (void)proxy, (void)x, (void)y, (void)width, (void)height;
}
static void OnMenu(void* data, struct org_kde_plasma_window* proxy, const char* service,
                   const char* path) {
  (void)data, (void)proxy, (void)service, (void)path;
}

static const struct org_kde_plasma_window_listener kWindowListener = {
    .title_changed = OnTitle,
    .app_id_changed = OnAppId,
    .state_changed = OnState,
    .virtual_desktop_changed = OnInt,
    .themed_icon_name_changed = OnText,
    .unmapped = OnUnmapped,
    .initial_state = OnInitialState,
    .parent_window = OnParent,
    .geometry = OnGeometry,
    .icon_changed = OnNothing,
    .pid_changed = OnUint,
    .virtual_desktop_entered = OnText,
    .virtual_desktop_left = OnText,
    .application_menu = OnMenu,
    .activity_entered = OnText,
    .activity_left = OnText,
    .resource_name_changed = OnText,
};

static void OnShowDesktop(void* data, struct org_kde_plasma_window_management* proxy,
                          uint32_t state) {
  (void)data, (void)proxy, (void)state;
}
static void OnWindowId(void* data, struct org_kde_plasma_window_management* proxy, uint32_t id) {
  (void)data, (void)proxy, (void)id;
}
static void OnStacking(void* data, struct org_kde_plasma_window_management* proxy,
                       struct wl_array* ids) {
  (void)data, (void)proxy, (void)ids;
}
static void OnStackingUuids(void* data, struct org_kde_plasma_window_management* proxy,
                            const char* uuids) {
  (void)data, (void)proxy, (void)uuids;
}
static void OnWindowWithUuid(void* data, struct org_kde_plasma_window_management* proxy,
                             uint32_t id, const char* uuid) {
  (void)data, (void)id;
  struct Window* window = calloc(1, sizeof *window);
  window->proxy = org_kde_plasma_window_management_get_window_by_uuid(proxy, uuid);
  org_kde_plasma_window_add_listener(window->proxy, &kWindowListener, window);
  window->next = windows;
  windows = window;
}

static const struct org_kde_plasma_window_management_listener kManagementListener = {
    .show_desktop_changed = OnShowDesktop,
    .window = OnWindowId,
    .stacking_order_changed = OnStacking,
    .stacking_order_uuid_changed = OnStackingUuids,
    .window_with_uuid = OnWindowWithUuid,
};

static void OnGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_plasma_window_management_interface.name) == 0 &&
      version >= kWindowManagementVersion) {
    management = wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface,
                                  kWindowManagementVersion);
    org_kde_plasma_window_management_add_listener(management, &kManagementListener, NULL);
  } else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 &&
             version >= kFakeInputVersion) {
    fakeInput =
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kFakeInputVersion);
  }
}
static void OnGlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

static struct Window* Wanted(void) {
  for (struct Window* window = windows; window != NULL; window = window->next) {
    if (window->appId != NULL && strcmp(window->appId, wantedAppId) == 0) return window;
  }
  return NULL;
}

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

// Dispatches the compositor's events for up to a second.
static int DispatchAWhile(struct wl_display* display) {
  while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
  wl_display_flush(display);
  struct pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
  if (poll(&fd, 1, 1000) > 0) {
    if (wl_display_read_events(display) != 0) return -1;
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display);
}

int main(int argc, char** argv) {
  const int press = argc == 4 && strcmp(argv[1], "press") == 0;
  if (!press && !(argc == 2 && strcmp(argv[1], "windows") == 0)) {
    fprintf(stderr, "usage: kde_user windows | kde_user press APP_ID EVDEV_CODE\n");
    return 2;
  }
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "kde_user: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, NULL);
  wl_display_roundtrip(display);
  if (management == NULL || (press && fakeInput == NULL)) {
    fprintf(stderr, "kde_user: KWin offers no %s (is the desktop file in place?)\n",
            management == NULL ? "window management" : "fake input");
    return 1;
  }
  if (!press) {
    while (DispatchAWhile(display) >= 0) {
    }
    return 1;
  }

  wantedAppId = argv[2];
  const uint32_t code = (uint32_t)strtoul(argv[3], NULL, 10);
  org_kde_kwin_fake_input_authenticate(fakeInput, "cardwedge tests", "answers a dialog");
  const double deadline = Now() + kBoundSeconds;
  double pressedAt = 0;
  int asked = 0, presses = 0;
  while (Now() < deadline) {
    if (DispatchAWhile(display) < 0) break;
    struct Window* window = Wanted();
    if (window == NULL) continue;
    if (window->unmapped) {
      printf("pressed %d times\n", presses);
      return 0;
    }
    const uint32_t active = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
    if ((window->state & active) == 0) {
      if (!asked) org_kde_plasma_window_set_state(window->proxy, active, active);
      asked = 1;
      continue;
    }
    // A window just mapped may not take keys yet: the portal's dialog let an Enter pressed at
    // once pass unnoticed (KWin 6.3), and took the one pressed seconds later. Pressed again after
    // a pause, while it stays.
    if (Now() - pressedAt < kRepeatPause) continue;
    org_kde_kwin_fake_input_keyboard_key(fakeInput, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    org_kde_kwin_fake_input_keyboard_key(fakeInput, code, WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_flush(display);
    pressedAt = Now();
    ++presses;
  }
  fprintf(stderr, "kde_user: %s within %d s (pressed %d times)\n",
          presses == 0 ? "no active window of that application" : "its window did not close",
          kBoundSeconds, presses);
  return 1;
}
