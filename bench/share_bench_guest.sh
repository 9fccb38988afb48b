# The share benchmark's side in the test guest (bench/compare_share.py):
# sourced by the guest's init script with the share functions, with
# quorbel.share naming the share, and the NAS's pace its round trip
# (quorbel.rtt_us) and its disk's commit (quorbel.commit_ms), each measured
# as it holds at the start and at the end. On the server's disk (/dev/vda, ext4) it
# makes COUNT frames of DATA bytes each, in one write as a camera does; then,
# ROUNDS times, each program restamps them all through the share as the
# observer, the frames out of the server's and the client's caches and the
# headers reset before each: quorbel-restamp (and another build of it, to
# compare, where /quorbel/quorbel-restamp-against is), sethead followed by
# sync, and
# sethead followed by a flush of each file (fsync, through busybox's sync:
# on SMB, a sync asks the server to flush nothing, where an fsync puts the
# file on the server's disk, as the run promises), timed as whole processes; and, on the server's disk itself, the least a direct
# restamp with the same guarantee writes (minimal_direct_restamp). For each,
# the bytes the server's disk was sent per frame, counted to a flush of the
# server's volume; the calls the client sent the server per frame, as the
# kernel's client counts them (NFS: every operation in /proc/self/mountstats;
# SMB: the commands in /proc/fs/cifs/Stats), from the mount to the end of the
# program; and the commits of the server's journal per frame, counted to the
# same flush (jbd2's transactions). Prints "BENCH program seconds
# bytes_per_frame calls_per_frame commits_per_frame" lines.

# Each operation the client has sent for /mnt/frames so far, one "NAME
# count" a line: NFS's from /proc/self/mountstats, SMB's commands ("Writes:
# 12 total 0 failed") from /proc/fs/cifs/Stats.
share_ops() {
  case $share in
    nfs*)
      awk '$1 == "device" { on = ($5 == "/mnt/frames"); ops = 0; next }
           on && /per-op statistics/ { ops = 1; next }
           on && ops && $1 ~ /^[A-Z_0-9]+:$/ { print $1, $2 }' /proc/self/mountstats ;;
    *) awk '$3 == "total" && $1 ~ /^[A-Za-z]+:$/ { print $1, $2 }' /proc/fs/cifs/Stats ;;
  esac
}

# The calls the share's client has sent for /mnt/frames so far.
share_calls() {
  case $share in
    nfs*)
      awk '$1 == "device" { on = ($5 == "/mnt/frames"); ops = 0; next }
           on && /per-op statistics/ { ops = 1; next }
           on && ops && $1 ~ /^[A-Z_0-9]+:$/ { n += $2 }
           END { print n + 0 }' /proc/self/mountstats ;;
    *) awk '$1 == "SMBs:" { n += $2 } END { print n + 0 }' /proc/fs/cifs/Stats ;;
  esac
}

# The transactions the server's journal has committed so far (its disk is
# /dev/vda, or the delay over it).
server_commits() {
  awk 'NR == 1 { print $1 }' /proc/fs/jbd2/*/info
}

# The round trip between the share's client and server (ms, a ping's mean)
# and a commit on the server's disk (ms, the median of a small write and
# fsync in /srv/frames).
round_trip() {
  ping -c 20 -i 0.05 127.0.0.1 |
    sed -n 's|^round-trip.* = [0-9.]*/\([0-9.]*\)/.*|\1|p'
}
commit_time() {
  /quorbel/restamp_bench --time-commits 20 /srv/frames | sed -n 's/^commit_ms: //p'
}

# What of `want` the emulator does not take already (`has`), at least 0,
# times `scale`, rounded.
wanting() {
  awk -v want="$1" -v has="$2" -v scale="$3" \
    'BEGIN { d = want - has; printf "%d", (d > 0 ? d : 0) * scale + 0.5 }'
}

# The server's disk, /dev/vda, mounted on /srv/frames at a NAS's pace: a
# commit of COMMIT_MS ms in all, each flush held by device-mapper's delay
# target, the reads and writes not held. The delay counts in the kernel's
# ticks (4 ms), so the hold is the longest, from COMMIT_MS ms down, whose
# commit, as measured, takes no more than a tenth over COMMIT_MS.
mount_nas_disk() {
  commit_ms=$(setting commit_ms)
  if [ "${commit_ms:-0}" -eq 0 ]; then
    mount -t ext4 /dev/vda /srv/frames
    return
  fi
  table() { echo "0 $(cat /sys/block/vda/size) delay /dev/vda 0 0 /dev/vda 0 0 /dev/vda 0 $1"; }
  table 0 | DM_DISABLE_UDEV=1 dmsetup create nas --noudevsync
  mount -t ext4 /dev/mapper/nas /srv/frames
  held=$commit_ms
  while [ "$held" -gt 0 ]; do
    DM_DISABLE_UDEV=1 dmsetup reload nas --noudevsync --table "$(table "$held")"
    DM_DISABLE_UDEV=1 dmsetup resume nas --noudevsync
    awk -v got="$(commit_time)" -v want="$commit_ms" \
      'BEGIN { exit !(got <= want * 1.1) }' && return
    held=$((held - 1))
  done
  DM_DISABLE_UDEV=1 dmsetup reload nas --noudevsync --table "$(table 0)"
  DM_DISABLE_UDEV=1 dmsetup resume nas --noudevsync
}

# The network at a NAS's pace: a round trip of RTT_US µs in all between the
# share's client and server, netem holding each packet of the loopback they
# meet on for half of what the emulator's own round trip leaves of it
# (through iproute2's tc: busybox's knows no netem).
slow_network() {
  rtt_us=$(setting rtt_us)
  [ "${rtt_us:-0}" -gt 0 ] || return 0
  # (the ping says ms, the profile µs)
  held=$(wanting "$rtt_us" "$(awk -v ms="$(round_trip)" 'BEGIN { print ms * 1000 }')" 0.5)
  [ "$held" -gt 0 ] || return 0
  /usr/sbin/tc qdisc add dev lo root netem delay "${held}us" limit 100000
}

# The pace that holds, measured.
nas_pace() {
  rtt=$(round_trip)
  commit=$(commit_time)
  echo "PACE ${rtt:-?} ${commit:-?}"
}

# `after` - `before`, per frame.
per_frame() {
  awk -v a="$1" -v b="$2" -v n="$count" 'BEGIN { printf "%.2f", (b - a) / n }'
}

bench_share() {
  count=$(setting count)
  rounds=$(setting rounds)
  mkdir -p /srv/frames
  mount_nas_disk
  /quorbel/restamp_bench --make-files "$count" /srv/frames \
    --data-bytes "$(setting data)" --one-write >/dev/null
  (cd /srv/frames && ls -- *.fit >list.txt)
  chown -R 1000:1000 /srv/frames
  start_share "$share"
  export_folder "$share" frames 1
  slow_network
  nas_pace
  round=0
  while [ $round -lt "$rounds" ]; do
    programs="quorbel sethead sethead_fsync direct"
    [ -x /quorbel/quorbel-restamp-against ] && programs="against $programs"
    for program in $programs; do
      (cd /srv/frames && /quorbel/restamp_bench --reset-headers list.txt)
      chown -R 1000:1000 /srv/frames
      sync
      echo 3 >/proc/sys/vm/drop_caches
      mount_share "$share" frames /mnt/frames
      written=$(awk '{print $7}' /sys/block/vda/stat)
      commits=$(server_commits)
      calls=$(share_calls)
      ops_before=$(share_ops)
      read -r started _ </proc/uptime
      case $program in
        quorbel)
          as_observer "cd /mnt/frames && /quorbel/quorbel-restamp --list list.txt -s 16 >/dev/null" ;;
        against)
          as_observer "cd /mnt/frames && /quorbel/quorbel-restamp-against --list list.txt -s 16 >/dev/null" ;;
        sethead)
          as_observer "cd /mnt/frames && /usr/bin/sethead @list.txt DATE-OBS=2011-11-20 UT=21:40:14 >/dev/null && sync" ;;
        sethead_fsync)
          as_observer "cd /mnt/frames && /usr/bin/sethead @list.txt DATE-OBS=2011-11-20 UT=21:40:14 >/dev/null && sync \$(cat list.txt)" ;;
        direct)
          (cd /srv/frames && /quorbel/minimal_direct_restamp list.txt >/dev/null) ;;
      esac
      read -r ended _ </proc/uptime
      # The direct restamp on the server sends the share nothing.
      calls_after=$calls
      [ $program = direct ] || calls_after=$(share_calls)
      # Which calls, per frame, where the client counts them apart.
      if [ $program != direct ] && [ -n "$ops_before" ]; then
        echo "OPS $program $({ echo "$ops_before"; echo -; share_ops; } |
          awk -v count="$count" '
            $0 == "-" { after = 1; next }
            !after { before[$1] = $2; next }
            $2 > before[$1] { printf "%s%.2f ", $1, ($2 - before[$1]) / count }')"
      fi
      umount /mnt/frames
      # What the server had yet to write of it counts too.
      sync
      echo "BENCH $program $(awk -v a="$started" -v b="$ended" 'BEGIN{print b - a}') $(( ($(awk '{print $7}' /sys/block/vda/stat) - written) * 512 / count )) $(per_frame "$calls" "$calls_after") $(per_frame "$commits" "$(server_commits)")"
    done
    round=$((round + 1))
  done
  nas_pace
}
