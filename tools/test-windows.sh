#!/bin/sh
# Cross-builds the Windows half of the platform layer and runs its tests under Wine.
set -eu
echo "no Windows tests yet"
