# The launcher's version, written in this one place: the native build (KORVELIN_APP_VERSION), the
# Windows version resource and manifest, and the demo vendor server's sample catalog take it
# from here. The page asks the shell for it while it runs.
set(KORVELIN_VERSION 1.0.7)
