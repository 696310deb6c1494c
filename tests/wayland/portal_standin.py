#!/usr/bin/python3
"""Stand-in for the desktop portal's RemoteDesktop interface, for tests only.

Owns org.freedesktop.portal.Desktop on a (private) session bus, answers
CreateSession / SelectDevices / Start with Request.Response signals like
xdg-desktop-portal does, and forwards keyboard events to mutter's own
org.gnome.Mutter.RemoteDesktop. A real portal would show a consent dialog on
Start; here consent is granted (or refused with --deny, or the first dialog closed unanswered
with --close-first-dialog) and the decision is logged, and restore tokens let a later Start skip
the "dialog".

  portal_standin.py [--deny | --close-first-dialog] [--token-store FILE] [--lifetime SECONDS]
                    [--mutter-bus ADDRESS]

SIGUSR1 closes every session, with the Closed signal a real portal sends when it ends one.

With --mutter-bus the portal is served on the session bus and mutter reached on another one, so
that a program on the session bus finds the portal and not mutter's own interface.
"""
import argparse
import json
import os
import signal
import sys
import uuid

from gi.repository import Gio, GLib

PORTAL_NAME = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
MUTTER_NAME = "org.gnome.Mutter.RemoteDesktop"
MUTTER_SESSION_IFACE = "org.gnome.Mutter.RemoteDesktop.Session"
KEYBOARD = 1
RESPONSE_OK, RESPONSE_CANCELLED, RESPONSE_OTHER = 0, 1, 2

PORTAL_XML = """
<node>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SelectDevices">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="NotifyKeyboardKeycode">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="i" name="keycode" direction="in"/>
      <arg type="u" name="state" direction="in"/>
    </method>
    <method name="NotifyKeyboardKeysym">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="i" name="keysym" direction="in"/>
      <arg type="u" name="state" direction="in"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

REQUEST_XML = """
<node>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
    <signal name="Response">
      <arg type="u" name="response"/>
      <arg type="a{sv}" name="results"/>
    </signal>
  </interface>
</node>
"""

SESSION_XML = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed">
      <arg type="a{sv}" name="details"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

PORTAL_IFACE = Gio.DBusNodeInfo.new_for_xml(PORTAL_XML).interfaces[0]
REQUEST_IFACE = Gio.DBusNodeInfo.new_for_xml(REQUEST_XML).interfaces[0]
SESSION_IFACE = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]


def log(*parts):
    print("portal-standin:", *parts, file=sys.stderr, flush=True)


def sender_id(sender):
    return sender[1:].replace(".", "_")


class Session:
    def __init__(self, portal, sender, path):
        self.portal = portal
        self.sender = sender
        self.path = path
        self.state = "created"   # -> selected -> started -> closed
        self.types = KEYBOARD
        self.persist_mode = 0
        self.restore_token = ""
        self.mutter_path = None
        self.mutter_closed_sub = None
        self.reg_id = portal.bus.register_object(path, SESSION_IFACE, self.on_call,
                                                 self.on_get_property, None)

    def on_get_property(self, _bus, _sender, _path, _iface, name):
        return GLib.Variant("u", 1) if name == "version" else None

    def on_call(self, _bus, sender, _path, _iface, method, _params, invocation):
        if method == "Close" and sender == self.sender:
            self.close(emit=False)
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotAllowed", "not yours")

    def start_mutter(self):
        bus = self.portal.mutter_bus
        self.mutter_path = bus.call_sync(
            MUTTER_NAME, "/org/gnome/Mutter/RemoteDesktop", MUTTER_NAME, "CreateSession", None,
            GLib.VariantType("(o)"), 0, 2000, None).unpack()[0]
        self.mutter_closed_sub = bus.signal_subscribe(
            MUTTER_NAME, MUTTER_SESSION_IFACE, "Closed", self.mutter_path, None, 0,
            lambda *a: self.close(emit=True))
        bus.call_sync(MUTTER_NAME, self.mutter_path, MUTTER_SESSION_IFACE, "Start", None, None,
                      0, 2000, None)
        # Mutter loses keys sent right after a session's first key; spend a
        # Ctrl tap on that before the client may type.
        self.forward("NotifyKeyboardKeycode", 29, True)
        self.forward("NotifyKeyboardKeycode", 29, False)

    def forward(self, method, key, pressed):
        self.portal.mutter_bus.call_sync(MUTTER_NAME, self.mutter_path, MUTTER_SESSION_IFACE, method,
                                  GLib.Variant("(ub)", (key & 0xffffffff, bool(pressed))), None,
                                  0, 2000, None)

    def close(self, emit):
        if self.state == "closed":
            return
        self.state = "closed"
        bus = self.portal.bus
        mutter_bus = self.portal.mutter_bus
        if self.mutter_closed_sub is not None:
            mutter_bus.signal_unsubscribe(self.mutter_closed_sub)
        if self.mutter_path:
            try:
                mutter_bus.call_sync(MUTTER_NAME, self.mutter_path, MUTTER_SESSION_IFACE, "Stop", None,
                              None, 0, 1000, None)
            except GLib.Error:
                pass
        if emit:
            bus.emit_signal(self.sender, self.path, "org.freedesktop.portal.Session", "Closed",
                            GLib.Variant("(a{sv})", ({},)))
        bus.unregister_object(self.reg_id)
        self.portal.sessions.pop(self.path, None)
        log("session closed", self.path)


class Portal:
    def __init__(self, bus, args, mutter_bus=None):
        self.bus = bus
        self.mutter_bus = mutter_bus or bus
        self.args = args
        self.sessions = {}
        self.watches = {}
        self.tokens = {}   # restore token -> persist_mode
        if args.token_store and os.path.exists(args.token_store):
            with open(args.token_store) as f:
                self.tokens = {token: 2 for token in json.load(f)}
        bus.register_object(PORTAL_PATH, PORTAL_IFACE, self.on_call, self.on_get_property, None)

    def save_tokens(self):
        if self.args.token_store:
            with open(self.args.token_store, "w") as f:
                # Mode 1 tokens live only as long as this process.
                json.dump(sorted(t for t, mode in self.tokens.items() if mode == 2), f)

    def on_get_property(self, _bus, _sender, _path, _iface, name):
        if name == "version":
            return GLib.Variant("u", 2)
        if name == "AvailableDeviceTypes":
            return GLib.Variant("u", KEYBOARD)
        return None

    def respond_later(self, sender, request_path, response, results, delay_ms=0):
        """Exports the Request object and answers after the method reply went out."""
        def on_request_call(_bus, _sender, _path, _iface, _method, _params, invocation):
            invocation.return_value(None)   # Close: nothing to cancel here
        reg = self.bus.register_object(request_path, REQUEST_IFACE, on_request_call, None, None)

        def emit():
            self.bus.emit_signal(sender, request_path, "org.freedesktop.portal.Request",
                                 "Response", GLib.Variant("(ua{sv})", (response, results)))
            self.bus.unregister_object(reg)
            return GLib.SOURCE_REMOVE
        GLib.timeout_add(delay_ms, emit)

    def watch(self, sender):
        if sender in self.watches:
            return

        def vanished(*_):
            for session in [s for s in self.sessions.values() if s.sender == sender]:
                session.close(emit=False)
            Gio.bus_unwatch_name(self.watches.pop(sender))
        self.watches[sender] = Gio.bus_watch_name_on_connection(
            self.bus, sender, Gio.BusNameWatcherFlags.NONE, None, vanished)

    def session_for(self, sender, path, invocation, state):
        session = self.sessions.get(path)
        if session is None or session.sender != sender:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                         "no such session")
            return None
        if state and session.state != state:
            invocation.return_dbus_error("org.freedesktop.portal.Error.Failed",
                                         "session is %s, not %s" % (session.state, state))
            return None
        return session

    def on_call(self, _bus, sender, _path, _iface, method, params, invocation):
        try:
            getattr(self, "do_" + method)(sender, params.unpack(), invocation)
        except GLib.Error as e:
            log(method, "failed:", e.message)
            invocation.return_dbus_error("org.freedesktop.portal.Error.Failed", e.message)

    def request_path(self, sender, options):
        token = options.get("handle_token") or "t" + uuid.uuid4().hex
        return "%s/request/%s/%s" % (PORTAL_PATH, sender_id(sender), token)

    def do_CreateSession(self, sender, args, invocation):
        (options,) = args
        request = self.request_path(sender, options)
        token = options.get("session_handle_token") or "s" + uuid.uuid4().hex
        path = "%s/session/%s/%s" % (PORTAL_PATH, sender_id(sender), token)
        self.sessions[path] = Session(self, sender, path)
        self.watch(sender)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        # xdg-desktop-portal sends the handle as a string, not an object path.
        self.respond_later(sender, request, RESPONSE_OK,
                           {"session_handle": GLib.Variant("s", path)})
        log("CreateSession", sender, path)

    def do_SelectDevices(self, sender, args, invocation):
        path, options = args
        session = self.session_for(sender, path, invocation, "created")
        if session is None:
            return
        session.types = options.get("types", 7)
        session.persist_mode = options.get("persist_mode", 0)
        session.restore_token = options.get("restore_token", "")
        session.state = "selected"
        request = self.request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        self.respond_later(sender, request, RESPONSE_OK, {})
        log("SelectDevices types=%d persist_mode=%d restore_token=%r"
            % (session.types, session.persist_mode, session.restore_token))

    def do_Start(self, sender, args, invocation):
        path, _parent, options = args
        session = self.session_for(sender, path, invocation, "selected")
        if session is None:
            return
        request = self.request_path(sender, options)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        restored = bool(session.restore_token) and session.restore_token in self.tokens
        if session.restore_token:
            # Single use, like the real portal's tokens.
            self.tokens.pop(session.restore_token, None)
        if restored:
            log("Start: restored from token, no consent dialog")
        elif self.args.deny or self.args.close_first_dialog:
            # As a real portal does: the answer, then the refused session closed, with its signal.
            response = RESPONSE_CANCELLED if self.args.deny else RESPONSE_OTHER
            self.args.close_first_dialog = False
            log("Start: consent dialog would be shown; answering %d" % response)
            self.respond_later(sender, request, response, {})
            session.close(emit=True)
            self.save_tokens()
            return
        else:
            log("Start: consent dialog would be shown; granting")
        session.start_mutter()
        session.state = "started"
        results = {"devices": GLib.Variant("u", session.types & KEYBOARD),
                   "clipboard_enabled": GLib.Variant("b", False)}
        if session.persist_mode:
            token = str(uuid.uuid4())
            self.tokens[token] = session.persist_mode
            results["restore_token"] = GLib.Variant("s", token)
        self.save_tokens()
        # Mutter's loss window after the first key is a few ms; answer after it.
        self.respond_later(sender, request, RESPONSE_OK, results, delay_ms=150)

    def _notify(self, sender, args, invocation, method):
        path, _options, key, state = args
        session = self.session_for(sender, path, invocation, "started")
        if session is None:
            return
        session.forward(method, key, state == 1)
        invocation.return_value(None)

    def do_NotifyKeyboardKeycode(self, sender, args, invocation):
        self._notify(sender, args, invocation, "NotifyKeyboardKeycode")

    def do_NotifyKeyboardKeysym(self, sender, args, invocation):
        self._notify(sender, args, invocation, "NotifyKeyboardKeysym")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deny", action="store_true", help="refuse consent unless restored")
    parser.add_argument("--close-first-dialog", action="store_true",
                        help="the first consent asked for: the dialog closed without an answer")
    parser.add_argument("--token-store", help="keep persist_mode=2 tokens in this JSON file")
    parser.add_argument("--lifetime", type=float, default=120.0)
    parser.add_argument("--mutter-bus", help="the bus address where mutter runs")
    args = parser.parse_args()

    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    mutter_bus = None
    if args.mutter_bus:
        mutter_bus = Gio.DBusConnection.new_for_address_sync(
            args.mutter_bus,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    portal = Portal(bus, args, mutter_bus)

    def acquired(*_):
        log("ready as", PORTAL_NAME, bus.get_unique_name())
        print("ready", flush=True)

    def lost(*_):
        log("could not own", PORTAL_NAME)
        loop.quit()
    Gio.bus_own_name_on_connection(bus, PORTAL_NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                   acquired, lost)
    def close_sessions():
        for session in list(portal.sessions.values()):
            session.close(emit=True)
        return GLib.SOURCE_CONTINUE
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, close_sessions)
    GLib.timeout_add(int(args.lifetime * 1000), loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
