#!/usr/bin/env bash
# A single-node Slurm on this machine, for one's own sweeps: MUNGE, slurmctld and slurmd as
# plain background processes, with their configuration, state, logs and process ids in one
# folder and ports of their own (nothing in /etc is touched, no service is registered).
#
# Usage: scripts/slurm_local.sh up [DIR]      start it; DIR default /tmp/keldranor-slurm
#        scripts/slurm_local.sh status [DIR]  say whether it is up, and its node's state
#        scripts/slurm_local.sh down [DIR]    stop its daemons by their ids and remove DIR
#                                             (--keep after DIR keeps the folder and logs)
# Then:  . DIR/env.sh                          (SLURM_CONF, and /usr/sbin on the PATH)
#        tools/keldranor-sweep --slurm -o SWEEP_DIR CASE_FILE SWEEP_FILE
#
# Needs root (the daemons run as root, SlurmUser=root) and Debian's packages slurmctld,
# slurmd, slurm-client and munge, which are installed when missing. The node offers every
# core and the memory slurmd finds; jobs run as the user who submits them.
set -uo pipefail
say() { echo "slurm_local: $*"; }
fail() {
  say "FAIL: $*"
  exit 1
}

action=${1:-}
dir=${2:-/tmp/keldranor-slurm}
node=keldranor-node
export PATH=$PATH:/usr/sbin:/sbin

alive() { # PID: running, and not a zombie waiting for PID 1 to reap it
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$state" != Z ]
}

stop() {
  local name pid n
  [ -f "$dir/pids" ] || return 0
  while read -r name pid; do kill "$pid" 2>/dev/null; done <"$dir/pids"
  while read -r name pid; do
    for ((n = 0; n < 50; n++)); do
      alive "$pid" || break
      sleep 0.1
    done
    alive "$pid" && kill -9 "$pid" 2>/dev/null
  done <"$dir/pids"
  rm -f "$dir/pids"
}

case "$action" in
down)
  if [ ! -f "$dir/slurm.conf" ]; then
    say "$dir holds no Slurm of this script; nothing to stop"
    exit 0
  fi
  stop
  if [ "${3:-}" = --keep ]; then say "stopped; $dir kept"; else rm -rf "$dir" && say "stopped, $dir removed"; fi
  exit 0
  ;;
status)
  if [ -f "$dir/pids" ] && awk '{print $2}' "$dir/pids" | while read -r pid; do alive "$pid" || exit 1; done; then
    say "up in $dir: node $(SLURM_CONF=$dir/slurm.conf timeout 5 sinfo -h -N -n "$node" -o %t 2>/dev/null || echo '?')"
    exit 0
  fi
  say "not up in $dir"
  exit 1
  ;;
up) ;;
*)
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
  ;;
esac

# --- up -------------------------------------------------------------------------------
if [ -f "$dir/pids" ]; then
  fail "$dir: already holds a Slurm of this script (scripts/slurm_local.sh down $dir first)"
fi
missing=()
for cmd in slurmctld:slurmctld slurmd:slurmd sbatch:slurm-client munged:munge; do
  command -v "${cmd%%:*}" >/dev/null 2>&1 || missing+=("${cmd#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  say "installing ${missing[*]} from Debian packages"
  if ! { $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
      --no-install-recommends "${missing[@]}" >/dev/null; }; then
    fail "cannot install ${missing[*]}"
  fi
fi
[ "$(id -u)" -eq 0 ] || fail "the daemons run as root here (SlurmUser=root); run as root"

mkdir -p "$dir"/{munge-key,munge-run,state,spool,log} || fail "cannot make $dir"
# MUNGE wants every folder above its socket open to all, its key folder private.
chmod 0755 "$dir" "$dir/munge-run"
chmod 0700 "$dir/munge-key"
: >"$dir/pids"

# Starts a daemon in the foreground mode of its own (so that $! is the daemon), with no
# descriptor of ours but the three standard ones: an inherited lock would outlive us.
start_daemon() { # NAME LOG COMMAND...
  local name=$1 log=$2
  shift 2
  (
    for fd in "/proc/$BASHPID/fd/"*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] 2>/dev/null && eval "exec $fd>&-"
    done
    exec "$@" </dev/null >>"$log" 2>&1
  ) &
  echo "$name $!" >>"$dir/pids"
}
failed_up() {
  stop
  fail "$1 (logs kept in $dir/log; scripts/slurm_local.sh down $dir removes them)"
}

free_ports=$(/usr/bin/python3 -c '
import socket
socks = [socket.socket() for _ in range(2)]
for s in socks: s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks))') || failed_up "no free ports"
read -r ctld_port slurmd_port <<<"$free_ports"

socket=$dir/munge-run/munge.socket
mungekey --create --force --keyfile="$dir/munge-key/munge.key" >/dev/null 2>&1 || failed_up "mungekey"
start_daemon munged "$dir/log/munged.out" munged -F --force --socket="$socket" \
  --key-file="$dir/munge-key/munge.key" --pid-file="$dir/munge-run/munged.pid" \
  --seed-file="$dir/munge-key/munged.seed" --log-file="$dir/log/munged.log"
for ((n = 0; n < 50; n++)); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || failed_up "munged did not start: $(tail -n 3 "$dir/log/munged.log" 2>/dev/null)"

# slurmd's own view of the node: a RealMemory above what it detects makes the node invalid.
node_line=$(slurmd -C | head -n 1 | sed "s/^NodeName=[^ ]*/NodeName=$node NodeAddr=127.0.0.1/")
conf=$dir/slurm.conf
cat >"$conf" <<EOT
ClusterName=keldranor-local
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/state/slurmctld.pid
SlurmdPidFile=$dir/spool/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerParameters=batch_sched_delay=0
MpiDefault=none
ReturnToService=2
$node_line
PartitionName=local Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOT
# shellcheck disable=SC2016 # $PATH is for env.sh to expand, when it is sourced
printf 'export SLURM_CONF=%q\nexport PATH="$PATH:/usr/sbin:/sbin"\n' "$conf" >"$dir/env.sh"
export SLURM_CONF=$conf
start_daemon slurmctld "$dir/log/slurmctld.out" slurmctld -D -f "$conf"
start_daemon slurmd "$dir/log/slurmd.out" slurmd -D -N "$node" -f "$conf"
node_state() { timeout 5 sinfo -h -N -n "$node" -o %t 2>/dev/null; }
deadline=$((SECONDS + 30))
until [ "$(node_state)" = idle ] || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
[ "$(node_state)" = idle ] ||
  failed_up "the node is not idle after 30 s: $(tail -n 2 "$dir/log/slurmctld.log" 2>&1)"
# A first small job lets the main scheduler make its first pass before the first array.
sbatch -Q --output=/dev/null --wrap=true >/dev/null 2>&1
say "up in $dir (ports $ctld_port, $slurmd_port); now: . $dir/env.sh"
