"""Pings a window's main loop over X until stdin closes, then prints the longest wait in ms,
the number of pings and the median wait ("ready" once the first has been answered).

The window manager's ping (_NET_WM_PING) is answered by the toolkit from the main loop itself,
so the time to its answer is how long that loop is held. Every top-level window that takes
the ping is asked in turn; the display is the one in DISPLAY.
"""
import ctypes
import ctypes.util
import os
import select
import sys
import time

x = ctypes.CDLL(ctypes.util.find_library("X11"))
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                         ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)), ctypes.POINTER(ctypes.c_uint)]
x.XGetWMProtocols.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                              ctypes.POINTER(ctypes.c_int)]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XFree.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY = 1 << 19

dpy = x.XOpenDisplay(None)
if not dpy:
    sys.exit("no display")
root = x.XDefaultRootWindow(dpy)
protocols = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
ping = x.XInternAtom(dpy, b"_NET_WM_PING", 0)
x.XSelectInput(dpy, root, SUBSTRUCTURE_NOTIFY)
x.XFlush(dpy)
fd = x.XConnectionNumber(dpy)


def pingable():
    r, p, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
    kids = ctypes.POINTER(ctypes.c_ulong)()
    found = []
    if x.XQueryTree(dpy, root, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n)):
        for i in range(n.value):
            atoms, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_int()
            if x.XGetWMProtocols(dpy, kids[i], ctypes.byref(atoms), ctypes.byref(count)):
                if any(atoms[j] == ping for j in range(count.value)):
                    found.append(kids[i])
                x.XFree(atoms)
        if kids:
            x.XFree(kids)
    return found


windows = []
while not windows:
    windows = pingable()
    if not windows:
        time.sleep(0.1)

token, waits, event = 0, [], Event()
while True:
    if select.select([sys.stdin], [], [], 0)[0] and not os.read(sys.stdin.fileno(), 4096):
        break
    token += 1
    window = windows[token % len(windows)]
    msg = ClientMessage(type=CLIENT_MESSAGE, window=window, message_type=protocols, format=32)
    msg.l[0], msg.l[1], msg.l[2] = ping, token, window
    sent = time.perf_counter()
    x.XSendEvent(dpy, window, 0, 0, ctypes.byref(msg))
    x.XFlush(dpy)
    answered = False
    while not answered:
        if time.perf_counter() - sent > 60:
            sys.exit("the window did not answer its ping")
        if not x.XPending(dpy):
            select.select([fd], [], [], 0.05)
            if not x.XPending(dpy):
                continue
        x.XNextEvent(dpy, ctypes.byref(event))
        c = event.client
        answered = event.type == CLIENT_MESSAGE and c.l[0] == ping and c.l[1] == token
    waits.append((time.perf_counter() - sent) * 1000)
    if len(waits) == 1:
        print("ready", flush=True)
    time.sleep(0.002)
waits.sort()
print("%.1f %d %.1f" % (waits[-1], len(waits), waits[len(waits) // 2]))
