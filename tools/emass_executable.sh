# Sourced by the shell scripts of tools/: sets `emass` to the executable they
# run. $EMASS when set; else build/emass of the source tree the script is in;
# else bin/emass of the installation the script is in (it is installed in
# PREFIX/share/emass/tools); else emass on the PATH.
# Needs `here`, the folder of the script.
if [ -n "${EMASS:-}" ]; then
  emass=$EMASS
elif [ -x "$here/../build/emass" ]; then
  emass=$here/../build/emass
elif [ -x "$here/../../../bin/emass" ]; then
  emass=$here/../../../bin/emass
else
  emass=$(command -v emass || echo "$here/../build/emass")
fi
