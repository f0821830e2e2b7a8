#!/bin/sh
# Builds the fuzz targets and runs each for a bounded time.
set -eu
cd "$(dirname "$0")/.."
echo "no fuzz targets yet"
