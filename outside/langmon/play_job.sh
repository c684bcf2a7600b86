#!/bin/sh
# Plays a print job as the language monitor does, against the portcom of the
# machine root TRSM_ROOT (which must have portcom and the port monitors
# installed): a simulated PX-03 on LPT1:, portcom started for the port, the
# port taken, the job's bytes printed, the status reported and the port given
# back. The printer's log shows the job arriving whole and once.
#
#   TRSM_ROOT=<root> play_job.sh <bin directory> <output directory>
set -eu
bin=$1
out=$2
mkdir -p "$out"
rm -f "$out/lpt1.sock" "$out/printer.log"
"$bin/printersim" --port "LPT1:=$out/lpt1.sock,model=PX-03" --register --log "$out/printer.log" &
simulator=$!
trap 'kill $simulator 2>/dev/null || true' EXIT
sleep 0.5
i=0
: > "$out/job.prn"
while [ $i -lt 200 ]; do printf 'JOB-LINE-%05d;' $i >> "$out/job.prn"; i=$((i + 1)); done
driver='Ulvar PX-03 Printer'
"$bin/trsm-langmon" LPT1: "service|LPT1:" "com|518|$driver|LPT1:" "com-expect|515" \
  "com|774|$driver|LPT1:|Printer PX-03" "com|780|$driver|LPT1:|PX-03" \
  "print|LPT1:|$out/job.prn" "com|1|$driver|LPT1:|CHD:BK,CL;DBS:NO;" "com|519|$driver|LPT1:"
echo "printer log: $out/printer.log"
grep -c 'LPT1: > ' "$out/printer.log" | sed 's/^/packets the printer received: /'
