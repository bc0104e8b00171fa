# A compiler launcher that runs another compiler in the place of the one that
# CMake names: the rest of the command line goes to COMPILER as it stands.
# Usage: sh in_place_of.sh COMPILER NAMED_COMPILER ARGUMENT...
compiler=$1
shift 2
exec "$compiler" "$@"
