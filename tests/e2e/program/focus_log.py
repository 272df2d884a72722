# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes every AT-SPI focus event, every popup menu shown, every checked or expanded state change
and every value change, as a screen reader hears them, one line each: kind, role, name and
description separated by tabs (a state line ends with the state and its new value). Runs until it is terminated;
started by the keyboard tests with the private buses in its environment."""

import sys

import pyatspi


def main(path):
    out = open(path, "w", buffering=1)

    def write(kind, source):
        try:
            out.write("%s\t%s\t%s\t%s\n" % (kind, source.getRoleName(), source.name or "",
                                          source.description or ""))
        except Exception:  # the object may be gone already
            pass

    def on_focus(event):
        if event.type.startswith("object:state-changed:focused") and not event.detail1:
            return
        write("focus", event.source)

    def on_showing(event):
        if event.detail1:
            try:
                if event.source.getRole() in (pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_MENU):
                    write("popup", event.source)
            except Exception:
                pass

    def on_state(event):
        state = event.type.split(":")[-1]
        try:
            out.write("state\t%s\t%s\t%s\t%s\t%d\n" % (event.source.getRoleName(), event.source.name or "",
                                                        event.source.description or "", state, event.detail1))
        except Exception:
            pass

    def on_value(event):
        write("value", event.source)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    pyatspi.Registry.registerEventListener(on_state, "object:state-changed:checked")
    pyatspi.Registry.registerEventListener(on_state, "object:state-changed:expanded")
    pyatspi.Registry.registerEventListener(on_value, "object:property-change:accessible-value")
    pyatspi.Registry.registerEventListener(on_value, "object:value-changed")
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    out.write("ready\n")
    pyatspi.Registry.start()


if __name__ == "__main__":
    main(sys.argv[1])
