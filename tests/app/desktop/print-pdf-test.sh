#!/usr/bin/env bash
# PDF conversion in the real program: the start registers the web-engine converter, and the
# test-build verb "show pdf" runs the registered default converter on a worker exactly as the PDF
# export calls it. Mails with an inline cid picture, a remote picture served by a counting loopback
# HTTP server, handler attributes and a script, a 2.5 MB body, an RTF body, two attachments of one
# name and an attached message without subject, a contact and an event are converted and checked with poppler: one A4 page
# where expected, the subject, the From row and the last paragraph in the text, the cid picture in
# the image list, no request at the server and no text written by a script; an existing longer
# file is replaced exactly; the attachments lie beside the PDF. The first page of the picture mail,
# rendered at 50 dpi, is compared loosely with a reviewed picture. The program keeps answering.
# Usage: print-pdf-test.sh <velmoor program> <output folder>   (KEEP_WORK=1 keeps the work folder)
set -u
PROGRAM=$1
OUT=$2
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../support/desktop-session.sh"
desktop_require || exit 77
for tool in compare pdfinfo pdftotext pdfimages pdftoppm; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

desktop_test_home "$OUT"
desktop_start "$WORK/desktop" || exit 1
# The web engine's own library frees some objects with a size other than their allocation's.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8

# The counting server: every request is one line in its log.
: >"$WORK/requests.txt"
python3 "$HERE/counting_http_server.py" "$WORK/requests.txt" "$WORK/port.txt" &
SERVER=$!
check "the counting server listens" desktop_wait 10 test -s "$WORK/port.txt"
MAILS="$WORK/mails"
python3 "$HERE/make_print_mails.py" "$MAILS" "$(cat "$WORK/port.txt")"

VELMOOR_TEST_CONTROL_SOCKET="$SOCKET" "$PROGRAM" -loglevel 300 >"$WORK/program.log" 2>&1 &
APP=$!
check "the agreement window shows" desktop_wait 60 has_window "License Agreement"
control_ok click 'License Agreement\tactionButton'
check "the start completes" desktop_wait 60 grep -q "VMRApp::Initialize - Complete" "$LOG"
check "the start registers the converter" grep -q "Registering QWebEnginePDFFormatConverter" "$LOG"
desktop_wait 30 sh -c "[ -n \"\$(\"$CLIENT\" \"$SOCKET\" windows 2>/dev/null | tail -n +2 | awk -F'\t' '\$2 == \"mainwindow\"')\" ]"
check "the main window answers" desktop_wait 60 read_main_title
check "the main window shows" test -n "$MAIN"

# convert <mail> <pdf>: the verb's page shows while the converter works and closes once it is
# done; the log says whether the file was written.
outcome_logged() { grep -qaE "Test PDF conversion - (Written|Failed): $1\$" "$LOG"; }
convert() {
  control_ok show "pdf\t$MAILS/$1\t$2" || return 1
  desktop_wait 120 outcome_logged "$2" || return 1
  grep -qaF "Test PDF conversion - Written: $2" "$LOG"
}
text_has() { pdftotext "$1" - | tr -s ' \n' '  ' | grep -qF -- "$2"; }
one_a4_page() { pdfinfo "$1" | grep -qE '^Pages: +1$' && pdfinfo "$1" | grep -qE '^Page size: .*\(A4\)$'; }

# 1. The picture mail, written over an existing, longer file.
head -c 3000000 /dev/urandom >"$OUT/inline.pdf"
check "the picture mail converts" convert inline.eml "$OUT/inline.pdf"
check "the older, longer file is replaced by the PDF alone" sh -c "head -c 5 '$OUT/inline.pdf' | grep -q '%PDF-' && tail -c 8 '$OUT/inline.pdf' | grep -q '%%EOF' && [ \$(stat -c %s '$OUT/inline.pdf') -lt 3000000 ]"
check "it is one A4 page" one_a4_page "$OUT/inline.pdf"
check "it holds the subject" text_has "$OUT/inline.pdf" "Figures for the quarter"
check "it holds the From row" text_has "$OUT/inline.pdf" "From: Ann Example <ann@example.org>"
check "it holds the body" text_has "$OUT/inline.pdf" "Regards, Ann"
check "the cid picture is drawn" sh -c "pdfimages -list '$OUT/inline.pdf' | awk '\$4 == 37 && \$5 == 23' | grep -q ."
check "no script or handler wrote into the page" sh -c "! pdftotext '$OUT/inline.pdf' - | grep -qE 'SCRIPT-RAN|ONLOAD-RAN|ONERROR-RAN'"
check "both same-named attachments lie beside the PDF" sh -c "[ \"\$(cat '$OUT/inline.pdf.attachments/notes.txt')\" = 'first notes' ] && [ \"\$(cat '$OUT/inline.pdf.attachments/notes (2).txt')\" = 'second notes' ]"
check "both are listed on the page" text_has "$OUT/inline.pdf" "notes (2).txt"

# 2. The long body, loaded by URL past the 2 MB limit of a page handed over as text.
check "the 2.5 MB mail converts" convert big.eml "$OUT/big.pdf"
check "its last paragraph is in the PDF" text_has "$OUT/big.pdf" "LAST-PARAGRAPH-MARK the end."
check "its subject is in the PDF" text_has "$OUT/big.pdf" "A very long report"

# 3. The RTF body: the program used to end here.
check "the RTF mail converts" convert rtf.eml "$OUT/rtf.pdf"
check "its text is shown" text_has "$OUT/rtf.pdf" "Hello from RTF"
check "the RTF mail is one A4 page" one_a4_page "$OUT/rtf.pdf"

# 4. An attached message without subject, saved under its default name.
check "the forwarding mail converts" convert attached.eml "$OUT/attached.pdf"
check "the attached message is saved" grep -q "inner message has no subject" "$OUT/attached.pdf.attachments/Attached Message.eml"
check "it is listed on the page" text_has "$OUT/attached.pdf" "Attached Message.eml"

# 5. A contact and an event: their rows, no mail body.
check "the contact converts" convert card.vcf "$OUT/card.pdf"
check "its rows are shown" text_has "$OUT/card.pdf" "Phone [Work:]: +1 555 0101"
check "its name is shown" text_has "$OUT/card.pdf" "Name: Carl Contact"
check "the event converts" convert event.ics "$OUT/event.pdf"
# The calendar reader drops the spaces of parameter values (CN=Ann Example reads "AnnExample"),
# which is not this page's concern: the names are compared without spaces.
text_has_unspaced() { pdftotext "$1" - | tr -d ' \n' | grep -qF -- "$(printf '%s' "$2" | tr -d ' ')"; }
check "its attendees share one row" text_has_unspaced "$OUT/event.pdf" "Attendees: Bob Example <bob@example.org>, Carl Contact <carl@example.org>"
check "its organizer is shown" text_has_unspaced "$OUT/event.pdf" "Organizer: Ann Example"
check "the event is one A4 page" one_a4_page "$OUT/event.pdf"

check "the counting server saw no request" sh -c "[ ! -s '$WORK/requests.txt' ]"
check "the program keeps answering" has_window "$MAIN"

# The first page of each PDF (and the last of the long one) stay as artefacts.
for pdf in inline big rtf attached card event; do
  [ -f "$OUT/$pdf.pdf" ] && pdftoppm -r 50 -png -singlefile -f 1 -l 1 "$OUT/$pdf.pdf" "$OUT/$pdf-page-1" 2>/dev/null
done
LAST=$(pdfinfo "$OUT/big.pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
[ -n "$LAST" ] && pdftoppm -r 50 -png -singlefile -f "$LAST" -l "$LAST" "$OUT/big.pdf" "$OUT/big-page-last" 2>/dev/null
check "the picture mail's page looks as reviewed" looks_like "$OUT/inline-page-1.png" "$HERE/print-pdf.png" 3000

control_ok tray Quit
check "quitting ends the program" desktop_wait 60 sh -c "! kill -0 $APP 2>/dev/null"
kill -0 "$APP" 2>/dev/null && kill -KILL "$APP" 2>/dev/null
wait "$APP" 2>/dev/null
kill "$SERVER" 2>/dev/null
wait "$SERVER" 2>/dev/null
check "no sanitizer report" sh -c "! grep -q Sanitizer '$WORK/program.log' '$LOG'"

desktop_stop
if [ "$FAILURES" -ne 0 ]; then
  echo "--- program output"; tail -50 "$WORK/program.log"
  echo "--- log"; tail -50 "$LOG" 2>/dev/null
  echo "--- requests"; cat "$WORK/requests.txt"
fi
[ -n "${KEEP_WORK:-}" ] && echo "WORK=$WORK" || rm -rf "$WORK"
exit $((FAILURES > 0))
