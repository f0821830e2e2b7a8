#!/bin/sh
# Restores the WebView2 SDK (the NuGet package Microsoft.Web.WebView2) at one pinned version
# with the dotnet CLI, for the Windows launcher's cross build: its C++ headers and the x64
# WebView2Loader.dll. Nothing of the SDK is kept in the checkout.
#
# The result goes to a cache outside the checkout, beside the cross-built libraries, and is
# reused on later runs: $KORVELIN_WEBVIEW2_SDK_CACHE, default
# ${XDG_CACHE_HOME:-$HOME/.cache}/korvelin-launcher/webview2-sdk.
# Prints the SDK folder (with include/ and x64/WebView2Loader.dll) as its last line; fails with
# a message on standard error when dotnet is missing, the restore fails or the header differs
# from the one this version is known by.
set -eu

VERSION=1.0.3719.77
# SHA-256 of build/native/include/WebView2.h in that version.
HEADER_SHA256=52174d99459f6c01927eb61671c22600e0aedbcdf59d38db36f52c32a6b55d61

CACHE=${KORVELIN_WEBVIEW2_SDK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvelin-launcher/webview2-sdk}
SDK="$CACHE/$VERSION/build/native"

header_matches() {
  [ -f "$SDK/include/WebView2.h" ] && [ -f "$SDK/x64/WebView2Loader.dll" ] &&
    [ "$(sha256sum "$SDK/include/WebView2.h" | cut -d' ' -f1)" = "$HEADER_SHA256" ]
}

if [ -f "$CACHE/$VERSION/.complete" ] && header_matches; then
  echo "$SDK"
  exit 0
fi

if ! command -v dotnet >/dev/null 2>&1; then
  echo "the dotnet CLI is not installed: cannot restore the WebView2 SDK $VERSION" >&2
  exit 1
fi

mkdir -p "$CACHE"
# Two checkouts restoring at once share one result.
exec 9>"$CACHE/.lock"
flock 9
if [ -f "$CACHE/$VERSION/.complete" ] && header_matches; then
  echo "$SDK"
  exit 0
fi

# A throwaway project whose only purpose is the package reference; the packages folder is the
# cache's own, so that the machine's NuGet cache is left alone.
WORK="$CACHE/restore-$VERSION"
PACKAGES="$CACHE/packages"
rm -rf "$WORK" "$CACHE/$VERSION"
mkdir -p "$WORK"
cat >"$WORK/restore.csproj" <<EOF
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup>
    <TargetFramework>netstandard2.0</TargetFramework>
  </PropertyGroup>
  <ItemGroup>
    <PackageReference Include="Microsoft.Web.WebView2" Version="$VERSION" />
  </ItemGroup>
</Project>
EOF
echo "Restoring the WebView2 SDK $VERSION" >&2
if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
  dotnet restore "$WORK/restore.csproj" --packages "$PACKAGES" >"$WORK/restore.log" 2>&1; then
  tail -n 20 "$WORK/restore.log" >&2
  echo "the WebView2 SDK $VERSION could not be restored" >&2
  exit 1
fi

RESTORED="$PACKAGES/microsoft.web.webview2/$VERSION"
if [ ! -d "$RESTORED/build/native" ]; then
  echo "the restored WebView2 SDK $VERSION has no build/native folder" >&2
  exit 1
fi
mkdir -p "$CACHE/$VERSION"
cp -R "$RESTORED/build" "$CACHE/$VERSION/"
if ! header_matches; then
  echo "the restored WebView2 SDK $VERSION does not match its known WebView2.h (SHA-256 $HEADER_SHA256)" >&2
  rm -rf "$CACHE/$VERSION"
  exit 1
fi
rm -rf "$WORK"
touch "$CACHE/$VERSION/.complete"
echo "$SDK"
