#!/bin/sh
# Renders the artwork kept as sources in the repository (page images, application icons).
set -eu
cd "$(dirname "$0")/.."
