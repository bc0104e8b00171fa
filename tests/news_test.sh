#!/bin/sh
# A release says what it holds: the first entry of the release notes is the
# version being built.
# Usage: news_test.sh NEWS VERSION
news=$1 version=$2
first=$(sed -n 's/^## \([^ ]*\).*/\1/p' "$news" | head -n 1)
if [ "$first" != "$version" ]; then
    echo "the first entry of $news is for version '$first', not $version"
    exit 1
fi
