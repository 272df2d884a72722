# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes every AT-SPI focus event and every popup menu shown, as a screen reader hears them, one
line each: kind, role, name and description separated by tabs. Runs until it is terminated;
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

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    out.write("ready\n")
    pyatspi.Registry.start()


if __name__ == "__main__":
    main(sys.argv[1])
