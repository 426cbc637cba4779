#!/bin/sh
# `cmake --install` of a build into a scratch prefix: the viewer in bin/, its
# manual page gzipped in share/man/man1/, the copyright file and the Debian
# changelog in share/doc/vellumin/, the schemas in share/vellumin/schema/, and
# the installed viewer runs.
# Usage: check_install.sh <build directory>
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vellumin-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for file in bin/vellumin share/man/man1/vellumin.1.gz share/doc/vellumin/copyright \
            share/doc/vellumin/changelog.Debian.gz; do
    if [ ! -f "$prefix/$file" ]; then
        echo "FAIL: $file is not installed"
        status=1
    fi
done
# The schemas the names are read from, as the build tree holds them beside the binary.
for schema in "$build"/data/schema/*.json; do
    [ -e "$schema" ] || continue
    if [ ! -f "$prefix/share/vellumin/schema/$(basename "$schema")" ]; then
        echo "FAIL: share/vellumin/schema/$(basename "$schema") is not installed"
        status=1
    fi
done
if [ "$status" -eq 0 ]; then
    version=$("$prefix/bin/vellumin" --version)
    case "$version" in
        "vellumin "[0-9]*) echo "installed: $version" ;;
        *) echo "FAIL: the installed viewer says \"$version\""; status=1 ;;
    esac
    man -w "$prefix/share/man/man1/vellumin.1.gz" >/dev/null || { echo "FAIL: man does not find the page"; status=1; }
    gzip -t "$prefix/share/man/man1/vellumin.1.gz" "$prefix/share/doc/vellumin/changelog.Debian.gz" ||
        { echo "FAIL: a gzipped file is damaged"; status=1; }
fi
exit "$status"
