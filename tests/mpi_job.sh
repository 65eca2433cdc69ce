#!/bin/sh
# Runs one MPI job of a test, bounded in time, with the standard output and
# the standard error of every process in files of its own:
#   <prefix>.<rank>.out and <prefix>.<rank>.err   (rank 0: the first process)
# The lines of the processes are never merged, so no line of one process can
# be cut by the output of another; a test reads the first process's file, or
# all of them one after the other.
#
# Usage: sh mpi_job.sh processes prefix seconds command [arguments ...]
# The exit status is the job's, 124 when it ran out of time. MPIRUN names
# the launcher (default mpirun, Open MPI's).
set -u
[ $# -ge 4 ] || { echo "usage: $0 processes prefix seconds command [arguments ...]" >&2; exit 2; }
np=$1 prefix=$2 limit=$3
shift 3
case $prefix in
  /*) ;;
  *) prefix=$(pwd)/$prefix ;;
esac
rm -f "$prefix".*.out "$prefix".*.err
# Open MPI creates its session directory (<tmp>/ompi.<host>.<uid>) without
# allowing for another launcher creating it at the same moment: of jobs that
# a parallel test run starts together, one could fail at once ("A call to
# mkdir was unable to create the desired directory ... File exists"). Each
# job has a base of its own, short enough for the launcher's sockets, and
# removed after it.
base=$(mktemp -d /tmp/txmpi.XXXXXX) || exit 1
# Each process learns its rank from the launcher's environment.
timeout "$limit" "${MPIRUN:-mpirun}" --allow-run-as-root --oversubscribe \
  --mca orte_tmpdir_base "$base" -np "$np" \
  sh -c 'rank=${OMPI_COMM_WORLD_RANK:-${PMIX_RANK:-${PMI_RANK:-0}}}
         prefix=$1
         shift
         exec "$@" > "$prefix.$rank.out" 2> "$prefix.$rank.err"' mpi_job "$prefix" "$@"
status=$?
rm -rf "$base"
exit $status
