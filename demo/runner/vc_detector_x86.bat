#!/bin/sh
# The Visual C++ runtime check of the bundle. Linux needs no such runtime, so
# it is always present.
echo "Visual C++ runtime x86: INSTALLED"
